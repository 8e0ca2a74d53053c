#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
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

constexpr int kGameWidth = 544;
constexpr int kGameHeight = 450;

MouseButton ButtonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::RightButton:
      return MouseButton::kRight;
    case Qt::MiddleButton:
      return MouseButton::kMiddle;
    default:
      return MouseButton::kLeft;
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

// Where the waiting letters stand: on the board, under the card row, at its left.
constexpr int kPendingX = 4;
constexpr int kPendingY = 264;
constexpr int kPendingHeight = 22;
constexpr int kPendingPixelSize = 16;

// Where the writing of an ended word stands: on the same strip under the card row, centred
// under the ten cards (the first card's left edge to the last card's right edge), in a box of
// its own. The text is white on an opaque dark navy, 16 : 1, whatever the board has under it.
constexpr int kWritingTop = 262;
constexpr int kWritingHeight = 24;
constexpr int kWritingPixelSize = 20;  // a child reads a kanji at this size
constexpr int kWritingPadding = 8;
constexpr int kCardPitch = 53;
constexpr int kCardWidth = 40;
constexpr QRgb kWritingBox = qRgb(24, 28, 72);
constexpr QRgb kWritingText = qRgb(255, 255, 255);

// The key cursor: a ring of kCursorRing game pixels just inside the key's edge. Each pixel of
// the ring is dark blue or white, whichever stands out more from what it covers, so every
// pixel the cursor changes differs from what was there by a contrast of at least 3.4 : 1
// (dark blue's luminance is low enough that one of the two always does): it is seen on a
// bright key, a used dark one, a hinted column and the board alike.
constexpr int kCursorRing = 3;
constexpr QRgb kCursorDark = qRgb(0, 40, 160);
constexpr QRgb kCursorLight = qRgb(255, 255, 255);

// Relative luminance of an sRGB colour, as the accessibility guidelines define it.
double Luminance(QRgb c) {
  const auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The cursor ring over the key whose top left game pixel is (left, top): transparent inside.
QImage CursorRing(const Surface& screen, int left, int top) {
  QImage ring(32, 32, QImage::Format_ARGB32);
  ring.fill(Qt::transparent);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (x >= kCursorRing && x < 32 - kCursorRing && y >= kCursorRing && y < 32 - kCursorRing) continue;
      const int sx = left + x, sy = top + y;
      if (sx < 0 || sy < 0 || sx >= screen.Width() || sy >= screen.Height()) continue;
      const QRgb under = screen.Data()[sy * screen.Width() + sx] | 0xFF000000u;
      ring.setPixel(x, y, Contrast(kCursorDark, under) >= Contrast(kCursorLight, under) ? kCursorDark : kCursorLight);
    }
  }
  return ring;
}

QFont PendingFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(kPendingPixelSize);
  font.setBold(true);
  return font;
}

// IPAPGothic, the Japanese font the game ships with (fonts-ipafont-gothic). Made only when a
// writing is first measured or drawn: resolving a font is what loads fontconfig.
QFont WritingFont() {
  QFont font(QStringLiteral("IPAPGothic"));
  font.setPixelSize(kWritingPixelSize);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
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

QRect MainWindow::CursorRect() const {
  if (keys_ == nullptr || !keys_->CursorShown()) return {};
  const int code = keys_->CursorCode();
  return {keys_->KeyX(code) - 16, keys_->KeyY(code) - 16, 32, 32};
}

QRect MainWindow::PendingRect() const {
  if (keys_ == nullptr) return {};
  const QString text = QString::fromStdString(keys_->Pending());
  if (text.isEmpty()) return {};
  const QFontMetrics metrics(PendingFont(font()));
  return {kPendingX, kPendingY, metrics.horizontalAdvance(text) + 12, kPendingHeight};
}

QString MainWindow::Writing() const {
  if (form_ == nullptr || form_->ended_line.empty()) return {};
  if (form_->ended_line != writing_line_ || form_->ended_difficulty != writing_level_) {
    writing_line_ = form_->ended_line;
    writing_level_ = form_->ended_difficulty;
    writing_ = QString::fromStdString(form_->EndedWordWriting());
  }
  return writing_;
}

QRect MainWindow::WritingRect() const {
  const QString text = Writing();
  if (text.isEmpty()) return {};
  const QFontMetrics metrics(WritingFont());
  const int width = std::min(kGameWidth, metrics.horizontalAdvance(text) + 2 * kWritingPadding);
  const int centre = form_->cards_x + (9 * kCardPitch + kCardWidth) / 2;
  const int left = std::clamp(centre - width / 2, 0, kGameWidth - width);
  return {left, kWritingTop, width, kWritingHeight};
}

void MainWindow::PaintOverlay(QPainter& painter) const {
  const QRect cursor = CursorRect();
  const QRect pending = PendingRect();
  const QRect writing = WritingRect();
  if (cursor.isNull() && pending.isNull() && writing.isNull()) return;
  painter.save();
  const qreal k = Scale() / devicePixelRatioF();
  painter.scale(k, k);  // game pixels from here on
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (!cursor.isNull()) painter.drawImage(cursor.topLeft(), CursorRing(form_->Image_main, cursor.left(), cursor.top()));
  if (!pending.isNull()) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawRoundedRect(pending, 5, 5);
    painter.setPen(Qt::white);
    painter.setFont(PendingFont(font()));
    painter.drawText(pending, Qt::AlignCenter, QString::fromStdString(keys_->Pending()));
  }
  if (!writing.isNull()) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kWritingBox));
    painter.drawRoundedRect(writing, 6, 6);
    painter.setPen(QColor(kWritingText));
    painter.setFont(WritingFont());
    painter.drawText(writing, Qt::AlignCenter, Writing());
  }
  painter.restore();
}

