// Playing from the keyboard through the fake host: every key must do exactly what the click
// it stands for does (cues, pauses, screen, saved state), and nothing when it stands for none.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

#include "game/key_play.h"
#include "game/question_format.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using Log = std::vector<std::string>;

constexpr int kStartX = 388, kStartY = 130;
constexpr int kQuitX = 524, kButtonY = 130;
constexpr int kHelpX = 520, kHelpY = 176;

class KeyPlayTest : public GameTest {
 protected:
  // Some of these games run hundreds of words: their files live in memory.
  KeyPlayTest() : GameTest(TempDir::Where::kMemory) {}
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
    int score, misses;
    Phase phase;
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
  ASSERT_EQ(clicked.phase, Phase::kSolved);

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
  EXPECT_EQ(form->phase, Phase::kSolved);
  EXPECT_EQ(form->key_used[80], 0);
  EXPECT_EQ(form->score, 20 + 900);
}

TEST_F(KeyPlayTest, KeysTypedWhileCardsTurnPlayAfterAsIfTypedThen) {
  // かかし typed as fast as the cards turn: every key after the first arrives at one of the
  // pumps of a running guess. What is seen, heard and kept is exactly what slow typing gives.
  WriteQuestions({LineOf("かかし")}, {LineOf("かかし")});
  for (const char* typed : {"kashi", "kasi", "kannsi", "ka-shi"}) {
    Restart();
    StartAndPlay();
    host.ClearLog();
    Type(typed);
    const Outcome slow = Now();
    ASSERT_EQ(slow.phase, Phase::kSolved) << typed;

    Restart();
    StartAndPlay();
    host.ClearLog();
    // "ka" starts the first guess; from then on one letter arrives at every pump.
    const std::string_view rest = std::string_view(typed).substr(2);
    std::size_t next = 0;
    std::function<void()> type_one = [&] {
      if (next == rest.size()) return;
      Keys().Type(static_cast<char32_t>(rest[next++]));
      host.at_next_pump.push_back(type_one);
    };
    host.at_next_pump.push_back(type_one);
    Type("ka");
    ASSERT_GT(next, 0u) << typed;
    while (next < rest.size()) Keys().Type(static_cast<char32_t>(rest[next++]));  // left after the last pump
    host.at_next_pump.clear();
    EXPECT_TRUE(Now() == slow) << typed;
    EXPECT_EQ(host.log, slow.log) << typed;
    EXPECT_EQ(Keys().Waiting(), 0u);
  }
}

TEST_F(KeyPlayTest, KeysWaitingForAGuessAreForgottenWhenTheWordEndsOrTheyAreSentAway) {
  // Keys typed during a guess that then has no word left to guess for, or that the player took
  // back, guess nothing: not in this word, not in the next.
  const struct {
    const char* what;
    std::function<void()> before;
    const char* last;       // typed: the guess that runs while the keys arrive
    const char* last_kana;  // what it guesses
    std::function<void()> meanwhile;
    Phase phase;
  } cases[] = {
      {"the word is solved",
       [this] {
         Guess("さ");
         Guess("か");
       },
       "na", "な", [this] { Type("nen"); }, Phase::kSolved},
      // Miss(19) tries the keys from あ on that are not in the word, up to に: ぬ is the 20th miss.
      {"the 20th miss", [this] { Miss(19); }, "nu", "ぬ", [this] { Type("sa"); }, Phase::kIdle},
      {"Esc", [] {}, "sa", "さ",
       [this] {
         Type("kan");
         Keys().Escape();
       },
       Phase::kPlaying},
      {"a box opens (F1, which waits for the turn)", [] {}, "sa", "さ",
       [this] {
         Keys().Help();
         Type("ka");
       },
       Phase::kPlaying},
      {"a box opens (quit, いいえ)", [] {}, "sa", "さ",
       [this] {
         host.answers = {MessageAnswer::kNo};
         Type("ka");
         Click(kQuitX, kButtonY);
       },
       Phase::kPlaying},
  };
  for (const auto& c : cases) {
    Restart();
    StartAndPlay();
    c.before();
    auto used = form->key_used;
    used[static_cast<std::size_t>(*kana::CodeOf(c.last_kana))] = 1;
    bool arrived = false;
    host.at_next_pump.push_back([&] {
      c.meanwhile();
      arrived = true;
    });
    Type(c.last);
    ASSERT_TRUE(arrived) << c.what;
    Keys().Settle();
    EXPECT_EQ(form->phase, c.phase) << c.what;
    EXPECT_EQ(Keys().Waiting(), 0u) << c.what;
    EXPECT_EQ(Keys().Pending(), "") << c.what;
    if (c.phase == Phase::kPlaying) {
      EXPECT_TRUE(form->key_used == used) << c.what;
    }
    if (c.phase == Phase::kSolved) {
      Keys().Enter();  // the next word: nothing typed for the last one reaches it
      ASSERT_EQ(form->phase, Phase::kPlaying) << c.what;
      EXPECT_EQ(std::count(form->key_used.begin(), form->key_used.end(), 1), 0) << c.what;
    }
  }
}

