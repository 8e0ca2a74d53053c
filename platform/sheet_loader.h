// Decodes the three sprite sheets compiled into the executable.
#pragma once

#include <string>

#include "platform/surface.h"

/// Loads a PNG (a file path or a Qt resource path such as ":/assets/sheets/Image_Key.png")
/// into a surface; an empty surface when it cannot be read.
Surface LoadSurface(const std::string& path);

/// Pixels as tools/pack_sheets wrote them into the executable's resources (width and height,
/// then 0xAARRGGBB words, all little-endian; alpha kept as written): used where they lie when
/// stored uncompressed, else (a compressed resource, an odd address, a big-endian machine)
/// copied. An empty surface when the resource is missing or not of that form.
Surface LoadPackedPixels(const std::string& resource_path);

/// The three sheets from the executable's resources, used where they lie (nothing is decoded).
SpriteSheets LoadSpriteSheets();
