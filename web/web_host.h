// The host in a browser: the page (web/page/) queues clicks, touches, keys, ticks and the
// answers of its boxes and dialogs; the game takes them only where the desktop lets them in,
// its message loop and ProcessMessages (and the ticks inside boxes and dialogs). Every wait
// hands the page back to the browser through asyncify, so the page never blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/surface.h"
#include "platform/tick_beat.h"

class TForm1;

namespace web {

/// One thing the page queued, as the game takes it.
struct Event {
  enum Type {
    kNone = 0,
    kMouseDown = 1,  // a = x, b = y, c = button (0 left, 1 middle, 2 right)
    kMouseUp = 2,    // as kMouseDown
    kKey = 3,        // a = Key, b = code point (kChar), c/d = dx/dy (kArrow)
    kCommit = 4,     // text: what an input method committed
    kTick = 5,
    kBoxAnswer = 6,  // a = 0 OK, 1 yes, 2 no
    kDialog = 7,     // a = DialogAction, b = its value; text: the name (kNameOk)
    // The contest address the page was asked for: a = ContestAnswer; text: the first line of
    // contest-server.txt ("" when the site names none).
    kContestServer = 8,
    // The answer to an entry the page posted: a = EntryAnswer; text: the server's sentence
    // (kEntrySaid).
    kEntryAnswer = 9,
  };
  enum ContestAnswer { kAddressCame = 0, kDeviceOffline = 1, kServerSilent = 2 };
  /// kDeviceOffline and kServerSilent as above; kServerFailed: the server answered that it
  /// failed (a 5xx with no sentence, its store say), kEntryUnsaid: an answer with no sentence.
  enum EntryAnswer { kEntrySaid = 0, kServerFailed = 3, kEntryUnsaid = 4 };
  enum Key { kChar = 1, kBackspace = 2, kEscape = 3, kEnter = 4, kArrow = 5, kHelp = 6, kQuit = 7 };
  enum DialogAction {
    kSoundChosen = 1,  // b = 1 on, 0 off
    kLevelChosen = 2,  // b = 0 kids, 1 adults
    kClearChosen = 3,  // b = the level
    kDialogClose = 4,  // settings' 設定終了, about's RETURN, Esc
    kHomePage = 5,     // the about dialog's link
    kNameOk = 6,
    kNameCancel = 7,
  };
  int type = kNone;
  int a = 0, b = 0, c = 0, d = 0;
  std::string text;
};

/// What the game says where the contest server could not be asked: the device offline, the
/// class's server silent (no answer within the page's limit) or failing.
inline constexpr const char* kContestOffline =
    "ネットワークに接続されていないため、\nスコアコンテストに応募できません。";
inline constexpr const char* kContestSilent =
    "クラスのサーバーから応答がないため、\nスコアコンテストに応募できません。\n先生に知らせてください。";
inline constexpr const char* kContestFailed =
    "クラスのサーバーで問題が起きたため、\nスコアコンテストに応募できません。\n先生に知らせてください。";

/// Where the game waits for the page: its message loop, or inside a box or dialog.
enum class WaitPlace { kMainLoop = 1, kBox = 2 };

class WebHost : public Host {
 public:
  WebHost();
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  /// The game's main window: the dialogs read and write its state.
  void AttachForm(TForm1* form) { form_ = form; }
  /// How the page gets a queued click, key or tick delivered (the window's part, web/main.cpp).
  void OnInput(std::function<void(const Event&)> deliver) { deliver_ = std::move(deliver); }
  /// Puts the changed part of the game screen on the canvas.
  void ShowChanges();
  /// Waits in the message loop for the next event, at most `timeout_ms` (negative: no limit);
  /// kNone when the time ran out.
  Event WaitInMainLoop(int timeout_ms);
  /// True once the game asked for its window to close.
  bool CloseRequested() const { return close_requested_; }
  /// Runs the tick the page's timer brought, counting the quiet ones it slept through.
  void Tick();

  void Pause(int milliseconds) override;
  void ProcessMessages() override;
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageAnswer keeps = MessageAnswer::kNo) override;
  void ShowModal(ModalDialog dialog) override;
  void PlaySound(const std::string& path) override;
  bool OpenInBrowser(const std::string& path) override;
  /// The entry posted by the page itself where the contest server is the site's own, its
  /// answer shown in the page's box until the player goes back to the game. The figure goes on
  /// moving while the server is asked (the page's limit ends the wait).
  bool PostEntry(const std::string& script_url, const std::string& form_body) override;
  /// The address the site named at this entry (web/main.cpp asks the page before the click).
  std::string ContestServerBase() override { return contest_server_base_; }
  void SetContestServerBase(std::string base) { contest_server_base_ = std::move(base); }
  LocalDate Today() override;
  std::int64_t CalendarSeconds() override;
  void StartTimer(std::function<void()> on_tick) override;
  void StopTimer() override;
  void SetQuietTicks(QuietTicks quiet) override;
  void CloseMainWindow() override;

 private:
  /// Waits for the page's next event wherever the game is waiting.
  Event Wait(WaitPlace place, int timeout_ms);
  /// The settings, about and name dialogs: each runs until the page says it closed.
  void RunSettings();
  void RunAbout();
  void RunName();
  /// Ticks arriving while a box or dialog is open run as they do on the desktop; anything else
  /// the page queued before the box opened is dropped (the box took the player's attention).
  bool TickInBox(const Event& event);
  /// Tells the page when the next tick that changes something is due, as the game stands now
  /// (TickBeat::Arm): before every wait, and after every pump.
  void ArmTimer();

  TForm1* form_ = nullptr;
  std::function<void(const Event&)> deliver_;
  std::function<void()> on_tick_;
  TickBeat beat_;
  bool close_requested_ = false;
  std::string contest_server_base_;
};

/// Puts what the game has drawn so far on the canvas, if a host runs: a save waits for the
/// disk, and the player sees the picture of the click meanwhile (web_files.cpp).
void ShowPendingChanges();

/// Until this is called, the game's writes to its save folder are handed to the browser and
/// not awaited, so the first picture does not wait for the disk; this awaits them all and makes
/// every later write wait again. False when the browser refused one of them (web_files.cpp).
bool FinishStartWrites();

/// Waits until the data files that come after the first frame (the card sheet, the sheets'
/// late rows, the words' writings) are in the data folder; false when they could not be
/// had (web_files.cpp).
bool AwaitLateFiles();

/// Copies the key and parts sheets' late rows (web/sheet_band.h) into them once their files are
/// in the data folder; false while they are not (web_sheets.cpp).
bool FillLateBands(Surface& key, Surface& parts);

}  // namespace web
