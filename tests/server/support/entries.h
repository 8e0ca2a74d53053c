// Contest entries exactly as the game's page posts them, made with the game's own code, and a
// small HTTP/1.1 client for talking to the server over loopback.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace server_test {

/// V (264 bytes) for a name (UTF-8, at most 10 CP932 bytes), an 8-digit score and a yymmdd date.
std::string EntryValue(const std::string& name, int score, const std::string& date = "260307", unsigned seed = 1);
/// The form body the browser posts: oubodata=<V percent-encoded>.
std::string EntryBody(const std::string& name, int score, const std::string& date = "260307", unsigned seed = 1);
/// Percent-encodes every byte outside [A-Za-z0-9.*_-], a space as '+'.
std::string FormEncode(const std::string& bytes);

struct HttpAnswer {
  int status = 0;                              // 0: no answer (the connection failed or was closed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

/// Sends `raw` (a whole request) to 127.0.0.1:port on a new connection and reads one answer;
/// `end_sending` shuts the sending half after it.
HttpAnswer Exchange(int port, const std::string& raw, int timeout_ms = 30'000, bool end_sending = false);
HttpAnswer Get(int port, const std::string& path);
HttpAnswer Post(int port, const std::string& path, const std::string& body, const std::string& extra_headers = "");

/// A connected socket to 127.0.0.1:port, or -1.
int Connect(int port);
/// Reads one answer from a connected socket (Content-Length bodies), or status 0.
HttpAnswer ReadAnswer(int fd, int timeout_ms);

}  // namespace server_test
