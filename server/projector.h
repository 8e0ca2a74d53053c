// /class/ranking: the rankings as a projector shows them to a classroom. The top ten of each
// level side by side in type the back row reads, renewed every ten seconds by the browser
// itself (no script: our pages run none).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "server/store.h"

namespace vkc {

/// Rows per level on the projector: what fits a 1024x768 screen in type of at least 40 px.
inline constexpr int kProjectorRows = 10;

struct ProjectorView {
  std::string title;
  std::string state;                          // the period and whether entries are taken now, one line
  std::array<std::vector<RankedRow>, 2> top;  // by Level, at most kProjectorRows each
  std::array<int, 2> count{};                 // names in each level
};

/// The whole page.
std::string ProjectorPage(const ProjectorView& view);

}  // namespace vkc
