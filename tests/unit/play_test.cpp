// Whole games through the mouse handlers: state, screen, cues and pauses in order.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

#include "store/records.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using Log = std::vector<std::string>;

// The start button's zone, and a point on it.
constexpr int kStartX = 388, kStartY = 130;
constexpr int kSettingsPlayX = 490, kQuitX = 524, kButtonY = 130;

class PlayTest : public GameTest {
 protected:
  void SetUp() override { WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")}); }
  std::string Continuation() const { return dir.Read("volkarin2.dat"); }
};

TEST_F(PlayTest, StartDealsTheWordCardByCard) {
  Start();
  host.ClearLog();
  Click(kStartX, kStartY);

  Log expected = {"cue hint.wav", "pause 700"};
  for (const auto& entry : DealLog(3)) expected.push_back(entry);
  EXPECT_EQ(host.log, expected);
  EXPECT_EQ(form->phase, Phase::kPlaying);
  EXPECT_EQ(form->question_no, 1);
  EXPECT_FALSE(form->start_armed);
  EXPECT_EQ(form->question_line, "100520");
  EXPECT_EQ(form->word_offset, 4);
  const Surface& face_down = form->Image_card;
  for (int s = 0; s < 10; ++s) {
    const int x = 15 + 53 * s;
    if (s >= 4 && s <= 6) {
      EXPECT_TRUE(ShowsPlain(form->Image_main, x, 206, face_down, Rect{360, 54, 400, 108})) << "slot " << s;
    } else {
      EXPECT_TRUE(ShowsPlain(form->Image_main, x, 206, form->Image_parts, Rect{465, 586, 505, 640})) << "slot " << s;
    }
  }
}

TEST_F(PlayTest, WordSolvedWithoutAMissEarnsAThousandAndTenPerCard) {
  StartAndPlay();
  host.ClearLog();
  Guess("さ");
  EXPECT_EQ(host.log, (Log{"cue cardspin.wav", "pump", "pause 300"}));
  EXPECT_EQ(form->score, 10);
  EXPECT_EQ(Continuation().substr(0, 16), Words({10, 1, 1, 0}));  // and the word in play
  Guess("か");
  host.ClearLog();
  Guess("な");
  EXPECT_EQ(host.log, (Log{"cue cardspin.wav", "pump", "pause 300", "cue win.wav"}));
  EXPECT_EQ(form->score, 1030);
  EXPECT_EQ(form->phase, Phase::kSolved);
  EXPECT_TRUE(form->next_armed);
  EXPECT_EQ(form->miss_count, 0);
  EXPECT_EQ(Continuation(), ContinuationFile(1030, 1, 1, 0));
  // The adults' next-question button stands over the play strip.
  EXPECT_TRUE(ShowsPlain(form->Image_main, 374, 101, form->Image_parts, Rect{171, 586, 201, 653}));
}

TEST_F(PlayTest, WordValueFallsWithTheMisses) {
  const struct {
    int misses;
    int value;
  } cases[] = {{1, 950}, {10, 500}, {15, 250}, {16, 50}, {17, 30}, {18, 10}, {19, 0}};
  for (const auto& c : cases) {
    NewRun();
    StartAndPlay();
    Miss(c.misses);
    ASSERT_EQ(form->miss_count, c.misses);
    Guess("さ");
    Guess("か");
    Guess("な");
    EXPECT_EQ(form->score, 30 + c.value) << c.misses << " misses";
    EXPECT_EQ(form->phase, Phase::kSolved);
  }
}

TEST_F(PlayTest, HintColumnsLightFromTheSixteenthMissWithOneCue) {
  StartAndPlay();
  Miss(15);
  EXPECT_TRUE(form->hint_sound_pending);
  host.ClearLog();
  Miss(1);  // the 16th
  EXPECT_EQ(host.Cues(), (std::vector<std::string>{"ng.wav", "hint.wav"}));
  EXPECT_FALSE(form->hint_sound_pending);
  // The columns of さ, か and な are framed; the あ column is not.
  // Every key of the column shows the pink frame over its own look (used or not).
  const auto framed = [&](int column) {
    for (int r = 0; r < 5; ++r) {
      const bool used = form->key_used[static_cast<std::size_t>(5 * column + r)] != 0;
      if (!ShowsMasked(form->Image_main, 512 - 32 * column, 290 + 32 * r, form->Image_parts, 481, 500, 513, 500, 32, 32,
                       form->Image_Key, 512 - 32 * column, (used ? 160 : 0) + 32 * r)) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(framed(2));
  EXPECT_TRUE(framed(1));
  EXPECT_TRUE(framed(4));
  EXPECT_FALSE(framed(0));

  host.ClearLog();
  Miss(1);  // the 17th: frames again, no cue
  EXPECT_EQ(host.Cues(), (std::vector<std::string>{"ng.wav"}));
  EXPECT_TRUE(framed(2));
  Guess("さ");  // a hit at 17 frames the columns still hidden
  EXPECT_TRUE(framed(1));
  EXPECT_TRUE(framed(4));
  EXPECT_FALSE(framed(2)) << "さ was found: its column is no longer framed";
}

TEST_F(PlayTest, TwentiethMissEndsTheGame) {
  // A verified set, a stored adults high score of 1000, a kept game of 1220 that a hit takes to 1230.
  dir.Write("volkarin.dat", Words({0, 0, 0, 0, 0, 1000, 20, 25, 1, 2, 1}));
  dir.Write("volkarin2.dat", ContinuationFile(1220, 1, 3, 0));
  Start();
  ASSERT_EQ(form->phase, Phase::kPlaying);
  Guess("さ");
  ASSERT_EQ(form->score, 1230);
  Miss(19);
  ASSERT_NE(Continuation().substr(0, 4), Words({0})) << "a game in play is kept";
  host.ClearLog();
  Miss(1);

  EXPECT_EQ(host.log, (Log{"cue ng.wav", "pause 500", "cue down.wav", "pause 1000", "cue down2.wav",  //
                           "pump", "pause 450", "pump", "pause 450"}));
  EXPECT_EQ(form->phase, Phase::kIdle);
  EXPECT_EQ(form->miss_count, 20);
  EXPECT_EQ(form->score, 0);
  EXPECT_TRUE(form->start_armed);
  EXPECT_TRUE(form->hang_sound_pending);
  EXPECT_TRUE(form->input_ready);
  EXPECT_EQ(form->high_score_adult, 1230);
  EXPECT_EQ(form->adult_hs_year + form->adult_hs_month + form->adult_hs_day, "20261216");
  EXPECT_EQ(dir.Read("volkarin.dat"), Words({0, 0, 0, 0, 0, 1230, 20, 26, 12, 16, 1}));
  EXPECT_EQ(Continuation(), ContinuationFile(0, 1, 3, 20)) << "a lost game is kept as nothing at once, word and all";
  // The panel still shows the final score; the meter is full; the idle strip is back.
  EXPECT_TRUE(ShowsBigDigits(form->Image_main, form->Image_parts, 426, 6, "0001230"));
  EXPECT_TRUE(ShowsPlain(form->Image_main, 8, 100, form->Image_parts, RectAt(263, 586, 173, 28)));
  EXPECT_TRUE(ShowsPlain(form->Image_main, 374, 101, form->Image_parts, Rect{0, 586, 171, 653}));
  // The final reveal: さ face up unframed, か and な face up with the missed-card frame.
  const Surface& cards = form->Image_card;
  EXPECT_TRUE(ShowsPlain(form->Image_main, 15 + 53 * 4, 206, cards, RectAt(40 * 14, 0, 40, 54)));
  for (const auto& [slot, code] : {std::pair{5, 5}, std::pair{6, 20}}) {
    const Rect face = RectAt(40 * (16 - code / 5), 54 * (code % 5), 40, 54);
    EXPECT_TRUE(ShowsMasked(form->Image_main, 15 + 53 * slot, 206, form->Image_parts, 465, 532, 505, 532, 40, 54, cards,
                            face.left, face.top))
        << "slot " << slot;
  }

  // The figure falls with its cue at the first fallen frame, once.
  host.ClearLog();
  for (int i = 0; i < 30; ++i) host.Tick();
  EXPECT_EQ(host.Cues(), (std::vector<std::string>{"hang.wav"}));
  EXPECT_FALSE(form->hang_sound_pending);

  // Closing now keeps nothing.
  form->FormDestroy();
  EXPECT_EQ(Continuation(), ContinuationFile(0, 1, 3, 20));
}

// A process killed or a tab closed at any moment of the fall and the reveal finds the lost game
// kept as nothing and its high score written: the files are read at every pause and pump of the
// sequence. The losing guess's own cue comes before it begins and takes no time.
TEST_F(PlayTest, ALostGameIsOnDiskAsNothingKeptAtEveryStepOfItsEnd) {
  dir.Write("volkarin.dat", Words({0, 0, 0, 0, 0, 1000, 20, 25, 1, 2, 1}));
  dir.Write("volkarin2.dat", ContinuationFile(1220, 1, 3, 0));
  Start();
  Guess("さ");
  Miss(19);
  ASSERT_EQ(Continuation().substr(0, 16), Words({1230, 1, 3, 19})) << "the game before the losing guess is kept";
  host.ClearLog();
  Log seen;
  host.watch = [&](const std::string& entry) {
    if (entry == "cue ng.wav") return;
    std::string state = entry;
    if (Continuation() != ContinuationFile(0, 1, 3, 20)) state += " with a game kept";
    if (dir.Read("volkarin.dat").substr(20, 4) != Words({1230})) state += " without the high score";
    seen.push_back(state);
  };
  Miss(1);
  host.watch = nullptr;
  ASSERT_EQ(form->miss_count, 20);
  EXPECT_EQ(seen, (Log{"pause 500", "cue down.wav", "pause 1000", "cue down2.wav", "pump", "pause 450", "pump",
                       "pause 450"}));
}

// Whatever the player does while the lost game is revealed, and the close after it, keeps
// nothing: the quit answered either way at the reveal's pump, or the window closed there.
TEST_F(PlayTest, NothingDoneDuringALostGamesRevealKeepsIt) {
  const struct {
    const char* what;
    std::function<void()> during_reveal;
  } cases[] = {
      {"quit, keep the game",
       [this] {
         host.answers = {MessageAnswer::kYes};
         form->QuitGame();
       }},
      {"quit, do not keep it",
       [this] {
         host.answers = {MessageAnswer::kNo};
         form->QuitGame();
       }},
      {"the window closed", [this] { form->FormDestroy(); }},
  };
  for (const auto& c : cases) {
    NewRun();
    StartAndPlay();
    Guess("さ");
    Miss(19);
    host.watch = [&](const std::string& entry) {
      if (entry == "cue down2.wav") host.at_next_pump.push_back(c.during_reveal);
    };
    Miss(1);
    host.watch = nullptr;
    form->FormDestroy();
    EXPECT_EQ(Continuation(), ContinuationFile(0, 1, 1, 20)) << c.what;
    NewRunKeepingFiles();
    Start();
    EXPECT_EQ(form->phase, Phase::kIdle) << c.what << ": the next start resumed a game";
  }
}

TEST_F(PlayTest, LostGameWithAnUnverifiedSetKeepsTheHighScore) {
  WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")}, /*verified=*/false);
  dir.Write("volkarin.dat", Words({0, 0, 0, 0, 0, 1000, 20, 25, 1, 2, 1}));
  dir.Write("volkarin2.dat", ContinuationFile(1220, 1, 3, 0));
  Start();
  EXPECT_EQ(host.Entries("box "), (Log{std::string("box ") + texts::kUnverified}));
  Guess("さ");
  Miss(20);
  EXPECT_EQ(form->high_score_adult, 1000);
  EXPECT_EQ(form->adult_hs_year + form->adult_hs_month + form->adult_hs_day, "20250102");
}

TEST_F(PlayTest, IgnoredClicksCostNothing) {
  StartAndPlay();
  Guess("あ");  // a miss
  ASSERT_EQ(form->miss_count, 1);
  dir.Write("volkarin2.dat", "sentinel");
  host.ClearLog();
  const Surface before = form->Image_main;

  const struct {
    const char* what;
    int x, y;
  } cases[] = {
      {"the key tried already", KeyX(0), KeyY(0)},
      {"blank key 36", KeyX(36), KeyY(36)},
      {"blank key 38", KeyX(38), KeyY(38)},
      {"blank key 46", KeyX(46), KeyY(46)},
      {"blank key 47", KeyX(47), KeyY(47)},
      {"right of the window", 600, 400},
      {"below the window", 100, 470},
      {"left of the window", -3, 400},
  };
  for (const auto& c : cases) {
    Click(c.x, c.y);
    EXPECT_EQ(form->miss_count, 1) << c.what;
    EXPECT_EQ(form->score, 0) << c.what;
    EXPECT_TRUE(form->input_ready) << c.what;
    EXPECT_TRUE(host.log.empty()) << c.what;
    EXPECT_EQ(dir.Read("volkarin2.dat"), "sentinel") << c.what;
    EXPECT_TRUE(form->Image_main == before) << c.what << ": no press feedback, no redraw";
  }
}

TEST_F(PlayTest, PressFeedbackShowsTheKeyDownUntilRelease) {
  StartAndPlay();
  const int code = 0;  // あ, not in the word
  form->Image_mainMouseDown(MouseButton::kRight, {}, KeyX(code), KeyY(code));
  EXPECT_TRUE(ShowsPlain(form->Image_main, 512, 290, form->Image_Key, RectAt(512, 160, 32, 32)));
  EXPECT_EQ(form->key_used[0], 0);
  // Released above the keyboard: the key comes back up and nothing is guessed.
  form->Image_mainMouseUp(MouseButton::kRight, {}, 300, 250);
  EXPECT_TRUE(ShowsPlain(form->Image_main, 0, 290, form->Image_Key, RectAt(0, 0, 544, 160)));
  EXPECT_EQ(form->miss_count, 0);
}

TEST_F(PlayTest, KanaTwiceTurnsBothCardsLeftFirst) {
  WriteQuestions({LineOf("ねこ")}, {LineOf("ばなな")});
  StartAndPlay();
  const Rect edge{505, 586, 545, 640};
  const Rect face_down{360, 54, 400, 108};
  // At the first pump the left card is on its edge and the right one still face down.
  host.at_next_pump.push_back([&] {
    EXPECT_TRUE(ShowsPlain(form->Image_main, 15 + 53 * 5, 206, form->Image_parts, edge));
    EXPECT_TRUE(ShowsPlain(form->Image_main, 15 + 53 * 6, 206, form->Image_card, face_down));
    EXPECT_EQ(form->score, 0);
    host.at_next_pump.push_back([&] { EXPECT_EQ(form->score, 10); });
  });
  host.ClearLog();
  Guess("な");
  EXPECT_EQ(host.log, (Log{"cue cardspin.wav", "pump", "pause 300", "cue cardspin.wav", "pump", "pause 300"}));
  EXPECT_EQ(form->score, 20);
  const Rect na = RectAt(40 * 12, 0, 40, 54);
  EXPECT_TRUE(ShowsPlain(form->Image_main, 15 + 53 * 5, 206, form->Image_card, na));
  EXPECT_TRUE(ShowsPlain(form->Image_main, 15 + 53 * 6, 206, form->Image_card, na));
}

TEST_F(PlayTest, GuessDuringARevealIsDropped) {
  StartAndPlay();
  host.at_next_pump.push_back([&] { Guess("あ"); });
  Guess("さ");
  EXPECT_EQ(form->key_used[0], 0);
  EXPECT_EQ(form->miss_count, 0);
  EXPECT_EQ(form->score, 10);
  EXPECT_TRUE(form->input_ready);
}

TEST_F(PlayTest, TwoQuickReleasesOnStartStartOneGame) {
  Start();
  host.at_next_pump.push_back([&] { Click(kStartX, kStartY); });
  Click(kStartX, kStartY);
  EXPECT_EQ(host.Cues().front(), "hint.wav");
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "cue hint.wav"), 1);
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "cue cardset.wav"), 3);
  EXPECT_EQ(form->phase, Phase::kPlaying);
  EXPECT_EQ(form->history_pos, 2);
}

