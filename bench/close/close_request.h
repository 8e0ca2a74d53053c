// The close request a window manager sends for a window's close box (WM_DELETE_WINDOW), kept
// apart from everything else: Xlib's macros clash with ordinary C++ names.
#pragma once

#include <string>

class CloseRequest {
 public:
  /// Opens the connection now, so that sending later costs only the request itself.
  explicit CloseRequest(const std::string& display);
  ~CloseRequest();
  CloseRequest(const CloseRequest&) = delete;
  CloseRequest& operator=(const CloseRequest&) = delete;

  bool Ready() const { return display_ != nullptr; }
  /// Sends the request to the window (its decimal id) and waits until the server has it.
  void Send(const std::string& window_id);

 private:
  void* display_;
};
