#include "platform/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace cp932 {
namespace {

// One conversion with iconv; nullopt on any character it cannot take. `bad_at` receives the
// offset in the input where it stopped.
std::optional<std::string> Convert(const char* to, const char* from, const std::string& in, std::size_t* bad_at) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  bool ok = true;
  while (src_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer.data(), dst - buffer.data());
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;  // EILSEQ (no code for it) or EINVAL (cut short): never guess
      break;
    }
  }
  if (ok) {
    // Flush any shift state (none for these encodings, but iconv asks for it).
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    ::iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer.data(), dst - buffer.data());
  }
  ::iconv_close(cd);
  if (!ok) {
    if (bad_at != nullptr) *bad_at = in.size() - src_left;
    return std::nullopt;
  }
  return out;
}

// The length of the UTF-8 sequence that starts with `byte` (1 for a stray byte).
std::size_t Utf8Length(unsigned char byte) {
  if (byte >= 0xF0) return 4;
  if (byte >= 0xE0) return 3;
  if (byte >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::optional<std::string> FromUtf8(const std::string& utf8, std::string* unencodable) {
  std::size_t bad_at = 0;
  auto out = Convert("CP932", "UTF-8", utf8, &bad_at);
  if (!out && unencodable != nullptr && bad_at < utf8.size()) {
    *unencodable = utf8.substr(bad_at, Utf8Length(static_cast<unsigned char>(utf8[bad_at])));
  }
  return out;
}

std::optional<std::string> ToUtf8(const std::string& bytes) { return Convert("UTF-8", "CP932", bytes, nullptr); }

std::size_t EncodedLength(const std::string& utf8) {
  std::size_t total = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    const auto bytes = Convert("CP932", "UTF-8", utf8.substr(at, length), nullptr);
    total += bytes ? bytes->size() : 2;
    at += length;
  }
  return total;
}

}  // namespace cp932