TEST_F(PlayTest, StartZoneBoundaries) {
  const struct {
    int x, y;
    bool starts;
  } cases[] = {{376, 103, true},  {401, 103, true},  {376, 165, true},  {401, 165, true},
               {375, 130, false}, {402, 130, false}, {388, 102, false}, {388, 166, false}};
  for (const auto& c : cases) {
    NewRun();
    Start();
    Click(c.x, c.y);
    EXPECT_EQ(form->phase == Phase::kPlaying, c.starts) << c.x << "," << c.y;
  }
}

TEST_F(PlayTest, ZonesByPhase) {
  Start();
  // Idle: settings (zone 2), home page (zone 4), help.
  host.ClearLog();
  Click(420, 130);
  EXPECT_EQ(host.log, (Log{"cue hint.wav", "dialog settings"}));
  host.ClearLog();
  Click(490, 130);
  EXPECT_EQ(host.log, (Log{"cue hint.wav", "browser " + dir.path() + "/gohome.html"}));
  host.ClearLog();
  Click(520, 176);
  EXPECT_EQ(host.log, (Log{"cue hint.wav", "dialog about"}));

  // Playing: zones 1 to 3 do nothing; zone 4 is settings; help still works; the keyboard guesses.
  Click(kStartX, kStartY);
  ASSERT_EQ(form->phase, Phase::kPlaying);
  for (const int x : {388, 420, 455}) {
    host.ClearLog();
    Click(x, kButtonY);
    EXPECT_TRUE(host.log.empty()) << x;
  }
  host.ClearLog();
  Click(kSettingsPlayX, kButtonY);
  EXPECT_EQ(host.log, (Log{"cue hint.wav", "dialog settings"}));
  host.ClearLog();
  Click(520, 176);
  EXPECT_EQ(host.log, (Log{"cue hint.wav", "dialog about"}));
  host.ClearLog();
  Click(525, 290);  // the keyboard's top line is not the keyboard
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(form->miss_count, 0);

  // Solved: zones 2 and 3 and the keyboard do nothing; zone 1 is the next word.
  Guess("さ");
  Guess("か");
  Guess("な");
  ASSERT_EQ(form->phase, Phase::kSolved);
  for (const auto& [x, y] : {std::pair{420, 130}, std::pair{455, 130}, std::pair{KeyX(0), KeyY(0)}}) {
    host.ClearLog();
    Click(x, y);
    EXPECT_TRUE(host.log.empty()) << x << "," << y;
  }
  EXPECT_EQ(form->key_used[0], 0);
  host.ClearLog();
  Click(kStartX, kStartY);
  EXPECT_EQ(form->phase, Phase::kPlaying);
  EXPECT_EQ(form->question_no, 2);
  EXPECT_EQ(form->score, 1030);
  EXPECT_FALSE(form->next_armed);
  EXPECT_EQ(host.log.front(), "cue hint.wav");
  // The next word writes the records (the score so far became the high score).
  EXPECT_EQ(form->high_score_adult, 1030);
  EXPECT_EQ(dir.Read("volkarin.dat").substr(20, 4), Words({1030}));
}

