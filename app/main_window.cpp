#include "app/main_window.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "game/form1.h"
#include "platform/qt_host.h"
#include "platform/window_place.h"

namespace {

MouseButton ButtonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::RightButton: return MouseButton::kRight;
    case Qt::MiddleButton: return MouseButton::kMiddle;
    default: return MouseButton::kLeft;
  }
}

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

ShiftState ShiftOf(const QMouseEvent* event) {
  const auto m = event->modifiers();
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

}  // namespace

MainWindow::MainWindow(QtHost& host) : host_(host) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("VOLKARIN"));
  setFixedSize(544, 450);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void MainWindow::Centre() { CentreOnScreen(*this); }

void MainWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (form_ == nullptr || form_->Image_main.Empty()) {
    painter.fillRect(event->rect(), palette().window());
    return;
  }
  const Surface& screen = form_->Image_main;
  const QImage image(reinterpret_cast<const uchar*>(screen.Data()), screen.Width(), screen.Height(),
                     screen.Width() * 4, QImage::Format_RGB32);
  painter.drawImage(event->rect(), image, event->rect());
  if (!first_paint_logged_) {
    first_paint_logged_ = true;
    LogFirstPaint();
  }
}

template <class Handler>
void MainWindow::Deliver(Handler&& handler) {
  if (form_ == nullptr) return;
  try {
    handler(*form_);
  } catch (const std::exception& e) {
    host_.ReportException(e.what());
  } catch (...) {
    host_.ReportException("unknown error");
  }
  host_.AfterEvent();
}

void MainWindow::ShowChanges(bool now) {
  if (form_ == nullptr || !isVisible()) return;
  const Rect changed = form_->Image_main.TakeChanged();
  if (changed.Width() <= 0 || changed.Height() <= 0) return;
  const QRect area(changed.left, changed.top, changed.Width(), changed.Height());
  if (now) {
    repaint(area);
  } else {
    update(area);
  }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint p(static_cast<int>(std::floor(event->position().x())), static_cast<int>(std::floor(event->position().y())));
  Deliver([&](TForm1& form) { form.Image_mainMouseDown(ButtonOf(event), ShiftOf(event), p.x(), p.y()); });
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is a second press for the game.
  mousePressEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p(static_cast<int>(std::floor(event->position().x())), static_cast<int>(std::floor(event->position().y())));
  Deliver([&](TForm1& form) { form.Image_mainMouseUp(ButtonOf(event), ShiftOf(event), p.x(), p.y()); });
}
