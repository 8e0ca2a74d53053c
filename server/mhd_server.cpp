#include "server/mhd_server.h"

#include "server/messages.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <iostream>
#include <memory>

namespace vkc {
namespace {

// What a request gathers while libmicrohttpd hands it over piece by piece.
struct RequestState {
  Request request;
  std::optional<ConnectionCounts::Key> counted;  // the client behind a trusted proxy counted in open_
  bool begun = false;                            // the first call of the access handler has been
  std::size_t body_limit = kMaxBody;             // what this request may send, from its headers
};

std::string AddressText(const sockaddr* address) {
  char host[NI_MAXHOST] = "";
  const socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return host;
}

MHD_Result Send(MHD_Connection* connection, const Response& response) {
  MHD_Response* r = nullptr;
  if (response.shared_body) {
    // The game's files: sent from where they are kept, held until libmicrohttpd is done.
    auto* held = new std::shared_ptr<const std::string>(response.shared_body);
    r = MHD_create_response_from_buffer_with_free_callback_cls(
        (*held)->size(), const_cast<char*>((*held)->data()),
        [](void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }, held);
    if (r == nullptr) delete held;
  } else {
    r = MHD_create_response_from_buffer(response.body.size(), const_cast<char*>(response.body.data()),
                                        MHD_RESPMEM_MUST_COPY);
  }
  if (r == nullptr) return MHD_NO;
  const auto own = [&](const char* name) {
    for (const auto& header : response.headers) {
      if (strcasecmp(header.first.c_str(), name) == 0) return true;
    }
    return false;
  };
  MHD_add_response_header(r, "Content-Type", response.content_type.c_str());
  // Our pages run nothing and load nothing (their policy comes with the answer); the game's
  // files say what they need themselves, and how long they may be kept.
  if (!own("Content-Security-Policy")) {
    MHD_add_response_header(r, "Content-Security-Policy", response.content_security_policy.c_str());
  }
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  // No address of ours is told to anyone, unless a page says otherwise (the teachers' forms
  // need their origin sent with them).
  if (!own("Referrer-Policy")) MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
  if (!own("Cache-Control")) MHD_add_response_header(r, "Cache-Control", response.cache_control.c_str());
  for (const auto& [name, value] : response.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
  const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(response.status), r);
  MHD_destroy_response(r);
  return result;
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  std::string name = key;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto& headers = static_cast<Request*>(cls)->headers;
  // A repeated header joins its values, as HTTP reads them.
  auto [it, fresh] = headers.emplace(name, value != nullptr ? value : "");
  if (!fresh) it->second += std::string(", ") + (value != nullptr ? value : "");
  return MHD_YES;
}

MHD_Result CollectArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Request*>(cls)->query.emplace(key, value != nullptr ? value : "");
  return MHD_YES;
}

}  // namespace

