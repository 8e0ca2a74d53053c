/*
 * Builds a page in one growing string: the constructor writes up to the opened body, later calls
 * append, and Finish closes the page and gives the string away.
 */
#include "server/html.h"

namespace vkc {

std::string EscapeHtml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    // One pass over the input, so the & of a reference just written is not escaped again: "<&"
    // gives "&lt;&amp;". Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

HtmlWriter::HtmlWriter(std::string_view title, std::string_view head, std::string_view lang) {
  out_ = "<!DOCTYPE html>\n<html lang=\"";
  out_ += EscapeHtml(lang);
  out_ +=
      "\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  out_ += EscapeHtml(title);
  // Inline style only: the answers' Content-Security-Policy allows nothing else.
  out_ +=
      "</title><style>"
      "body{font-family:sans-serif;background:#fdf8e4;color:#222;margin:2em auto;max-width:46em;padding:0 1em}"
      "h1{color:#2a4d9b}h2{border-bottom:2px solid #e5b800}"
      "table{border-collapse:collapse;width:100%}th,td{padding:.3em .6em;border-bottom:1px solid #ddd}"
      "td.n{text-align:right;font-variant-numeric:tabular-nums}"
      ".ok{color:#1b6e20}.no{color:#a01010}"
      "</style>";
  // After our style, so that a rule in `head` wins over an equally specific one above.
  out_ += head;
  out_ += "</head><body>";
}

std::string HtmlWriter::Finish() {
  out_ += "</body></html>\n";
  // A member is not moved implicitly; this avoids a copy but leaves `out_` unspecified, so call
  // Finish once, last.
  return std::move(out_);
}

}  // namespace vkc
