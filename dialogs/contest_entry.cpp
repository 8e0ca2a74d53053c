#include "dialogs/contest_entry.h"

#include <stdexcept>

#include "platform/cp932.h"
#include "platform/text.h"

namespace contest {
namespace {

bool AllDigits(const std::string& text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string TwoDigits(int value) { return PadLeftZeros(std::to_string(value), 2); }

// Our fixed texts in CP932. They are ours and all encodable; a failure here is a broken build.
std::string Fixed(const char* utf8) {
  auto bytes = cp932::FromUtf8(utf8);
  if (!bytes) throw std::logic_error("a page text has no CP932 form");
  return *bytes;
}

}  // namespace

std::optional<std::string> EntryName(const std::string& typed) {
  std::string name = typed;
  for (;;) {
    while (!name.empty() && (name.back() == '\t' || name.back() == '\n' || name.back() == '\r')) name.pop_back();
    const std::size_t before = name.size();
    name.resize(NameWithoutTrailingSpaces(name).size());
    if (name.size() == before) break;
  }
  // In UTF-8 these are single bytes and never part of a longer character.
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  return name;
}

bool IsBlankName(const std::string& typed) {
  std::string_view rest = typed;
  for (;;) {
    while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= 32) rest.remove_suffix(1);
    const std::size_t before = rest.size();
    rest = NameWithoutTrailingSpaces(rest);
    if (rest.size() == before) return rest.empty();
  }
}

std::string PadRightSpaces(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  std::string out = cp932::CutAtCharacter(text, w);
  out.append(w - out.size(), ' ');
  return out;
}

std::string ScoreText(std::int32_t score) { return PadLeftZeros(std::to_string(score), 8); }

std::string DateText(const std::string& year, const std::string& month, const std::string& day) {
  const std::string y = PadLeftZeros(year, 4);
  const std::string d = y.substr(2, 2) + PadLeftZeros(month, 2) + PadLeftZeros(day, 2);
  // Only a records file changed by hand can hold a date that is not digits; such a date is
  // entered as none, so the entry stays made of digits.
  return AllDigits(d) ? d : "000000";
}

int DrawBelow(RandomSource& random, int n) {
  const int limit = 32768 - 32768 % n;
  for (;;) {
    const int v = random.Next15();
    if (v < limit) return v % n;
  }
}

void FillEntryItems(Items& items, const std::string& code, const std::string& score_text, const std::string& date_text,
                    RandomSource& random) {
  for (auto& item : items) item = TwoDigits(kFillerItemLow + DrawBelow(random, kFillerItemHigh - kFillerItemLow + 1));
  for (std::size_t i = 0; i < kLeadMarkers.size(); ++i) items[i] = kLeadMarkers[i];
  for (std::size_t i = 0; i < kMiddleMarkers.size(); ++i) items[kMiddleMarkersFirst + i] = kMiddleMarkers[i];
  items[kCodeItem] = code;
  for (std::size_t i = 0; i < kScoreItems.size(); ++i) items[kScoreItems[i]] = score_text.substr(2 * i, 2);
  for (std::size_t i = 0; i < kDateItems.size(); ++i) {
    items[kDateItems[i]] = date_text.substr(2 * i, 2);
    items[kDateCopyItems[i]] = date_text.substr(2 * i, 2);
  }
  items[kTailMarkerItem] = kTailMarker;
}

std::string ScrambleItems(const Items& items, RandomSource& random) {
  std::string text(kScrambledLength, '*');
  const auto at = [&](int position) -> char& { return text[static_cast<std::size_t>(position - 1)]; };
  for (int i = 0; i < kItemCount; ++i) {
    int position = 0;
    do {
      position = SlotPosition(DrawBelow(random, kSlotCount));
    } while (at(position) != '*' || at(position + 1) != '*');
    const std::string where = TwoDigits(position);
    at(kTablePosition + 2 * i) = where[0];
    at(kTablePosition + 2 * i + 1) = where[1];
    at(position) = items[static_cast<std::size_t>(i)][0];
    at(position + 1) = items[static_cast<std::size_t>(i)][1];
  }
  // One draw per free character. 32768 is not a multiple of ten, so 0-7 come up a hair more
  // often than 8 and 9 (by 1 in 3277); a filler digit carries no meaning.
  for (char& c : text) {
    if (c == '*')
      c = static_cast<char>('0' + kFillerDigitLow + random.Next15() % (kFillerDigitHigh - kFillerDigitLow + 1));
  }
  return text + CheckDigits(text);
}

std::string CheckDigits(const std::string& scrambled) {
  long sum = 0;
  // Windows starting at positions 1 to 178: the 180th character is in none.
  for (std::size_t p = 0; p < static_cast<std::size_t>(kScrambledLength - 2) && p + 1 < scrambled.size(); ++p) {
    sum += (scrambled[p] - '0') * 10 + (scrambled[p + 1] - '0');
  }
  // "0" before the remainder, the last two characters kept: two digits, as the modulus is
  // at most 100.
  const int check = static_cast<int>(sum % kCheckModulus);
  return {static_cast<char>('0' + check / 10 % 10), static_cast<char>('0' + check % 10)};
}

std::string EntryData(const std::string& digits, const std::string& name10, const std::string& version50) {
  return digits + std::string(kSeparator) + name10 + std::string(kSeparator) + version50;
}

std::string FormBody(const std::string& entry_data) {
  // The form encoding's byte serialiser: these bytes as they are, the space as +, every other
  // byte as %XX in capitals.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string body = std::string(kFieldName) + "=";
  for (const char c : entry_data) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '*' ||
                       b == '-' || b == '.' || b == '_';
    if (plain) {
      body += c;
    } else if (b == ' ') {
      body += '+';
    } else {
      body += '%';
      body += kHex[b >> 4];
      body += kHex[b & 0x0F];
    }
  }
  return body;
}