void MainWindow::RefreshOverlay() {
  if (keys_ == nullptr) return;
  keys_->Settle();
  const QRect cursor = CursorRect();
  const QRect pending = PendingRect();
  const QString text = QString::fromStdString(keys_->Pending());
  if (cursor != shown_cursor_) {
    if (!shown_cursor_.isNull()) update(ToWindow(shown_cursor_));
    if (!cursor.isNull()) update(ToWindow(cursor));
    shown_cursor_ = cursor;
  }
  if (pending != shown_pending_ || text != shown_text_) {
    if (!shown_pending_.isNull()) update(ToWindow(shown_pending_));
    if (!pending.isNull()) update(ToWindow(pending));
    shown_pending_ = pending;
    shown_text_ = text;
  }
  const QRect writing = WritingRect();
  const QString writing_text = Writing();
  if (writing != shown_writing_ || writing_text != shown_writing_text_) {
    if (!shown_writing_.isNull()) update(ToWindow(shown_writing_));
    if (!writing.isNull()) update(ToWindow(writing));
    shown_writing_ = writing;
    shown_writing_text_ = writing_text;
  }
  if (keys_->HoldsKana()) {
    if (!mark_wait_.isActive()) mark_wait_.start();
  } else {
    mark_wait_.stop();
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
  RefreshOverlay();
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

void MainWindow::closeEvent(QCloseEvent* event) {
  host_.WindowClosing();
  QWidget::closeEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint p = GamePoint(event->position());
  Deliver([&](TForm1& form) {
    keys_->RunCommand([&] { form.Image_mainMouseDown(ButtonOf(event), ShiftOf(event), p.x(), p.y()); });
  });
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is a second press for the game.
  mousePressEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = GamePoint(event->position());
  // Keys typed while the click's command runs (cards turning, a word dealt) play after it.
  Deliver([&](TForm1& form) {
    keys_->RunCommand([&] { form.Image_mainMouseUp(ButtonOf(event), ShiftOf(event), p.x(), p.y()); });
  });
}

bool MainWindow::focusNextPrevChild(bool) {
  // Tab is not a way out of the game screen (the window has nothing else to focus).
  return false;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (keys_ == nullptr || event->isAutoRepeat()) return;
  const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = event->key();
  if (held == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Q:
        Deliver([this](TForm1&) { keys_->Quit(); });
        return;
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        SetZoom(zoom_ + 1);
        return;
      case Qt::Key_Minus:
        SetZoom(zoom_ - 1);
        return;
      case Qt::Key_0:
        SetZoom(1);
        return;
      default:
        return;
    }
  }
  if (held != Qt::NoModifier) return;
  switch (key) {
    case Qt::Key_F1:
      Deliver([this](TForm1&) { keys_->Help(); });
      return;
    case Qt::Key_Escape:
      Deliver([this](TForm1&) { keys_->Escape(); });
      return;
    case Qt::Key_Backspace:
      Deliver([this](TForm1&) { keys_->Backspace(); });
      return;
    case Qt::Key_Left:
      Deliver([this](TForm1&) { keys_->Arrow(-1, 0); });
      return;
    case Qt::Key_Right:
      Deliver([this](TForm1&) { keys_->Arrow(1, 0); });
      return;
    case Qt::Key_Up:
      Deliver([this](TForm1&) { keys_->Arrow(0, -1); });
      return;
    case Qt::Key_Down:
      Deliver([this](TForm1&) { keys_->Arrow(0, 1); });
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Deliver([this](TForm1&) { keys_->Enter(); });
      return;
    default:
      break;
  }
  const QList<uint> text = event->text().toUcs4();
  if (text.isEmpty()) return;
  Deliver([&](TForm1&) {
    for (const uint c : text) {
      if (c >= 0x20 && c != 0x7F) keys_->Type(static_cast<char32_t>(c));
    }
  });
}

void MainWindow::inputMethodEvent(QInputMethodEvent* event) {
  event->accept();
  if (keys_ == nullptr || event->commitString().isEmpty()) return;
  const QList<uint> text = event->commitString().toUcs4();
  const std::u32string committed(text.begin(), text.end());
  Deliver([&](TForm1&) { keys_->Commit(committed); });
}

QVariant MainWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return false;
    case Qt::ImCursorRectangle:
      return ToWindow(QRect(kPendingX, kPendingY, 2, kPendingHeight));
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhNoPredictiveText);
    default:
      return QWidget::inputMethodQuery(query);
  }
}