TEST_F(KeyPlayTest, KeysTypedWhileAWordIsDealtPlayOnceItIsDealt) {
  // Enter deals the next word; what is typed during the deal guesses in that word.
  WriteQuestions({LineOf("ねこ")}, {LineOf("さかな"), LineOf("さかな")});
  StartAndPlay();
  for (const char* k : {"さ", "か", "な"}) Guess(k);
  host.at_next_pump.push_back([&] { Type("sak"); });
  host.at_next_pump.push_back([&] { Type("ana"); });
  Keys().Enter();
  EXPECT_EQ(form->question_no, 2);
  EXPECT_EQ(form->phase, Phase::kSolved) << "さかな typed during the deal solved it";
  EXPECT_EQ(form->score, 2 * (30 + 1000));

  // A click deals the first word: the same.
  Restart();
  Start();
  host.at_next_pump.push_back([&] { Type("sakana"); });
  Keys().RunCommand([&] { Click(kStartX, kStartY); });
  EXPECT_EQ(form->phase, Phase::kSolved);
  EXPECT_EQ(form->miss_count, 0);
}

TEST_F(KeyPlayTest, AtMostThirtyTwoKeysWait) {
  StartAndPlay();
  host.at_next_pump.push_back([&] {
    for (int i = 0; i < 40; ++i) Keys().Arrow(1, 0);
    EXPECT_EQ(Keys().Waiting(), KeyPlay::kMaxWaiting);
  });
  Guess("さ");
  Keys().Settle();  // after the click, as the window does after every event
  EXPECT_EQ(Keys().Waiting(), 0u);
  // The first arrow showed the cursor on あ, the other 31 moved it right along the top row,
  // round the 17 columns once (あ → ゃ … あ) and 14 more: た.
  EXPECT_TRUE(Keys().CursorShown());
  EXPECT_EQ(Keys().CursorCode(), 15);
}

TEST_F(KeyPlayTest, LettersNeverOutliveTheWordTheyWereTypedFor) {
  // After a solved word: a stray n and Enter go to the next word, not to ん.
  StartAndPlay();
  for (const char* k : {"さ", "か", "な"}) Guess(k);
  Type("n");
  Keys().Settle();
  EXPECT_EQ(Keys().Pending(), "");
  Keys().Enter();
  EXPECT_EQ(form->question_no, 2);
  EXPECT_EQ(form->phase, Phase::kPlaying);
  EXPECT_EQ(form->key_used[49], 0);

  // On the idle screen: a k typed before the start does not join the first vowel.
  Restart();
  Start();
  Type("k");
  Keys().Settle();
  EXPECT_EQ(Keys().Pending(), "");
  Keys().Enter();
  ASSERT_EQ(form->phase, Phase::kPlaying);
  Type("a");
  EXPECT_EQ(form->key_used[0], 1) << "あ";
  EXPECT_EQ(form->key_used[5], 0) << "not か";
}

