// What the server says to the organiser (start lines, refusals, help, the export's headings) in
// the organiser's language: English in the source, Japanese from the catalogue (po/ja.po) under
// a Japanese locale. The pages for pupils are Japanese whatever the server's locale.
#pragma once

#include <initializer_list>
#include <string>

namespace vkc {

/// The gettext domain, and the catalogue's file name (volkarin-contest.mo).
inline constexpr const char* kTextDomain = "volkarin-contest";

/// Chooses the language from the environment (LC_ALL, LC_MESSAGES, LANG) and finds the catalogues
/// in `locale_dir`. A Japanese locale the machine has not generated (common on a server) still
/// gets the Japanese catalogue: only the messages follow it, never how numbers are read.
void ChooseLanguage(const std::string& locale_dir);

/// `english` in the chosen language.
const char* Tr(const char* english);
/// Tr(english) with each "{}" replaced by the next of `args`.
std::string Say(const char* english, std::initializer_list<std::string> args);

/// True when the chosen language is Japanese (the catalogue was found and is in use).
bool SpeaksJapanese();

}  // namespace vkc
