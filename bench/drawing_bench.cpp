// How fast the screen is drawn: one 200 x 100 masked copy and a whole keyboard.
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/support/game_fixture.h"

namespace {

// A started game in a temporary folder, made once.
struct Game {
  TempDir dir;
  FakeHost host;
  std::unique_ptr<TForm1> form;
  Game() {
    dir.Write("questions_k.txt", "2309\r\n");
    dir.Write("questions_a.txt", "100520\r\n");
    form = std::make_unique<TForm1>(host, RealSheets(), dir.File("volkarin"));
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

void BM_MaskedCopy200x100(benchmark::State& state) {
  TForm1& form = *TheGame().form;
  for (auto _ : state) {
    form.DrawSpriteOnBoard(100, 100, 0, 0, 0, 0, 200, 100);
    benchmark::DoNotOptimize(form.Image_main.Data());
  }
}
BENCHMARK(BM_MaskedCopy200x100);

void BM_DrawKeyboard(benchmark::State& state) {
  TForm1& form = *TheGame().form;
  for (auto _ : state) {
    form.DrawKeyboard();
    benchmark::DoNotOptimize(form.Image_main.Data());
  }
}
BENCHMARK(BM_DrawKeyboard);

void BM_MissedCardFrameOnScreen(benchmark::State& state) {
  TForm1& form = *TheGame().form;
  for (auto _ : state) {
    form.DrawSpriteOnScreen(15, 206, 465, 532, 505, 532, 40, 54);
    benchmark::DoNotOptimize(form.Image_main.Data());
  }
}
BENCHMARK(BM_MissedCardFrameOnScreen);

}  // namespace