TEST_F(KeyPlayTest, EveryTriedKeyIsCountedOnceWhateverArrivesMidTurn) {
  // Clicks and keys at every pump of the card turns, over hundreds of words. After every event
  // the misses are exactly the tried keys that are not in the word, and after every command
  // every tried key of the word is face up.
  WriteQuestions({LineOf("かかし"), LineOf("さかな"), LineOf("ねこ"), LineOf("しんかんせん"), LineOf("ちょうちょ")},
                 {LineOf("こんぴゅーたー"), LineOf("ぱんだ"), LineOf("たけのこ")});
  std::mt19937 random(20261217);
  const std::string letters = "aiueokstnhmyrwgzdbpcfjlx-'";
  const auto in_word = [&](int code) {
    for (int i = 0; i < questions::KanaCount(form->question_line); ++i) {
      if (form->word_codes[static_cast<std::size_t>(i)] == code) return true;
    }
    return false;
  };
  const auto check_misses = [&](const char* when) {
    if (form->phase != Phase::kPlaying) return;
    int missed = 0;
    for (int code = 0; code < kana::kCodeCount; ++code) {
      if (form->key_used[static_cast<std::size_t>(code)] == 1 && !in_word(code)) ++missed;
    }
    ASSERT_EQ(form->miss_count, missed) << when << ", word " << form->question_no;
  };
  const auto check_cards = [&] {
    check_misses("after a command");
    if (form->phase != Phase::kPlaying && form->phase != Phase::kSolved) return;
    // On the screen: each card of the word shows its kana once tried, else its back.
    for (int i = 0; i < questions::KanaCount(form->question_line); ++i) {
      const int code = form->word_codes[static_cast<std::size_t>(i)];
      const bool tried = form->key_used[static_cast<std::size_t>(code)] == 1;
      const int face = tried ? code : 36;  // the face-down card lies in the cell of blank code 36
      ASSERT_TRUE(ShowsPlain(form->Image_main, form->cards_x + 53 * (form->word_offset + i), form->cards_y,
                             form->Image_card,
                             RectAt(40 * kana::FromLeft(kana::Column(face)), 54 * kana::Row(face), 40, 54)))
          << "card " << i << (tried ? " tried" : " not tried") << ", word " << form->question_no;
    }
  };
  const auto random_event = [&] {
    switch (random() % 6) {
      case 0: {  // a click on a kana of the word, or on any key, blank and tried ones too
        const int length = questions::KanaCount(form->question_line);
        const int code = random() % 2 == 0 && length > 0
                             ? form->word_codes[static_cast<std::size_t>(random() % static_cast<unsigned>(length))]
                             : static_cast<int>(random() % kana::kCodeCount);
        Click(KeyX(code), KeyY(code));
        break;
      }
      case 1:
      case 2:
      case 3:
        Keys().Type(static_cast<char32_t>(letters[random() % letters.size()]));
        break;
      case 4:
        Keys().Commit(std::u32string(1, static_cast<char32_t>(U'ぁ' + random() % 83)));
        break;
      default:
        Keys().Arrow(static_cast<int>(random() % 3) - 1, static_cast<int>(random() % 3) - 1);
        Keys().Enter();
        break;
    }
  };
  std::function<void()> at_pump = [&] {
    check_misses("at a pump");
    random_event();
    check_misses("after an event at a pump");
    host.at_next_pump.push_back(at_pump);
  };
  Start();
  Keys().Enter();
  int words = 0;
  while (words < 300 && !HasFailure()) {
    if (form->phase != Phase::kPlaying) {
      host.at_next_pump.clear();
      ++words;         // solved, or lost with the 20th miss
      Keys().Enter();  // the next word, or a new game after a lost one
      Keys().Settle();
      check_cards();
      continue;
    }
    host.at_next_pump.clear();
    host.at_next_pump.push_back(at_pump);
    random_event();
    Keys().Settle();
    check_cards();
  }
}

