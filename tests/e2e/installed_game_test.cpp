// The game as a player gets it: installed into a prefix with `cmake --install`, or unpacked from
// the Debian package that cpack builds, started from there under Xvfb with a fresh home. It
// must read from the install, write only into the player's data folder, keep a game across a
// restart, and say once that it cannot save when the data folder is read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/sheet_loader.h"
#include "tests/e2e/support/game_under_x.h"
#include "tests/support/screen_checks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppId = "org.volkarin.Volkarin";
constexpr uid_t kNobody = 65534;

// Runs a shell command; its output (stdout and stderr) and whether it exited with 0.
struct Outcome {
  std::string out;
  bool ok = false;
};
Outcome Shell(const std::string& command) {
  Outcome run;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
    const int status = ::pclose(pipe);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return run;
}
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Every file under a folder with its size and time of last change.
using Snapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;
Snapshot Take(const std::string& root) {
  Snapshot snap;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    snap[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
  }
  return snap;
}

unsigned Mode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

enum class Source { kCmakeInstall, kDebianPackage };

class InstalledGame : public ::testing::TestWithParam<Source>, public GameUnderX {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "import", "desktop-file-validate", "appstreamcli", "dpkg-deb"}) {
      ASSERT_TRUE(Shell(std::string("command -v ") + tool).ok) << tool << " is needed (scripts/packages.txt)";
    }
    const std::string why = Unready();
    ASSERT_TRUE(why.empty()) << why;
    // Others (an ordinary user among them) must be able to reach the tree.
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    if (GetParam() == Source::kCmakeInstall) {
      prefix_ = root_.File("prefix");
      const Outcome install =
          Shell(Quote(VOLKARIN_CMAKE) + " --install " + Quote(VOLKARIN_BUILD_DIR) + " --prefix " + Quote(prefix_));
      ASSERT_TRUE(install.ok) << install.out;
    } else {
      // The package is made in a folder of this test, so two runs never meet.
      const std::string out = root_.File("package");
      const Outcome pack = Shell("cd " + Quote(root_.path()) + " && " + Quote(VOLKARIN_CPACK) + " -G DEB --config " +
                                 Quote(std::string(VOLKARIN_BUILD_DIR) + "/CPackConfig.cmake") + " -B " + Quote(out));
      ASSERT_TRUE(pack.ok) << pack.out;
      deb_ = out + "/volkarin_1.05_amd64.deb";
      ASSERT_TRUE(fs::exists(deb_)) << pack.out;
      const Outcome unpack = Shell("dpkg-deb -x " + Quote(deb_) + " " + Quote(root_.File("unpacked")));
      ASSERT_TRUE(unpack.ok) << unpack.out;
      prefix_ = root_.File("unpacked/usr");
    }
    share_ = prefix_ + "/share/volkarin/";
    home_ = root_.File("home");
    kept_folder = DataFolder();
    fs::create_directories(home_);
    fs::create_directories(runtime_.path());
    fs::permissions(runtime_.path(), fs::perms::owner_all);
  }

  // One known word instead of the shipped lists, so the guesses below are known to hit.
  void OneWord() { WriteOneWordQuestions(share_); }

  std::string DataFolder() const { return home_ + "/.local/share/volkarin/"; }

  // Starts the installed game; as `nobody` when `ordinary` and this runs as root.
  void Launch(const std::string& name, bool ordinary = false) {
    std::vector<std::string> args = {prefix_ + "/games/volkarin"};
    if (ordinary && ::geteuid() == 0) {
      args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    game.reset();
    game = std::make_unique<Child>(
        args,
        std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.Display(), "SDL_AUDIODRIVER=dummy",
                                 "HOME=" + home_, "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=" + runtime_.path()},
        logs_.path(), logs_.File(name + ".log"));
    log_name_ = name;
  }
  // Launches and waits for the game window; call it as ASSERT_NO_FATAL_FAILURE(Show(...)).
  void Show(const std::string& name) {
    Launch(name);
    const std::string why = Await();
    ASSERT_TRUE(why.empty()) << why << Logs();
  }
  bool CardsFaceDown() {
    return ScreenShows([&](const Surface& s) {
      return SlotShows(s, 4, kFaceDown) && SlotShows(s, 5, kFaceDown) && SlotShows(s, 6, kFaceDown);
    });
  }
  std::string Logs() const { return "--- " + log_name_ + " ---\n" + logs_.Read(log_name_ + ".log"); }

  TempDir root_;
  TempDir runtime_;
  TempDir logs_;
  std::string prefix_, share_, home_, deb_, log_name_;
};

