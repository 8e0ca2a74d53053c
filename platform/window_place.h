// Where the game's windows appear on the screen.
#pragma once

class QWidget;

/// Moves a window so that it stands in the middle of the available area of its screen (the
/// primary screen before it has one).
void CentreOnScreen(QWidget& widget);
