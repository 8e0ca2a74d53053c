// The life of the main window: the start-up sequence, the resume of a kept game, the close
// after a fatal start-up error and the destroy handler that keeps the game for the next run.
#include "game/contest_values.h"
#include "game/form1.h"
#include "game/question_format.h"
#include "platform/files.h"

namespace {
// Word numbers a game can really reach (a word takes seconds) stay far below this.
constexpr std::int32_t kWordNumberLimit = 1'000'000;
// The most a game can bring in that many words, a word at most its value without a miss and a
// full row of cards: far below the largest int32, so no play from a resumed score overflows.
constexpr std::int64_t kMostPointsPerWord = rules::kScoreTable[0] + rules::kPointsPerCard * questions::kMaxKana;
constexpr std::int64_t kScoreLimit = kMostPointsPerWord * kWordNumberLimit;
static_assert(kScoreLimit + kScoreLimit / 2 < 2'147'483'647, "a resumed score must stay far from overflow");
}  // namespace

bool TForm1::IsResumable(std::int32_t kept_score, std::int32_t kept_difficulty, std::int32_t kept_question_no,
                         std::int32_t kept_misses) {
  // The game only ever keeps a record it could have reached by playing: fewer misses than end
  // a game, a difficulty of 0 or 1, a word number from 1 on below the limit, and a score above
  // 0 that so many words can bring. Anything else came from outside (a damaged or tampered
  // file): resuming it could index the score table out of range or carry a score to the edge
  // of overflow, so such a record is treated as nothing to resume. The word number may pass
  // the question count (a new cycle of questions begins). The score is not held to the word
  // number it was kept at: a game kept after a solved word resumes at that same word number
  // with a new word, so quitting and resuming can legitimately bring more than one word's
  // worth at one number.
  if (kept_score <= 0 || kept_score > kScoreLimit) return false;
  if (kept_misses < 0 || kept_misses >= rules::kMissLimit) return false;
  if (kept_difficulty != 0 && kept_difficulty != 1) return false;
  return kept_question_no >= 1 && kept_question_no < kWordNumberLimit;
}

TForm1::TForm1(Host& host_, const SpriteSheets& sheets, const std::string& exe_path) : host(host_) {
  // The window's pictures, and the animation timer, which ticks from now on.
  host.StartTimer([this] { Timer_animeTimer(); });
  host.SetQuietTicks({[this] { return QuietTicksComing(); }, [this](int ticks) { PassQuietTicks(ticks); }});
  Image_Key = sheets.key;
  Image_card = sheets.card;
  Image_parts = sheets.parts;
  Image_main = Surface(544, 450);
  Image_buf = Surface(200, 100);
  // The question list starts empty.
  questions.clear();
  // The one random source of the game, seeded once per run from the clock.
  random.Seed(static_cast<std::uint32_t>(host.CalendarSeconds()));
  // The folder the game reads its files from, and the one it writes to.
  base_dir = DataFolderFor(exe_path);
  save_dir = SaveFolderFor(exe_path);
  // Every later write fails without a word, so the player hears it once, here.
  if (!SaveFolderUsable(save_dir)) host.ShowMessage(texts::kSaveFolderUnusable, MessageIcon::kWarning);
  // Every field's starting value, in this order.
  phase = Phase::kIdle;
  contest_code = contest::kContestCode;
  difficulty = 1;
  sound_on = true;
  anim_tick = 0;
  anim_frame = false;
  hint_sound_pending = true;
  hang_sound_pending = false;
  start_armed = true;
  next_armed = true;
  questions_verified = false;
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
  score_table = rules::kScoreTable;

  // The high scores and the difficulty; a records file that cannot be read is written anew
  // from the starting values.
  if (ReadRecords() != 0) WriteRecords();
  // A damaged records file may name a level that does not exist. Shown as kids but played with
  // the adults' words it would mix the two levels' high scores; it becomes the default level,
  // so the screen, the play and the next write of the file agree.
  if (difficulty != 0 && difficulty != 1) difficulty = 1;
  // No fatal error so far.
  fatal_error = false;
  // The questions of the difficulty in force: without them the game cannot be played, and the
  // window closes at the first tick.
  if (LoadQuestionFile() != 0) {
    host.ShowMessage(texts::kNoQuestions, MessageIcon::kWarning);
    fatal_error = true;
    return;
  }
  // Question files that do not match their sums: playable, but no high scores and no contest.
  VerifyQuestionSet();
  if (!questions_verified) host.ShowMessage(texts::kUnverified, MessageIcon::kWarning);
  // The first screen.
  DrawBoard();
  DrawIdleButtons();
  DrawMissMeter(0);
  DrawScorePanel();
  UpdateHighScore();
  key_used.fill(0);
  DrawKeyboard();
  // Guesses are welcome from now on.
  input_ready = true;
  // The kept game; a file that cannot be read is written anew with nothing to resume.
  if (ReadContinuation() != 0) WriteContinuation();
  // Nothing kept: the window opens idle, with the start button.
  if (saved_score == 0) return;
  if (!IsResumable(saved_score, saved_difficulty, saved_question_no, saved_miss_count)) return;
  // Resume the kept game with its score, word number and misses: on the word it was kept in,
  // as it was left, when the question file still holds that word; else on a new word.
  difficulty = saved_difficulty;
  const std::optional<KeptWord> word = KeptWordToResume();
  if (!BeginGame(saved_score, saved_question_no, saved_miss_count, word)) return;
  DrawMissMeter(miss_count);
  if (word && miss_count >= rules::kFirstHintMiss) {
    // The hint frames stand as they did; their cue was heard when they first came.
    hint_sound_pending = false;
    ShowHint();
  }
  phase = Phase::kPlaying;
}

TForm1::~TForm1() = default;

void TForm1::FormDestroy() {
  if (destroyed) return;
  destroyed = true;
  // A lost game keeps nothing.
  if (miss_count >= rules::kMissLimit) score = 0;
  // The game as it stands, unless the player just said not to keep it.
  kept_game = GameAsItStands();
  if (keep_declined) saved_score = 0;
  // Kept for the next start.
  WriteContinuation();
  // The questions are let go.
  questions.clear();
}
