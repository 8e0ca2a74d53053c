/*
 * Plays the platform for a game under test and keeps what it asked for as text. Requests pass
 * through Record, which logs the entry, shows it to `watch` and may throw; the clock, timer flag
 * or answer changes only afterwards, so a planted failure leaves that effect undone. StartTimer is
 * the exception and logs nothing; the stored callback runs when the test calls Tick.
 */
#include "tests/support/fake_host.h"

#include <stdexcept>

void FakeHost::Record(std::string entry) {
  // Compared before the entry is moved into the log; an empty `throw_at` plants nothing.
  const bool fail = !throw_at.empty() && entry == throw_at;
  log.push_back(std::move(entry));
  if (watch) watch(log.back());
  if (!fail) return;
  // Cleared before the throw, so the same request succeeds when it is repeated.
  throw_at.clear();
  throw std::runtime_error("planted failure at " + log.back());
}

void FakeHost::Pause(int milliseconds) {
  Record("pause " + std::to_string(milliseconds));
  clock_ms += milliseconds;
}

void FakeHost::ProcessMessages() {
  Record("pump");
  // Events queued for this pump may queue further events for the next one.
  auto now = std::move(at_next_pump);
  // A moved-from deque has unspecified contents, so it is emptied explicitly.
  at_next_pump.clear();
  for (auto& event : now) event();
}

MessageAnswer FakeHost::ShowMessage(const std::string& text, MessageIcon icon, MessageAnswer keeps) {
  BoxOpening();
  Record("box " + text);
  // Warnings and unanswered questions return before the script is read, so they use up none of
  // `answers`.
  if (icon == MessageIcon::kWarning) return MessageAnswer::kOk;
  if (nobody_answers) return keeps;
  if (answers.empty()) return MessageAnswer::kYes;
  const MessageAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

void FakeHost::ShowModal(ModalDialog dialog) {
  const char* name = dialog == ModalDialog::kSettings ? "settings" : dialog == ModalDialog::kAbout ? "about" : "name";
  BoxOpening();
  Record(std::string("dialog ") + name);
  if (on_dialog) on_dialog(dialog);
}

void FakeHost::PlaySound(const std::string& path) {
  const auto slash = path.find_last_of('/');
  Record("cue " + (slash == std::string::npos ? path : path.substr(slash + 1)));
}

bool FakeHost::OpenInBrowser(const std::string& path) {
  Record("browser " + path);
  return browser_ok;
}

void FakeHost::StartTimer(std::function<void()> on_tick) {
  tick = std::move(on_tick);
  timer_running = true;
}

void FakeHost::StopTimer() {
  Record("timer stop");
  timer_running = false;
}

void FakeHost::CloseMainWindow() {
  Record("close");
  closed = true;
}

void FakeHost::Tick() {
  if (timer_running && tick) tick();
}

std::vector<std::string> FakeHost::Entries(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& entry : log) {
    if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
  }
  return out;
}

std::vector<std::string> FakeHost::Cues() const {
  std::vector<std::string> out;
  for (const auto& entry : Entries("cue ")) out.push_back(entry.substr(4));
  return out;
}
