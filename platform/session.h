// What the game asks of the desktop session before the toolkit starts.
#pragma once

#include <string>

/// The Qt platform the game asks for, given $QT_QPA_PLATFORM, $WAYLAND_DISPLAY and $DISPLAY
/// (null when unset): "xcb" on a Wayland desktop that also offers an X display, since only
/// under X11 does the window keep its fixed size and open centred; empty to leave the choice
/// to Qt, and always empty when the player has chosen a platform.
std::string PreferredQtPlatform(const char* chosen, const char* wayland_display, const char* x_display);

/// Puts the preferred platform into $QT_QPA_PLATFORM; call before the application is made.
void PreferX11OnWayland();
