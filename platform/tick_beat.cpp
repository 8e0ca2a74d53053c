#include "platform/tick_beat.h"

#include <algorithm>

void TickBeat::Start(Clock::time_point now) {
  on_ = true;
  last_tick_ = now;
  counted_ = planned_ = 0;
}

std::chrono::milliseconds TickBeat::Arm(Clock::time_point now) {
  using std::chrono::milliseconds;
  if (!on_) return milliseconds(0);
  if (quiet_.coming && quiet_.pass) {
    // Quiet ticks the grid has passed since the last tick ran, up to the planned ones: the tick
    // that changes something is run, never counted past.
    const auto since = std::chrono::duration_cast<milliseconds>(now - last_tick_).count();
    const int passed = static_cast<int>(std::clamp<long long>(since / kTick.count(), 0, planned_));
    if (passed > counted_) {
      quiet_.pass(passed - counted_);
      counted_ = passed;
    }
    planned_ = counted_ + std::max(0, quiet_.coming());
  } else {
    planned_ = counted_ = 0;
  }
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(Due() - now));
}

void TickBeat::Fire(Clock::time_point now) {
  const Clock::time_point due = Due();
  if (planned_ > counted_ && quiet_.pass) quiet_.pass(planned_ - counted_);
  counted_ = planned_ = 0;
  // The grid is kept while the timer is on time; a tick that came late starts it anew, as a
  // repeating timer that fell behind does.
  last_tick_ = now - due < kTick ? due : now;
}
