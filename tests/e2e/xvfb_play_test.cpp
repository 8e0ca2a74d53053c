// The real game in a real X server: xdotool clicks at exact pixels, import takes screenshots,
// and the screen and the files beside the executable show what happened.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "game/kana.h"
#include "tests/e2e/support/game_under_x.h"
#include "tests/support/screen_checks.h"

namespace e2e {
namespace {

// The lines of a command's output.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class XvfbPlay : public XvfbGameTest {
 protected:
  // Starts the game and deals its first word: once the last card lies
  // face down and the deal is over, the game takes guesses. Call it with ASSERT_NO_FATAL_FAILURE.
  void LaunchAndDeal() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ClickAt(388, 130);  // はじめ
    ASSERT_TRUE(ScreenShows([&](const Surface& s) { return SlotShows(s, 6, kFaceDown); })) << Logs();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Clicks kana not in さかな, from the あ column on, from miss `first` to miss `last`; each miss
  // before the twentieth is waited for in the kept file (with `score` and no other change).
  void MissFromTo(int first, int last, std::int32_t score) {
    int misses = 0;
    for (int code = 0; code < kana::kCodeCount && misses < last; ++code) {
      if (kana::IsBlank(code) || code == 10 || code == 5 || code == 20) continue;
      if (++misses < first) continue;
      ClickKey(std::string(kana::KanaOf(code)));
      if (misses < 20) {
        ASSERT_TRUE(KeptFieldsBecome(score, 1, 1, misses)) << "miss " << misses << "\n" << Logs();
      }
    }
  }
};

// The font files and fontconfig caches a process has mapped, one a line.
std::string FontsMapped(pid_t pid) {
  return Capture("grep -oE '[^ ]*(/fontconfig/[^ ]*|\\.(ttf|otf|ttc|pfb))$' /proc/" + std::to_string(pid) +
                 "/maps | sort -u");
}

TEST_F(XvfbPlay, NoFontIsLoadedUntilTextIsFirstShown) {
  // The idle game screen is all pictures: the font database (its caches and a font file, a
  // quarter of the memory a start takes) waits for the first text, here the about dialog.
  ASSERT_NO_FATAL_FAILURE(Launch());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // idle, the figure swaying
  EXPECT_EQ(FontsMapped(game->pid()), "") << Logs();
  ClickAt(525, 176);  // HELP: the about dialog, a second window of the game's title
  ASSERT_TRUE(WaitUntil([&] {
    return Lines(X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null")).size() == 2;
  })) << Logs();
  EXPECT_TRUE(WaitUntil([&] { return !FontsMapped(game->pid()).empty(); })) << "the dialog's text needs a font";
}

TEST_F(XvfbPlay, AWordPlayedToItsEndByMouse) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  // The idle screen: the keyboard as the sheet has it, the idle buttons.
  EXPECT_TRUE(ShowsPlain(screen, 0, 290, sheets.key, RectAt(0, 0, 544, 160)));
  EXPECT_TRUE(ShowsPlain(screen, 374, 101, sheets.parts, Rect{0, 586, 171, 653}));
  Keep("idle");

  ClickAt(388, 130);  // はじめ
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShows(s, 4, kFaceDown) && SlotShows(s, 5, kFaceDown) && SlotShows(s, 6, kFaceDown);
  })) << Logs();
  // The deal is over once the last card lies; the game takes guesses from then on.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  ClickKey("さ");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
  ClickKey("あ");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 1)) << Logs();
  ClickKey("か");
  ASSERT_TRUE(KeptFieldsBecome(20, 1, 1, 1)) << Logs();
  ClickKey("な");
  ASSERT_TRUE(KeptFieldsBecome(20 + 10 + 950, 1, 1, 0)) << Logs();

  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShows(s, 4, CardFace("さ")) && SlotShows(s, 5, CardFace("か")) && SlotShows(s, 6, CardFace("な")) &&
           ShowsPlain(s, 374, 101, sheets.parts, Rect{171, 586, 201, 653});  // 次問題
  })) << Logs();
  Keep("solved");

  // おわり, and はい to keep the game: the window closes and the game ends with 0.
  ClickAt(524, 130);
  std::string box;
  ASSERT_TRUE(WaitUntil([&] {
    box = X("xdotool search --onlyvisible --name '確認' 2>/dev/null | head -n 1");
    return !box.empty();
  })) << Logs();
  X("xdotool key --window " + box + " Return");
  const auto status = game->Wait();
  ASSERT_TRUE(status.has_value()) << "the game did not end\n" << Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status);
  EXPECT_EQ(Kept(), ContinuationFile(980, 1, 1, 0));
}