std::string EscapeHtml(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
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
      default:
        out += c;
    }
  }
  return out;
}

std::string ScriptUrl(const std::string& server_base, std::int32_t difficulty) {
  return server_base + std::string(difficulty == 1 ? kAdultsScript : kKidsScript);
}

std::vector<std::string> PagePieces(const std::string& name10, const std::string& score_text,
                                    const std::string& date_text, const std::string& script_url,
                                    const std::string& entry_data) {
  // The page has no other way to say how its bytes are to be read; without the declaration a
  // browser guesses, and a wrong guess shows and posts the name wrongly.
  return {
      Fixed("<HTML><BODY><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
            "<TITLE>「ヴォルカリン」コンテスト応募ページ</TITLE></HEAD>"),
      Fixed("<BODY BGCOLOR=\"#808000\" TEXT=\"#000000\">"),
      Fixed("<FONT COLOR=\"#FFFFFF\"><BR><H2>「ヴォルカリン」スコアコンテスト応募ページ</H2></FONT>"),
      Fixed("<FONT COLOR=\"#FFFF00\">★ベストスコアコンテストに応募しようといているゲームの内容です★</FONT><BR><BR>"),
      Fixed("<UL>プレイヤー名： <FONT COLOR=\"#FFFFFF\">"),
      EscapeHtml(name10),
      Fixed("</FONT><BR>"),
      Fixed("ハイスコア： <FONT COLOR=\"#FFFFFF\">"),
      score_text,
      Fixed("</FONT><BR>"),
      Fixed("ハイスコア日付： <FONT COLOR=\"#FFFFFF\">"),
      date_text,
      Fixed("</FONT><BR><BR>"),
      Fixed("</FONT></UL><BR><FONT COLOR=\"#FFFF00\">"),
      Fixed("★よろしければ、インターネットに接続されていることを確認し、<BR>　下の「データ送信」ボタンを押して下さい。<"
            "BR>"),
      Fixed("</FONT><BR>"),
      "<FORM ACTION=\"" + EscapeHtml(script_url) + "\" METHOD=\"POST\">",
      Fixed("<INPUT TYPE=\"hidden\" NAME=\"oubodata\" VALUE=\""),
      EscapeHtml(entry_data),
      Fixed("\"><BR>"),
      Fixed("<DD><INPUT TYPE=\"submit\" VALUE=\"データ送信\">"),
      Fixed("</FORM>"),
      Fixed("</BODY></HTML>"),
  };
}

}  // namespace contest
