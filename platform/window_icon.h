// The game's icon for its window, dialogs and message boxes.
#pragma once

#include <QIcon>

/// The icon at the sizes a title bar and a task switcher ask for (16 to 64 pixels), from the
/// pixels compiled into the executable (tools/pack_sheets --alpha): nothing is decoded, and no
/// image reader or image format plugin is loaded for it at start-up.
QIcon GameIcon();