TEST_F(KeyPlayTest, KeysFollowTheKeyboardWhereverItLies) {
  // The keys click where the keyboard is, not where it once was: moved by part of a key, a
  // typed さ still guesses さ and the cursor's Enter the key under the cursor.
  for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{20, 20}, std::pair{-20, -12}}) {
    Restart();
    StartAndPlay();
    form->keyboard_x += dx;
    form->keyboard_y += dy;
    Type("sa");
    Keys().Arrow(0, 1);  // shows the cursor on あ
    Keys().Arrow(0, 1);  // い
    Keys().Enter();
    for (int code = 0; code < kana::kCodeCount; ++code) {
      EXPECT_EQ(form->key_used[static_cast<std::size_t>(code)], code == 10 || code == 1 ? 1 : 0)
          << "code " << code << " with the keyboard moved by " << dx << ", " << dy;
    }
  }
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
    Phase phase;
    std::function<void(KeyPlay&)> key;
    int x, y;
  } cases[] = {
      {"Enter starts", Phase::kIdle, [](KeyPlay& k) { k.Enter(); }, kStartX, kStartY},
      {"Enter: next word", Phase::kSolved, [](KeyPlay& k) { k.Enter(); }, kStartX, kStartY},
      {"F1 while idle", Phase::kIdle, [](KeyPlay& k) { k.Help(); }, kHelpX, kHelpY},
      {"F1 while playing", Phase::kPlaying, [](KeyPlay& k) { k.Help(); }, kHelpX, kHelpY},
      {"Ctrl+Q while idle", Phase::kIdle, [](KeyPlay& k) { k.Quit(); }, kQuitX, kButtonY},
      {"Ctrl+Q while playing", Phase::kPlaying, [](KeyPlay& k) { k.Quit(); }, kQuitX, kButtonY},
      {"Ctrl+Q when solved", Phase::kSolved, [](KeyPlay& k) { k.Quit(); }, kQuitX, kButtonY},
  };
  for (const auto& c : cases) {
    Outcome outcomes[2];
    for (int by_key = 0; by_key < 2; ++by_key) {
      Restart();
      host.answers = {MessageAnswer::kNo};
      Start();
      if (c.phase != Phase::kIdle) Click(kStartX, kStartY);
      if (c.phase == Phase::kSolved) {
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
  for (const Phase phase : {Phase::kIdle, Phase::kPlaying, Phase::kSolved}) {
    Restart();
    Start();
    if (phase != Phase::kIdle) Click(kStartX, kStartY);
    if (phase == Phase::kSolved) {
      for (const char* k : {"さ", "か", "な"}) Guess(k);
    }
    Keys().Arrow(0, 1);
    Type("ky");
    const Outcome before = Now();
    Keys().Escape();
    EXPECT_TRUE(Now() == before) << phase;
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
  EXPECT_EQ(form->phase, Phase::kPlaying);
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

namespace {

class KeptKeysTest : public KeyPlayTest {};

TEST_F(KeptKeysTest, AKeptKeyWhoseCommandFailsLeavesTheKeysAfterItPlaying) {
  // し is typed while か turns and played after it; its own card turn fails half-way (the
  // window reports it and goes on). Keys typed during a later card turn must still play once
  // that turn has ended.
  WriteQuestions({LineOf("ねこ")}, {LineOf("しんかんせん")});
  StartAndPlay();
  host.at_next_pump.push_back([&] {
    Type("shi");
    host.at_next_pump.push_back([&] { host.throw_at = "pause 300"; });  // in the turn of し
  });
  Keys().Type(U'k');
  EXPECT_THROW(Keys().Type(U'a'), std::runtime_error);
  Keys().Settle();  // as the window does after every event, an error or not
  ASSERT_EQ(form->key_used[*kana::CodeOf("し")], 1);

  host.at_next_pump.push_back([&] { Type("se"); });
  Type("nn");
  EXPECT_EQ(form->key_used[*kana::CodeOf("ん")], 1);
  Keys().Settle();
  EXPECT_EQ(Keys().Waiting(), 0u);
  EXPECT_EQ(form->key_used[*kana::CodeOf("せ")], 1) << "せ, typed while ん turned, was played after it";
  EXPECT_EQ(form->miss_count, 0);
}

TEST_F(KeptKeysTest, EnterAndSpaceNeverGuessOverWaitingLetters) {
  // Letters waiting that spell nothing yet are dropped by Enter (Space is the same key to the
  // game) and nothing is guessed, neither they nor the key under a cursor; a held kana and a
  // lone n are completed.
  const struct {
    const char32_t* typed;
    const char* guessed;  // "" when nothing is
  } cases[] = {
      {U"k", ""}, {U"ky", ""}, {U"q", ""}, {U"xk", ""}, {U"sh", ""}, {U"n", "ん"}, {U"か", "か"}, {U"は", "は"},
  };
  for (const auto& c : cases) {
    for (const bool cursor : {false, true}) {
      const std::string what = std::string(cursor ? "cursor shown, " : "no cursor, ") + "typed " +
                               std::to_string(std::u32string_view(c.typed).size()) + " chars, expects " + c.guessed;
      Restart();
      StartAndPlay();
      if (cursor) Keys().Arrow(1, 0);  // shows the cursor on あ
      for (const char32_t* t = c.typed; *t != 0; ++t) Keys().Type(*t);
      ASSERT_NE(Keys().Pending(), "") << what;
      auto used = form->key_used;
      if (*c.guessed != '\0') used[static_cast<std::size_t>(*kana::CodeOf(c.guessed))] = 1;
      Keys().Enter();
      Keys().Settle();
      EXPECT_EQ(Keys().Pending(), "") << what;
      EXPECT_TRUE(form->key_used == used) << what;
      EXPECT_EQ(form->phase, Phase::kPlaying) << what;
      // Nothing waits now: with the cursor shown the next Enter guesses the key under it.
      Keys().Enter();
      EXPECT_EQ(form->key_used[0], cursor ? 1 : 0) << what;
    }
  }
}

TEST_F(KeptKeysTest, HelpAndQuitTypedDuringACommandRunAfterIt) {
  // F1 and Ctrl+Q typed while cards turn or a word is dealt do what a click on their button
  // after the command does, at that moment and not before; also when the command ends the word.
  WriteQuestions({LineOf("ねこ")}, {LineOf("かかし"), LineOf("かかし")});
  const struct {
    const char* what;
    std::function<void(KeyPlay&)> key;
    int x, y;
  } keys[] = {
      {"F1", [](KeyPlay& k) { k.Help(); }, kHelpX, kHelpY},
      {"Ctrl+Q", [](KeyPlay& k) { k.Quit(); }, kQuitX, kButtonY},
  };
  const struct {
    const char* what;
    std::function<void()> before;
    std::function<void()> command;
  } commands[] = {
      {"a card turn", [] {}, [this] { Type("ka"); }},
      {"the turn that solves the word", [this] { Type("ka"); }, [this] { Type("shi"); }},
      {"a deal", [this] { Type("kashi"); }, [this] { Keys().Enter(); }},
  };
  for (const auto& k : keys) {
    for (const auto& c : commands) {
      const std::string what = std::string(k.what) + " during " + c.what;
      // The click after the command...
      Restart();
      host.answers = {MessageAnswer::kNo};
      StartAndPlay();
      c.before();
      host.ClearLog();
      c.command();
      Click(k.x, k.y);
      const Outcome clicked = Now();
      // ...and the key typed at the command's first pump.
      Restart();
      host.answers = {MessageAnswer::kNo};
      StartAndPlay();
      c.before();
      host.ClearLog();
      bool typed = false;
      host.at_next_pump.push_back([&] {
        k.key(Keys());
        typed = true;
      });
      c.command();
      Keys().Settle();
      ASSERT_TRUE(typed) << what;
      EXPECT_EQ(host.log, clicked.log) << what;
      EXPECT_TRUE(Now() == clicked) << what;
    }
  }
}

TEST_F(KeptKeysTest, AQuitAnsweredNoLeavesNoKeptGameAtAnyMomentAfter) {
  // The quit button clicked while a card turns (a click runs there and then, as ever), or the
  // shortcut typed then: from the answer on, whatever moment the process is killed at, the file
  // on disk keeps no game; nor does the close after it.
  WriteQuestions({LineOf("ねこ")}, {LineOf("かかし")});
  const struct {
    const char* how;
    std::function<void()> quit;
  } ways[] = {
      {"a click", [this] { Click(kQuitX, kButtonY); }},
      {"Ctrl+Q", [this] { Keys().Quit(); }},
  };
  for (const auto& way : ways) {
    Restart();
    StartAndPlay();
    Guess("し");  // a game worth keeping is on disk
    ASSERT_NE(Continuation().substr(0, 4), std::string(4, '\0'));
    host.answers = {MessageAnswer::kNo};
    bool answered = false;
    int moments = 0;
    host.watch = [&](const std::string& entry) {
      if (entry.rfind("box ", 0) == 0) {
        answered = true;  // the box returns its answer right after this entry
        return;
      }
      if (!answered) return;
      ++moments;
      EXPECT_EQ(Continuation().substr(0, 4), std::string(4, '\0')) << way.how << ", at " << entry;
    };
    host.at_next_pump.push_back(way.quit);
    Type("ka");
    Keys().Settle();
    host.watch = nullptr;
    ASSERT_TRUE(answered) << way.how;
    EXPECT_GT(moments, 0) << way.how;
    EXPECT_EQ(Continuation().substr(0, 4), std::string(4, '\0')) << way.how << ", once the command ended";
    form->FormDestroy();
    EXPECT_EQ(Continuation().substr(0, 4), std::string(4, '\0')) << way.how << ", after the close";
  }
}

}  // namespace
