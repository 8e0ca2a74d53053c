/*
 * Makes contest entries as form bodies and carries HTTP requests over loopback. EntryBody wraps
 * the value from EntryValue through FormEncode, while Get and Post put a request together and hand
 * it to Exchange. Exchange opens one socket with Connect, sends, lets ReadAnswer collect the reply
 * and closes the socket again. A connection that fails or falls silent shows up as -1 or as an
 * answer with status 0, so a test checks the status first.
 */
#include "tests/server/support/entries.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "dialogs/contest_entry.h"
#include "platform/cp932.h"
#include "platform/random.h"

namespace server_test {

// The generator is seeded once and passed first to FillEntryItems, then to ScrambleItems, so the
// order of these two calls is part of what a seed means. Swapping them could change the value made
// for the same arguments.
std::string EntryValue(const std::string& name, int score, const std::string& date, unsigned seed) {
  const auto bytes = cp932::FromUtf8(name);
  if (!bytes) throw std::invalid_argument("not CP932: " + name);
  RandomSource random;
  random.Seed(seed);
  contest::Items items;
  contest::FillEntryItems(items, std::string(contest::kContestCode), contest::ScoreText(score), date, random);
  // Padding comes after the conversion, so the 10 counts CP932 bytes and not characters: 田中 is
  // four bytes and has six left to fill.
  return contest::EntryData(contest::ScrambleItems(items, random), contest::PadRightSpaces(*bytes, 10),
                            contest::PadRightSpaces(std::string(contest::kVersionTag), 50));
}

std::string FormEncode(const std::string& bytes) {
  std::string out;
  // The unsigned type matters for bytes from 0x80 up. As a negative char, 0x93 would be widened to
  // FFFFFF93 and cut by the buffer to %FF instead of %93.
  for (const unsigned char c : bytes) {
    if (c == ' ') {
      out += '+';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '*' ||
               c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the closing NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string EntryBody(const std::string& name, int score, const std::string& date, unsigned seed) {
  return "oubodata=" + FormEncode(EntryValue(name, score, date, seed));
}

// The caller owns the descriptor returned and must close it.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // Small pieces a test sends one by one go out at once instead of being held back to be joined.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

HttpAnswer ReadAnswer(int fd, int timeout_ms) {
  HttpAnswer answer;
  std::string data;
  // One deadline covers the whole answer. Each wait below gets only what is left of it, so a
  // server that trickles bytes cannot stretch the time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t header_end = std::string::npos;
  std::size_t need = std::string::npos;
  while (true) {
    if (header_end == std::string::npos) {
      // The search runs over all data so far, so a blank line split between two reads is still
      // found.
      header_end = data.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        const std::string head = data.substr(0, header_end);
        std::size_t line_end = head.find("\r\n");
        const std::string status_line = head.substr(0, line_end);
        // In "HTTP/1.1 200 OK" the code starts at offset 9 and has three digits, hence the least
        // length of 12.
        if (status_line.size() >= 12) answer.status = std::stoi(status_line.substr(9, 3));
        while (line_end != std::string::npos) {
          const std::size_t start = line_end + 2;
          line_end = head.find("\r\n", start);
          const std::string line =
              head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
          const auto colon = line.find(':');
          if (colon == std::string::npos) continue;
          std::string name = line.substr(0, colon);
          for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          // A header sent twice keeps its last value.
          answer.headers[name] = value;
        }
        const auto length = answer.headers.find("content-length");
        // The 4 is the blank line's CR LF CR LF. With headers ending at 120 and a length of 5,
        // need is 129; without a Content-Length the body is taken as empty.
        need = header_end + 4 + (length != answer.headers.end() ? std::stoul(length->second) : 0);
      }
    }
    if (need != std::string::npos && data.size() >= need) {
      answer.body = data.substr(header_end + 4, need - header_end - 4);
      return answer;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return HttpAnswer{};
    char buffer[16384];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // A close before the full length gives a blank answer, even when the status was already read.
    if (n <= 0) return HttpAnswer{};
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

HttpAnswer Exchange(int port, const std::string& raw, int timeout_ms, bool end_sending) {
  const int fd = Connect(port);
  if (fd < 0) return {};
  std::size_t sent = 0;
  while (sent < raw.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would end the whole test
    // process with SIGPIPE.
    const ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    // A failed send still goes on to reading, since a server may answer and close before it has
    // taken the whole request.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (end_sending) ::shutdown(fd, SHUT_WR);
  HttpAnswer answer = ReadAnswer(fd, timeout_ms);
  ::close(fd);
  return answer;
}

HttpAnswer Get(int port, const std::string& path) {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The blank line follows extra_headers directly, so each header in it must bring its own CR LF.
HttpAnswer Post(int port, const std::string& path, const std::string& body, const std::string& extra_headers) {
  return Exchange(port, "POST " + path +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" + body);
}

}  // namespace server_test
