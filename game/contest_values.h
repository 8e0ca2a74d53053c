// The values the game and a contest server share. Each is named here once; the game writes
// entries with them and tools/contest_check reads entries with them. docs/contest-entries.md
// says the same in words for a server written elsewhere. Changing any of them makes every
// server that checks entries refuse the game's entries: they are fixed for good.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace contest {

// ---- The 40 entry items: two decimal digits each ----------------------------------------
inline constexpr int kItemCount = 40;
/// Items 0 to 11: one marker of its own per item.
inline constexpr std::array<std::string_view, 12> kLeadMarkers = {"31", "74", "05", "62", "18", "93",
                                                                  "47", "26", "80", "59", "13", "68"};
/// Items 12 to 17.
inline constexpr int kMiddleMarkersFirst = 12;
inline constexpr std::array<std::string_view, 6> kMiddleMarkers = {"42", "07", "85", "36", "91", "24"};
/// Item 18: the contest code.
inline constexpr int kCodeItem = 18;
inline constexpr std::string_view kContestCode = "27";
/// Items holding the score text S (8 digits): item 39 has S[1-2], items 19..21 S[3-8].
inline constexpr std::array<int, 4> kScoreItems = {39, 19, 20, 21};
/// Items holding the date text D (yymmdd), and the same three pairs once more.
inline constexpr std::array<int, 3> kDateItems = {22, 23, 24};
inline constexpr std::array<int, 3> kDateCopyItems = {25, 26, 27};
/// Items 28 to 37 keep the random filler every item starts with.
inline constexpr int kFillerItemsFirst = 28;
inline constexpr int kFillerItemsLast = 37;
/// Item 38.
inline constexpr int kTailMarkerItem = 38;
inline constexpr std::string_view kTailMarker = "53";
/// The range of a random filler item (both ends included).
inline constexpr int kFillerItemLow = 10;
inline constexpr int kFillerItemHigh = 89;

// ---- The 182 entry digits (positions counted from 1) ------------------------------------
inline constexpr int kScrambledLength = 180;
/// The item area: 48 two-character slots starting at positions 1, 3, 5, ..., 95.
inline constexpr int kSlotCount = 48;
inline constexpr int kFirstSlotPosition = 1;
inline constexpr int kSlotStep = 2;
/// The position table: 80 characters, positions 99 to 178; entry i (i from 0) is at
/// positions 99 + 2i and 100 + 2i and holds the first position of item i's slot.
inline constexpr int kTablePosition = 99;
inline constexpr int kTableLength = 2 * kItemCount;
/// Filler digits (positions 97, 98, 179, 180 and every unused slot) are 0 to 9.
inline constexpr int kFillerDigitLow = 0;
inline constexpr int kFillerDigitHigh = 9;
/// Check digits at 181-182: the sum of the 178 two-digit windows starting at positions 1 to
/// 178, modulo this, as two digits.
inline constexpr int kCheckModulus = 97;
inline constexpr int kEntryDigits = kScrambledLength + 2;

// ---- The entry data: the value of the form field -------------------------------------------
inline constexpr std::string_view kFieldName = "oubodata";
inline constexpr std::string_view kSeparator = "%%%%%%%%%%%";
inline constexpr int kNameBytes = 10;
inline constexpr int kVersionBytes = 50;
inline constexpr std::string_view kVersionTag = "ver1.04";
inline constexpr int kEntryDataBytes = kEntryDigits + 11 + kNameBytes + 11 + kVersionBytes;  // 264

// ---- Where the page posts --------------------------------------------------------------------
inline constexpr std::string_view kKidsScript = "/cgi-bin/vkn_k_oubo.cgi";
inline constexpr std::string_view kAdultsScript = "/cgi-bin/vkn_a_oubo.cgi";

// ---- What a server takes -----------------------------------------------------------------------
/// The largest posted body (or bare value) a server looks at; the game's own is under 1 KiB
/// however its name is encoded, so anything longer is refused undecoded.
inline constexpr std::size_t kMaxBodyBytes = 4096;
/// The SQLite application id of a contest server's store ("VKNC"): a file without it is not ours.
inline constexpr int kStoreApplicationId = 0x564B4E43;

// ---- Names -------------------------------------------------------------------------------------
/// The full-width space (U+3000) in UTF-8: a Japanese keyboard types it, and at the end of a name
/// it is as invisible as an ASCII space.
inline constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";

/// A UTF-8 name without the spaces of either width at its end: the name as a person sees it,
/// and the one form a name is kept and compared in.
constexpr std::string_view NameWithoutTrailingSpaces(std::string_view utf8) {
  for (;;) {
    if (!utf8.empty() && utf8.back() == ' ') {
      utf8.remove_suffix(1);
    } else if (utf8.size() >= kFullWidthSpace.size() &&
               utf8.substr(utf8.size() - kFullWidthSpace.size()) == kFullWidthSpace) {
      utf8.remove_suffix(kFullWidthSpace.size());
    } else {
      return utf8;
    }
  }
}

/// First position (from 1) of slot k, 0 <= k < kSlotCount.
constexpr int SlotPosition(int k) { return kFirstSlotPosition + kSlotStep * k; }

static_assert(kEntryDataBytes == 264);
static_assert(NameWithoutTrailingSpaces("\xE3\x82\x84 \xE3\x80\x80 ") == "\xE3\x82\x84");
static_assert(SlotPosition(kSlotCount - 1) + 1 < kTablePosition, "slots lie before the table");
static_assert(SlotPosition(kSlotCount - 1) <= 99, "a slot's position fits two digits");
static_assert(kSlotCount > kItemCount);
static_assert(kTablePosition + kTableLength - 1 <= kScrambledLength);
static_assert(kCheckModulus <= 100, "the check fits two digits");

}  // namespace contest
