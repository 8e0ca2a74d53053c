// The thin adapter from libmicrohttpd to Request/Response values. libmicrohttpd keeps its
// limits (connections, connections per address, memory per connection, the idle time-out);
// on top of that every request must be whole within the time-out, so a client trickling one
// byte a second is cut as surely as an idle one. One thread per connection: a request waiting
// for its group commit holds up nobody else.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "server/handlers.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace vkc {

struct ListenOptions {
  unsigned timeout_seconds = 10;
  unsigned connection_limit = 1000;
  /// Connections one client (an IPv4 address, an IPv6 /64, as the limiter counts) may hold
  /// open; behind a trusted proxy, which opens a connection of its own for each request, the
  /// requests in progress of each client behind it.
  unsigned per_client_limit = 200;
  std::size_t memory_per_connection = 16 * 1024;
};

/// A listening socket bound to "ADDR:PORT" ("[::1]:0" for IPv6; port 0 picks a free one).
/// Returns the descriptor, or -1 with one line of reason in `error`; `shown` is what to print
/// as the address, with the port the system picked.
int BindListener(const std::string& listen, std::string& shown, std::string& error);

class HttpServer {
 public:
  HttpServer(Handlers& handlers, ListenOptions options)
      : handlers_(handlers), options_(options), open_(options.per_client_limit) {}
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Serves on the listening socket (which it then owns). False with `error` when it cannot.
  bool Start(int listen_fd, std::string& error);
  /// Stops taking connections, closes the idle ones, lets the requests in flight finish (for
  /// at most the time-out) and ends.
  void Stop();

 private:
  struct Tracked {
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    bool busy = false;
    std::optional<ConnectionCounts::Key> counted;  // the peer counted in open_; none for a trusted proxy
  };
  friend struct Callbacks;  // libmicrohttpd's entry points, in the source file
  void Watch();

  Handlers& handlers_;
  ListenOptions options_;
  MHD_Daemon* daemon_ = nullptr;
  int listen_fd_ = -1;

  std::mutex tracked_mutex_;
  std::condition_variable stop_watch_;
  bool stopping_ = false;
  std::map<MHD_Connection*, Tracked> tracked_;
  ConnectionCounts open_;  // per client: connections, or requests behind a proxy
  std::thread watchdog_;
};

}  // namespace vkc
