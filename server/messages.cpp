#include "server/messages.h"

#include <libintl.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace vkc {
namespace {

// The locale the environment asks for messages, as setlocale would read it.
std::string WantedMessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace

void ChooseLanguage(const std::string& locale_dir) {
  if (::setlocale(LC_ALL, "") == nullptr) {
    // The locale asked for is not on this machine: glibc then stays in "C", where gettext
    // ignores every catalogue. C.UTF-8 is always there, and in it gettext follows LANGUAGE, so
    // the Japanese catalogue still answers a Japanese LANG.
    ::setlocale(LC_ALL, "C.UTF-8");
    const std::string wanted = WantedMessagesLocale();
    const char* language = std::getenv("LANGUAGE");
    if (wanted.rfind("ja", 0) == 0 && (language == nullptr || *language == '\0')) ::setenv("LANGUAGE", "ja", 1);
  }
  // Numbers are read and written the C way whatever the locale: a score is never "1.234".
  ::setlocale(LC_NUMERIC, "C");
  ::bindtextdomain(kTextDomain, locale_dir.c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* Tr(const char* english) { return ::dgettext(kTextDomain, english); }

std::string Say(const char* english, std::initializer_list<std::string> args) {
  const std::string pattern = Tr(english);
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "{}") == 0 && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool SpeaksJapanese() {
  // The catalogue says which language it is: a string only it translates.
  return std::strcmp(Tr("language:en"), "language:ja") == 0;
}

}  // namespace vkc
