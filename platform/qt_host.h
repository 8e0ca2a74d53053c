// The host as the real program has it: Qt for the window, the timer, message boxes, dialogs
// and the browser; SDL for sound.
#pragma once

#include <functional>
#include <memory>

#include "platform/host.h"
#include "platform/tick_beat.h"

class QObject;
class QWidget;
class QDialog;
class QTimer;
class SdlCuePlayer;

class QtHost : public Host {
 public:
  QtHost();
  ~QtHost() override;

  /// The window that shows the game screen, and how to put the screen's changes on it
  /// (`now`: paint before returning; otherwise schedule a paint).
  void AttachWindow(QWidget* window, std::function<void(bool now)> show_changes) {
    window_ = window;
    show_changes_ = std::move(show_changes);
  }
  /// After every event the game handled: show what changed, and close the window if the game
  /// asked for it. Closing waits until here so that a box the closing command still shows
  /// runs its own loop undisturbed.
  void AfterEvent();
  /// The three dialogs, once they exist.
  void AttachDialogs(QDialog* settings, QDialog* about, QDialog* name);
  /// True once the game asked for the main window to close (also before it was shown).
  bool CloseRequested() const { return close_requested_; }
  /// SIGINT or SIGTERM: closes any open box or dialog and the main window, as the close box would.
  /// An open question takes the answer that keeps the player's data.
  void CloseForSignal();
  /// The main window is closing (its close box, the system menu): the command still running
  /// finishes without its remaining pauses and paints.
  void WindowClosing();
  /// Reports an exception that escaped an event handler; the game goes on.
  void ReportException(const char* what);

  void Pause(int milliseconds) override;
  void ProcessMessages() override;
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageAnswer keeps = MessageAnswer::kNo) override;
  void ShowModal(ModalDialog dialog) override;
  void PlaySound(const std::string& path) override;
  bool OpenInBrowser(const std::string& path) override;
  bool OpenInBrowserWatched(const std::string& path, std::function<void()> failed_later) override;
  LocalDate Today() override;
  std::int64_t CalendarSeconds() override;
  void StartTimer(std::function<void()> on_tick) override;
  void StopTimer() override;
  void SetQuietTicks(QuietTicks quiet) override;
  void CloseMainWindow() override;

 protected:
  /// The blocking wait behind Pause.
  virtual void Sleep(int milliseconds);

 private:
  void ShowChanges(bool now) {
    if (show_changes_) show_changes_(now);
  }
  /// Sets the timer for the next tick that changes something, as the game stands now
  /// (TickBeat::Arm). Called whenever the game may have changed and control goes back to a
  /// message loop: after every event and tick, and before every pump, box and dialog.
  void ArmTimer();
  /// The timer is due: the quiet ticks it slept through are counted, and the tick runs.
  void RunTick();
  /// Runs what the game does for an event of the host's own (a tick, a launcher's late
  /// failure): an exception is reported and the game goes on; then AfterEvent.
  void Handle(const std::function<void()>& handler);

  QWidget* window_ = nullptr;
  std::function<void(bool)> show_changes_;
  bool close_requested_ = false;
  bool closing_for_signal_ = false;
  QDialog* settings_ = nullptr;
  QDialog* about_ = nullptr;
  QDialog* name_ = nullptr;
  std::unique_ptr<QTimer> timer_;
  std::function<void()> tick_;
  TickBeat beat_;
  std::unique_ptr<SdlCuePlayer> player_;
  std::unique_ptr<QTimer> sound_rest_;  // closes the sound device when it has been quiet a while
  std::unique_ptr<QObject> launches_;   // what a late launcher failure reaches: gone with the host
};
