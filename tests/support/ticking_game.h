// A game as the animation timer sees it: a count of ticks, and something changing at every
// multiple of the pace. What it tells the timer is what TForm1 tells it of the figure.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"

struct TickingGame {
  std::int32_t count = 0;
  int pace = 8;
  std::vector<std::int32_t> ran;  // the count at each tick the timer ran

  int Coming() const {
    for (int quiet = 0; quiet < pace; ++quiet) {
      if ((count + quiet + 1) % pace == 0) return quiet;
    }
    return 0;
  }
  void Run() { ran.push_back(++count); }
  Host::QuietTicks Quiet() {
    return {[this] { return Coming(); }, [this](int ticks) { count += ticks; }};
  }
};
