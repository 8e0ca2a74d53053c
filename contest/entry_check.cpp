/*
 * Decides whether a posted contest entry is well formed and turns it into a name, score and date,
 * or into the reason for its refusal. CheckPosted takes either a bare entry value or a form body;
 * a form body goes through FieldOfFormBody first, and both end in CheckEntryData. That check runs
 * from the outside in: length, digits, separators and version, then check digits, then the
 * position table that unscrambles the items, and last what the items mean. Later steps index and
 * convert without tests of their own because earlier ones have refused bad input, so their order
 * matters. No state is kept between calls.
 */
#include "contest/entry_check.h"

#include <iconv.h>

#include <cerrno>
#include <set>
#include <vector>

#include "game/contest_values.h"

namespace contest_check {
namespace {

using namespace contest;

Verdict Refuse(std::string reason) { return Verdict{std::nullopt, std::move(reason)}; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: '+' is a space, %XX a byte. False on a broken escape.
bool FormDecode(const std::string& in, std::string& out) {
  // Clears the output first, so a caller's string holds nothing from an earlier decode; after a
  // false return it holds only the part before the broken escape.
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%') {
      // Both hex digits must be present: "%41" passes with i + 2 = 2 below size 3, while "%4" is
      // refused before in[i + 2] could be read.
      if (i + 2 >= in.size()) return false;
      const int hi = HexValue(in[i + 1]);
      const int lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // For "%8E" this is 8 * 16 + 14 = 142, the byte 0x8E. The loop's own ++i then steps past the
      // last of the three characters.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return true;
}

std::optional<std::string> Cp932ToUtf8(const std::string& bytes) {
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A CP932 byte becomes at most three bytes of UTF-8, so four per input byte plus a few spare
  // lets a single iconv call finish without running out of room.
  std::vector<char> buffer(bytes.size() * 4 + 8);
  char* src = const_cast<char*>(bytes.data());
  std::size_t src_left = bytes.size();
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  const std::size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
  ::iconv_close(cd);
  // iconv also fails on a two-byte character whose second byte is cut off, so half a character at
  // the end is refused and not dropped.
  if (r == static_cast<std::size_t>(-1) || src_left != 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
}

// Days in a month of a two-digit year; the game writes the last two digits of a year of this
// century, so every year divisible by four is a leap year here.
int DaysInMonth(int yy, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && yy % 4 == 0) return 29;
  // The month must already be 1 to 12, as it indexes the table directly.
  return kDays[month - 1];
}

// Takes 0 to 99 and keeps the leading zero, 7 giving "07", so the result can be compared as text
// with two posted digits.
std::string TwoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

Verdict FieldOfFormBody(const std::string& body, std::string& value) {
  // Measured before a byte is decoded: the game's own body is under 1 KiB however its name is
  // encoded, and a larger one would only cost work.
  if (body.size() > kMaxBodyBytes) {
    return Refuse("the body is " + std::to_string(body.size()) + " bytes long, over " + std::to_string(kMaxBodyBytes));
  }
  int found = 0;
  std::size_t start = 0;
  // The <= lets an empty body, or the empty part after a final '&', go round once more as a
  // nameless field; start then becomes size + 1 and ends the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string part = body.substr(start, end - start);
    const std::size_t eq = part.find('=');
    std::string name;
    std::string decoded;
    // Splitting comes before decoding, so an escaped '&' or '=' stays part of its value. Every
    // field is decoded, and a broken escape in an unrelated one refuses the body too. A part
    // without '=' is all name, with an empty value.
    if (!FormDecode(part.substr(0, eq), name) ||
        (eq != std::string::npos && !FormDecode(part.substr(eq + 1), decoded))) {
      return Refuse("the form body has a broken percent escape");
    }
    if (name == kFieldName) {
      ++found;
      value = decoded;
    }
    start = end + 1;
  }
  if (found == 0) return Refuse("the form has no field oubodata");
  if (found > 1) return Refuse("the form has the field oubodata more than once");
  // The blank Entry only signals success; the result proper is in value, and the caller has yet to
  // check it.
  return Verdict{Entry{}, ""};
}

Verdict CheckEntryData(const std::string& v) {
  // The exact length comes first because all the offsets below are fixed and rely on it.
  if (v.size() != static_cast<std::size_t>(kEntryDataBytes)) {
    return Refuse("the entry data is " + std::to_string(v.size()) + " bytes long, not " +
                  std::to_string(kEntryDataBytes));
  }
  for (int p = 1; p <= kEntryDigits; ++p) {
    // Positions count from 1 throughout this function and string indexes from 0, hence each p - 1.
    const char c = v[static_cast<std::size_t>(p - 1)];
    if (c < '0' || c > '9') return Refuse("entry digit " + std::to_string(p) + " is not a decimal digit");
  }
  const std::size_t name_at = kEntryDigits + kSeparator.size();
  const std::size_t version_at = name_at + kNameBytes + kSeparator.size();
  if (v.compare(kEntryDigits, kSeparator.size(), kSeparator) != 0) {
    return Refuse("the separator after the entry digits is missing");
  }
  if (v.compare(name_at + kNameBytes, kSeparator.size(), kSeparator) != 0) {
    return Refuse("the separator after the name is missing");
  }
  std::string version(kVersionTag);
  // The tag must not be longer than kVersionBytes, or this unsigned subtraction would wrap.
  version.append(static_cast<std::size_t>(kVersionBytes) - version.size(), ' ');
  if (v.compare(version_at, static_cast<std::size_t>(kVersionBytes), version) != 0) {
    return Refuse("the version field is not \"" + std::string(kVersionTag) + "\" padded with spaces");
  }

  // The check digits over the 178 two-digit windows of the first 179 digits.
  const auto digit = [&](int p) { return v[static_cast<std::size_t>(p - 1)] - '0'; };
  long sum = 0;
  // The windows overlap: digits 1, 2, 3 give 12 + 23 = 35. An inner digit therefore counts eleven
  // times, once as tens and once as units.
  for (int p = 1; p <= kScrambledLength - 2; ++p) sum += digit(p) * 10 + digit(p + 1);
  const std::string expected = TwoDigits(static_cast<int>(sum % kCheckModulus));
  // The index kScrambledLength is the position just after the scrambled digits, so the check
  // digits are not part of their own sum.
  const std::string posted = v.substr(kScrambledLength, 2);
  if (posted != expected) {
    return Refuse("the check digits are " + posted + ", the first 180 digits give " + expected);
  }

  // The position table names one slot per item, no slot twice.
  std::set<int> slots;
  for (int k = 0; k < kSlotCount; ++k) slots.insert(SlotPosition(k));
  std::vector<std::string> items(kItemCount);
  // Maps a position to the item that claimed it, with -1 for a free one; the extra element is
  // there because positions start at 1.
  std::vector<int> owner(kScrambledLength + 1, -1);
  for (int i = 0; i < kItemCount; ++i) {
    // Table digits 0 and 7 give position 7, so the item is read from v[6] and v[7].
    const int p = digit(kTablePosition + 2 * i) * 10 + digit(kTablePosition + 2 * i + 1);
    if (slots.count(p) == 0) {
      return Refuse("table entry " + std::to_string(i) + " names position " + std::to_string(p) + ", which is no slot");
    }
    if (owner[static_cast<std::size_t>(p)] >= 0) {
      return Refuse("items " + std::to_string(owner[static_cast<std::size_t>(p)]) + " and " + std::to_string(i) +
                    " share the slot at position " + std::to_string(p));
    }
    owner[static_cast<std::size_t>(p)] = i;
    items[static_cast<std::size_t>(i)] = v.substr(static_cast<std::size_t>(p - 1), 2);
  }

  // The result is inverted: nullopt means the marker matches, and a value is the refusal to
  // return.
  const auto marker = [&](int i, std::string_view want) -> std::optional<Verdict> {
    if (items[static_cast<std::size_t>(i)] == want) return std::nullopt;
    return Refuse("item " + std::to_string(i) + " is " + items[static_cast<std::size_t>(i)] + ", not its marker " +
                  std::string(want));
  };
  for (int i = 0; i < static_cast<int>(kLeadMarkers.size()); ++i) {
    if (auto r = marker(i, kLeadMarkers[static_cast<std::size_t>(i)])) return *r;
  }
  for (int i = 0; i < static_cast<int>(kMiddleMarkers.size()); ++i) {
    if (auto r = marker(kMiddleMarkersFirst + i, kMiddleMarkers[static_cast<std::size_t>(i)])) return *r;
  }
  if (auto r = marker(kTailMarkerItem, kTailMarker)) return *r;
  if (items[kCodeItem] != kContestCode) {
    return Refuse("item 18 is " + items[kCodeItem] + ", not the contest code " + std::string(kContestCode));
  }
  std::string date;
  std::string date_copy;
  // Both copies are joined in table order as year, month, day: items 26, 07 and 15 make "260715".
  for (std::size_t k = 0; k < kDateItems.size(); ++k) {
    date += items[static_cast<std::size_t>(kDateItems[k])];
    date_copy += items[static_cast<std::size_t>(kDateCopyItems[k])];
  }
  if (date != date_copy) {
    return Refuse("items 25 to 27 (" + date_copy + ") do not repeat the date of items 22 to 24 (" + date + ")");
  }
  for (int i = kFillerItemsFirst; i <= kFillerItemsLast; ++i) {
    // std::stoi cannot throw here, since each item is two characters already checked as digits; it
    // reads "08" as decimal 8.
    const int n = std::stoi(items[static_cast<std::size_t>(i)]);
    if (n < kFillerItemLow || n > kFillerItemHigh) {
      return Refuse("filler item " + std::to_string(i) + " is " + items[static_cast<std::size_t>(i)] + ", outside " +
                    TwoDigits(kFillerItemLow) + " to " + TwoDigits(kFillerItemHigh));
    }
  }

  // The game dates a high score with a real day; all zeros is its "no date".
  if (date != "000000") {
    const int yy = std::stoi(date.substr(0, 2));
    const int month = std::stoi(date.substr(2, 2));
    const int day = std::stoi(date.substr(4, 2));
    // The month is tested before DaysInMonth uses it as an index. 270229 is refused, as 27 % 4 is
    // 3 and February has 28 days; 280229 passes.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(yy, month)) {
      return Refuse("the date " + date + " is no day of the calendar");
    }
  }

