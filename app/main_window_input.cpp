// What the player does to the window: the mouse, the keys and the input method's commits, each
// handed to the game as one event (a command that throws is reported and the game goes on),
// and the close box.
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <exception>
#include <string>

#include "app/main_window.h"
#include "game/form1.h"
#include "game/key_play.h"
#include "platform/qt_host.h"

namespace {

MouseButton ButtonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::RightButton:
      return MouseButton::kRight;
    case Qt::MiddleButton:
      return MouseButton::kMiddle;
    default:
      // A button other than right or middle, such as a side button, plays as a left click.
      return MouseButton::kLeft;
  }
}

ShiftState ShiftOf(const QMouseEvent* event) {
  const auto m = event->modifiers();
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

}  // namespace

// SetForm makes and drops keys_ together with form_, so the null check here also covers the
// handlers that use keys_ without a check of their own.
void MainWindow::Deliver(const std::function<void(TForm1&)>& handler) {
  if (form_ == nullptr) return;
  try {
    handler(*form_);
  } catch (const std::exception& e) {
    host_.ReportException(e.what());
  } catch (...) {
    host_.ReportException("unknown error");
  }
  // Reached after a throw too: a command that stopped halfway may already have moved the cursor or
  // changed the waiting letters, and the overlay has to follow.
  host_.AfterEvent();
  RefreshOverlay();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  host_.WindowClosing();
  QWidget::closeEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  // With two device pixels per game pixel and a device pixel ratio of 1, window point (101, 51)
  // becomes game pixel (50, 25).
  const QPoint p = GamePoint(event->position());
  Deliver([&](TForm1& form) {
    keys_->RunCommand([&] { form.Image_mainMouseDown(ButtonOf(event), ShiftOf(event), p.x(), p.y()); });
  });
}

// Qt sends this event in place of the second press, while both releases arrive as usual. Without
// it the game would get a release with no press before it.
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

// After a false here Qt passes Tab on to keyPressEvent, where its character 0x09 is filtered out.
bool MainWindow::focusNextPrevChild(bool) {
  // Tab is not a way out of the game screen (the window has nothing else to focus).
  return false;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // A key held down counts once, for the zoom keys as well as for letters.
  if (keys_ == nullptr || event->isAutoRepeat()) return;
  // Shift and the keypad flag are left out of the mask, so capitals still type, and Ctrl+Shift+=
  // still counts as Ctrl alone.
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
        // Other Ctrl combinations end here, so their text is never typed into the game.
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
  // A modifier pressed alone carries no text and does not count as an event for the game.
  if (text.isEmpty()) return;
  Deliver([&](TForm1&) {
    for (const uint c : text) {
      // UCS-4 gives whole code points, never half a surrogate pair. Control characters are
      // dropped, among them Tab (0x09) and Delete (0x7F).
      if (c >= 0x20 && c != 0x7F) keys_->Type(static_cast<char32_t>(c));
    }
  });
}

void MainWindow::inputMethodEvent(QInputMethodEvent* event) {
  event->accept();
  // Only committed text counts; an event that merely changes the preedit has an empty commit
  // string and is dropped.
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
      // Qt expects widget coordinates, while the spot is in game pixels: at a scale of 2 and a
      // ratio of 1, (4, 264) sized 2 x 22 becomes (8, 528) sized 4 x 44.
      return ToWindow(PendingSpot());
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhNoPredictiveText);
    default:
      return QWidget::inputMethodQuery(query);
  }
}