TEST_P(InstalledGame, HasItsFilesMenuEntryAndIconsAndTheValidatorsAcceptThem) {
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/games/volkarin")) << "a game's executable is kept in games/";
  // bin/ holds at most the contest server, which a whole install brings along; never the game.
  EXPECT_FALSE(fs::exists(prefix_ + "/bin/volkarin")) << "the game is not in bin/";
  EXPECT_FALSE(fs::exists(prefix_ + "/games/" + kPortableMarker)) << "an install is never portable";
  // The shipped data is the build's, byte for byte.
  for (const char* name :
       {"questions_k.txt", "questions_k_sum.txt", "questions_a.txt", "questions_a_sum.txt", "gohome.html", "hint.wav",
        "ng.wav", "win.wav", "down.wav", "down2.wav", "cardspin.wav", "cardset.wav", "hang.wav"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(share_ + name));
    EXPECT_EQ(Shell("cmp " + Quote(share_ + name) + " " + Quote(std::string(VOLKARIN_GAME_DIR) + "/" + name)).out, "");
  }
  const std::string desktop = prefix_ + "/share/applications/" + kAppId + ".desktop";
  const std::string metainfo = prefix_ + "/share/metainfo/" + kAppId + ".metainfo.xml";
  const Outcome desktop_check = Shell("desktop-file-validate " + Quote(desktop));
  EXPECT_TRUE(desktop_check.ok) << desktop_check.out;
  EXPECT_EQ(desktop_check.out.find("error"), std::string::npos) << desktop_check.out;
  const Outcome meta_check = Shell("appstreamcli validate --no-net " + Quote(metainfo));
  EXPECT_TRUE(meta_check.ok) << meta_check.out;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    const Surface icon = LoadSurface(prefix_ + "/share/icons/hicolor/" + dim + "/apps/" + kAppId + ".png");
    EXPECT_EQ(icon.Width(), size);
    EXPECT_EQ(icon.Height(), size);
  }
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/share/doc/volkarin/copyright"));
  // The changelog and the manual page, compressed; the changelog is one dpkg reads, of this
  // version, and the page renders without a complaint from groff and says what a player asks.
  const std::string changelog = prefix_ + "/share/doc/volkarin/changelog.gz";
  const Outcome parsed = Shell("zcat " + Quote(changelog) + " | dpkg-parsechangelog -l - -S Version");
  EXPECT_TRUE(parsed.ok) << parsed.out;
  EXPECT_EQ(Trimmed(parsed.out), "1.05");
  const std::string page = prefix_ + "/share/man/man6/volkarin.6.gz";
  ASSERT_TRUE(fs::is_regular_file(page));
  const Outcome warnings = Shell("LC_ALL=C MANWIDTH=80 man --warnings -l " + Quote(page) + " 2>&1 >/dev/null");
  EXPECT_EQ(warnings.out, "");
  const std::string text = Shell("LC_ALL=C MANWIDTH=200 man -l " + Quote(page) + " | col -b").out;
  for (const char* part : {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "ENVIRONMENT", "volkarin - Japanese",
                           "/usr/games/volkarin", "/usr/share/volkarin/", "~/.local/share/volkarin/", "volkarin.dat",
                           "VOLKARIN_CONTEST_SERVER_BASE", "$XDG_CONFIG_HOME/volkarin/contest-server", "Ctrl+Q"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  if (GetParam() == Source::kDebianPackage) {
    const std::string depends = Shell("dpkg-deb -f " + Quote(deb_) + " Depends").out;
    for (const char* dependency : {"fonts-ipafont-gothic", "libqt6widgets6", "libsdl2-2.0-0", "libc6"}) {
      EXPECT_NE(depends.find(dependency), std::string::npos) << depends;
    }
    EXPECT_EQ(Trimmed(Shell("dpkg-deb -f " + Quote(deb_) + " Version").out), "1.05");
    // Installed under /usr and nowhere else.
    const std::string listing = Shell("dpkg-deb -c " + Quote(deb_)).out;
    std::size_t outside = 0;
    for (std::size_t at = listing.find(" ./"); at != std::string::npos; at = listing.find(" ./", at + 1)) {
      outside += listing.compare(at, 7, " ./usr/") != 0 && listing.compare(at, 4, " ./\n") != 0;
    }
    EXPECT_EQ(outside, 0u) << listing;
  }
}

// lintian, Debian's own check of a package, finds no error, no warning and no gap in the
// hardening of the executables, in every package the one cpack run makes (the contest server's
// too, where it is built).
TEST_P(InstalledGame, LintianFindsNoErrorWarningOrHardeningGap) {
  if (GetParam() != Source::kDebianPackage) GTEST_SKIP() << "lintian checks the package";
  ASSERT_TRUE(Shell("command -v lintian").ok) << "lintian is needed (scripts/packages.txt)";
  // As root lintian wants to be told; it unpacks into its own temporary folder.
  const Outcome lint =
      Shell("lintian --allow-root --display-info " + Quote(fs::path(deb_).parent_path().string()) + "/*.deb");
  std::vector<std::string> faults;
  std::istringstream lines(lint.out);
  for (std::string line; std::getline(lines, line);) {
    const bool error_or_warning = line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0;
    if (error_or_warning || line.find("hardening-") != std::string::npos) faults.push_back(line);
  }
  EXPECT_TRUE(faults.empty()) << lint.out;
  EXPECT_TRUE(lint.ok) << "lintian could not check the package: " << lint.out;
}

TEST_P(InstalledGame, KeepsTheGameInTheDataFolderAcrossARestartAndWritesNothingUnderThePrefix) {
  OneWord();
  const Snapshot before = Take(prefix_);

  ASSERT_NO_FATAL_FAILURE(Show("first"));
  ClickAt(388, 130);  // はじめ
  ASSERT_TRUE(CardsFaceDown()) << Logs();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last card has landed
  ClickKey("さ");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
  // おわり, and はい: keep the game.
  ClickAt(524, 130);
  const std::string box = WindowNamed("確認");
  ASSERT_FALSE(box.empty()) << Logs();
  X("xdotool key --window " + box + " Return");
  auto status = game->Wait();
  ASSERT_TRUE(status.has_value()) << Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status);
  // The four fields, and the word in play behind its marker.
  const std::string kept = ContinuationFile(10, 1, 1, 0).substr(0, 16) + "VKW1";
  EXPECT_EQ(Kept().substr(0, 20), kept);
  EXPECT_EQ(Mode(DataFolder()), 0700u);

  // The next start resumes it at once, without はじめ: the same word, さ still face up.
  ASSERT_NO_FATAL_FAILURE(Show("second"));
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShows(s, 4, CardFace("さ")) && SlotShows(s, 5, kFaceDown) && SlotShows(s, 6, kFaceDown);
  })) << Logs();
  EXPECT_FALSE(ShowsPlain(screen, 374, 101, sheets.parts, Rect{0, 586, 171, 653})) << "the idle buttons show";
  game->Signal(SIGTERM);
  status = game->Wait();
  ASSERT_TRUE(status.has_value()) << Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status);
  EXPECT_EQ(Kept().substr(0, 20), kept) << "closing keeps the resumed game";

  std::ifstream records(DataFolder() + "volkarin.dat", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(records), {}).size(), 44u);
  EXPECT_EQ(Take(prefix_), before) << "the game wrote under its prefix";
}