TEST_F(XvfbPlay, TwentyMissesLoseTheGame) {
  ASSERT_NO_FATAL_FAILURE(LaunchAndDeal());
  ClickKey("さ");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();

  ASSERT_NO_FATAL_FAILURE(MissFromTo(1, 16, 10));
  ASSERT_TRUE(Shot());
  Keep("hint");
  ASSERT_NO_FATAL_FAILURE(MissFromTo(17, 20, 10));
  // Lost: the whole meter lit, the idle strip back, か and な shown with the missed-card frame.
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return ShowsPlain(s, 8, 100, sheets.parts, RectAt(263, 586, 173, 28)) &&
           ShowsPlain(s, 374, 101, sheets.parts, Rect{0, 586, 171, 653}) &&
           ShowsMasked(s, 15 + 53 * 6, 206, sheets.parts, 465, 532, 505, 532, 40, 54, sheets.card, CardFace("な").left,
                       CardFace("な").top);
  })) << Logs();
  EXPECT_TRUE(SlotShows(screen, 4, CardFace("さ")));
  Keep("lost");
  EXPECT_EQ(Kept(), ContinuationFile(0, 1, 1, 20)) << "a lost game is kept as nothing at once";

  // The close box now keeps nothing.
  game->Signal(SIGTERM);
  const auto status = game->Wait();
  ASSERT_TRUE(status.has_value()) << Logs();
  EXPECT_TRUE(ExitedWith(*status, 0));
  EXPECT_EQ(Kept(), ContinuationFile(0, 1, 1, 20));
}

// The process killed at moments of a lost game's end, from its first picture (the idle strip,
// drawn before the first pause) through the fall's two pauses and the reveal of the cards: the
// file never holds the game of the nineteenth miss, which the next start would resume.
TEST_F(XvfbPlay, ALostGameKilledAtAnyStepOfItsEndKeepsNoGame) {
  for (const int after_ms : {0, 900, 2000}) {  // the first pause, the second, the reveal
    SCOPED_TRACE("killed " + std::to_string(after_ms) + " ms after the game over showed");
    folder.dir().Remove("volkarin2.dat");  // each moment from a first start, whatever the last one left
    ASSERT_NO_FATAL_FAILURE(LaunchAndDeal());
    ClickKey("さ");
    ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
    ASSERT_NO_FATAL_FAILURE(MissFromTo(1, 20, 10));
    ASSERT_TRUE(ScreenShows([&](const Surface& s) {
      return ShowsPlain(s, 374, 101, sheets.parts, Rect{0, 586, 171, 653});
    })) << Logs();
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    game->Kill();
    EXPECT_EQ(Kept(), ContinuationFile(0, 1, 1, 20)) << Logs();
  }
}

// Quit keeping the game with two keys tried (one a hit, one a miss): the next start shows the
// same word with the same card up and the same keys used, and plays on.
TEST_F(XvfbPlay, AKeptGameComesBackWithItsWordAsItWasLeft) {
  ASSERT_NO_FATAL_FAILURE(LaunchAndDeal());
  ClickKey("か");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
  ClickKey("い");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 1)) << Logs();
  ASSERT_TRUE(ScreenShows([&](const Surface& s) { return SlotShows(s, 5, CardFace("か")); })) << Logs();
  const Surface left = screen;
  Keep("kept-word-left");

  Keys("ctrl+q");
  const std::string box = WindowNamed("確認");
  ASSERT_FALSE(box.empty()) << Logs();
  X("xdotool key --window " + box + " Return");  // はい, the default: keep the game
  const auto status = game->Wait();
  ASSERT_TRUE(status.has_value()) << "the game did not end\n" << Logs();
  EXPECT_EQ(Kept().substr(0, 20), Words({10, 1, 1, 1}) + "VKW1");

  ASSERT_NO_FATAL_FAILURE(Launch());
  // Dealt again: さ and な face down, か face up, and the keyboard with か and い used, as left.
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShows(s, 4, kFaceDown) && SlotShows(s, 5, CardFace("か")) && SlotShows(s, 6, kFaceDown) &&
           ShowsPlain(s, 0, 290, left, RectAt(0, 290, 544, 160));
  })) << Logs();
  Keep("kept-word-back");
  ClickKey("さ");
  ClickKey("な");
  EXPECT_TRUE(KeptFieldsBecome(10 + 20 + 950, 1, 1, 0)) << "solved with the kept miss\n" << Logs();
}

