// CP932 through a table made at build time from glibc's iconv (web/tools/make_cp932_table):
// the same conversions as platform/cp932.h on the desktop, for a C library that has no CP932.
// The browser build's platform/cp932.h functions are these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cp932_table {

/// One entry of a table: from -> to, the tables sorted by `from`.
struct Pair {
  std::uint32_t from;
  std::uint32_t to;
};
/// Code point -> CP932 code (a byte, or lead << 8 | trail).
extern const Pair kEncode[];
extern const std::size_t kEncodeCount;
/// CP932 code -> code point.
extern const Pair kDecode[];
extern const std::size_t kDecodeCount;

/// As cp932::FromUtf8, cp932::ToUtf8 and cp932::EncodedLength.
std::optional<std::string> FromUtf8(const std::string& utf8, std::string* unencodable = nullptr);
std::optional<std::string> ToUtf8(const std::string& bytes);
std::size_t EncodedLength(const std::string& utf8);

}  // namespace cp932_table
