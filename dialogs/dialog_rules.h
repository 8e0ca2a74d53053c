// What the three dialogs do to the game, apart from how they look: the desktop's Qt dialogs
// and the browser's HTML ones both run these, so the rules live in one place.
#pragma once

#include <string>

class TForm1;

namespace dialog_rules {

/// The settings dialog's questions before a high score is cleared.
inline constexpr const char* kClearKids = "ハイスコア（こども）を消去していいですか？";
inline constexpr const char* kClearAdults = "ハイスコア（大人）を消去していいですか？";

/// True when the difficulty and the high scores may be changed: only on the idle screen.
bool LevelChangeAllowed(const TForm1& form1);
/// The sound buttons: on or off.
void ChooseSound(TForm1& form1, bool on);
/// The difficulty buttons (0 kids, 1 adults): a new level starts from a score of 0.
void ChooseLevel(TForm1& form1, int level);
/// A clear button of one level (0 kids, 1 adults): asks, then clears that level's high score
/// and its date; the other level stays as it is.
void ClearHighScore(TForm1& form1, int level);
/// The name dialog's OK, with the name as typed (not trimmed).
void AcceptName(TForm1& form1, const std::string& name);
/// The name dialog's CANCEL (and its close box, Esc).
void CancelName(TForm1& form1);

}  // namespace dialog_rules
