// How many entries a client may send. The rule, chosen so that a class behind one school
// address is taken whole while a flood is cut:
//  - per client (an IPv4 address, or the /64 network of an IPv6 one, since anyone with IPv6
//    has a whole /64 to send from): `per_address` entries a minute, all at once if it likes —
//    40 pupils behind one NAT posting at the end of a lesson fit, a script sending thousands
//    does not;
//  - per client and name: `per_name` entries a minute — a player posting one name again and
//    again, or a script re-posting one entry, is cut long before the client's budget is spent.
// Each is a token bucket (the whole budget at once, refilled evenly over the minute, never past
// the whole budget) in a table of a fixed number of slots allocated at the start: the memory is
// bounded in bytes whatever is sent. A full table makes room only by dropping a slot whose
// budget has filled up again, since such a slot remembers nothing a fresh one would not. When
// no slot can go, every newcomer draws on one shared overflow budget: a flood from more
// addresses than the table holds is cut as a whole, and a drained client stays drained however
// many others arrive after it. Time is the monotonic clock's: a wall clock set back an hour
// neither holds a client for that hour nor gives it a second budget.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vkc {

/// An address as 16 bytes: IPv4 in its IPv4-mapped IPv6 form, so 127.0.0.1 and
/// ::ffff:127.0.0.1 are one address. nullopt for text that is not an address.
std::optional<std::array<std::uint8_t, 16>> ParseAddress(std::string_view text);

/// A range of addresses ("127.0.0.1", "10.0.0.0/8", "::1", "2001:db8::/32"), compared as
/// addresses: an IPv4 range also holds the IPv4-mapped IPv6 forms of its addresses.
struct AddressRange {
  std::array<std::uint8_t, 16> base{};
  int prefix = 128;  // bits of `base` that must match, counted in the 16-byte form
  bool Contains(const std::array<std::uint8_t, 16>& address) const;
  /// nullopt for anything malformed (a bad address, a prefix past the address's length).
  static std::optional<AddressRange> Parse(std::string_view text);
};

/// True when `peer` (an address's text) lies in one of `ranges`; false for text that is no address.
bool PeerIsTrusted(std::string_view peer, const std::vector<AddressRange>& ranges);

/// The client a limit is counted for: the address itself for IPv4, its /64 for IPv6.
std::array<std::uint8_t, 16> ClientKey(const std::array<std::uint8_t, 16>& address);
/// The same from an address's text; every text that is no address (a socket the system could
/// not name) is one client.
std::array<std::uint8_t, 16> ClientKeyOf(std::string_view address);

/// Connections (or, behind a trusted proxy, requests in progress) each client holds, keyed as
/// the limiter keys them: five addresses of one IPv6 host are one client, not five. Not locked:
/// the caller holds its own lock around it.
class ConnectionCounts {
 public:
  using Key = std::array<std::uint8_t, 16>;
  explicit ConnectionCounts(unsigned per_client) : per_client_(per_client) {}
  /// One more for `client`; false when it then holds more than it may. Counted either way, so
  /// that every Open is matched by one Close.
  bool Open(const Key& client);
  void Close(const Key& client);
  /// What `client` holds now.
  unsigned Of(const Key& client) const;
  /// Clients holding anything: what the map costs.
  std::size_t Clients() const { return open_.size(); }

 private:
  unsigned per_client_;
  std::map<Key, unsigned> open_;
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    int per_address = 240;        // entries a client may send a minute; 0: no limit
    int per_name = 5;             // entries of one name from one client a minute; 0: no limit
    std::uint32_t slots = 65536;  // clients (and client-name pairs) remembered, each table
  };
  explicit RateLimiter(Limits limits);

  /// Counts a request of `client` (its address text) at `now`, before anything is decoded.
  /// 0 when it may go on; otherwise the whole seconds until it could (at least 1), not counted.
  /// A `scope` (a teacher's class) has budgets of its own: a school's classes behind one address
  /// each get a whole class's budget.
  int TakeClient(const std::string& client, Clock::time_point now, std::string_view scope = {});
  /// Counts an entry of `name` from `client`; the same answer.
  int TakeName(const std::string& client, const std::string& name, Clock::time_point now);

  /// The bytes the tables hold, fixed at construction.
  std::size_t MemoryBytes() const;
  /// Slots in use in each table (at most `slots`).
  std::size_t ClientsRemembered();
  std::size_t NamesRemembered();

 private:
  // A table of buckets with a fixed number of slots, chained hashing, and a heap of the slots
  // by the time each one's budget is full again, so the one that can go is found at once.
  // A bucket is kept as that time alone (`full_at`): the budget left at `now` is what refills
  // between `now` and then, so a bucket untouched for an hour holds exactly the whole budget.
  class Buckets {
   public:
    Buckets(std::uint32_t slots, int per_minute);
    int Take(const std::array<std::uint8_t, 16>& client, std::uint64_t name_hash, std::int64_t now_ns);
    std::size_t MemoryBytes() const;
    std::size_t Used() const { return used_; }

   private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    struct Slot {
      std::array<std::uint8_t, 16> client{};
      std::uint64_t name_hash = 0;
      std::int64_t full_at = 0;  // nanoseconds of the monotonic clock
      std::uint32_t chain = kNone;
      std::uint32_t heap_at = kNone;  // its place in heap_
    };
    std::uint32_t BucketOf(const std::array<std::uint8_t, 16>& client, std::uint64_t name_hash) const;
    void Unchain(std::uint32_t i);
    void SiftUp(std::uint32_t at);
    void SiftDown(std::uint32_t at);
    void Place(std::uint32_t at, std::uint32_t slot);

    int per_minute_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> heads_;  // per hash bucket, the first slot of its chain
    std::vector<std::uint32_t> heap_;   // slots, the earliest full_at first
    std::uint32_t used_ = 0;
    std::int64_t overflow_full_at_ = 0;  // the budget newcomers share while no slot can go
  };

  Limits limits_;
  std::mutex mutex_;
  Buckets clients_;
  Buckets names_;
};

}  // namespace vkc
