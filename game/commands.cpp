// The buttons of the game screen: each is a rectangle that reacts to the mouse release,
// by phase. Also the commands that drive a game through its phases.
#include "game/form1.h"
#include "game/saturate.h"
#include "game/zones.h"

using zones::kHelpZone;
using zones::kZone1;
using zones::kZone2;
using zones::kZone3;
using zones::kZone4;
using zones::kZone5;

void TForm1::Image_mainMouseUp(MouseButton, ShiftState, int x, int y) {
  // A command that ends by an exception (reported, and the game goes on) must not leave the
  // guards that admit input shut: every later click would be ignored. They go back to what
  // they were when this release arrived; a release handled inside a running command finds
  // them shut and leaves them so.
  const bool ready = input_ready;
  const bool start = start_armed;
  const bool next = next_armed;
  try {
    RunCommandAt(x, y);
  } catch (...) {
    input_ready = ready;
    start_armed = start;
    next_armed = next;
    throw;
  }
}

void TForm1::RunCommandAt(int x, int y) {
  // The phase is read once: a command that changes it does not change which zones this
  // same release is checked against.
  switch (phase) {
    case Phase::kIdle:
      if (kZone1.Contains(x, y)) StartGame();
      if (kZone2.Contains(x, y)) OpenSettings();
      if (kZone3.Contains(x, y)) EnterContest();
      if (kZone4.Contains(x, y)) OpenHomePage();
      if (kZone5.Contains(x, y)) QuitGame();
      break;
    case Phase::kPlaying:
      if (y > keyboard_y) {
        HandleGuess(x, y);
        return;
      }
      DrawKeyboard();
      if (kZone4.Contains(x, y)) OpenSettings();
      if (kZone5.Contains(x, y)) QuitGame();
      break;
    case Phase::kSolved:
      if (kZone1.Contains(x, y)) NextWord();
      if (kZone4.Contains(x, y)) OpenSettings();
      if (kZone5.Contains(x, y)) QuitGame();
      break;
  }
  if (kHelpZone.Contains(x, y)) {
    PlaySoundCue("hint.wav");
    host.ShowModal(ModalDialog::kAbout);
  }
}

void TForm1::ClearUsedKeys() { key_used.fill(0); }

void TForm1::StartGame() {
  if (!start_armed) return;
  if (!BeginGame(0, 1, 0)) return;
  phase = Phase::kPlaying;
}

void TForm1::NextWord() {
  if (!next_armed) return;
  next_armed = false;
  question_no = SaturatingAdd(question_no, 1);
  miss_count = 0;
  hint_sound_pending = true;
  hang_sound_pending = false;
  ended_line.clear();  // the board drawn over the strip takes the writing away
  DrawBoard();
  DrawScorePanel();
  // The records are written either way; a raised high score has written them already.
  if (!UpdateHighScore()) WriteRecords();
  PlaySoundCue("hint.wav");
  host.Pause(700);
  if (!BeginWord()) return;
  phase = Phase::kPlaying;
}

void TForm1::OpenSettings() {
  const std::int32_t before = difficulty;
  PlaySoundCue("hint.wav");
  host.ShowModal(ModalDialog::kSettings);
  WriteRecords();
  UpdateHighScore();
  if (difficulty == before) return;
  if (LoadQuestionFile() != 0) host.CloseMainWindow();
  questions_verified = false;
  VerifyQuestionSet();
  if (!questions_verified) host.ShowMessage(texts::kUnverified, MessageIcon::kWarning);
}

void TForm1::QuitGame() {
  if (host.ShowMessage(texts::kKeepGame, MessageIcon::kQuestion, MessageAnswer::kYes) == MessageAnswer::kYes) {
    kept_game = GameAsItStands();
    keep_declined = false;
  } else {
    saved_score = 0;
    keep_declined = true;
  }
  WriteContinuation();
  PlaySoundCue("hint.wav");
  host.Pause(800);
  host.CloseMainWindow();
}

void TForm1::OpenHomePage() {
  PlaySoundCue("hint.wav");
  if (!OpenInBrowser(base_dir + files::kHomePage)) host.ShowMessage(texts::kNoBrowser, MessageIcon::kWarning);
}

bool TForm1::OpenInBrowser(const std::string& path) {
  // A launcher that gives up only after the moment the host waits for still brings the warning,
  // once, when it has failed. Only the host is reached then: it outlives every page it opened.
  Host& late = host;
  return host.OpenInBrowserWatched(path, [&late] { late.ShowMessage(texts::kNoBrowser, MessageIcon::kWarning); });
}
