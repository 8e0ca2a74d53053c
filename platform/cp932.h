// Text in the Japanese Windows code page (CP932), through glibc's iconv. The game keeps its
// texts in UTF-8; the contest page and the entry data are CP932 bytes.
#pragma once

#include <optional>
#include <string>

namespace cp932 {

/// UTF-8 to CP932. Nothing is dropped or replaced: a character CP932 has no code for (an
/// emoji, many rare kanji) makes the whole conversion fail, and `unencodable`, when given,
/// receives that character in UTF-8. Invalid UTF-8 fails the same way.
std::optional<std::string> FromUtf8(const std::string& utf8, std::string* unencodable = nullptr);

/// CP932 to UTF-8; nullopt for bytes that are not CP932 (a lone lead byte, an unused code).
std::optional<std::string> ToUtf8(const std::string& bytes);

/// How many bytes `utf8` takes in CP932. A character CP932 has no code for counts as two
/// bytes, what a full-width character takes: a box measuring as the player types keeps the
/// character on show, and the entry refuses it later with a word about why.
std::size_t EncodedLength(const std::string& utf8);

/// True for a byte that starts a two-byte character.
constexpr bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

/// The longest start of `bytes` that is at most `limit` bytes and ends on a character
/// boundary: a two-byte character that would be split is left out whole.
/// Pure, so the desktop and the browser cut alike.
inline std::string CutAtCharacter(const std::string& bytes, std::size_t limit) {
  std::size_t end = 0;
  while (end < bytes.size()) {
    const std::size_t next = end + (IsLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1);
    if (next > limit || next > bytes.size()) break;
    end = next;
  }
  return bytes.substr(0, end);
}

}  // namespace cp932