struct Callbacks {
  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                           const char* version, const char* upload_data, std::size_t* upload_data_size, void** state) {
    // Nothing may unwind into libmicrohttpd's thread: an exception here closes this connection
    // and nothing else.
    try {
      return AccessOrThrow(cls, connection, url, method, version, upload_data, upload_data_size, state);
    } catch (const std::exception& e) {
      std::cerr << "volkarin-contest: a request was dropped: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "volkarin-contest: a request was dropped" << std::endl;
    }
    return MHD_NO;
  }

  static MHD_Result AccessOrThrow(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                  const char*, const char* upload_data, std::size_t* upload_data_size, void** state) {
    auto* self = static_cast<HttpServer*>(cls);
    auto* gathered = static_cast<RequestState*>(*state);
    if (gathered == nullptr || !gathered->begun) {
      if (gathered == nullptr) {
        gathered = new RequestState;
        *state = gathered;
      }
      gathered->begun = true;
      Request& request = gathered->request;
      request.method = method;
      request.path = url;
      MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request);
      MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectArgument, &request);
      if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        request.peer = AddressText(info->client_addr);
      }
      bool over_limit = false;
      {
        std::lock_guard lock(self->tracked_mutex_);
        if (auto it = self->tracked_.find(connection); it != self->tracked_.end()) it->second.busy = true;
        // A proxy opens a connection for each request it passes on: what is limited is the
        // requests in progress of each client behind it, not the proxy's connections.
        if (self->handlers_.TrustsPeer(request.peer)) {
          gathered->counted = ClientKeyOf(self->handlers_.Client(request));
          over_limit = !self->open_.Open(*gathered->counted);
        }
      }
      if (over_limit) {
        Response busy;
        busy.status = 503;
        busy.content_type = "text/plain; charset=utf-8";
        busy.body = "too many requests in progress from one client";
        busy.headers.emplace_back("Retry-After", "5");
        return Send(connection, busy);
      }
      // A body announced over the limit is refused before a byte of it is read.
      gathered->body_limit = self->handlers_.BodyLimit(request);
      if (const auto length = request.headers.find("content-length"); length != request.headers.end()) {
        const std::string& text = length->second;
        if (text.size() > 9 || (!text.empty() && std::stoull("0" + text) > gathered->body_limit)) {
          request.body_too_large = true;
          return Send(connection, self->handlers_.Handle(request));
        }
      }
      return MHD_YES;
    }
    Request& request = gathered->request;
    if (*upload_data_size != 0) {
      // A chunked body has no length up front: count as it comes, keep nothing past the limit.
      if (!request.body_too_large && request.body.size() + *upload_data_size <= gathered->body_limit) {
        request.body.append(upload_data, *upload_data_size);
      } else {
        request.body_too_large = true;
        request.body.clear();
      }
      *upload_data_size = 0;
      return MHD_YES;
    }
    return Send(connection, self->handlers_.Handle(request));
  }

  // Called once a request's first line is read, before anything is decoded: the target as
  // sent, which the game's files need (an encoded "/" or ".." must not pass for a plain one).
  static void* Target(void*, const char* uri, MHD_Connection*) {
    auto* state = new RequestState;
    state->request.target = uri != nullptr ? uri : "";
    return state;
  }

  static void Completed(void* cls, MHD_Connection* connection, void** state, MHD_RequestTerminationCode) {
    auto* gathered = static_cast<RequestState*>(*state);
    auto* self = static_cast<HttpServer*>(cls);
    std::lock_guard lock(self->tracked_mutex_);
    if (gathered != nullptr && gathered->counted) self->open_.Close(*gathered->counted);
    delete gathered;
    *state = nullptr;
    if (auto it = self->tracked_.find(connection); it != self->tracked_.end()) {
      // The next request on a kept-alive connection gets the whole time-out again.
      it->second.busy = false;
      it->second.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(self->options_.timeout_seconds);
    }
  }

  static void Notify(void* cls, MHD_Connection* connection, void** socket_state, MHD_ConnectionNotificationCode what) {
    try {
      NotifyOrThrow(cls, connection, socket_state, what);
    } catch (...) {
      // Out of memory for the books: a connection we cannot watch is not served.
      if (what == MHD_CONNECTION_NOTIFY_STARTED) {
        if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
          ::shutdown(info->connect_fd, SHUT_RDWR);
        }
      }
    }
  }

  static void NotifyOrThrow(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode what) {
    auto* self = static_cast<HttpServer*>(cls);
    std::lock_guard lock(self->tracked_mutex_);
    if (what == MHD_CONNECTION_NOTIFY_STARTED) {
      const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info == nullptr) return;
      HttpServer::Tracked tracked{
          info->connect_fd,
          std::chrono::steady_clock::now() + std::chrono::seconds(self->options_.timeout_seconds),
          false,
          {}};
      std::string peer;
      if (const auto* address = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        peer = AddressText(address->client_addr);
      }
      if (!self->handlers_.TrustsPeer(peer)) {
        tracked.counted = ClientKeyOf(peer);
        if (!self->open_.Open(*tracked.counted)) {
          // One client holding too many connections: this one is ended at once.
          ::shutdown(tracked.fd, SHUT_RDWR);
          tracked.deadline = std::chrono::steady_clock::time_point::max();
        }
      }
      self->tracked_[connection] = tracked;
    } else {
      // Told before libmicrohttpd closes the socket: after this the descriptor may be reused,
      // so the watchdog must never touch it again.
      if (auto it = self->tracked_.find(connection); it != self->tracked_.end()) {
        if (it->second.counted) self->open_.Close(*it->second.counted);
        self->tracked_.erase(it);
      }
    }
  }
};