TEST_F(PlayTest, QuitKeepsTheGameOnYesAndDropsItOnNo) {
  for (const MessageAnswer answer : {MessageAnswer::kYes, MessageAnswer::kNo}) {
    NewRun();
    StartAndPlay();
    Guess("さ");
    Guess("あ");
    host.answers = {answer};
    host.ClearLog();
    Click(kQuitX, kButtonY);
    EXPECT_EQ(host.log, (Log{std::string("box ") + texts::kKeepGame, "cue hint.wav", "pause 800", "close"}));
    const bool yes = answer == MessageAnswer::kYes;
    // Kept: the four fields and the word in play. Not kept: nothing but the fields.
    const std::string kept = Continuation();
    EXPECT_EQ(kept.substr(0, 16), Words({yes ? 10 : 0, 1, 1, 1}));
    EXPECT_EQ(kept.substr(16, 4), yes ? std::string("VKW1") : std::string(4, '\0'));
    if (!yes) {
      EXPECT_EQ(kept, ContinuationFile(0, 1, 1, 1));
    }
    form->FormDestroy();
    EXPECT_EQ(Continuation(), kept) << "the destroy handler keeps the answer";
  }
}

TEST_F(PlayTest, EmptyQuestionFileSaysSoAndLeavesTheStartButtonArmed) {
  WriteQuestions({}, {});
  Start();
  host.ClearLog();
  Click(kStartX, kStartY);
  EXPECT_EQ(host.Entries("box "), (Log{std::string("box ") + texts::kEmptyQuestions}));
  EXPECT_EQ(form->phase, Phase::kIdle);
  EXPECT_TRUE(form->start_armed);
  EXPECT_TRUE(form->input_ready);
  EXPECT_TRUE(ShowsPlain(form->Image_main, 374, 101, form->Image_parts, Rect{0, 586, 171, 653}));
}

