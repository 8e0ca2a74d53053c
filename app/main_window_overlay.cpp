// What the window paints over the game screen, never into it: the key cursor, the letters
// waiting for the rest of a spelling, and how an ended word is written.
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "app/main_window.h"
#include "game/form1.h"
#include "game/key_play.h"
#include "view/key_cursor.h"

namespace {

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

// The key cursor's ring, drawn in game pixels.
QImage CursorRing(const Surface& screen, int left, int top) {
  const auto ring = key_cursor::Ring(screen, left, top);
  QImage image(key_cursor::kSize, key_cursor::kSize, QImage::Format_ARGB32);
  for (int y = 0; y < key_cursor::kSize; ++y) {
    std::copy_n(ring.begin() + y * key_cursor::kSize, key_cursor::kSize, reinterpret_cast<QRgb*>(image.scanLine(y)));
  }
  return image;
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

QRect MainWindow::PendingSpot() const { return {kPendingX, kPendingY, 2, kPendingHeight}; }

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

