// The one way a page is made: fixed markup goes in as it is, every text from outside (names,
// the title) through Text(), which escapes it. No page has a script.
#pragma once

#include <string>
#include <string_view>

namespace vkc {

/// `s` with & < > " ' written as character references.
std::string EscapeHtml(std::string_view s);

class HtmlWriter {
 public:
  /// Starts a page: doctype, UTF-8, the title (escaped) and our small style sheet, then `head`
  /// (our own markup, as it is) at the end of the head; `lang` is the page's language.
  explicit HtmlWriter(std::string_view title, std::string_view head = {}, std::string_view lang = "ja");
  /// Markup we wrote ourselves, as it is.
  HtmlWriter& Raw(std::string_view markup) {
    out_ += markup;
    return *this;
  }
  /// Text from anywhere, escaped.
  HtmlWriter& Text(std::string_view text) {
    out_ += EscapeHtml(text);
    return *this;
  }
  /// Ends the page and hands it over.
  std::string Finish();

 private:
  std::string out_;
};

}  // namespace vkc
