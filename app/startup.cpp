// The life of the main window: the start-up sequence, the resume of a kept game, the close
// after a fatal start-up error and the destroy handler that keeps the game for the next run.
#include "dialogs/contest_entry.h"
#include "game/form1.h"
#include "platform/files.h"

bool TForm1::IsResumable(std::int32_t kept_score, std::int32_t kept_difficulty, std::int32_t kept_misses) {
  // The game only ever keeps a record with 0..19 misses and a difficulty of 0 or 1. Anything
  // else came from outside; resuming it would index the score table out of range, so such a
  // record is treated as nothing to resume.
  return kept_score != 0 && kept_misses >= 0 && kept_misses <= 19 && (kept_difficulty == 0 || kept_difficulty == 1);
}

TForm1::TForm1(Host& host_, const SpriteSheets& sheets, const std::string& exe_path) : host(host_) {
  // 1. The components; the animation timer ticks from now on.
  host.StartTimer([this] { Timer_animeTimer(); });
  Image_Key = sheets.key;
  Image_card = sheets.card;
  Image_parts = sheets.parts;
  Image_main = Surface(544, 450);
  Image_buf = Surface(200, 100);
  // 2. The question list starts empty (the member is).
  questions.clear();
  // 3. One seed per run.
  random.Seed(static_cast<std::uint32_t>(host.CalendarSeconds()));
  // 4.
  base_dir = FolderOf(exe_path);
  save_dir = SaveFolderFor(exe_path);
  // 5. In this order.
  phase = 0;
  contest_code = contest::kContestCode;
  contest_server_base = contest::ConfiguredServerBase();
  difficulty = 1;
  sound_on = 1;
  anim_tick = 0;
  anim_frame = 0;
  hint_sound_pending = 1;
  hang_sound_pending = 0;
  start_armed = 1;
  next_armed = 1;
  questions_verified = 0;
  keyboard_x = 0;
  keyboard_y = 290;
  cards_x = 15;
  cards_y = 206;
  score = 0;
  high_score_adult = 0;
  high_score_kids = 0;
  saved_score = 0;
  saved_difficulty = 0;
  saved_question_no = 1;
  saved_miss_count = 0;
  adult_hs_year = "0000";
  adult_hs_month = "00";
  adult_hs_day = "00";
  kids_hs_year = "0000";
  kids_hs_month = "00";
  kids_hs_day = "00";
  score_table = kScoreTable;

  // 6.
  if (ReadRecords() != 0) WriteRecords();
  // 7.
  fatal_error = 0;
  // 8.
  if (LoadQuestionFile() != 0) {
    host.ShowMessage(texts::kNoQuestions, MessageIcon::kWarning);
    fatal_error = 1;
    return;
  }
  // 9.
  VerifyQuestionSet();
  if (questions_verified == 0) host.ShowMessage(texts::kUnverified, MessageIcon::kWarning);
  // 10.
  DrawBoard();
  DrawIdleButtons();
  DrawMissMeter(0);
  DrawScorePanel();
  UpdateHighScore();
  key_used.fill(0);
  DrawKeyboard();
  // 11.
  input_ready = 1;
  // 12.
  if (ReadContinuation() != 0) WriteContinuation();
  // 13.
  if (saved_score == 0) return;
  if (!IsResumable(saved_score, saved_difficulty, saved_miss_count)) return;
  // 14. Resume the kept game on a new word.
  difficulty = saved_difficulty;
  if (!BeginGame(saved_score, saved_question_no, saved_miss_count)) return;
  DrawMissMeter(miss_count);
  phase = 1;
}

TForm1::~TForm1() = default;

void TForm1::FormDestroy() {
  if (destroyed) return;
  destroyed = true;
  // 1. A lost game keeps nothing.
  if (miss_count >= 20) score = 0;
  // 2. The state as it stands, unless the player just said not to keep it.
  saved_score = keep_declined ? 0 : score;
  saved_difficulty = difficulty;
  saved_question_no = question_no;
  saved_miss_count = miss_count;
  // 3.
  WriteContinuation();
  // 4.
  questions.clear();
}
