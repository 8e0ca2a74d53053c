// The contest in the real game under a real X server: the contest button, the name dialog, a
// typed name, OK, the page written and handed to the browser launcher (a stand-in first on
// PATH that notes what it was given); CANCEL and SIGTERM with the dialog open make no entry.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "contest/entry_check.h"
#include "tests/e2e/support/game_under_x.h"
#include "tests/e2e/support/input_method.h"
#include "tests/support/contest_pages.h"

namespace e2e {
namespace {

class XvfbContest : public XvfbGameTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(XvfbGameTest::SetUp());
    // An adults high score of 1230 set on 2026-03-07; the adults level is chosen.
    folder.dir().Write("volkarin.dat", Words({0, 0, 0, 0, 0, 1230, 20, 26, 3, 7, 1}));
    // The stand-in browser launcher: notes its argument, says it handed the file on.
    bin_.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + bin_.File("calls") + "'\nexit 0\n");
    ::chmod(bin_.File("xdg-open").c_str(), 0755);
  }

  // `server_in_environment` false: the game finds its server as a player's does, not from the
  // variable.
  void Launch(const std::vector<std::string>& more_env = {}, bool server_in_environment = true) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {"PATH=" + bin_.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    if (server_in_environment) env.push_back("VOLKARIN_CONTEST_SERVER_BASE=http://127.0.0.1:9");
    env.insert(env.end(), more_env.begin(), more_env.end());
    ASSERT_NO_FATAL_FAILURE(XvfbGameTest::Launch(env));
  }

  // Presses the contest button and waits for the name dialog; its window id.
  std::string OpenNameDialog() {
    X("xdotool mousemove --window " + window + " 456 130 click 1");
    std::string dialog;
    WaitUntil([&] {
      std::istringstream windows(X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null"));
      for (std::string w; std::getline(windows, w);) {
        if (w != window && X("xdotool getwindowgeometry " + w).find("341x132") != std::string::npos) dialog = w;
      }
      return !dialog.empty() || !game->Running();
    });
    return dialog;
  }
  bool Gone(const std::string& w) {
    return WaitUntil(
        [&] { return X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null").find(w) == std::string::npos; });
  }
  // Clicks into the name box and types, as a player does.
  void TypeName(const std::string& dialog, const std::string& name) {
    X("xdotool mousemove --window " + dialog + " 190 66 click 1");
    X("xdotool key --window " + dialog + " ctrl+a BackSpace");
    X("xdotool type --delay 20 '" + name + "'");
  }
  // Ends the game as the system does and waits for it.
  void Stop() {
    game->Signal(SIGTERM);
    const auto status = game->Wait();
    ASSERT_TRUE(status.has_value()) << "the game did not end\n" << Logs();
    EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status);
  }
  std::string Calls() const { return bin_.Read("calls"); }
  TempDir bin_;
};

TEST_F(XvfbContest, ANameTypedAndOkWritesThePageAndHandsItToTheBrowser) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const std::string dialog = OpenNameDialog();
  ASSERT_FALSE(dialog.empty()) << "no name dialog\n" << Logs();
  TypeName(dialog, "Taro");
  Keep("name_dialog", dialog);
  X("xdotool key --window " + dialog + " Return");

  const std::string url = "file://" + folder.dir().File("oubo.html") + "\n";
  ASSERT_TRUE(WaitUntil([&] { return Calls() == url; })) << Calls() << "\n" << Logs();
  const std::string page = folder.dir().Read("oubo.html");
  EXPECT_EQ(Between(page, "<FORM ACTION=\"", "\""), "http://127.0.0.1:9/cgi-bin/vkn_a_oubo.cgi");
  const auto verdict = contest_check::CheckEntryData(HiddenValue(page));
  ASSERT_TRUE(verdict.entry.has_value()) << verdict.reason;
  EXPECT_EQ(verdict.entry->name, "Taro");
  EXPECT_EQ(verdict.entry->score, 1230);
  EXPECT_EQ(verdict.entry->date_text, "260307");

  // Again, and CANCEL this time: the box shows the name from before, nothing is written.
  folder.dir().Remove("oubo.html");
  const std::string again = OpenNameDialog();
  ASSERT_FALSE(again.empty()) << Logs();
  X("xdotool mousemove --window " + again + " 148 109 click 1");  // CANCEL
  ASSERT_TRUE(Gone(again));
  Stop();
  EXPECT_FALSE(folder.dir().Exists("oubo.html"));
  EXPECT_EQ(Calls(), url) << "the launcher was called once only";
}