TEST_P(InstalledGame, AReadOnlyDataFolderIsSaidOnceAndTheGameRuns) {
  OneWord();
  const std::string data = DataFolder();
  fs::create_directories(data);
  if (::geteuid() == 0) {
    // Root writes anywhere: the game runs as an ordinary user who owns a read-only folder.
    for (const std::string& path : {home_, home_ + "/.local", home_ + "/.local/share", data, runtime_.path()}) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
  }
  ::chmod(data.c_str(), 0500);

  Launch("read-only", true);
  const std::string box = WindowNamed("確認");
  ASSERT_FALSE(box.empty()) << "no warning\n" << Logs();
  EXPECT_TRUE(X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null | head -n 1").empty())
      << "the warning comes before the window";
  X("xdotool key --window " + box + " Return");
  const std::string why = Await();
  ASSERT_TRUE(why.empty()) << why << Logs();
  ClickAt(388, 130);
  ASSERT_TRUE(CardsFaceDown()) << Logs();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ClickKey("さ");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(game->Running()) << Logs();
  EXPECT_TRUE(X("xdotool search --onlyvisible --name '^確認$' 2>/dev/null | head -n 1").empty()) << "a second message";
  game->Signal(SIGTERM);
  const auto status = game->Wait();
  ASSERT_TRUE(status.has_value()) << Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status) << Logs();
  EXPECT_TRUE(fs::is_empty(data)) << "nothing could be written there";
  ::chmod(data.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(From, InstalledGame, ::testing::Values(Source::kCmakeInstall, Source::kDebianPackage),
                         [](const auto& info) {
                           return info.param == Source::kCmakeInstall ? std::string("CmakeInstall")
                                                                      : std::string("DebianPackage");
                         });

}  // namespace
}  // namespace e2e