  Entry entry;
  entry.name_bytes = v.substr(name_at, static_cast<std::size_t>(kNameBytes));
  // The game refuses such a name before it writes the page; in a ranking or a log line a
  // control byte could forge another line. Neither can be part of a CP932 two-byte character.
  for (std::size_t k = 0; k < entry.name_bytes.size(); ++k) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for control characters.
    const auto b = static_cast<unsigned char>(entry.name_bytes[k]);
    if (b < 0x20 || b == 0x7F) {
      return Refuse("name byte " + std::to_string(k + 1) + " is a control character");
    }
  }
  // The whole padded field is converted before trimming, since trimming works on the UTF-8 text.
  const auto name = Cp932ToUtf8(entry.name_bytes);
  if (!name) return Refuse("the name is not CP932 text");
  // Spaces of either width at the end are padding to a reader: 「やまだ　」 is 「やまだ」, and a
  // name of nothing but spaces is no name.
  entry.name = std::string(NameWithoutTrailingSpaces(*name));
  if (entry.name.empty()) return Refuse("the name is blank");
  // The items are joined from the most significant pair down: 00, 12, 34 give the text "001234",
  // leading zeros kept, and the score 1234.
  for (const int i : kScoreItems) entry.score_text += items[static_cast<std::size_t>(i)];
  entry.score = std::stoll(entry.score_text);
  // The game offers the contest only for a high score above zero.
  if (entry.score == 0) return Refuse("the score is 0");
  entry.date_text = date;
  return Verdict{entry, ""};
}

