// The animation timer's 100 ms beat, for a host that wakes only for the ticks that change
// something (Host::QuietTicks): it keeps the grid the ticks fall on, counts the quiet ones as
// passed, and says how long to sleep until the next one that must run. Pure: the host brings
// the clock and the timer.
#pragma once

#include <chrono>

#include "platform/host.h"

class TickBeat {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTick{100};

  /// The timer starts at `now`: the first tick is one interval away.
  void Start(Clock::time_point now);
  void Stop() { on_ = false; }
  bool On() const { return on_; }
  /// What the game says of its coming ticks; without it every tick runs.
  void SetQuiet(Host::QuietTicks quiet) { quiet_ = std::move(quiet); }
  /// The game may have changed: the quiet ticks the grid has passed by `now` are counted (never
  /// the one that must run), the game is asked again, and the wait until the next tick that
  /// must run is returned (zero when it is due already).
  std::chrono::milliseconds Arm(Clock::time_point now);
  /// The tick that must run is due at `now`: the quiet ticks before it are counted as passed.
  /// The host runs the tick after this, then arms again.
  void Fire(Clock::time_point now);

 private:
  Clock::time_point Due() const { return last_tick_ + kTick * (planned_ + 1); }

  Host::QuietTicks quiet_;
  bool on_ = false;
  Clock::time_point last_tick_;  // when the last tick ran (or the timer started)
  int counted_ = 0;              // quiet ticks after it already counted as passed
  int planned_ = 0;              // quiet ticks the timer sleeps through before the next tick
};
