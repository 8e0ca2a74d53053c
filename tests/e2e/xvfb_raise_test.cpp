// Starting the game again while it runs, under a real window manager (openbox): the second
// start ends at once with 0, and the running game's window comes to the front of another
// window and takes the focus. The window manager also shows what the window offers: no
// maximise for a window of fixed size.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>

#include "tests/e2e/support/game_under_x.h"

namespace e2e {
namespace {

class RaiseTest : public XvfbGameTest {
 protected:
  void SetUp() override {
    XvfbGameTest::SetUp();
    ASSERT_EQ(::access("/usr/bin/openbox", X_OK), 0) << "openbox is needed (scripts/packages.txt)";
    ASSERT_EQ(::access("/usr/bin/xmessage", X_OK), 0) << "xmessage is needed (x11-utils)";
    // openbox reads its settings from a home of its own here, so nothing of the machine's counts.
    wm_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                  std::vector<std::string>{"DISPLAY=" + x.Display(), "HOME=" + wm_home_.path(),
                                                           "XDG_CONFIG_HOME=" + wm_home_.File("config")},
                                  wm_home_.path(), wm_home_.File("openbox.log"), -1, SIGTERM);
    ASSERT_TRUE(WaitUntil([&] {
      return X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    })) << wm_home_.Read("openbox.log");
  }
  void TearDown() override {
    if (wm_) wm_->Stop();
  }

  // Window ids in decimal, as xdotool prints them.
  std::string Active() { return X("xdotool getactivewindow 2>/dev/null"); }
  std::string Top() {
    // _NET_CLIENT_LIST_STACKING lists the managed windows bottom to top, in hexadecimal.
    const std::string stacking = X("xprop -root _NET_CLIENT_LIST_STACKING");
    const auto at = stacking.rfind("0x");
    return at == std::string::npos ? std::string() : std::to_string(std::stoul(stacking.substr(at), nullptr, 16));
  }

  TempDir wm_home_;
  std::unique_ptr<Child> wm_;
};

TEST_F(RaiseTest, ASecondStartBringsTheRunningGameForward) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  // Another program's window over the game, with the focus.
  TempDir other_logs;
  Child other({"/usr/bin/xmessage", "-geometry", "760x560+0+0", "in front of the game"}, {"DISPLAY=" + x.Display()},
              other_logs.path(), other_logs.File("xmessage.log"));
  std::string other_id;
  ASSERT_TRUE(WaitUntil([&] {
    other_id = X("xdotool search --onlyvisible --class '^Xmessage$' 2>/dev/null | head -n 1");
    if (other_id.empty()) return false;
    X("xdotool windowactivate " + other_id + " 2>/dev/null");
    return Active() == other_id && Top() == other_id;
  })) << "the other window never came in front: active "
      << Active() << ", top " << Top();

  auto second = folder.Launch("second", {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.Display()});
  const auto status = second->Wait();
  ASSERT_TRUE(status.has_value()) << "the second start did not end\n" << Logs();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(WaitUntil([&] { return Active() == window && Top() == window; }))
      << "game " << window << ", active " << Active() << ", top " << Top() << "\n"
      << Logs();
  EXPECT_EQ(X("xdotool getwindowfocus 2>/dev/null"), window) << "the game has the keyboard";
  EXPECT_TRUE(game->Running());
  EXPECT_EQ(X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null | wc -l"), "1") << "one game window";

  // The window manager offers what the window asks for: minimise and close, no maximise.
  const std::string allowed = X("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
  EXPECT_NE(allowed.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << allowed;
  EXPECT_NE(allowed.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << allowed;
  EXPECT_EQ(allowed.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << allowed;
  other.Kill();
}

}  // namespace
}  // namespace e2e
