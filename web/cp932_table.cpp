#include "web/cp932_table.h"

#include <algorithm>

namespace cp932_table {
namespace {

// The tables unpacked at their first use (the name box, the contest page), not at start.
const Tables& Whole() {
  static const Tables tables = Unpack(kSingle, kGridSteps, kChosen, kChosenCount);
  return tables;
}

std::optional<std::uint32_t> Find(const std::vector<Pair>& table, std::uint32_t from) {
  const auto at =
      std::lower_bound(table.begin(), table.end(), from, [](const Pair& p, std::uint32_t v) { return p.from < v; });
  if (at == table.end() || at->from != from) return std::nullopt;
  return at->to;
}

// The length of the UTF-8 sequence that starts with `byte` (1 for a stray byte), as the
// desktop's converter counts it when it names a character it cannot take.
std::size_t Utf8Length(unsigned char byte) {
  if (byte >= 0xF0) return 4;
  if (byte >= 0xE0) return 3;
  if (byte >= 0xC0) return 2;
  return 1;
}

// One strictly well-formed UTF-8 character at `at`: its code point and length, or nullopt (a
// stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::optional<std::pair<std::uint32_t, std::size_t>> NextCodePoint(const std::string& s, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  std::uint32_t c = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) return std::make_pair(static_cast<std::uint32_t>(lead), std::size_t{1});
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + n > s.size()) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b(i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return std::make_pair(c, n);
}

void PutUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void PutCode(std::string& out, std::uint32_t code) {
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

}  // namespace

std::optional<std::string> FromUtf8(const std::string& utf8, std::string* unencodable) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto next = NextCodePoint(utf8, at);
    const auto code = next ? Find(Whole().encode, next->first) : std::nullopt;
    if (!code) {
      if (unencodable != nullptr) {
        *unencodable = utf8.substr(at, Utf8Length(static_cast<unsigned char>(utf8[at])));
      }
      return std::nullopt;
    }
    PutCode(out, *code);
    at += next->second;
  }
  return out;
}

std::optional<std::string> ToUtf8(const std::string& bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // A single byte first; a byte that is no character alone starts a pair.
    if (const auto c = Find(Whole().decode, lead)) {
      PutUtf8(out, *c);
      at += 1;
      continue;
    }
    if (at + 1 >= bytes.size()) return std::nullopt;
    const std::uint32_t code = (static_cast<std::uint32_t>(lead) << 8) | static_cast<unsigned char>(bytes[at + 1]);
    const auto c = Find(Whole().decode, code);
    if (!c) return std::nullopt;
    PutUtf8(out, *c);
    at += 2;
  }
  return out;
}

std::size_t EncodedLength(const std::string& utf8) {
  std::size_t total = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    const auto bytes = FromUtf8(utf8.substr(at, length));
    total += bytes ? bytes->size() : 2;
    at += length;
  }
  return total;
}

}  // namespace cp932_table
