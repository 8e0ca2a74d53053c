// Which folder the game reads from and which it writes to: beside the executable when the
// game is portable, the install's share folder and the player's data folder otherwise.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "game/question_format.h"
#include "platform/files.h"
#include "tests/support/game_fixture.h"

namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for as long as it lives.
class EnvVar {
 public:
  EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

unsigned Mode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(GameFolders, ReadAndWriteFoldersFollowTheLayoutAndTheEnvironment) {
  struct Case {
    const char* name;
    bool marker;                     // the portable marker beside the executable
    bool share;                      // <prefix>/share/volkarin/ exists
    std::optional<std::string> xdg;  // $XDG_DATA_HOME, relative to the scratch folder when it starts with "@"
    std::optional<std::string> home;
    std::string read;  // expected, relative to the scratch folder
    std::string write;
  };
  const std::vector<Case> cases = {
      {"portable beside the executable", true, true, "@data", "@home", "prefix/bin/", "prefix/bin/"},
      {"installed, data home set", false, true, "@data", "@home", "prefix/share/volkarin/", "data/volkarin/"},
      {"installed, data home with a trailing slash", false, true, "@data/", "@home", "prefix/share/volkarin/",
       "data/volkarin/"},
      {"installed, no data home", false, true, std::nullopt, "@home", "prefix/share/volkarin/",
       "home/.local/share/volkarin/"},
      {"installed, empty data home", false, true, "", "@home", "prefix/share/volkarin/", "home/.local/share/volkarin/"},
      {"installed, relative data home is ignored", false, true, "data", "@home", "prefix/share/volkarin/",
       "home/.local/share/volkarin/"},
      {"no share folder: the files beside the executable are read", false, false, "@data", "@home", "prefix/bin/",
       "data/volkarin/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const std::string root = scratch.path() + "/";
    fs::create_directories(root + "prefix/bin");
    if (c.share) fs::create_directories(root + "prefix/share/volkarin");
    if (c.marker) scratch.Write(std::string("prefix/bin/") + kPortableMarker, "");
    const auto expand = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
      if (v && !v->empty() && (*v)[0] == '@') return root + v->substr(1);
      return v;
    };
    const EnvVar xdg("XDG_DATA_HOME", expand(c.xdg));
    const EnvVar home("HOME", expand(c.home));
    const std::string exe = root + "prefix/bin/volkarin";

    EXPECT_EQ(DataFolderFor(exe), root + c.read);
    const std::string save = SaveFolderFor(exe);
    EXPECT_EQ(save, root + c.write);
    EXPECT_TRUE(SaveFolderUsable(save));
    if (!c.marker) {
      EXPECT_EQ(Mode(save), 0700u) << "a data folder the game makes is the player's alone";
      EXPECT_FALSE(fs::exists(root + "prefix/bin/volkarin.dat"));
    }
  }
}

// The package puts the game in <prefix>/games, `cmake --install` may put it in <prefix>/bin:
// from either the data is found in <prefix>/share/volkarin/, wherever the prefix was unpacked.
TEST(GameFolders, TheInstalledGameFindsItsDataFromBinOrGames) {
  const struct {
    const char* exe;       // relative to the scratch folder
    const char* share;     // the folder made for the data, "" for none
    bool marker;           // the portable marker beside the executable
    const char* expected;  // relative to the scratch folder
  } cases[] = {
      {"usr/games/volkarin", "usr/share/volkarin", false, "usr/share/volkarin/"},
      {"usr/bin/volkarin", "usr/share/volkarin", false, "usr/share/volkarin/"},
      {"opt/v/games/volkarin", "opt/v/share/volkarin", false, "opt/v/share/volkarin/"},
      {"usr/games/volkarin", "", false, "usr/games/"},                   // no data installed
      {"usr/games/volkarin", "share/volkarin", false, "usr/games/"},     // not beside the prefix
      {"usr/games/volkarin", "usr/share/volkarin", true, "usr/games/"},  // portable wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " with " + c.share);
    TempDir scratch;
    const std::string root = scratch.path() + "/";
    const fs::path exe = root + c.exe;
    fs::create_directories(exe.parent_path());
    if (c.share[0] != '\0') fs::create_directories(root + c.share);
    if (c.marker) scratch.Write((fs::path(c.exe).parent_path() / kPortableMarker).string(), "");
    EXPECT_EQ(DataFolderFor(exe.string()), root + c.expected);
  }
}

TEST(GameFolders, FoldersMadeForTheDataHomeArePrivateAndExistingOnesKeepTheirMode) {
  TempDir scratch;
  const EnvVar xdg("XDG_DATA_HOME", std::nullopt);
  const EnvVar home("HOME", scratch.File("home"));
  fs::create_directories(scratch.File("home/.local"));
  ::chmod(scratch.File("home/.local").c_str(), 0755);
  const std::string save = SaveFolderFor(scratch.File("bin/volkarin"));
  ASSERT_EQ(save, scratch.File("home/.local/share/volkarin/"));
  EXPECT_EQ(Mode(scratch.File("home/.local")), 0755u);
  EXPECT_EQ(Mode(scratch.File("home/.local/share")), 0700u);
  EXPECT_EQ(Mode(scratch.File("home/.local/share/volkarin")), 0700u);
  // A second start finds it and changes nothing.
  ::chmod(save.c_str(), 0750);
  EXPECT_EQ(SaveFolderFor(scratch.File("bin/volkarin")), save);
  EXPECT_EQ(Mode(save), 0750u);
}

TEST(GameFolders, AFolderThatCannotBeMadeOrWrittenIsNotUsable) {
  TempDir scratch;
  scratch.Write("a-file", "x");
  // A regular file where a folder must be: no one, root included, can make the folder.
  const EnvVar xdg("XDG_DATA_HOME", scratch.File("a-file/data"));
  const std::string save = SaveFolderFor(scratch.File("bin/volkarin"));
  EXPECT_EQ(save, scratch.File("a-file/data/volkarin/"));
  EXPECT_FALSE(SaveFolderUsable(save));
  EXPECT_FALSE(SaveFolderUsable(scratch.File("a-file")));
  EXPECT_FALSE(SaveFolderUsable(scratch.File("missing/")));

  // A read-only folder, seen by an ordinary user (root writes anywhere, so as root the check
  // runs in a child that gives root up).
  fs::create_directories(scratch.File("ro"));
  ::chmod(scratch.path().c_str(), 0755);
  ::chmod(scratch.File("ro").c_str(), 0555);
  EXPECT_TRUE(SaveFolderUsable(scratch.path() + "/"));
  if (::geteuid() == 0) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
      ::_exit(SaveFolderUsable(scratch.File("ro/")) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  } else {
    EXPECT_FALSE(SaveFolderUsable(scratch.File("ro/")));
  }
}

class InstalledStart : public GameTest {
 protected:
  // An installed tree in the scratch folder: no marker, the question files in share/volkarin.
  void Install() {
    dir.Remove(kPortableMarker);
    fs::create_directories(dir.File("prefix/bin"));
    fs::create_directories(dir.File("prefix/share/volkarin"));
    for (const char* name :
         {questions::kKidsFile, questions::kAdultsFile, questions::kKidsSumFile, questions::kAdultsSumFile}) {
      fs::rename(dir.File(name), dir.File(std::string("prefix/share/volkarin/") + name));
    }
  }
  std::unique_ptr<TForm1> StartInstalled() {
    return std::make_unique<TForm1>(host, RealSheets(), dir.File("prefix/bin/volkarin"));
  }
};

TEST_F(InstalledStart, RecordsGoToTheDataFolderAndNothingIsWrittenUnderThePrefix) {
  WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
  Install();
  const EnvVar xdg("XDG_DATA_HOME", dir.File("data"));
  form = StartInstalled();
  EXPECT_EQ(form->base_dir, dir.File("prefix/share/volkarin/"));
  EXPECT_EQ(form->save_dir, dir.File("data/volkarin/"));
  EXPECT_TRUE(host.Entries("box ").empty());
  EXPECT_EQ(form->phase, Phase::kIdle);
  EXPECT_EQ(dir.Read("data/volkarin/volkarin.dat").size(), 44u);
  EXPECT_EQ(dir.Read("data/volkarin/volkarin2.dat").size(), 44u);
  for (const auto& entry : fs::recursive_directory_iterator(dir.File("prefix"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(entry.is_directory() || name.rfind("questions_", 0) == 0) << "written under the prefix: " << name;
  }
}

TEST_F(InstalledStart, AnUnusableDataFolderIsSaidOnceAndTheGameStillPlays) {
  WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
  Install();
  dir.Write("a-file", "x");
  const EnvVar xdg("XDG_DATA_HOME", dir.File("a-file/data"));
  form = StartInstalled();
  EXPECT_EQ(host.Entries("box "),
            std::vector<std::string>{
                "box スコアを保存するフォルダに書き込めないため、\nハイスコアと続きのゲームは保存されません。"});
  EXPECT_FALSE(form->fatal_error);
  EXPECT_TRUE(form->input_ready);
  Click(388, 130);  // start
  EXPECT_EQ(form->phase, Phase::kPlaying);
  Guess("さ");
  EXPECT_EQ(host.Entries("box ").size(), 1u) << "every later write fails without a word";
  form->FormDestroy();
  EXPECT_EQ(host.Entries("box ").size(), 1u);
}

}  // namespace
