// What a browser sends from our forms and with every request to them: the form's fields
// (application/x-www-form-urlencoded), its cookies, and the language it reads first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vkc {

/// The fields of a form body; nullopt for a body no browser would send (a broken escape, a
/// field twice, text that is not UTF-8). Line ends are kept as sent (CR LF from a text area).
std::optional<std::map<std::string, std::string>> ParseFormBody(std::string_view body);

/// The value of cookie `name` in a Cookie header; "" when it is not there.
std::string CookieValue(std::string_view header, std::string_view name);

/// True when the language the Accept-Language header puts first (by its weights, the first of
/// equal ones) is Japanese.
bool PrefersJapanese(std::string_view accept_language);

/// True when `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace vkc
