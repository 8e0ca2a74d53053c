// Writes the CP932 conversion table the browser build carries. The browser's C library has no
// CP932 converter of its own, and the desktop converts through glibc's iconv; asking that same
// iconv about every code, both ways, makes a table that agrees with the desktop byte for byte.
//
//   make_cp932_table <output.cpp>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "web/cp932_table.h"

namespace {

// One conversion of a short input; nullopt-like empty result with ok=false when iconv refuses.
bool Convert(iconv_t cd, const std::string& in, std::string& out) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[32];
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  if (::iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0) return false;
  if (::iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) return false;
  out.assign(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

std::string Utf8Of(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The one code point a UTF-8 text of exactly one character holds; false for anything else.
bool SingleCodePoint(const std::string& s, std::uint32_t& c) {
  if (s.empty()) return false;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  std::size_t n = b(0) < 0x80 ? 1 : b(0) < 0xE0 ? 2 : b(0) < 0xF0 ? 3 : 4;
  if (s.size() != n) return false;
  c = n == 1 ? b(0) : n == 2 ? b(0) & 0x1F : n == 3 ? b(0) & 0x0F : b(0) & 0x07;
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (b(i) & 0x3F);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cp932_table <output.cpp>\n");
    return 2;
  }
  iconv_t to_cp932 = ::iconv_open("CP932", "UTF-8");
  iconv_t from_cp932 = ::iconv_open("UTF-8", "CP932");
  if (to_cp932 == reinterpret_cast<iconv_t>(-1) || from_cp932 == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "make_cp932_table: this iconv has no CP932\n");
    return 1;
  }
  // Every code point (surrogates are no characters) to its CP932 code.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> encode;
  std::string out;
  for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (!Convert(to_cp932, Utf8Of(c), out) || out.empty() || out.size() > 2) continue;
    const std::uint32_t code = out.size() == 1
                                   ? static_cast<unsigned char>(out[0])
                                   : (static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]);
    encode.emplace_back(c, code);
  }
  // Every one- and two-byte sequence to its code point.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> decode;
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    std::string in;
    if (code < 0x100) {
      in += static_cast<char>(code);
    } else {
      in += static_cast<char>(code >> 8);
      in += static_cast<char>(code & 0xFF);
    }
    std::uint32_t c = 0;
    if (Convert(from_cp932, in, out) && SingleCodePoint(out, c)) decode.emplace_back(code, c);
  }
  // The tables as the module carries them, small on the wire: the two-byte codes as a dense grid
  // (lead byte by trail byte) of code points, each written as its difference from the one before;
  // the one-byte codes as they are; and, for encoding, only what the grid cannot tell: the code of
  // each character that more than one code decodes to, and of the few characters glibc takes
  // one way only. Unpacked again here and compared with iconv's answers before anything is
  // written: a table that would convert differently is never made.
  std::vector<std::uint16_t> single(256, cp932_table::kNone);
  std::vector<std::uint16_t> grid(cp932_table::kGridSize, 0);
  std::map<std::uint32_t, std::vector<std::uint32_t>> decoded_by;
  for (const auto& [code, c] : decode) {
    if (c > 0xFFFF || c == cp932_table::kNone) {
      std::fprintf(stderr, "make_cp932_table: %X decodes outside the basic plane\n", code);
      return 1;
    }
    decoded_by[c].push_back(code);
    if (code < 0x100) {
      single[code] = static_cast<std::uint16_t>(c);
      continue;
    }
    const int at = cp932_table::GridIndex(code);
    if (at < 0 || c == 0) {
      std::fprintf(stderr, "make_cp932_table: %X has no place in the grid\n", code);
      return 1;
    }
    grid[static_cast<std::size_t>(at)] = static_cast<std::uint16_t>(c);
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> chosen;
  for (const auto& [c, code] : encode) {
    const auto found = decoded_by.find(c);
    if (found == decoded_by.end() || found->second.size() > 1) chosen.emplace_back(c, code);
  }
  std::vector<std::uint16_t> steps(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    steps[i] = static_cast<std::uint16_t>(grid[i] - (i == 0 ? 0 : grid[i - 1]));
  }
  {
    std::vector<cp932_table::Pair> chosen_pairs;
    for (const auto& [c, code] : chosen) chosen_pairs.push_back({c, code});
    const cp932_table::Tables unpacked =
        cp932_table::Unpack(single.data(), steps.data(), chosen_pairs.data(), chosen_pairs.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> encode_again, decode_again;
    for (const auto& p : unpacked.encode) encode_again.emplace_back(p.from, p.to);
    for (const auto& p : unpacked.decode) decode_again.emplace_back(p.from, p.to);
    if (encode_again != encode || decode_again != decode) {
      std::fprintf(stderr, "make_cp932_table: the packed tables do not give iconv's answers back\n");
      return 1;
    }
  }

  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) {
    std::fprintf(stderr, "make_cp932_table: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(file, "// Made by make_cp932_table from glibc's iconv at build time; not to be edited.\n");
  std::fprintf(file, "#include \"web/cp932_table.h\"\n\nnamespace cp932_table {\n\n");
  const auto numbers = [&](const char* type, const char* name, const std::vector<std::uint16_t>& values) {
    std::fprintf(file, "const %s %s[] = {\n", type, name);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::fprintf(file, "0x%X,%s", values[i], i % 16 == 15 ? "\n" : "");
    }
    std::fprintf(file, "};\n\n");
  };
  numbers("std::uint16_t", "kSingle", single);
  numbers("std::uint16_t", "kGridSteps", steps);
  std::fprintf(file, "const Pair kChosen[] = {\n");
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    std::fprintf(file, "{0x%X,0x%X},%s", chosen[i].first, chosen[i].second, i % 8 == 7 ? "\n" : "");
  }
  std::fprintf(file, "};\nconst std::size_t kChosenCount = %zu;\n\n", chosen.size());
  std::fprintf(file, "}  // namespace cp932_table\n");
  const bool ok = std::fclose(file) == 0;
  ::iconv_close(to_cp932);
  ::iconv_close(from_cp932);
  return ok ? 0 : 1;
}
