/*
 * Keeps one Xlib connection, stored as an untyped pointer, open from construction to destruction,
 * and sends a WM_DELETE_WINDOW client message over it.
 */
#include "bench/close/close_request.h"

#include <X11/Xlib.h>

#include <cstdlib>

CloseRequest::CloseRequest(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

CloseRequest::~CloseRequest() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

// Call only once Ready() has returned true: the Xlib calls below need an open display.
void CloseRequest::Send(const std::string& window_id) {
  auto* display = static_cast<Display*>(display_);
  const Window window = std::strtoul(window_id.c_str(), nullptr, 10);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // XSendEvent only puts the request in Xlib's buffer; without this round trip it could still be
  // there when the caller starts waiting.
  XSync(display, False);
}
