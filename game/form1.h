// TForm1: the main window of the game as the game sees it. It owns the whole game state,
// the five drawing surfaces and the host (the seam to the platform), and every operation of
// the game is one of its members, defined in the file its section below names:
//   game/startup.cpp        construction (the start-up sequence, the resume), FormDestroy
//   game/form1.cpp          small pieces several files share: places, codes, the row, a word's start
//   game/questions.cpp      loading and choosing questions; game/integrity.cpp their check
//   game/guess.cpp          a guess and what it does to the word, the game over, the hint
//   game/commands.cpp       the buttons (a release by phase) and the commands they run
//   game/scores.cpp         the score panel and the high score
//   game/card_row.h         the card row's rules (pure, not members): which cards turn, which
//                           stay hidden, a word solved, a word's value
//   view/primitives.cpp     the copies every picture is drawn with
//   view/board.cpp          board, keyboard, the card animations, hint frames, buttons, meter
//   view/figure.cpp         the 100 ms tick and the figure
//   sound/cues.cpp          PlaySoundCue
//   store/records.cpp, store/continuation.cpp   the two kept files
//   dialogs/contest_page.cpp                   the contest entry and its page
// No Qt or SDL type appears here: the Qt window shows Image_main and forwards the mouse and
// the timer to the handlers below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/card_row.h"
#include "game/rules.h"
#include "game/saved_records.h"
#include "platform/host.h"
#include "platform/random.h"
#include "platform/surface.h"

enum class MouseButton { kLeft, kRight, kMiddle };

/// Modifier keys held during a mouse event (the game does not look at them).
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

/// Texts the game shows, byte for byte.
namespace texts {
inline constexpr const char* kNoQuestions =
    "エラーが発生しました。\n問題集が読み込めない為、\nゲームを開始できません。";
inline constexpr const char* kUnverified =
    "問題集が正規のものでない為\nスコアコンテストへの応募、\nハイスコアの更新は出来ません。";
inline constexpr const char* kKeepGame = "次回ゲーム継続する？";
inline constexpr const char* kNoBrowser = "ＷＥＢブラウザが起動できませんでした。";
// Our own: question files the game cannot play, a save folder it cannot write.
inline constexpr const char* kEmptyQuestions = "問題集に問題がありません。\nゲームを開始できません。";
inline constexpr const char* kSaveFolderUnusable =
    "スコアを保存するフォルダに書き込めないため、\nハイスコアと続きのゲームは保存されません。";
}  // namespace texts

/// File names beside the executable.
namespace files {
inline constexpr const char* kRecords = "volkarin.dat";
inline constexpr const char* kContinuation = "volkarin2.dat";
inline constexpr const char* kHomePage = "gohome.html";
}  // namespace files

class TForm1 {
 public:
  /// The start-up sequence. `exe_path` is the executable's full path: DataFolderFor(exe_path)
  /// is base_dir and SaveFolderFor(exe_path) is save_dir (platform/files.h).
  TForm1(Host& host, const SpriteSheets& sheets, const std::string& exe_path);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // ---- Event handlers: game/guess.cpp (down), game/commands.cpp (up), view/figure.cpp (tick),
  //      game/startup.cpp (destroy) ------------------------------------------------------
  /// Any mouse button pressed on the game screen: press feedback on the keyboard.
  void Image_mainMouseDown(MouseButton button, ShiftState shift, int x, int y);
  /// Any mouse button released over the game screen (also outside it, after a press inside).
  void Image_mainMouseUp(MouseButton button, ShiftState shift, int x, int y);
  /// The 100 ms tick: the fatal close, then the figure.
  void Timer_animeTimer();
  /// How many of the coming ticks change nothing (they only count): the host need not wake
  /// for them.
  int QuietTicksComing() const;
  /// Counts `ticks` ticks that changed nothing as passed, as running them would have.
  void PassQuietTicks(int ticks);
  /// The main window is being destroyed at program end: keep the game for the next run.
  void FormDestroy();

  // ---- Questions: game/questions.cpp, game/integrity.cpp (VerifyQuestionSet) ---------------
  int LoadQuestionFile();
  void ChooseQuestion();
  void LayOutCardRow();
  void VerifyQuestionSet();

