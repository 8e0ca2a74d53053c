#include "server/rate_limit.h"

namespace vkc {

namespace {
constexpr auto kWindow = std::chrono::minutes(1);
}

void RateLimiter::Forget(Clock::time_point now) {
  for (auto it = seen_.begin(); it != seen_.end();) {
    while (!it->second.empty() && it->second.front() <= now - kWindow) it->second.pop_front();
    it = it->second.empty() ? seen_.erase(it) : std::next(it);
  }
}

int RateLimiter::Take(const std::string& address, Clock::time_point now) {
  if (per_minute_ <= 0) return 0;
  std::lock_guard lock(mutex_);
  if (seen_.size() >= max_addresses_ && seen_.find(address) == seen_.end()) {
    Forget(now);
    // Still full: every address is busy this minute. Refusing the newcomer keeps memory
    // bounded; the ones already counted go on being judged fairly.
    if (seen_.size() >= max_addresses_) return 60;
  }
  auto& times = seen_[address];
  while (!times.empty() && times.front() <= now - kWindow) times.pop_front();
  if (static_cast<int>(times.size()) >= per_minute_) {
    const auto wait = times.front() + kWindow - now;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return static_cast<int>(std::max<long long>(1, seconds));
  }
  times.push_back(now);
  return 0;
}

}  // namespace vkc
