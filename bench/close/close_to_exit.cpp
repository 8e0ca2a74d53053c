// Close box -> process end, on the real game under a private X server.
//
// Each run starts the game from a private copy of its folder with one known word, solves the
// word by clicks, and 150 ms into the closing reveal sends the window the close request a
// window manager sends for its close box (WM_DELETE_WINDOW). It times from that request to
// the end of the process, and checks that the solved word's points were kept all the same.
//
//   close_to_exit [runs]        (default 7; prints every run, then the median and the worst)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/close/close_request.h"
#include "store/records.h"
#include "tests/e2e/support/game_under_x.h"
#include "tests/support/game_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run; the milliseconds from the close request to the end, or a negative value and a
// message on stderr when the run could not be made.
double OneRun() {
  e2e::GameUnderX g;
  if (const std::string why = g.Unready(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return -1;
  }
  if (const std::string why = g.Start(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return -1;
  }
  g.ClickAt(388, 130);  // はじめ
  if (!g.ScreenShows([&](const Surface& s) { return g.SlotShows(s, 6, e2e::kFaceDown); })) {
    std::fprintf(stderr, "no word was dealt\n%s", g.Logs().c_str());
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last card has landed
  for (const auto& [kana, score] : {std::pair{"さ", 10}, std::pair{"か", 20}}) {
    g.ClickKey(kana);
    if (!g.KeptBecomes(ContinuationFile(score, 1, 1, 0))) {
      std::fprintf(stderr, "the hit on %s was not kept\n%s", kana, g.Logs().c_str());
      return -1;
    }
  }

  CloseRequest close(g.x.Display());
  if (!close.Ready()) {
    std::fprintf(stderr, "no connection to %s\n", g.x.Display().c_str());
    return -1;
  }
  g.ClickKey("な");  // the last card: the closing reveal begins
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const auto asked = Clock::now();
  close.Send(g.window);
  while (g.game->Running()) std::this_thread::sleep_for(std::chrono::microseconds(500));
  const auto ended = Clock::now();

  if (!e2e::ExitedWith(*g.game->Status(), 0)) {
    std::fprintf(stderr, "the game ended with %s\n", e2e::DescribeStatus(*g.game->Status()).c_str());
    return -1;
  }
  const double ms = std::chrono::duration<double, std::milli>(ended - asked).count();
  // Two hits, the last card and the word.
  if (const std::string kept = g.Kept(); kept != ContinuationFile(20 + 10 + 1000, 1, 1, 0)) {
    const int score = store::DecodeContinuation({kept.begin(), kept.end()}, {.saved_score = -1}).saved_score;
    std::fprintf(stderr, "the solved word was not kept: %zu bytes, score %d, after %.0f ms\n%s", kept.size(), score,
                 ms, g.Logs().c_str());
    return -1;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = OneRun();
    if (ms < 0) return 1;
    std::printf("run %d: close -> exit %.1f ms\n", i + 1, ms);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("close -> exit over %d runs: median %.1f ms, worst %.1f ms (target: at most 500 ms)\n", runs,
              times[times.size() / 2], times.back());
  return 0;
}
