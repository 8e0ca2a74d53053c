// Decodes the three sprite sheets compiled into the executable.
#pragma once

#include <string>

#include "platform/surface.h"

/// Loads a PNG (a file path or a Qt resource path such as ":/assets/sheets/Image_Key.png")
/// into a surface; an empty surface when it cannot be read.
Surface LoadSurface(const std::string& path);

/// The three sheets from the executable's resources, used where they lie (nothing is decoded).
SpriteSheets LoadSpriteSheets();