int BindListener(const std::string& listen, std::string& shown, std::string& error) {
  std::string host;
  std::string port;
  if (!listen.empty() && listen.front() == '[') {
    const auto close = listen.find("]:");
    if (close == std::string::npos) {
      error = Say("--listen {}: write [IPv6]:PORT, e.g. [::]:8080", {listen});
      return -1;
    }
    host = listen.substr(1, close - 1);
    port = listen.substr(close + 2);
  } else {
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
      error = Say("--listen {}: write ADDR:PORT, e.g. 0.0.0.0:8080", {listen});
      return -1;
    }
    host = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) > 65535) {
    error = Say("--listen {}: the port must be a number from 0 to 65535", {listen});
    return -1;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = Say("--listen {}: not an address of this machine ({})", {listen, ::gai_strerror(rc)});
    return -1;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) {
    error = Say("cannot make a socket: {}", {std::strerror(errno)});
    return -1;
  }
  // A restart right after a crash must not wait for old connections to drain; another
  // listener on the port is still refused.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 512) != 0) {
    error = Say("cannot listen on {}: {}", {listen, std::strerror(errno)});
    ::close(fd);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  const int bound_port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  const std::string address = AddressText(reinterpret_cast<sockaddr*>(&bound));
  shown = (bound.ss_family == AF_INET6 ? "[" + address + "]" : address) + ":" + std::to_string(bound_port);
  return fd;
}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(int listen_fd, std::string& error) {
  listen_fd_ = listen_fd;
  const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, reinterpret_cast<MHD_AccessHandlerCallback>(&Callbacks::Access), this,
      MHD_OPTION_LISTEN_SOCKET, listen_fd, MHD_OPTION_CONNECTION_TIMEOUT, options_.timeout_seconds,
      MHD_OPTION_CONNECTION_LIMIT, options_.connection_limit, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      options_.memory_per_connection, MHD_OPTION_THREAD_STACK_SIZE, static_cast<std::size_t>(256 * 1024),
      MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this, MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::Target, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Notify, this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    error = Tr("libmicrohttpd could not start on the socket");
    return false;
  }
  watchdog_ = std::thread([this] { Watch(); });
  return true;
}

void HttpServer::Watch() {
  std::unique_lock lock(tracked_mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [connection, tracked] : tracked_) {
      if (tracked.deadline <= now) {
        // Ends the connection the way a vanished client would; libmicrohttpd then closes it
        // and tells us (Notify), and its thread is free.
        ::shutdown(tracked.fd, SHUT_RDWR);
        tracked.deadline = std::chrono::steady_clock::time_point::max();
      }
    }
    stop_watch_.wait_for(lock, std::chrono::milliseconds(200));
  }
}

void HttpServer::Stop() {
  if (daemon_ == nullptr) return;
  const MHD_socket listener = MHD_quiesce_daemon(daemon_);
  if (listener != MHD_INVALID_SOCKET) ::close(listener);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeout_seconds);
  while (true) {
    {
      std::lock_guard lock(tracked_mutex_);
      bool busy = false;
      for (auto& [connection, tracked] : tracked_) {
        // A kept-alive connection between requests has nothing to finish.
        if (!tracked.busy) {
          ::shutdown(tracked.fd, SHUT_RDWR);
          tracked.deadline = std::chrono::steady_clock::time_point::max();
        } else {
          busy = true;
        }
      }
      if (!busy || std::chrono::steady_clock::now() >= give_up) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  {
    std::lock_guard lock(tracked_mutex_);
    stopping_ = true;
  }
  stop_watch_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

}  // namespace vkc
