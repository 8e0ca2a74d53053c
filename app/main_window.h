// The Qt window that shows the game screen and hands the mouse and the keyboard to the game.
// The screen is drawn at an integer zoom (each game pixel an exact square of device pixels);
// the key cursor, the letters waiting for the rest of a spelling and, once a word has ended,
// how it is written are painted over it. One class, three files, one job each:
//   app/main_window.cpp          the window, its zoom and scaling, the paint of the screen
//   app/main_window_overlay.cpp  what is painted over the screen
//   app/main_window_input.cpp    the mouse, the keys, the input method and the close box
#pragma once

#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class TForm1;
class QtHost;
class KeyPlay;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QtHost& host);
  ~MainWindow() override;
  /// The game behind the window; mouse and key events are dropped until it is set. The zoom
  /// kept in the game's save folder is taken up here.
  void SetForm(TForm1* form);
  /// Centres the window on its screen.
  void Centre();
  /// Puts the part of the game screen that changed on the window: painted at once (`now`)
  /// or at the next paint.
  void ShowChanges(bool now);

  /// The zoom in force (1 = the game's own size).
  int Zoom() const { return zoom_; }
  /// The player's zoom: taken up as far as the screen allows, the zoom kept. The window stays
  /// where it is as long as it fits there.
  void SetZoom(int zoom);
  /// The keyboard play behind the window (null before SetForm).
  const KeyPlay* Keys() const { return keys_.get(); }

  /// How long a kana from a kana layout waits for a ゛ or ゜ before it is guessed alone.
  static constexpr int kMarkWaitMs = 800;
  /// The game screen's size in game pixels.
  static constexpr int kGameWidth = 544;
  static constexpr int kGameHeight = 450;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  /// The close box (or the system menu, or a signal): a command still running finishes
  /// unseen, without its pauses.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  bool focusNextPrevChild(bool next) override;
  /// What the window manager's frame adds to the window (none before it is shown).
  virtual QSize FrameSize() const;
  /// The free area of the window's screen.
  virtual QRect AvailableArea() const;

 private:
  /// Hands one event to the game: a command that throws is reported and the game goes on;
  /// then the host's after-event work and the overlay.
  void Deliver(const std::function<void(TForm1&)>& handler);
  /// Game pixel under a window point.
  QPoint GamePoint(QPointF position) const;
  /// Window rectangle (logical pixels) covering a rectangle of game pixels.
  QRect ToWindow(const QRect& game) const;
  /// Device pixels per game pixel.
  int Scale() const;
  /// Fits the window to the zoom.
  void ApplySize();
  /// Where a window stands after a zoom: centred (the kept zoom at start-up) or kept where
  /// the player put it.
  enum class Place { kCentre, kKeep };
  /// Takes up a zoom, as far as the screen allows, without keeping it.
  void FitZoom(int zoom, Place place);
  /// Moves the window the least that puts it, frame and all, inside the screen's free area.
  void KeepOnScreen();
  /// The largest zoom up to `zoom` that the screen allows the window with its frame.
  int Fitting(int zoom) const;
  /// Fits the kept zoom again once the window has its frame.
  void FitToFrame();
  /// Repaints what the key cursor and the waiting letters cover, when they changed.
  void RefreshOverlay();
  QRect CursorRect() const;
  QRect PendingRect() const;
  /// Where the waiting letters start: the input method puts its candidates beside it.
  QRect PendingSpot() const;
  /// How the ended word is written ("" when nothing is to show), and the box it stands in.
  QString Writing() const;
  QRect WritingRect() const;
  void PaintOverlay(class QPainter& painter) const;

  QtHost& host_;
  TForm1* form_ = nullptr;
  std::unique_ptr<KeyPlay> keys_;
  int zoom_ = 1;
  int startup_zoom_ = 0;  // the kept zoom, until the player chooses one (0 then)
  QSize fitted_frame_;    // the frame the zoom in force was fitted with
  QRect shown_cursor_;
  QRect shown_pending_;
  QString shown_text_;
  QRect shown_writing_;
  QString shown_writing_text_;
  // The writing of the word last asked for, kept so that a paint does not search the file.
  mutable std::string writing_line_;
  mutable int writing_level_ = -1;
  mutable QString writing_;
  QTimer mark_wait_;
  bool first_paint_logged_ = false;
};
