/*
 * Lines up the widget's own centre with that of the available area; without a screen nothing
 * moves.
 */
#include "platform/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget& widget) {
  if (const QScreen* screen = widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen()) {
    widget.move(screen->availableGeometry().center() - widget.rect().center());
  }
}
