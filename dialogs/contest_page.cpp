// The score contest: the contest command with its refusals, and the contest page with the
// scrambled entry data, written to the save folder and opened in the browser.
#include "dialogs/contest_entry.h"
#include "game/form1.h"
#include "platform/cp932.h"
#include "platform/files.h"

void TForm1::EnterContest() {
  // Question files that do not match their sums close the contest without a word.
  if (!questions_verified) return;
  PlaySoundCue("hint.wav");
  const std::int32_t high = difficulty == 1 ? high_score_adult : high_score_kids;
  // A negative high score comes only from a records file changed by hand; it cannot be
  // entered as digits, so it is refused like none at all.
  if (high <= 0) {
    host.ShowMessage(contest::texts::kNoHighScore, MessageIcon::kWarning);
    return;
  }
  // Where entries go is looked up at each entry: an address the player set or changed while
  // the game runs counts at once. No contest to enter: say so before the player types a name
  // for nothing.
  contest_server_base = host.ContestServerBase();
  if (contest_server_base.empty()) {
    host.ShowMessage(contest::texts::kNoServer, MessageIcon::kWarning);
    return;
  }
  player_name.clear();
  entry_version.clear();
  entry_confirmed = false;
  host.ShowModal(ModalDialog::kName);
  // CANCEL, the close box and a signal while the dialog was open all leave this false.
  if (!entry_confirmed) return;
  if (contest::IsBlankName(player_name)) {
    host.ShowMessage(contest::texts::kNoName, MessageIcon::kWarning);
    return;
  }
  // A control character (a pasted line break or tab inside the name) or a character the page's
  // code page cannot hold would reach the server as something else; the name stays in the box
  // for the player to mend. A pasted line end is simply dropped.
  const auto name = contest::EntryName(player_name);
  if (!name || !cp932::FromUtf8(*name)) {
    host.ShowMessage(contest::texts::kNameNotEncodable, MessageIcon::kWarning);
    return;
  }
  player_name = *name;
  WriteContestPage();
}

std::string TForm1::ScrambleEntryItems() { return contest::ScrambleItems(entry_items, random); }

void TForm1::WriteContestPage() {
  const auto name = cp932::FromUtf8(player_name);
  if (!name) {
    host.ShowMessage(contest::texts::kNameNotEncodable, MessageIcon::kWarning);
    return;
  }
  // The entry's items: filler, markers, the contest code, and the high score (S) and its date
  // (D) of the level being played.
  const bool adults = difficulty == 1;
  const std::string s = contest::ScoreText(adults ? high_score_adult : high_score_kids);
  const std::string d = adults ? contest::DateText(adult_hs_year, adult_hs_month, adult_hs_day)
                               : contest::DateText(kids_hs_year, kids_hs_month, kids_hs_day);
  contest::FillEntryItems(entry_items, contest_code, s, d, random);
  // The name and version padded to their fields; the game keeps its texts in UTF-8, so the
  // padded name goes back as UTF-8 (a cut never splits a character, so it always converts).
  const std::string name10 = contest::PadRightSpaces(*name, contest::kNameBytes);
  player_name = cp932::ToUtf8(name10).value_or(std::string(contest::kNameBytes, ' '));
  entry_version = contest::PadRightSpaces(entry_version, contest::kVersionBytes);
  // The items scrambled, then joined with the name and version into the hidden value.
  const std::string e = ScrambleEntryItems();
  const std::string v = contest::EntryData(e, name10, entry_version);
  // In a browser served by the contest server itself, the game posts what the page would.
  const std::string script_url = contest::ScriptUrl(contest_server_base, difficulty);
  if (host.PostEntry(script_url, contest::FormBody(v))) return;
  // The page, replaced in one step like every file the game writes.
  std::string page;
  for (const auto& piece : contest::PagePieces(name10, s, d, script_url, v)) {
    page += piece;
  }
  const std::string path = save_dir + contest::kPageFile;
  if (!WriteFileAtomically(path, page.data(), page.size())) {
    host.ShowMessage(contest::texts::kPageNotWritten, MessageIcon::kWarning);
    return;
  }
  // Handed to the player's browser, from where they post it.
  if (!OpenInBrowser(path)) host.ShowMessage(texts::kNoBrowser, MessageIcon::kWarning);
}
