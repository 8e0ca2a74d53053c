// Guess -> repaint on the real window, the continuation file written (and flushed to disk) on
// the user-interface thread as after every guess. Misses are timed: a miss paints at once, its
// only waits being the write; the game is lost at the 20th and a new one started, until enough
// misses were timed. Prints the 50th and 99th percentiles.
//
//   guess_latency <folder on the disk to measure> [misses]
//
// The folder should be on the disk the game is played from (not a tmpfs such as /tmp).
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "game/form1.h"
#include "game/kana.h"
#include "game/question_format.h"
#include "platform/qt_host.h"
#include "platform/sheet_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

// The game's window, counting its paints.
class CountingWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    MainWindow::paintEvent(event);
    ++paints;
  }
};

void Send(QWidget& window, QEvent::Type type, int x, int y) {
  const QPointF local(x, y);
  QMouseEvent event(type, local, window.mapToGlobal(local), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &event);
}

// Clicks like a player and returns how long the release took until its picture was painted.
double ClickAndTime(CountingWindow& window, int x, int y) {
  Send(window, QEvent::MouseButtonPress, x, y);
  QApplication::processEvents();
  const int before = window.paints;
  const auto start = Clock::now();
  Send(window, QEvent::MouseButtonRelease, x, y);
  const auto give_up = start + std::chrono::seconds(10);
  while (window.paints == before && Clock::now() < give_up) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: guess_latency <folder> [misses]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int wanted = argc > 2 ? std::atoi(argv[2]) : 400;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // One two-kana word for both levels, with matching sums: every other key is a miss.
  const std::vector<std::string> words = {"2309"};  // ねこ
  for (const auto& [file, sum] : {std::pair{questions::kKidsFile, questions::kKidsSumFile},
                                  std::pair{questions::kAdultsFile, questions::kAdultsSumFile}}) {
    WriteText(folder + "/" + file, words[0] + "\r\n");
    WriteText(folder + "/" + sum, questions::SumFileText(words));
  }
  std::remove((folder + "/volkarin.dat").c_str());
  std::remove((folder + "/volkarin2.dat").c_str());

  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QtHost host;
  CountingWindow window(host);
  host.AttachWindow(&window, [&window](bool now) { window.ShowChanges(now); });
  TForm1 form(host, LoadSpriteSheets(), folder + "/volkarin");
  window.SetForm(&form);
  window.show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);

  std::vector<double> misses;
  while (static_cast<int>(misses.size()) < wanted) {
    ClickAndTime(window, 388, 130);  // start: the deal
    for (int code = 0; code < kana::kCodeCount && static_cast<int>(misses.size()) < wanted; ++code) {
      if (kana::IsBlank(code) || code == 23 || code == 9) continue;
      const int x = 32 * kana::FromLeft(kana::Column(code)) + 16;
      const int y = 290 + 32 * kana::Row(code) + 16;
      const bool last = form.miss_count == 19;
      const double ms = ClickAndTime(window, x, y);
      if (!last) misses.push_back(ms);  // the 20th miss is the game over, with its pauses
      if (last) break;
    }
  }
  form.FormDestroy();
  std::printf("guess -> repaint over %zu misses, continuation written to %s each time:\n", misses.size(),
              folder.c_str());
  std::printf("  p50 %.2f ms   p90 %.2f ms   p99 %.2f ms   worst %.2f ms\n", Percentile(misses, 50),
              Percentile(misses, 90), Percentile(misses, 99), *std::max_element(misses.begin(), misses.end()));
  return 0;
}
