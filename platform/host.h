// The one seam between the game and the platform. Every pause, message pump, message box,
// modal dialog, sound, browser request, date and clock read that a game operation needs goes
// through here. The program uses the Qt/SDL host; tests use a recording fake whose pauses
// advance a virtual clock, so a whole game runs in milliseconds and exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/contest_server.h"

enum class MessageIcon {
  kWarning,   // one OK button
  kQuestion,  // Yes and No buttons
};

enum class MessageAnswer { kOk, kYes, kNo };

enum class ModalDialog { kSettings, kAbout, kName };

struct LocalDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  /// A plain blocking wait: no input, no tick is handled meanwhile.
  virtual void Pause(int milliseconds) = 0;
  /// Puts the picture drawn last on the screen, then handles the messages waiting now
  /// (clicks, ticks). Used by the card animations just before each of their pauses.
  virtual void ProcessMessages() = 0;
  /// A modal message box titled "確認"; warning boxes answer kOk, questions kYes or kNo.
  /// `keeps` is the answer of a question that keeps the player's data (the game, a high
  /// score): a box nobody can answer any more (the program is told to end) takes it.
  virtual MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                                    MessageAnswer keeps = MessageAnswer::kNo) = 0;
  /// Shows one of the dialogs modally and returns when it has closed.
  virtual void ShowModal(ModalDialog dialog) = 0;
  /// Starts a sound file playing and returns at once.
  virtual void PlaySound(const std::string& path) = 0;
  /// Asks the system to open a local file with its default program; true when the launcher
  /// took it (it did not fail within a moment), false when it could not.
  virtual bool OpenInBrowser(const std::string& path) = 0;
  /// OpenInBrowser, and `failed_later` once, should the launcher fail after it was taken for
  /// started (a slow one that gives up after a while): the game goes on meanwhile, and is told
  /// when it has failed. A host that cannot tell (or need not) only opens.
  virtual bool OpenInBrowserWatched(const std::string& path, std::function<void()> failed_later) {
    static_cast<void>(failed_later);
    return OpenInBrowser(path);
  }
  /// Posts a contest entry from the game itself, where the platform can: `script_url` is where
  /// the contest page would post and `form_body` the bytes it would post. True when the host
  /// took the entry (and showed the player the server's answer); false when the page is to be
  /// written and opened as usual (the desktop, or a contest server that is not the site's own).
  virtual bool PostEntry(const std::string& script_url, const std::string& form_body) {
    static_cast<void>(script_url);
    static_cast<void>(form_body);
    return false;
  }
  /// Where the contest page posts, looked up now (an address set while the game runs counts at
  /// the next entry): the desktop's configuration, or what the page's site says in a browser.
  /// Empty when no contest server is set.
  virtual std::string ContestServerBase() { return ConfiguredServerBase(); }
  /// Today's local calendar date.
  virtual LocalDate Today() = 0;
  /// The calendar time in whole seconds (seeds the random source once per run).
  virtual std::int64_t CalendarSeconds() = 0;
  /// Starts the 100 ms animation timer; `on_tick` runs at every tick from now on, also inside
  /// message boxes, dialogs and the message pumps of the card animations.
  virtual void StartTimer(std::function<void()> on_tick) = 0;
  /// Stops the animation timer for good.
  virtual void StopTimer() = 0;
  /// What the timer may ask the game so that it need not wake for ticks that change nothing:
  /// how many of the coming ticks change nothing as the game stands now, and how to count
  /// ticks as passed without running them (each of them one of those). The game's state can
  /// change only while it handles an event, a tick or a pump, so a host that asks again after
  /// each of those runs exactly the ticks that change something, at their times.
  struct QuietTicks {
    std::function<int()> coming;
    std::function<void(int)> pass;
  };
  /// A host may ignore it and run every tick (the default).
  virtual void SetQuietTicks(QuietTicks quiet) { static_cast<void>(quiet); }
  /// Closes the main window; the shutdown follows once control is back in the message loop.
  virtual void CloseMainWindow() = 0;

  /// What must happen whenever a message box or dialog opens, before it shows (keys typed
  /// ahead for the game screen are forgotten: the player's attention moved to the box).
  void OnBoxOpening(std::function<void()> action) { box_opening_ = std::move(action); }

 protected:
  /// Every implementation calls this as it opens a message box or a dialog.
  void BoxOpening() {
    if (box_opening_) box_opening_();
  }

 private:
  std::function<void()> box_opening_;
};
