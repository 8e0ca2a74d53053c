// The Qt window that shows the game screen 1:1 and hands the mouse to the game.
#pragma once

#include <QWidget>

class TForm1;
class QtHost;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QtHost& host);
  /// The game behind the window; mouse events are dropped until it is set.
  void SetForm(TForm1* form) { form_ = form; }
  /// Centres the window on its screen.
  void Centre();
  /// Puts the part of the game screen that changed on the window: painted at once (`now`)
  /// or at the next paint.
  void ShowChanges(bool now);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  template <class Handler>
  void Deliver(Handler&& handler);

  QtHost& host_;
  TForm1* form_ = nullptr;
  bool first_paint_logged_ = false;
};