Verdict CheckPosted(const std::string& body_or_value) {
  // Repeated here because a bare value never passes through FieldOfFormBody.
  if (body_or_value.size() > kMaxBodyBytes) {
    return Refuse("the body is " + std::to_string(body_or_value.size()) + " bytes long, over " +
                  std::to_string(kMaxBodyBytes));
  }
  // A leading digit marks a bare entry value, which begins with entry digits; a form body begins
  // with a field name.
  if (!body_or_value.empty() && body_or_value[0] >= '0' && body_or_value[0] <= '9') {
    std::string value = body_or_value;
    // Takes off one line end, '\n' before '\r' so that "\r\n" goes completely. Anything more left
    // at the end fails the exact length check.
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return CheckEntryData(value);
  }
  std::string value;
  Verdict field = FieldOfFormBody(body_or_value, value);
  if (!field.entry) return field;
  return CheckEntryData(value);
}

std::string EscapeControls(const std::string& utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto escaped = [](unsigned char b) { return std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]}; };
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The backslash is escaped as well, so the output is unambiguous: a real line feed becomes
    // \x0A, while those four characters typed in a name become \x5Cx0A.
    if (b < 0x20 || b == 0x7F || b == '\\') {
      out += escaped(b);
    } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: some terminals take U+0085 as a line end.
      out += escaped(b) + escaped(static_cast<unsigned char>(utf8[i + 1]));
      // Skips the second byte, which is already written: C2 85 comes out as \xC2\x85. Other
      // multi-byte characters pass through unchanged.
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

std::optional<std::string> LevelOfScript(const std::string& script) {
  const auto ends_with = [&](std::string_view tail) {
    // The size test must come first, as the subtraction would wrap for a script shorter than the
    // tail. Only the ending counts, so a leading path makes no difference.
    return script.size() >= tail.size() && script.compare(script.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (ends_with(kKidsScript)) return "kids";
  if (ends_with(kAdultsScript)) return "adults";
  return std::nullopt;
}

}  // namespace contest_check
