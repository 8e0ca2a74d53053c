/*
 * Cuts values out of a page by plain substring search and undoes its escaping. HiddenValue cuts
 * with Between before it calls UnescapeHtml, because a quote escaped as &quot; cannot be mistaken
 * for the end of the attribute.
 */
#include "tests/support/contest_pages.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

std::string UnescapeHtml(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    // A replaced reference is stepped over whole and its result is not scanned again, so
    // "&amp;lt;" gives "&lt;" and not "<".
    for (const auto& [ref, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}}) {
      const std::string r = ref;
      if (text.compare(i, r.size(), r) == 0) {
        out += c;
        i += r.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string Between(const std::string& page, const std::string& before, const std::string& after) {
  const auto start = page.find(before);
  if (start == std::string::npos) return {};
  const auto from = start + before.size();
  const auto end = page.find(after, from);
  if (end == std::string::npos) return {};
  return page.substr(from, end - from);
}

std::string HiddenValue(const std::string& page) {
  return UnescapeHtml(Between(page, "NAME=\"oubodata\" VALUE=\"", "\"><BR>"));
}

std::string Sjis(const std::string& utf8) {
  const auto bytes = cp932::FromUtf8(utf8);
  EXPECT_TRUE(bytes.has_value()) << utf8;
  return bytes.value_or("");
}
