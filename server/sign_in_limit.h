// How many sign-ins may be tried: per login (whoever tries it, so a password list spread over
// many addresses is cut) and per client (so one address cannot walk through many logins). The
// same count for a login that exists and one that does not: the limit says nothing about which
// logins there are. Each is a bucket of attempts refilled one by one; an attempt that signs in
// is given back, so a teacher who types their password right never runs out.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vkc {

class SignInLimiter {
 public:
  using Time = std::chrono::steady_clock::time_point;
  struct Limits {
    int per_login = 10;                          // attempts at once on one login
    std::chrono::seconds login_refill{6 * 60};   // one more every this long
    int per_client = 30;                         // attempts at once from one client
    std::chrono::seconds client_refill{2 * 60};  //
    std::size_t remembered = 20'000;             // logins (and clients) kept, each table
  };
  explicit SignInLimiter(Limits limits) : limits_(limits) {}

  /// Takes one attempt of `login` from `client` at `now`: 0 when it may be tried, else the
  /// whole seconds until it could (nothing taken then).
  int Take(const std::string& login, const std::string& client, Time now);
  /// Gives back the attempt Take took: it signed in.
  void GiveBack(const std::string& login, const std::string& client);

 private:
  // A bucket as the time it is full again: what is left at `now` is what refills until then.
  class Table {
   public:
    Table(int budget, std::chrono::seconds refill, std::size_t remembered)
        : budget_(budget), refill_(refill), remembered_(remembered) {}
    /// The time this key's next attempt would need, or 0 seconds when it may go now.
    std::chrono::steady_clock::duration Wait(const std::string& key, Time now);
    void Take(const std::string& key, Time now);
    void GiveBack(const std::string& key);

   private:
    Time& FullAt(const std::string& key, Time now);
    int budget_;
    std::chrono::seconds refill_;
    std::size_t remembered_;
    std::unordered_map<std::string, Time> full_at_;
    // Shared by newcomers while the table is full of keys that still remember something.
    Time overflow_full_at_{};
  };

  Limits limits_;
  std::mutex mutex_;
  Table logins_{limits_.per_login, limits_.login_refill, limits_.remembered};
  Table clients_{limits_.per_client, limits_.client_refill, limits_.remembered};
};

}  // namespace vkc
