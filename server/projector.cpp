#include "server/projector.h"

#include "server/html.h"

namespace vkc {

std::string ProjectorPage(const ProjectorView& view) {
  // One type size for everything, from the screen: never under 40 px (a 1024x768 projector
  // seen from the back row), larger on a larger screen as far as the ten rows still fit its
  // height. Two columns share the width; a name too long for its column ends in an ellipsis
  // rather than pushing the scores off the screen.
  HtmlWriter page(view.title,
                  "<meta http-equiv=\"refresh\" content=\"10\">"
                  "<style>"
                  "html{font-size:max(40px,min(5.2vh,2.7vw))}"
                  "body{max-width:none;margin:0;padding:1.5vh 2vw;font-size:1rem;line-height:1.15}"
                  "h1{font-size:1.2rem;margin:0;text-align:center;white-space:nowrap;overflow:hidden;"
                  "text-overflow:ellipsis}"
                  ".state{margin:0 0 .2em;text-align:center}"
                  ".levels{display:flex;gap:2vw}.level{flex:1 1 0;min-width:0}"
                  "h2{font-size:1rem;margin:0;display:flex;justify-content:space-between}"
                  "table{table-layout:fixed}td{padding:0 .15em;border-bottom:1px solid #ddd;white-space:nowrap;"
                  "overflow:hidden;text-overflow:ellipsis}"
                  "td.r{width:2.1em;text-align:right;color:#2a4d9b}td.n{width:4.6em}"
                  ".none{color:#777}"
                  "</style>");
  page.Raw("<h1>").Text(view.title).Raw("</h1><p class=\"state\">").Text(view.state).Raw("</p><div class=\"levels\">");
  for (const Level level : {Level::kKids, Level::kAdults}) {
    const auto i = static_cast<std::size_t>(level);
    page.Raw("<section class=\"level\"><h2><span>").Text(LevelTitle(level)).Raw("</span><span class=\"count\">");
    page.Text(std::to_string(view.count[i]) + "人").Raw("</span></h2>");
    if (view.top[i].empty()) {
      page.Raw("<p class=\"none\">まだ応募はありません</p>");
    } else {
      page.Raw("<table><tbody>");
      for (const auto& row : view.top[i]) {
        page.Raw("<tr><td class=\"r\">").Text(std::to_string(row.rank)).Raw("</td><td class=\"name\">");
        page.Text(row.entry.name).Raw("</td><td class=\"n\">").Text(std::to_string(row.entry.score));
        page.Raw("</td></tr>");
      }
      page.Raw("</tbody></table>");
    }
    page.Raw("</section>");
  }
  page.Raw("</div>");
  return page.Finish();
}

}  // namespace vkc