// A command that ends by an exception is reported and the game goes on: the guards that admit
// the next guess, start or next word must be open again, or every later click is ignored.
TEST_F(PlayTest, ACommandEndedByAnExceptionLeavesTheGameTakingInput) {
  const auto fail_at_next_pump = [&] { host.at_next_pump.push_back([] { throw std::runtime_error("conversion"); }); };
  {
    SCOPED_TRACE("a guess");
    NewRun();
    StartAndPlay();
    fail_at_next_pump();
    EXPECT_THROW(Guess("さ"), std::runtime_error);
    Guess("か");
    EXPECT_EQ(form->key_used[static_cast<std::size_t>(*kana::CodeOf("か"))], 1) << "the next guess was ignored";
    EXPECT_EQ(form->score, 10) << "only か's card was turned";
    EXPECT_TRUE(form->input_ready);
  }
  {
    SCOPED_TRACE("the start button");
    NewRun();
    Start();
    fail_at_next_pump();
    EXPECT_THROW(Click(kStartX, kStartY), std::runtime_error);
    EXPECT_EQ(form->phase, Phase::kIdle);
    Click(kStartX, kStartY);
    EXPECT_EQ(form->phase, Phase::kPlaying) << "the start button stayed dead";
  }
  {
    SCOPED_TRACE("the next-word button");
    NewRun();
    StartAndPlay();
    Guess("さ");
    Guess("か");
    Guess("な");
    ASSERT_EQ(form->phase, Phase::kSolved);
    fail_at_next_pump();
    EXPECT_THROW(Click(kStartX, kStartY), std::runtime_error);
    Click(kStartX, kStartY);
    EXPECT_EQ(form->phase, Phase::kPlaying) << "the next-word button stayed dead";
  }
}

// Nothing a game does can carry the score or the word number past the largest int32: a score
// held at its edge (a game played for ever) stops there instead of wrapping negative.
TEST_F(PlayTest, ScoreAndWordNumberStopAtTheirLargestValue) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  StartAndPlay();
  form->score = kMax - 5;
  Guess("さ");
  EXPECT_EQ(form->score, kMax);
  Guess("か");
  Guess("な");
  ASSERT_EQ(form->phase, Phase::kSolved);
  EXPECT_EQ(form->score, kMax);
  form->question_no = kMax;
  Click(kStartX, kStartY);
  EXPECT_EQ(form->question_no, kMax);
  EXPECT_EQ(Continuation(), ContinuationFile(kMax, 1, 1, 0)) << "the solved word was kept with the capped score";
}

}  // namespace
