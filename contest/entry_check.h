// The server's half of the score contest: reads what a browser posted from the game's contest
// page and says whether it is an entry the game made, and if so whose, with what score and
// date. Needs nothing of the game but the shared values (game/contest_values.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "game/contest_values.h"

namespace contest_check {

/// The largest body (or bare value) looked at; anything longer is refused undecoded.
using contest::kMaxBodyBytes;

/// An entry that passed every check.
struct Entry {
  std::string name;        // UTF-8, spaces of either width on the right removed
  std::string name_bytes;  // the 10 bytes as posted (CP932, padded)
  std::string score_text;  // 8 digits
  std::int64_t score = 0;
  std::string date_text;  // yymmdd; "000000" when the score has no date
};

/// Either an entry or the reason it is not one the game made.
struct Verdict {
  std::optional<Entry> entry;
  std::string reason;  // empty when entry is set
};

/// The value of the field "oubodata" from a body in the usual form encoding
/// (application/x-www-form-urlencoded), or the reason there is none.
Verdict FieldOfFormBody(const std::string& body, std::string& value);

/// Checks a value of the field "oubodata" (264 bytes) and decodes it.
Verdict CheckEntryData(const std::string& value);

/// A posted body, or a bare field value (one that starts with a digit; a line end after it is
/// ignored), checked and decoded.
Verdict CheckPosted(const std::string& body_or_value);

/// The UTF-8 text with every control character (C0, DEL, C1) and the backslash written as
/// \xNN, so that whatever a name holds it prints as one line of its own.
std::string EscapeControls(const std::string& utf8);

/// "kids" or "adults" from the script a body was posted to (a path or URL ending in one of the
/// two script paths); nullopt for any other.
std::optional<std::string> LevelOfScript(const std::string& script);

}  // namespace contest_check
