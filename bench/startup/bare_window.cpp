// The floor the game's start-up is measured against: a bare Qt 6 window showing one 544 x 450
// image, a 100 ms timer that swaps a 108 x 148 patch every 800 ms (the swaying figure's visible
// work), and an SDL audio device opened at start and left open, as a simple program would.
// Nothing else: no sheets, no dialogs, no files.
//
// With VOLKARIN_FIRST_PAINT_LOG set, it appends "first-paint <ns>" (CLOCK_MONOTONIC) to that
// file after its first paint, as the game does, so the benchmark reads both the same way.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class BareWindow : public QWidget {
 public:
  BareWindow() : image_(544, 450, QImage::Format_RGB32) {
    setWindowTitle(QStringLiteral("bare"));
    setFixedSize(544, 450);
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_.fill(QColor(240, 200, 120));
    timer_.setInterval(100);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
    if (!painted_) {
      painted_ = true;
      LogFirstPaint();
    }
  }

 private:
  void Tick() {
    if (++ticks_ % 8 != 0) return;
    const QRect patch(219, 5, 108, 148);
    for (int y = patch.top(); y <= patch.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
      for (int x = patch.left(); x <= patch.right(); ++x) row[x] ^= 0x00FFFFFF;
    }
    update(patch);
  }

  static void LogFirstPaint() {
    const char* path = std::getenv("VOLKARIN_FIRST_PAINT_LOG");
    if (path == nullptr || *path == '\0') return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (std::FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fclose(f);
    }
  }

  QImage image_;
  QTimer timer_;
  int ticks_ = 0;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_AudioDeviceID device = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
  }

  BareWindow window;
  window.show();
  const int result = app.exec();
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return result;
}
