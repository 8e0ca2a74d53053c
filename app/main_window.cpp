// The window and the game screen on it: the window's icon and frame, the zoom and how each game
// pixel becomes an exact square of device pixels, and the paint of the screen. What is painted
// over the screen is in main_window_overlay.cpp, what the player does to the window in
// main_window_input.cpp.
#include "app/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "game/form1.h"
#include "game/key_play.h"
#include "platform/qt_host.h"
#include "platform/window_icon.h"
#include "platform/window_place.h"
#include "platform/window_settings.h"

namespace {

// For the start-up benchmark: with VOLKARIN_FIRST_PAINT_LOG set, the moment the first game
// screen was painted is appended to that file as "first-paint <ns>" (CLOCK_MONOTONIC), so a
// watcher outside the process can put it beside the moment the window was mapped.
void LogFirstPaint() {
  const char* path = std::getenv("VOLKARIN_FIRST_PAINT_LOG");
  if (path == nullptr || *path == '\0') return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  if (std::FILE* file = std::fopen(path, "ae")) {
    std::fprintf(file, "first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(file);
  }
}

// A part of the game screen with every pixel made an s x s square (nearest neighbour, exact).
QImage ScaledPart(const QImage& screen, const QRect& part, int s) {
  QImage out(part.width() * s, part.height() * s, QImage::Format_RGB32);
  for (int y = 0; y < part.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(screen.constScanLine(part.top() + y)) + part.left();
    auto* first = reinterpret_cast<QRgb*>(out.scanLine(y * s));
    for (int x = 0; x < part.width(); ++x) std::fill_n(first + x * s, s, from[x]);
    for (int k = 1; k < s; ++k) std::copy_n(first, out.width(), reinterpret_cast<QRgb*>(out.scanLine(y * s + k)));
  }
  return out;
}

}  // namespace

MainWindow::MainWindow(QtHost& host) : host_(host) {
  // One icon for the window and every dialog and message box; the desktop name ties the window
  // to its menu entry, so a desktop shows the entry's icon and name for it as well.
  QApplication::setWindowIcon(GameIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("org.volkarin.Volkarin"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("VOLKARIN"));
  setFixedSize(kGameWidth, kGameHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The game screen takes keys, not compositions: with an input method switched on, romaji
  // would sit unseen in its preedit until a conversion key. Without it the letters reach the
  // game's own reader whatever mode the method is in, and a kana layout still types kana.
  // The name dialog keeps its input method.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  mark_wait_.setSingleShot(true);
  mark_wait_.setInterval(kMarkWaitMs);
  connect(&mark_wait_, &QTimer::timeout, this, [this] { Deliver([this](TForm1&) { keys_->FinishHeldKana(); }); });
}

MainWindow::~MainWindow() = default;

void MainWindow::SetForm(TForm1* form) {
  form_ = form;
  mark_wait_.stop();
  keys_.reset();
  if (form_ == nullptr) return;
  keys_ = std::make_unique<KeyPlay>(*form_);
  // Fitted now without a frame, and again once the window has one (FitToFrame).
  startup_zoom_ = window_settings::ReadZoom(form_->save_dir);
  FitZoom(startup_zoom_, Place::kCentre);
}

QSize MainWindow::FrameSize() const { return isVisible() ? frameGeometry().size() - size() : QSize(0, 0); }

QRect MainWindow::AvailableArea() const {
  const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  return on != nullptr ? on->availableGeometry() : QRect(0, 0, kGameWidth, kGameHeight);
}

void MainWindow::FitToFrame() {
  // The kept zoom was fitted before the window manager framed the window; a zoom that fits
  // only without the title bar steps back now, until the player chooses a zoom of their own.
  if (startup_zoom_ == 0 || form_ == nullptr || !isVisible()) return;
  const QSize frame = FrameSize();
  if (frame == fitted_frame_) return;
  fitted_frame_ = frame;
  if (Fitting(startup_zoom_) != zoom_) FitZoom(startup_zoom_, Place::kCentre);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitToFrame();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitToFrame();
}

int MainWindow::Scale() const { return window_settings::DevicePixelsPerGamePixel(zoom_, devicePixelRatioF()); }

void MainWindow::ApplySize() {
  const qreal dpr = devicePixelRatioF();
  setFixedSize(window_settings::LogicalSize(kGameWidth, zoom_, dpr),
               window_settings::LogicalSize(kGameHeight, zoom_, dpr));
}

void MainWindow::SetZoom(int zoom) {
  startup_zoom_ = 0;  // the player's choice from now on
  FitZoom(zoom, Place::kKeep);
  if (form_ != nullptr) window_settings::WriteZoom(form_->save_dir, zoom_);
}

int MainWindow::Fitting(int zoom) const {
  const QSize frame = FrameSize();
  const QRect area = AvailableArea();
  return window_settings::FittingZoom(zoom, kGameWidth, kGameHeight, frame.width(), frame.height(), area.width(),
                                      area.height(), devicePixelRatioF());
}

void MainWindow::FitZoom(int zoom, Place place) {
  fitted_frame_ = FrameSize();
  zoom_ = Fitting(zoom);
  ApplySize();
  if (isVisible()) {
    if (place == Place::kCentre) {
      Centre();
    } else {
      KeepOnScreen();
    }
  }
  update();
}

void MainWindow::KeepOnScreen() {
  // The window stays where the player put it while it fits there with its frame; one that
  // grew past the screen's edge moves back just far enough, not to the middle.
  const QRect area = AvailableArea();
  const QRect framed(pos(), size() + FrameSize());
  if (area.contains(framed)) return;
  const int x = std::max(area.left(), std::min(framed.left(), area.right() + 1 - framed.width()));
  const int y = std::max(area.top(), std::min(framed.top(), area.bottom() + 1 - framed.height()));
  move(x, y);
}

void MainWindow::Centre() { CentreOnScreen(*this); }

QPoint MainWindow::GamePoint(QPointF position) const {
  const qreal k = devicePixelRatioF() / Scale();
  return {static_cast<int>(std::floor(position.x() * k)), static_cast<int>(std::floor(position.y() * k))};
}

QRect MainWindow::ToWindow(const QRect& game) const {
  const qreal k = Scale() / devicePixelRatioF();
  const int left = static_cast<int>(std::floor(game.left() * k));
  const int top = static_cast<int>(std::floor(game.top() * k));
  const int right = static_cast<int>(std::ceil((game.left() + game.width()) * k));
  const int bottom = static_cast<int>(std::ceil((game.top() + game.height()) * k));
  return {left, top, right - left, bottom - top};
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (form_ == nullptr || form_->Image_main.Empty()) {
    painter.fillRect(event->rect(), palette().window());
    return;
  }
  const Surface& screen = form_->Image_main;
  const QImage image(reinterpret_cast<const uchar*>(screen.Data()), screen.Width(), screen.Height(), screen.Width() * 4,
                     QImage::Format_RGB32);
  const qreal dpr = devicePixelRatioF();
  const int s = Scale();
  if (s == 1 && dpr == 1) {
    painter.drawImage(event->rect(), image, event->rect());
  } else {
    // The game pixels the paint touches, each drawn as an s x s square of device pixels.
    const QRect r = event->rect();
    const qreal k = dpr / s;
    const int left = std::max(0, static_cast<int>(std::floor(r.left() * k)));
    const int top = std::max(0, static_cast<int>(std::floor(r.top() * k)));
    const int right = std::min(image.width(), static_cast<int>(std::ceil((r.left() + r.width()) * k)));
    const int bottom = std::min(image.height(), static_cast<int>(std::ceil((r.top() + r.height()) * k)));
    if (right > left && bottom > top) {
      QImage part = ScaledPart(image, QRect(left, top, right - left, bottom - top), s);
      part.setDevicePixelRatio(dpr);
      painter.drawImage(QPointF(left * s / dpr, top * s / dpr), part);
    }
    // A fractional device pixel ratio can leave a sliver right of or under the picture.
    const QRect picture = ToWindow(QRect(0, 0, image.width(), image.height()));
    const QRegion rest = QRegion(r) - QRegion(picture);
    for (const QRect& sliver : rest) painter.fillRect(sliver, Qt::black);
  }
  PaintOverlay(painter);
  if (!first_paint_logged_) {
    first_paint_logged_ = true;
    LogFirstPaint();
  }
}

void MainWindow::ShowChanges(bool now) {
  if (form_ == nullptr || !isVisible()) return;
  const Rect changed = form_->Image_main.TakeChanged();
  if (changed.Width() <= 0 || changed.Height() <= 0) return;
  const QRect area = ToWindow(QRect(changed.left, changed.top, changed.Width(), changed.Height()));
  if (now) {
    repaint(area);
  } else {
    update(area);
  }
}

