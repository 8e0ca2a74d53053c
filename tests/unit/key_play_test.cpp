// Playing from the keyboard through the fake host: every key must do exactly what the click
// it stands for does (cues, pauses, screen, saved state), and nothing when it stands for none.
#include <gtest/gtest.h>

#include "game/key_play.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using Log = std::vector<std::string>;

constexpr int kStartX = 388, kStartY = 130;
constexpr int kQuitX = 524, kButtonY = 130;
constexpr int kHelpX = 520, kHelpY = 176;

class KeyPlayTest : public GameTest {
 protected:
  void SetUp() override { WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")}); }

  // The keys of the window that runs now.
  KeyPlay& Keys() {
    if (keys_form_ != form.get()) {
      keys_ = std::make_unique<KeyPlay>(*form);
      keys_form_ = form.get();
    }
    return *keys_;
  }
  void Type(std::string_view letters) {
    for (const char c : letters) Keys().Type(static_cast<char32_t>(c));
  }
  std::string Continuation() const { return dir.Read("volkarin2.dat"); }
  // A new run, with keys of its own.
  void Restart() {
    keys_.reset();
    keys_form_ = nullptr;
    NewRun();
  }

  // Everything a player can see or hear, and what a later run finds.
  struct Outcome {
    Log log;
    std::vector<std::uint32_t> screen;
    std::string kept;
    int score, misses, phase;
    bool operator==(const Outcome&) const = default;
  };
  Outcome Now() const {
    const Surface& s = form->Image_main;
    return {host.log,
            std::vector<std::uint32_t>(s.Data(), s.Data() + static_cast<std::size_t>(s.Width() * s.Height())),
            Continuation(),
            form->score,
            form->miss_count,
            form->phase};
  }
  // Whether the key of a code shows its picture of a key not yet used.
  bool ShowsUnused(int code) const {
    const int left = 32 * kana::FromLeft(kana::Column(code));
    return ShowsPlain(form->Image_main, left, 290 + 32 * kana::Row(code), form->Image_Key,
                      RectAt(left, 32 * kana::Row(code), 32, 32));
  }

 private:
  std::unique_ptr<KeyPlay> keys_;
  const TForm1* keys_form_ = nullptr;
};

TEST_F(KeyPlayTest, TypedKanaPlayTheSameGameAsClicks) {
  // One word by clicks, then the same word typed in romaji, as kana keys and as an input
  // method commit: hits, a miss, a tried kana, the solve.
  const std::vector<std::string> guesses = {"さ", "あ", "さ", "か", "な"};
  StartAndPlay();
  host.ClearLog();
  for (const auto& g : guesses) Guess(g);
  const Outcome clicked = Now();
  ASSERT_EQ(clicked.phase, 2);

  const struct {
    const char* how;
    std::function<void(KeyPlay&)> type;
  } ways[] = {
      {"romaji",
       [](KeyPlay& k) {
         for (const char c : std::string_view("saasakana")) k.Type(static_cast<char32_t>(c));
       }},
      {"kana keys",
       [](KeyPlay& k) {
         for (const char32_t c : std::u32string_view(U"さあさかな")) k.Type(c), k.FinishHeldKana();
       }},
      {"commit", [](KeyPlay& k) { k.Commit(U"さあさかな"); }},
  };
  for (const auto& way : ways) {
    Restart();
    StartAndPlay();
    host.ClearLog();
    way.type(Keys());
    EXPECT_TRUE(Now() == clicked) << way.how;
    EXPECT_EQ(host.log, clicked.log) << way.how;
  }
}

TEST_F(KeyPlayTest, ATriedKanaTypedAgainCostsNothing) {
  StartAndPlay();
  Type("sai");
  const Outcome before = Now();
  host.ClearLog();
  Type("sai");
  Keys().Commit(U"サ");
  EXPECT_EQ(host.log, Log{});
  EXPECT_EQ(form->miss_count, before.misses);
  EXPECT_EQ(form->score, before.score);
  EXPECT_EQ(Continuation(), before.kept);
}

TEST_F(KeyPlayTest, ASpellingOfTwoKanaGuessesBothUntilTheWordEnds) {
  WriteQuestions({LineOf("ねこ")}, {LineOf("かし")});
  StartAndPlay();
  Type("kyo");  // き and ょ: two misses
  EXPECT_EQ(form->miss_count, 2);
  EXPECT_EQ(form->key_used[6], 1);
  EXPECT_EQ(form->key_used[82], 1);
  Type("kasha");  // し solves the word; ゃ then meets no word in play
  EXPECT_EQ(form->phase, 2);
  EXPECT_EQ(form->key_used[80], 0);
  EXPECT_EQ(form->score, 20 + 900);
}

TEST_F(KeyPlayTest, KeysDuringAGuessAreDroppedAsASecondClickIs) {
  StartAndPlay();
  host.at_next_pump.push_back([&] {
    Type("ka");
    Keys().Commit(U"な");
    Keys().Arrow(1, 0);
    Keys().Enter();
  });
  Type("sa");
  EXPECT_EQ(form->key_used[5], 0);
  EXPECT_EQ(form->key_used[20], 0);
  EXPECT_FALSE(Keys().CursorShown());
  EXPECT_EQ(Keys().Pending(), "") << "a dropped key leaves no letter waiting";
}

TEST_F(KeyPlayTest, TheKeyCursorSkipsBlankKeysAndWraps) {
  StartAndPlay();
  EXPECT_FALSE(Keys().CursorShown());
  Keys().Arrow(0, 1);  // the first arrow only shows the cursor, on あ
  EXPECT_TRUE(Keys().CursorShown());
  EXPECT_EQ(Keys().CursorCode(), 0);
  const struct {
    int dx, dy;
    int to;
  } moves[] = {
      {1, 0, 80},  // right of あ: round to ゃ at the far left
      {-1, 0, 0},  // and back
      {0, -1, 4},  // up from あ: round to お
      {-1, 0, 9},  // こ
      {0, 0, 9},
  };
  for (const auto& m : moves) {
    Keys().Arrow(m.dx, m.dy);
    EXPECT_EQ(Keys().CursorCode(), m.to) << m.dx << "," << m.dy;
  }
  // Down the や column: ゆ, then よ, past the blank keys.
  for (int i = 0; i < 5; ++i) Keys().Arrow(-1, 0);  // こ → そ → と → の → ほ → も
  Keys().Arrow(-1, -4);                             // や (row 4 - 4 = 0)
  EXPECT_EQ(Keys().CursorCode(), 35);
  Keys().Arrow(0, 1);
  EXPECT_EQ(Keys().CursorCode(), 37);
  Keys().Arrow(0, 1);
  EXPECT_EQ(Keys().CursorCode(), 39);
  Keys().Arrow(-2, 0);  // two columns on, the わ column, row 4: ん
  EXPECT_EQ(Keys().CursorCode(), 49);
  Keys().Arrow(0, -1);  // を
  EXPECT_EQ(Keys().CursorCode(), 48);
  Keys().Arrow(0, -1);  // past two blanks: わ
  EXPECT_EQ(Keys().CursorCode(), 45);
}

TEST_F(KeyPlayTest, EnterGuessesTheKeyUnderTheCursorAsItsClick) {
  StartAndPlay();
  host.ClearLog();
  Guess("こ");
  const Outcome clicked = Now();

  Restart();
  StartAndPlay();
  host.ClearLog();
  Keys().Arrow(-1, 0);  // shows the cursor on あ
  Keys().Arrow(-1, 0);  // か
  Keys().Arrow(0, -1);  // こ
  Keys().Enter();
  EXPECT_TRUE(Now() == clicked);
  EXPECT_EQ(host.log, clicked.log);
  host.ClearLog();
  Keys().Enter();  // tried: nothing
  EXPECT_EQ(host.log, Log{});
  EXPECT_EQ(form->miss_count, 1);
}

TEST_F(KeyPlayTest, ShortcutsAreClicksOnTheirButtons) {
  const struct {
    const char* name;
    int phase;  // 0 idle, 1 playing, 2 solved
    std::function<void(KeyPlay&)> key;
    int x, y;
  } cases[] = {
      {"Enter starts", 0, [](KeyPlay& k) { k.Enter(); }, kStartX, kStartY},
      {"Enter: next word", 2, [](KeyPlay& k) { k.Enter(); }, kStartX, kStartY},
      {"F1 while idle", 0, [](KeyPlay& k) { k.Help(); }, kHelpX, kHelpY},
      {"F1 while playing", 1, [](KeyPlay& k) { k.Help(); }, kHelpX, kHelpY},
      {"Ctrl+Q while idle", 0, [](KeyPlay& k) { k.Quit(); }, kQuitX, kButtonY},
      {"Ctrl+Q while playing", 1, [](KeyPlay& k) { k.Quit(); }, kQuitX, kButtonY},
      {"Ctrl+Q when solved", 2, [](KeyPlay& k) { k.Quit(); }, kQuitX, kButtonY},
  };
  for (const auto& c : cases) {
    Outcome outcomes[2];
    for (int by_key = 0; by_key < 2; ++by_key) {
      Restart();
      host.answers = {MessageAnswer::kNo};
      Start();
      if (c.phase >= 1) Click(kStartX, kStartY);
      if (c.phase == 2) {
        for (const char* k : {"さ", "か", "な"}) Guess(k);
      }
      ASSERT_EQ(form->phase, c.phase) << c.name;
      host.ClearLog();
      if (by_key == 1) {
        c.key(Keys());
      } else {
        Click(c.x, c.y);
      }
      outcomes[by_key] = Now();
    }
    EXPECT_FALSE(outcomes[0].log.empty()) << c.name;
    EXPECT_TRUE(outcomes[0] == outcomes[1]) << c.name;
    EXPECT_EQ(outcomes[0].log, outcomes[1].log) << c.name;
  }
}

TEST_F(KeyPlayTest, EnterWhilePlayingWithoutACursorDoesNothing) {
  StartAndPlay();
  const Outcome before = Now();
  Keys().Enter();
  EXPECT_TRUE(Now() == before);
}

TEST_F(KeyPlayTest, EscOnlyForgetsLettersAndHidesTheCursor) {
  for (const int phase : {0, 1, 2}) {
    Restart();
    Start();
    if (phase >= 1) Click(kStartX, kStartY);
    if (phase == 2) {
      for (const char* k : {"さ", "か", "な"}) Guess(k);
    }
    Keys().Arrow(0, 1);
    Type("ky");
    const Outcome before = Now();
    Keys().Escape();
    EXPECT_TRUE(Now() == before) << "phase " << phase;
    EXPECT_FALSE(Keys().CursorShown());
    EXPECT_EQ(Keys().Pending(), "");
    EXPECT_FALSE(host.closed);
    Type("a");
    EXPECT_EQ(form->key_used[6], 0) << "ky was forgotten, so a is あ";
  }
}

TEST_F(KeyPlayTest, TheCursorLivesOnlyWhileAWordIsPlayed) {
  Start();
  Keys().Arrow(1, 0);
  Keys().Settle();
  EXPECT_FALSE(Keys().CursorShown()) << "no keys to guess while idle";
  Click(kStartX, kStartY);
  Keys().Arrow(1, 0);
  EXPECT_TRUE(Keys().CursorShown());
  for (const char* k : {"さ", "か", "な"}) Guess(k);
  Keys().Settle();
  EXPECT_FALSE(Keys().CursorShown());
  host.ClearLog();
  Keys().Enter();  // so Enter goes to the next word
  EXPECT_EQ(form->phase, 1);
  EXPECT_EQ(form->question_no, 2);
}

TEST_F(KeyPlayTest, AKeyDraggedAwayShowsTheTruthAgain) {
  const int sa = *kana::CodeOf("さ");
  const struct {
    const char* where;
    int x, y;
  } releases[] = {
      {"left of the window", -20, 400},    {"below the window", KeyX(sa), 470}, {"right of the window", 600, 300},
      {"a blank key", KeyX(36), KeyY(36)}, {"a tried key", KeyX(0), KeyY(0)},
  };
  for (const auto& r : releases) {
    Restart();
    StartAndPlay();
    Guess("あ");  // tried
    form->Image_mainMouseDown(MouseButton::kLeft, {}, KeyX(sa), KeyY(sa));
    ASSERT_FALSE(ShowsUnused(sa)) << "pressed look";
    const int misses = form->miss_count;
    form->Image_mainMouseUp(MouseButton::kLeft, {}, r.x, r.y);
    EXPECT_TRUE(ShowsUnused(sa)) << r.where;
    EXPECT_EQ(form->key_used[static_cast<std::size_t>(sa)], 0) << r.where;
    EXPECT_EQ(form->miss_count, misses) << r.where;
  }
}

TEST_F(KeyPlayTest, AReleaseWithoutAPressLeavesTheHintFrames) {
  StartAndPlay();
  Miss(16);
  const Outcome hinted = Now();
  // Pressed above the keyboard, released on a blank key: nothing to put right, nothing redrawn.
  form->Image_mainMouseDown(MouseButton::kLeft, {}, 100, 100);
  form->Image_mainMouseUp(MouseButton::kLeft, {}, KeyX(36), KeyY(36));
  EXPECT_TRUE(Now() == hinted);
}

}  // namespace