TEST_F(XvfbContest, WithAnInputMethodOnTheNameIsConvertedAndTheGameScreenTakesRomaji) {
  // A real input method, switched on from the start: in the name box romaji is composed and
  // converted into a Japanese name that reaches the page; on the game screen the same letters
  // reach the game's own romaji and guess, whatever mode the method is in.
  WriteQuestionFiles(folder.dir().path(), {LineOf("ねこ")}, {LineOf("さかな")});
  for (const std::string engine : {"anthy", "mozc"}) {
    SCOPED_TRACE(engine);
    folder.dir().Remove("oubo.html");
    folder.dir().Remove("volkarin2.dat");
    folder.dir().Write("volkarin.dat", Words({0, 0, 0, 0, 0, 1230, 20, 26, 3, 7, 1}));
    bin_.Remove("calls");
    const InputMethod im(x, engine);
    ASSERT_TRUE(im.Problem().empty()) << im.Problem();
    ASSERT_NO_FATAL_FAILURE(Launch(im.Env()));
    const std::string dialog = OpenNameDialog();
    ASSERT_FALSE(dialog.empty()) << "no name dialog\n" << Logs();
    X("xdotool mousemove --window " + dialog + " 190 66 click 1");
    X("xdotool key --window " + dialog + " ctrl+a BackSpace");
    ASSERT_TRUE(WaitUntil([&] { return im.State() == "2"; })) << "the method is not on in the name box\n" << im.Logs();
    // One key at a time, as a player types; space converts, Return commits, Return again is OK.
    for (const char* key : {"t", "a", "r", "o", "u", "space"}) X(std::string("xdotool key --clearmodifiers ") + key);
    Keep("name_dialog_" + engine, dialog);
    X("xdotool key --clearmodifiers Return");
    X("xdotool key --clearmodifiers Return");
    ASSERT_TRUE(WaitUntil([&] { return !Calls().empty(); })) << Logs() << im.Logs();
    const auto verdict = contest_check::CheckEntryData(HiddenValue(folder.dir().Read("oubo.html")));
    ASSERT_TRUE(verdict.entry.has_value()) << verdict.reason;
    const std::string& name = verdict.entry->name;
    // Converted: a kanji among what was committed, and no letter left over.
    EXPECT_NE(name.find_first_of("\xe4\xe5\xe6\xe7\xe8\xe9"), std::string::npos) << name;
    EXPECT_EQ(name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << name;

    // The game screen, the method still on: "sakana" typed as fast as a player types guesses
    // さ, か and な, no miss.
    X("xdotool windowfocus --sync " + window);
    Keys("Return");
    X("xdotool type --delay 25 sakana");
    EXPECT_TRUE(KeptFieldsBecome(1030, 1, 1, 0)) << Logs() << im.Logs();
    Keep("game_screen_with_" + engine, window);
    Stop();
  }
}

// Headless Chromium on our own files and our own server, nothing beyond 127.0.0.1; its
// standard output (the DOM with --dump-dom).
std::string Chromium(const TempDir& profile, const std::string& args) {
  std::string browser;
  for (const char* name : {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium"}) {
    if (::access(name, X_OK) == 0) browser = name;
  }
  if (browser.empty()) return "<no chromium: scripts/packages.txt installs chromium-headless-shell>";
  return Capture("HOME='" + profile.path() + "' timeout 120 " + browser +
                 " --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                 " --disable-component-update --disable-sync --user-data-dir='" +
                 profile.File("profile") + "' --host-resolver-rules='MAP * ~NOTFOUND, EXCLUDE 127.0.0.1' " + args +
                 " 2>>'" + profile.File("stderr.log") + "'");
}

// Keeps a browser screenshot beside the build's game folder for people to look at.
void KeepShot(const std::string& from, const std::string& name) {
  namespace fs = std::filesystem;
  const auto dir = fs::path(VOLKARIN_GAME_DIR).parent_path() / "screenshots";
  fs::create_directories(dir);
  const auto part = dir / (name + ".png." + std::to_string(::getpid()));
  std::error_code ignored;
  fs::copy_file(from, part, fs::copy_options::overwrite_existing, ignored);
  fs::rename(part, dir / (name + ".png"), ignored);
}

TEST_F(XvfbContest, TheWholeRoadFromTheGameThroughTheBrowserToTheServersRanking) {
  // The contest server of this test, on a port it picks.
  const TempDir server_dir;
  Child server({VOLKARIN_CONTEST_EXE, "serve", "--db", server_dir.File("contest.sqlite"), "--listen", "127.0.0.1:0",
                "--title", "VOLKARIN 町内大会"},
               {}, server_dir.path(), server_dir.File("server.log"), -1, SIGTERM);
  static const std::regex listening(R"(listening on (http://127\.0\.0\.1:\d+)/)");
  std::smatch m;
  std::string said;
  WaitUntil([&] {
    said = server.Output();
    return std::regex_search(said, m, listening) || !server.Running();
  });
  ASSERT_TRUE(std::regex_search(said, m, listening)) << said;
  const std::string base = m[1];

  // The player's configuration names it; the environment names none.
  const TempDir config;
  ::mkdir(config.File("volkarin").c_str(), 0700);
  config.Write("volkarin/contest-server", base + "/\n");
  ASSERT_NO_FATAL_FAILURE(
      Launch({"XDG_CONFIG_HOME=" + config.path(), "XDG_CONFIG_DIRS=" + config.File("none")}, false));
  const std::string dialog = OpenNameDialog();
  ASSERT_FALSE(dialog.empty()) << "no name dialog\n" << Logs();
  // Kana and kanji as xdotool sends them: each a key of its own, mapped for the moment.
  X("xdotool mousemove --window " + dialog + " 190 66 click 1");
  X("xdotool key --window " + dialog + " ctrl+a BackSpace");
  for (const char* c : {"や", "ま", "だ", "花", "子"}) X(std::string("xdotool type --delay 120 '") + c + "'");
  Keep("road_name_dialog", dialog);
  X("xdotool key --window " + dialog + " Return");
  ASSERT_TRUE(WaitUntil([&] { return !Calls().empty(); })) << Logs();
  const std::string page_path = folder.dir().File("oubo.html");
  const std::string page = folder.dir().Read("oubo.html");
  EXPECT_EQ(Between(page, "<FORM ACTION=\"", "\""), base + "/cgi-bin/vkn_a_oubo.cgi");
  const auto verdict = contest_check::CheckEntryData(HiddenValue(page));
  ASSERT_TRUE(verdict.entry.has_value()) << verdict.reason;
  ASSERT_EQ(verdict.entry->name, "やまだ花子");
  Stop();

  // The browser opens the page and sends its form, as the player's press of データ送信 does: a
  // page beside it submits the form once it has loaded, and the answer fills the window.
  const TempDir browser;
  folder.dir().Write("send.html",
                     "<html><body style=\"margin:0\"><iframe src=\"oubo.html\" style=\"border:0;width:100%;"
                     "height:590px\" onload=\"if (!window.sent) { window.sent = 1; "
                     "this.contentDocument.forms[0].submit(); }\"></iframe></body></html>");
  Chromium(browser, "--allow-file-access-from-files --virtual-time-budget=8000 --window-size=800,600 --screenshot='" +
                        browser.File("answer.png") + "' 'file://" + folder.dir().File("send.html") + "'");
  ASSERT_TRUE(browser.Exists("answer.png")) << browser.Read("stderr.log");
  KeepShot(browser.File("answer.png"), "road_server_answer");

  // The server took it (only an entry answered 200 is in the ranking), as the game entered it.
  const std::string json = Chromium(browser, "--dump-dom " + base + "/api/ranking/a.json");
  EXPECT_NE(json.find("{\"date\":\"2026-03-07\",\"name\":\"やまだ花子\",\"rank\":1,\"score\":1230}"), std::string::npos)
      << json << "\n"
      << server.Output();

  // The ranking page, fetched by the browser, shows the name, the score and the date.
  const std::string ranking = Chromium(browser, "--dump-dom " + base + "/ranking/a");
  EXPECT_NE(ranking.find("<td>やまだ花子</td>"), std::string::npos) << ranking;
  EXPECT_NE(ranking.find(">1230<"), std::string::npos) << ranking;
  EXPECT_NE(ranking.find("2026-03-07"), std::string::npos) << ranking;
  EXPECT_NE(ranking.find("VOLKARIN 町内大会"), std::string::npos);
  Chromium(browser, "--window-size=800,600 --screenshot='" + browser.File("ranking.png") + "' " + base + "/ranking/a");
  ASSERT_TRUE(browser.Exists("ranking.png"));
  KeepShot(browser.File("ranking.png"), "road_ranking");
  EXPECT_TRUE(ExitedWith(server.Stop(), 0)) << server.Output();
}

TEST_F(XvfbContest, ASignalWhileTheNameDialogIsOpenMakesNoEntry) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  const std::string dialog = OpenNameDialog();
  ASSERT_FALSE(dialog.empty()) << "no name dialog\n" << Logs();
  TypeName(dialog, "Hanako");
  Stop();
  EXPECT_FALSE(folder.dir().Exists("oubo.html"));
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace e2e
