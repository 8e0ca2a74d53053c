#include "dialogs/dialog_rules.h"

#include "game/contest_values.h"
#include "game/form1.h"

namespace dialog_rules {

bool LevelChangeAllowed(const TForm1& form1) {
  // Locked while a word is played or solved, and also while a new game is being dealt or a
  // lost one revealed: those commands still show Phase::kIdle while they let clicks through, but
  // a game is already under way.
  return form1.phase == Phase::kIdle && form1.start_armed;
}

void ChooseSound(TForm1& form1, bool on) { form1.sound_on = on; }

void ChooseLevel(TForm1& form1, int level) {
  form1.difficulty = level == 1 ? 1 : 0;
  form1.score = 0;
}

void ClearHighScore(TForm1& form1, int level) {
  const bool adults = level == 1;
  // Only a real はい clears: a box closed for the player (the program told to end) keeps it.
  if (form1.host.ShowMessage(adults ? kClearAdults : kClearKids, MessageIcon::kQuestion, MessageAnswer::kNo) !=
      MessageAnswer::kYes) {
    return;
  }
  form1.PlaySoundCue("hint.wav");
  form1.score = 0;
  (adults ? form1.high_score_adult : form1.high_score_kids) = 0;
  (adults ? form1.adult_hs_year : form1.kids_hs_year) = "0000";
  (adults ? form1.adult_hs_month : form1.kids_hs_month) = "00";
  (adults ? form1.adult_hs_day : form1.kids_hs_day) = "00";
}

void AcceptName(TForm1& form1, const std::string& name) {
  form1.player_name = name;
  form1.entry_version = contest::kVersionTag;
  form1.entry_confirmed = true;
}

void CancelName(TForm1& form1) { form1.entry_confirmed = false; }

}  // namespace dialog_rules
