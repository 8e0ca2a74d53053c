// CP932 through a table made at build time from glibc's iconv (web/tools/make_cp932_table):
// the same conversions as platform/cp932.h on the desktop, for a C library that has no CP932.
// The browser build's platform/cp932.h functions are these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cp932_table {

/// One entry of a table: from -> to, the tables sorted by `from`.
struct Pair {
  std::uint32_t from;
  std::uint32_t to;
};

// The tables travel packed (the module is downloaded before the game's first picture):
/// A one-byte code that is no character alone.
constexpr std::uint16_t kNone = 0xFFFF;
/// The two-byte codes' grid: lead bytes 81-9F and E0-FC, trail bytes 40-FC.
constexpr int kGridTrails = 0xFC - 0x40 + 1;
constexpr int kGridLeads = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr std::size_t kGridSize = static_cast<std::size_t>(kGridTrails) * kGridLeads;
/// A two-byte code's place in the grid, or -1 where it has none.
int GridIndex(std::uint32_t code);

/// What the module carries (made by make_cp932_table): the code point of each one-byte code
/// (kNone: none); each grid place's code point as its difference from the place before (0:
/// none); the code of every character more than one code decodes to, or no code decodes to.
extern const std::uint16_t kSingle[256];
extern const std::uint16_t kGridSteps[kGridSize];
extern const Pair kChosen[];
extern const std::size_t kChosenCount;

/// The whole tables, sorted: code point -> CP932 code (a byte, or lead << 8 | trail), and
/// CP932 code -> code point.
struct Tables {
  std::vector<Pair> encode;
  std::vector<Pair> decode;
};
Tables Unpack(const std::uint16_t* single, const std::uint16_t* grid_steps, const Pair* chosen,
              std::size_t chosen_count);

/// As cp932::FromUtf8, cp932::ToUtf8 and cp932::EncodedLength.
std::optional<std::string> FromUtf8(const std::string& utf8, std::string* unencodable = nullptr);
std::optional<std::string> ToUtf8(const std::string& bytes);
std::size_t EncodedLength(const std::string& utf8);

}  // namespace cp932_table
