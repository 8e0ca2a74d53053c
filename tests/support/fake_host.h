// A host for tests: pauses advance a virtual clock, message boxes answer from a script, and
// every cue, pause, pump, box, dialog and browser request is written to one log in order.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

class FakeHost : public Host {
 public:
  /// Everything the game asked of the platform, in order: "cue ng.wav", "pause 500", "pump",
  /// "box <text>", "dialog settings", "browser <path>", "timer stop", "close".
  std::vector<std::string> log;
  /// Virtual time in milliseconds; only pauses move it.
  long long clock_ms = 0;
  /// Answers for question boxes, first first; kYes when the script has run out.
  std::deque<MessageAnswer> answers;
  /// Nobody answers any more (the program was told to end): questions take the answer that
  /// keeps the player's data, as the real host does.
  bool nobody_answers = false;
  /// Run once each at the next message pump, in order: a click or a tick arriving mid-animation.
  std::deque<std::function<void()>> at_next_pump;
  /// What a modal dialog does while it is open (for example, change a setting).
  std::function<void(ModalDialog)> on_dialog;
  LocalDate today{2026, 12, 16};
  std::int64_t seconds = 1'800'000'000;
  bool timer_running = false;
  bool closed = false;
  std::function<void()> tick;

  void Pause(int milliseconds) override;
  void ProcessMessages() override;
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageAnswer keeps = MessageAnswer::kNo) override;
  void ShowModal(ModalDialog dialog) override;
  void PlaySound(const std::string& path) override;
  bool OpenInBrowser(const std::string& path) override;
  LocalDate Today() override { return today; }
  std::int64_t CalendarSeconds() override { return seconds; }
  void StartTimer(std::function<void()> on_tick) override;
  void StopTimer() override;
  void CloseMainWindow() override;

  /// Delivers one timer tick if the timer runs.
  void Tick();
  /// The log entries that start with `prefix` ("cue ", "pause ", "box ").
  std::vector<std::string> Entries(const std::string& prefix) const;
  /// The names of the cues played, in order.
  std::vector<std::string> Cues() const;
  /// Clears the log.
  void ClearLog() { log.clear(); }
  /// Browser answer: true = the system accepted the request.
  bool browser_ok = true;
  /// A failure planted for a test: the next log entry equal to this one is logged, then
  /// throws std::runtime_error (once), as a command that fails half-way would.
  std::string throw_at;
  /// Called after every entry is logged: a test looks at the files on disk at each moment.
  std::function<void(const std::string& entry)> watch;

 private:
  void Record(std::string entry);
};
