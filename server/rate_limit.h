// Entries per address per minute. Each address keeps the times of its entries of the last
// minute; the table of addresses is bounded, so a flood of addresses cannot grow it for ever.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vkc {

class RateLimiter {
 public:
  using Clock = std::chrono::system_clock;
  /// `per_minute` 0: no limit.
  explicit RateLimiter(int per_minute, std::size_t max_addresses = 100'000)
      : per_minute_(per_minute), max_addresses_(max_addresses) {}

  /// Counts an entry from `address` at `now`. 0 when it is allowed; otherwise the whole seconds
  /// until it would be (at least 1), and it is not counted.
  int Take(const std::string& address, Clock::time_point now);

 private:
  void Forget(Clock::time_point now);

  int per_minute_;
  std::size_t max_addresses_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> seen_;
};

}  // namespace vkc