  // ---- Play: game/guess.cpp, game/commands.cpp; the contest in dialogs/contest_page.cpp ----
  void HandleGuess(int x, int y);
  int IsWordSolved();
  void ShowHint();
  void StartGame();
  void NextWord();
  void OpenSettings();
  void QuitGame();
  void ClearUsedKeys();
  void EnterContest();
  void WriteContestPage();
  std::string ScrambleEntryItems();
  void OpenHomePage();
  bool OpenInBrowser(const std::string& path);

  // ---- Scores: game/scores.cpp --------------------------------------------------------------
  void DrawScorePanel();
  /// Raises the high score of the current difficulty when the score beats it (and the
  /// questions are verified), then draws it. True when it raised it: the records file has
  /// then been written.
  bool UpdateHighScore();
  /// The first half of UpdateHighScore: the raise and its write, nothing drawn.
  bool RaiseHighScore();
  /// The second half: the high score panel of the current difficulty and its date.
  void DrawHighScore();
  std::string DateStamp();

  // ---- Drawing: view/primitives.cpp (the copies and numbers), view/board.cpp (the rest) -----
  /// Plain copy of a parts-sheet rectangle to the same-sized screen rectangle at (x, y).
  void CopyParts(int x, int y, const Rect& from);
  void DrawSpriteOnBoard(int x, int y, int picture_x, int picture_y, int mask_x, int mask_y, int width, int height);
  void DrawSpriteOnScreen(int x, int y, int picture_x, int picture_y, int mask_x, int mask_y, int width, int height);
  void DrawBigNumber(const std::string& text, int cells, int x, int y);
  void DrawSmallNumber(const std::string& text, int cells, int x, int y);
  void DrawBoard();
  void DrawKeyboard();
  void DealCards();
  /// Turns every card of a guessed kana face up, one by one, scoring each (game/guess.cpp).
  void RevealCards(int code);
  /// One card turning face up at a place of the row: on edge, its cue, a pump and a pause, its face.
  void TurnCardUp(int slot, int code);
  void ShowAllCards();
  void MarkHintColumn(int column);
  void DrawIdleButtons();
  void DrawPlayButtons();
  void DrawNextButton();
  void DrawMissMeter(int count);

  // ---- Sound and saved state: sound/cues.cpp, store/records.cpp, store/continuation.cpp -----
  void PlaySoundCue(const std::string& name);
  int ReadRecords();
  void WriteRecords();
  int ReadContinuation();
  void WriteContinuation();

  // ---- Components -----------------------------------------------------------------------
  Surface Image_Key;
  Surface Image_main;
  Surface Image_card;
  Surface Image_parts;
  Surface Image_buf;

  // ---- Game state (declaration order kept) ----------------------------------------------
  // The two kept records are held whole, so that reading, writing and keeping them is one
  // assignment; their fields keep their own names below, as references into them.
  Records records;
  Continuation kept_game;

  std::array<std::int32_t, 85> key_used{};
  std::array<std::int32_t, 1000> question_history{};  // entries 1..999 are used
  std::array<std::int32_t, 10> word_codes{};
  std::array<std::int32_t, rules::kMissLimit> score_table{};
  std::array<std::int32_t, 10> card_slots{};
  std::string base_dir;
  /// Where the game writes its files (records, kept game, contest page): the player's data
  /// folder, or base_dir itself when the game runs portable from its own folder.
  std::string save_dir;
  std::string contest_code;
  std::string question_line;
  /// The line of the question file question_line was taken from (-1: none yet).
  std::int32_t question_index = -1;
  std::int32_t question_no = 0;
  std::int32_t question_count = 0;
  std::int32_t history_pos = 0;
  std::int32_t miss_count = 0;
  bool input_ready = false;
  std::int32_t word_offset = 0;
  bool hint_sound_pending = false;
  bool hang_sound_pending = false;
  bool questions_verified = false;
  std::int32_t anim_tick = 0;
  bool anim_frame = false;
  bool start_armed = false;
  bool next_armed = false;
  std::int32_t keyboard_x = 0;
  std::int32_t keyboard_y = 0;
  std::int32_t cards_x = 0;
  std::int32_t cards_y = 0;
  bool fatal_error = false;
  std::array<std::string, 40> entry_items;
  std::vector<std::string> questions;
  Phase phase = Phase::kIdle;
  std::int32_t& difficulty = records.difficulty;
  bool sound_on = false;
  std::int32_t score = 0;
  std::int32_t& high_score_adult = records.high_score_adult;
  std::int32_t& high_score_kids = records.high_score_kids;
  std::int32_t& saved_score = kept_game.saved_score;
  std::int32_t& saved_difficulty = kept_game.saved_difficulty;
  std::int32_t& saved_question_no = kept_game.saved_question_no;
  std::int32_t& saved_miss_count = kept_game.saved_miss_count;
  bool entry_confirmed = false;
  std::string& adult_hs_year = records.adult_hs_year;
  std::string& adult_hs_month = records.adult_hs_month;
  std::string& adult_hs_day = records.adult_hs_day;
  std::string& kids_hs_year = records.kids_hs_year;
  std::string& kids_hs_month = records.kids_hs_month;
  std::string& kids_hs_day = records.kids_hs_day;
  std::string player_name;
  std::string entry_version;

