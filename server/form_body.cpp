/*
 * Decodes the raw text of form bodies, Cookie headers and Accept-Language headers. Each parser
 * cuts off the piece before the next separator, handles it and goes on with the rest until nothing
 * is left. A form body is refused whole at its first bad field, while the two header parsers pass
 * over pieces they can't use. The functions share no state, so they can be called in any order.
 */
#include "server/form_body.h"

#include <charconv>
#include <cstdlib>

namespace vkc {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // Both digits must be there: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" passes
      // and gives 4 * 16 + 1 = 65, "A".
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int more = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // C0 and C1 could only start overlong forms, so the range begins at C2 and the overlong
      // check below needs no two-byte case.
      more = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is refused here, before the loop reads its
    // bytes.
    if (i + more >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E3 81 82 goes 3, then 193, then 12354 (U+3042).
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's last.
    if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

std::optional<std::map<std::string, std::string>> ParseFormBody(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    // Split before decoding, so an escaped "&" or "=" stays part of the text. Without "=", the
    // whole pair is the name and the value is empty.
    const auto name = Unescape(pair.substr(0, eq));
    const auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!name || !value || !IsUtf8(*name) || !IsUtf8(*value)) return std::nullopt;
    // emplace leaves an existing name alone and reports false, which is how a repeated field is
    // noticed.
    if (!fields.emplace(*name, *value).second) return std::nullopt;
  }
  return fields;
}

std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto semi = header.find(';');
    const std::string_view pair = Trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    const auto eq = pair.find('=');
    // Only the first "=" separates, so a value may contain more of them. The first cookie of that
    // name wins.
    if (eq != std::string_view::npos && Trim(pair.substr(0, eq)) == name) return std::string(Trim(pair.substr(eq + 1)));
  }
  return "";
}

bool PrefersJapanese(std::string_view accept_language) {
  double best = 0;
  bool japanese = false;
  while (!accept_language.empty()) {
    const auto comma = accept_language.find(',');
    std::string_view item = Trim(accept_language.substr(0, comma));
    accept_language = comma == std::string_view::npos ? std::string_view() : accept_language.substr(comma + 1);
    double weight = 1;
    if (const auto semi = item.find(';'); semi != std::string_view::npos) {
      const std::string_view param = Trim(item.substr(semi + 1));
      item = Trim(item.substr(0, semi));
      if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
        // strtod gives 0 for text that is no number, and the item is then skipped below.
        weight = std::strtod(std::string(param.substr(2)).c_str(), nullptr);
      }
    }
    // Strictly greater keeps the earlier of equal weights, and starting from 0 drops "q=0". For
    // "en;q=0.8, ja;q=0.9", best goes 0.8, then 0.9, and the answer is true.
    if (item.empty() || weight <= best) continue;
    best = weight;
    // The third character must be "-", so "ja-JP" counts but a longer word starting with "ja" does
    // not.
    japanese = item.size() >= 2 && (item[0] == 'j' || item[0] == 'J') && (item[1] == 'a' || item[1] == 'A') &&
               (item.size() == 2 || item[2] == '-');
  }
  return japanese;
}

}  // namespace vkc