// The quit shortcut typed while a guessed kana's cards turn, answered いいえ: whenever the
// process is killed after the answer (at once, during the quit's cue and pause, during the
// closing), the file on disk keeps no game.
TEST_F(XvfbPlay, AQuitAnsweredNoKeepsNoGameWhereverTheProcessIsKilledAfter) {
  for (const int after_ms : {0, 150, 400, 700, 1000}) {
    SCOPED_TRACE("killed " + std::to_string(after_ms) + " ms after いいえ");
    ASSERT_NO_FATAL_FAILURE(LaunchAndDeal());
    ClickKey("か");  // a game worth keeping is on disk
    ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
    ClickKey("さ");  // its card turns, and the shortcut waits for the turn
    Keys("ctrl+q");
    const std::string box = WindowNamed("確認");
    ASSERT_FALSE(box.empty()) << Logs();
    ASSERT_NE(Kept().substr(0, 4), std::string(4, '\0')) << "the game is kept while the question shows";
    X("xdotool key --window " + box + " Tab space");  // from はい, the default, to いいえ
    ASSERT_TRUE(WaitUntil([&] { return X("xdotool search --onlyvisible --name '^確認$' 2>/dev/null").empty(); }))
        << "the box stayed\n"
        << Logs();
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    game->Kill();
    EXPECT_EQ(Kept().substr(0, 4), std::string(4, '\0')) << "a game the player chose not to keep\n" << Logs();
  }
}

// A logout or shutdown (SIGTERM) while the player is asked whether to clear the adults' high
// score: nobody answered, so the high score stays, on disk too.
TEST_F(XvfbPlay, SigtermDuringAClearQuestionKeepsTheHighScore) {
  const std::string records = Words({700, 20, 26, 3, 5, 900, 20, 25, 1, 2, 1});
  folder.dir().Write("volkarin.dat", records);
  ASSERT_NO_FATAL_FAILURE(Launch());
  ClickAt(420, 130);  // 設定
  std::string dialog;
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::string& w : Lines(X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null"))) {
      if (w != window) dialog = w;
    }
    return !dialog.empty();
  })) << "no settings dialog\n"
      << Logs();
  // 大人ハイスコア消去: at (20, 43) in the group box at (4, 117), 125 x 21.
  X("xdotool mousemove --window " + dialog + " 86 170 click 1");
  ASSERT_TRUE(WaitUntil([&] { return !X("xdotool search --onlyvisible --name '確認' 2>/dev/null").empty(); }))
      << "no question\n"
      << Logs();
  game->Signal(SIGTERM);
  const auto status = game->Wait();
  ASSERT_TRUE(status.has_value()) << "the game did not end\n" << Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status);
  EXPECT_EQ(folder.dir().Read("volkarin.dat"), records) << "the signal cleared a high score";
}

// Two servers each find a display of their own, and a stopped server leaves its display clean:
// no socket file that nobody answers on, so runs on a kept machine never run out of displays.
TEST(XServerOfOurOwn, TakesAFreeDisplayAndLeavesItCleanWhenStopped) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_FAIL() << "Xvfb is needed (scripts/packages.txt installs it)";
  const auto answers = [](const std::string& display) {
    return !Capture("DISPLAY=" + display + " xdotool getdisplaygeometry 2>/dev/null").empty();
  };
  std::string displays[2];
  {
    XServer a;
    XServer b;
    ASSERT_TRUE(a.Up()) << a.Problem();
    ASSERT_TRUE(b.Up()) << b.Problem();
    EXPECT_NE(a.Display(), b.Display());
    EXPECT_TRUE(answers(a.Display())) << "nobody answers on " << a.Display();
    EXPECT_TRUE(answers(b.Display())) << "nobody answers on " << b.Display();
    displays[0] = a.Display();
    displays[1] = b.Display();
    const auto status = a.Stop();
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "Xvfb did not end on SIGTERM";
  }
  // Another run may already have taken a freed display: a socket that answers is theirs.
  for (const auto& d : displays) {
    const std::string socket = "/tmp/.X11-unix/X" + d.substr(1);
    EXPECT_TRUE(!std::filesystem::exists(socket) || answers(d)) << d << " left a dead socket behind";
  }
}

}  // namespace
}  // namespace e2e
