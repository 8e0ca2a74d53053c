// The CP932 tables' packed form and its unpacking (web/cp932_table.h): shared by the module and
// the build machine's tool that packs them, which unpacks them again to check them.
#include <map>
#include <set>

#include "web/cp932_table.h"

namespace cp932_table {

int GridIndex(std::uint32_t code) {
  const std::uint32_t lead = code >> 8;
  const std::uint32_t trail = code & 0xFF;
  if (trail < 0x40 || trail > 0xFC) return -1;
  int row = -1;
  if (lead >= 0x81 && lead <= 0x9F) row = static_cast<int>(lead - 0x81);
  if (lead >= 0xE0 && lead <= 0xFC) row = static_cast<int>(lead - 0xE0) + (0x9F - 0x81 + 1);
  if (row < 0) return -1;
  return row * kGridTrails + static_cast<int>(trail - 0x40);
}

Tables Unpack(const std::uint16_t* single, const std::uint16_t* grid_steps, const Pair* chosen,
              std::size_t chosen_count) {
  Tables t;
  for (std::uint32_t code = 0; code < 0x100; ++code) {
    if (single[code] != kNone) t.decode.push_back({code, single[code]});
  }
  std::uint16_t c = 0;
  for (std::uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
    for (std::uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
      const std::uint32_t code = lead << 8 | trail;
      const int at = GridIndex(code);
      if (at < 0) continue;
      c = static_cast<std::uint16_t>(c + grid_steps[at]);
      if (c != 0) t.decode.push_back({code, c});
    }
  }
  // Encoding: the one code that decodes to a character, unless the character was chosen.
  std::set<std::uint32_t> chosen_ones;
  for (std::size_t i = 0; i < chosen_count; ++i) chosen_ones.insert(chosen[i].from);
  std::map<std::uint32_t, std::uint32_t> encode;
  for (const Pair& p : t.decode) {
    if (chosen_ones.count(p.to) == 0) encode[p.to] = p.from;
  }
  for (std::size_t i = 0; i < chosen_count; ++i) encode[chosen[i].from] = chosen[i].to;
  for (const auto& [from, to] : encode) t.encode.push_back({from, to});
  return t;
}

}  // namespace cp932_table