  // ---- Beyond the game state --------------------------------------------------------------
  /// Set by QuitGame when the player chose not to keep the game: FormDestroy then keeps
  /// saved_score at 0.
  bool keep_declined = false;
  /// True once FormDestroy has run (it runs once per window).
  bool destroyed = false;
  /// Scheme and host of the contest server the page posts to, looked up at each entry
  /// (Host::ContestServerBase): empty until the first entry, or when none is configured.
  std::string contest_server_base;
  /// True while the keyboard shows a key held down that no guess has redrawn yet.
  bool key_press_shown = false;
  /// The question line of the word whose writing stands under the cards, and its level: set
  /// when a word ends (solved, or revealed at the game over), cleared when the board is drawn
  /// for the next deal. The level is kept with it: the settings may change the level while
  /// the writing shows.
  std::string ended_line;
  std::int32_t ended_difficulty = 0;
  /// The writings files, per level, once read: each is read the first time one of its
  /// writings is shown, never at start-up.
  std::array<std::optional<std::string>, 2> writings_text;
  RandomSource random;
  Host& host;

  /// How the ended word is usually written (魚 for さかな); empty when no word has ended, or
  /// when the installed writings do not know the word (a question file changed by hand).
  std::string EndedWordWriting();

  /// The game as it stands, as the continuation file keeps it: with the word in play and the
  /// keys tried on it while a word is played.
  Continuation GameAsItStands() const;

  /// Which kept records are safe to resume (see game/startup.cpp).
  static bool IsResumable(std::int32_t saved_score, std::int32_t saved_difficulty, std::int32_t saved_question_no,
                          std::int32_t saved_miss_count);

 private:
  /// The command of a mouse release at (x, y), by phase.
  void RunCommandAt(int x, int y);
  /// The card slot's screen rectangle.
  Rect SlotRect(int slot) const;
  /// Face of a kana code on the card sheet.
  static Rect CardFace(int code);
  /// Brings card_slots up to date from word_codes and key_used.
  void SyncCardSlots();
  /// The word as it lies on the card row.
  card_row::Word OnRow() const;
  /// Number of kana of the current word.
  int WordLength() const;
  /// Keyboard point to kana code, or -1 outside the 17 x 5 cells.
  int CodeAt(int x, int y) const;
  /// The game-over sequence of the 20th miss.
  void GameOver();
  /// The current word has ended: its writing shows from now until the next deal.
  void MarkWordEnded();
  /// The start of a game (the start button, or the resume of a kept game with its values):
  /// the board, the cue and its pause, the first word dealt, the panels. False when no word
  /// could be chosen (the player was told). A kept word that KeptWordToResume let through is
  /// dealt again as it was left instead of a new one.
  bool BeginGame(std::int32_t game_score, std::int32_t word_no, std::int32_t misses,
                 const std::optional<KeptWord>& kept_word = std::nullopt);
  /// Makes line `index` of the question file the word in play, asked in this cycle.
  void TakeQuestion(std::int32_t index);
  /// Chooses, clears and deals the next word (shared by start, next word and resume), or
  /// deals a kept word again with the keys tried on it and its cards of those keys face up.
  bool BeginWord(const std::optional<KeptWord>& kept_word = std::nullopt);
  /// The kept word of the continuation when it can be dealt again: its line of the loaded
  /// question file is still the same text, and the keys tried fit it (no blank key, exactly
  /// the kept misses, the word not yet solved). Otherwise nothing: a new word, as ever.
  std::optional<KeptWord> KeptWordToResume() const;
  /// A question could not be chosen: say so and fall back to the idle screen.
  void AbandonWord(const char* message);
};
