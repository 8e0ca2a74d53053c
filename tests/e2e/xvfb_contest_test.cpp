// The contest in the real game under a real X server: the contest button, the name dialog, a
// typed name, OK, the page written and handed to the browser launcher (a stand-in first on
// PATH that notes what it was given); CANCEL and SIGTERM with the dialog open make no entry.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "dialogs/contest_entry.h"
#include "platform/sheet_loader.h"
#include "tests/e2e/process_support.h"
#include "tests/support/contest_pages.h"
#include "tools/contest_check/entry_check.h"

namespace e2e {
namespace {

class XvfbContest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Capture("command -v xdotool").empty() || Capture("command -v import").empty()) {
      GTEST_FAIL() << "xdotool and ImageMagick's import are needed (scripts/packages.txt installs them)";
    }
    ASSERT_TRUE(x_.Up()) << x_.Problem();
    // An adults high score of 1230 set on 2026-03-07; the adults level is chosen.
    folder_.dir().Write("volkarin.dat", Words({0, 0, 0, 0, 0, 1230, 20, 26, 3, 7, 1}));
    // The stand-in browser launcher: notes its argument, says it handed the file on.
    bin_.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + bin_.File("calls") + "'\nexit 0\n");
    ::chmod(bin_.File("xdg-open").c_str(), 0755);
  }

  void Launch() {
    std::vector<std::string> env;
    for (const auto& e : folder_.ChildEnvironment()) {
      if (e.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(e);
    }
    const char* path = std::getenv("PATH");
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + x_.Display());
    env.push_back("PATH=" + bin_.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    env.push_back("VOLKARIN_CONTEST_SERVER_BASE=http://127.0.0.1:9");
    game_ = std::make_unique<Child>(std::vector<std::string>{folder_.Exe()}, env, logs_.path(), logs_.File("game.log"));
    ASSERT_TRUE(WaitUntil([&] {
      main_ = X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null | head -n 1");
      return !main_.empty() || !game_->Running();
    }));
    ASSERT_FALSE(main_.empty()) << "no game window\n" << Logs();
  }

  std::string X(const std::string& command) const { return Capture("DISPLAY=" + x_.Display() + " " + command); }

  // Presses the contest button and waits for the name dialog; its window id.
  std::string OpenNameDialog() {
    X("xdotool mousemove --window " + main_ + " 456 130 click 1");
    std::string dialog;
    WaitUntil([&] {
      std::istringstream windows(X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null"));
      for (std::string w; std::getline(windows, w);) {
        if (w != main_ && X("xdotool getwindowgeometry " + w).find("341x132") != std::string::npos) dialog = w;
      }
      return !dialog.empty() || !game_->Running();
    });
    return dialog;
  }
  bool Gone(const std::string& window) {
    return WaitUntil([&] {
      return X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null").find(window) == std::string::npos;
    });
  }
  // Clicks into the name box and types, as a player does.
  void TypeName(const std::string& dialog, const std::string& name) {
    X("xdotool mousemove --window " + dialog + " 190 66 click 1");
    X("xdotool key --window " + dialog + " ctrl+a BackSpace");
    X("xdotool type --delay 20 '" + name + "'");
  }
  void Keep(const std::string& window, const std::string& name) {
    const auto shots = std::filesystem::path(VOLKARIN_GAME_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string part = (shots / (name + ".png." + std::to_string(::getpid()))).string();
    X("import -window " + window + " png:" + part + " 2>/dev/null");
    if (std::filesystem::exists(part)) std::filesystem::rename(part, shots / (name + ".png"));
  }
  // Ends the game as the system does and waits for it.
  void Stop() {
    game_->Signal(SIGTERM);
    const auto status = game_->Wait();
    ASSERT_TRUE(status.has_value()) << "the game did not end\n" << Logs();
    EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status);
  }
  std::string Calls() const { return bin_.Read("calls"); }
  std::string Logs() const { return folder_.Logs() + logs_.Read("game.log"); }

  XServer x_;
  GameFolder folder_;
  TempDir logs_;
  TempDir bin_;
  std::unique_ptr<Child> game_;
  std::string main_;
};

TEST_F(XvfbContest, ANameTypedAndOkWritesThePageAndHandsItToTheBrowser) {
  Launch();
  const std::string dialog = OpenNameDialog();
  ASSERT_FALSE(dialog.empty()) << "no name dialog\n" << Logs();
  TypeName(dialog, "Taro");
  Keep(dialog, "name_dialog");
  X("xdotool key --window " + dialog + " Return");

  const std::string url = "file://" + folder_.dir().File("oubo.html") + "\n";
  ASSERT_TRUE(WaitUntil([&] { return Calls() == url; })) << Calls() << "\n" << Logs();
  const std::string page = folder_.dir().Read("oubo.html");
  EXPECT_EQ(Between(page, "<FORM ACTION=\"", "\""), "http://127.0.0.1:9/cgi-bin/vkn_a_oubo.cgi");
  const auto verdict = contest_check::CheckEntryData(HiddenValue(page));
  ASSERT_TRUE(verdict.entry.has_value()) << verdict.reason;
  EXPECT_EQ(verdict.entry->name, "Taro");
  EXPECT_EQ(verdict.entry->score, 1230);
  EXPECT_EQ(verdict.entry->date_text, "260307");

  // Again, and CANCEL this time: the box shows the name from before, nothing is written.
  folder_.dir().Remove("oubo.html");
  const std::string again = OpenNameDialog();
  ASSERT_FALSE(again.empty()) << Logs();
  X("xdotool mousemove --window " + again + " 148 109 click 1");  // CANCEL
  ASSERT_TRUE(Gone(again));
  Stop();
  EXPECT_FALSE(folder_.dir().Exists("oubo.html"));
  EXPECT_EQ(Calls(), url) << "the launcher was called once only";
}

TEST_F(XvfbContest, ASignalWhileTheNameDialogIsOpenMakesNoEntry) {
  Launch();
  const std::string dialog = OpenNameDialog();
  ASSERT_FALSE(dialog.empty()) << "no name dialog\n" << Logs();
  TypeName(dialog, "Hanako");
  Stop();
  EXPECT_FALSE(folder_.dir().Exists("oubo.html"));
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace e2e
