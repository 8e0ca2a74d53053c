// Reading the contest page back in tests: the hidden field and the shown texts, as a browser
// would take them from the page's bytes.
#pragma once

#include <string>

/// Named character references of the four characters the page escapes, turned back.
std::string UnescapeHtml(const std::string& text);

/// The text between `before` and the next `after` in `page`, from the first `before` on;
/// empty when either is missing.
std::string Between(const std::string& page, const std::string& before, const std::string& after);

/// The value of the hidden field oubodata, unescaped (CP932 bytes).
std::string HiddenValue(const std::string& page);

/// UTF-8 as CP932 bytes (the test's own literals; fails the test when one has no CP932 form).
std::string Sjis(const std::string& utf8);
