/*
 * Two tables, one by login and one by client, decide together whether an attempt may go on. Take
 * asks both before charging either, under one mutex, so a refusal by one costs nothing in the
 * other. GiveBack later returns the charge to both.
 */
#include "server/sign_in_limit.h"

#include <algorithm>

namespace vkc {

// Returns a reference, so Take charges a key's own bucket and the shared one by the same code.
std::chrono::steady_clock::time_point& SignInLimiter::Table::FullAt(const std::string& key, Time now) {
  if (const auto it = full_at_.find(key); it != full_at_.end()) return it->second;
  if (full_at_.size() >= remembered_) {
    // Room is made only from buckets full again: they remember nothing a new one would not.
    for (auto it = full_at_.begin(); it != full_at_.end();) {
      it = it->second <= now ? full_at_.erase(it) : std::next(it);
    }
    if (full_at_.size() >= remembered_) return overflow_full_at_;
  }
  return full_at_.emplace(key, now).first->second;
}

std::chrono::steady_clock::duration SignInLimiter::Table::Wait(const std::string& key, Time now) {
  const auto it = full_at_.find(key);
  // Only looks, adding no key, so refused attempts do not fill the table.
  Time full_at = it != full_at_.end() ? it->second : (full_at_.size() >= remembered_ ? overflow_full_at_ : now);
  full_at = std::max(full_at, now);
  // Taking one more puts the bucket one refill further; it may not reach past the whole budget.
  const auto after = full_at + refill_;
  // With 10 attempts and a 6-minute refill the limit is now + 60 min: an eleventh at once would
  // reach 66, so it waits 6.
  const auto limit = now + refill_ * budget_;
  return after > limit ? after - limit : std::chrono::steady_clock::duration::zero();
}

void SignInLimiter::Table::Take(const std::string& key, Time now) {
  Time& full_at = FullAt(key, now);
  full_at = std::max(full_at, now) + refill_;
}

void SignInLimiter::Table::GiveBack(const std::string& key) {
  // The time may fall before now; the max in Wait and Take keeps that from adding to the budget.
  if (const auto it = full_at_.find(key); it != full_at_.end()) it->second -= refill_;
}

int SignInLimiter::Take(const std::string& login, const std::string& client, Time now) {
  std::lock_guard lock(mutex_);
  const auto wait = std::max(logins_.Wait(login, now), clients_.Wait(client, now));
  if (wait > std::chrono::steady_clock::duration::zero()) {
    // Rounded up, so a caller who waits that long is not early.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return static_cast<int>(std::max<std::int64_t>(1, seconds));
  }
  logins_.Take(login, now);
  clients_.Take(client, now);
  return 0;
}

void SignInLimiter::GiveBack(const std::string& login, const std::string& client) {
  std::lock_guard lock(mutex_);
  logins_.GiveBack(login);
  clients_.GiveBack(client);
}

}  // namespace vkc
