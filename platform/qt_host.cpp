#include "platform/qt_host.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/launcher.h"
#include "platform/sdl_cue_player.h"

namespace {
const char* const kTitle = "確認";
// How long after a cue the sound device may close, once the cue has played out: long enough
// that the cues of one move (a deal, a reveal, a game over) share one opening.
constexpr int kSoundRestMs = 3000;

// A question only はい or いいえ can answer. Esc and the close box are no answer, so nothing at
// all happens on them: the box neither closes nor comes back as a new window.
class QuestionBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) return;
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
  void reject() override {}
};
}  // namespace

QtHost::QtHost()
    : timer_(std::make_unique<QTimer>()),
      player_(std::make_unique<SdlCuePlayer>()),
      sound_rest_(std::make_unique<QTimer>()),
      launches_(std::make_unique<QObject>()) {
  // One shot at a time, set for the next tick that changes something (ArmTimer): a figure at
  // rest changes every 0.8 s, and waking ten times a second to count is what idle costs most.
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { RunTick(); });
  // An open sound device runs a mixer thread all the time; between moves it is closed.
  sound_rest_->setSingleShot(true);
  sound_rest_->setInterval(kSoundRestMs);
  QObject::connect(sound_rest_.get(), &QTimer::timeout, [this] {
    if (!player_->CloseWhenQuiet()) sound_rest_->start();
  });
}

QtHost::~QtHost() = default;

void QtHost::AttachDialogs(QDialog* settings, QDialog* about, QDialog* name) {
  settings_ = settings;
  about_ = about;
  name_ = name;
}

void QtHost::Pause(int milliseconds) {
  // Once the window is closing nobody sees the pictures the waits are for: the command runs on
  // without them (its changes to the game and its files still happen), so the process ends at
  // once and frees the lock for the next start.
  if (close_requested_) return;
  // Show what was drawn before the wait, so the player sees the picture the wait is for.
  // No input and no tick is handled until the wait is over.
  ShowChanges(true);
  Sleep(milliseconds);
}

void QtHost::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void QtHost::ProcessMessages() {
  if (close_requested_) return;
  ShowChanges(true);
  ArmTimer();
  QCoreApplication::processEvents();
}

MessageAnswer QtHost::ShowMessage(const std::string& text, MessageIcon icon, MessageAnswer keeps) {
  // After SIGINT/SIGTERM nobody is there to answer: a question takes the answer that keeps the
  // player's data (never a clearing; the quit question keeps the game).
  const MessageAnswer unattended = icon == MessageIcon::kQuestion ? keeps : MessageAnswer::kOk;
  if (closing_for_signal_) return unattended;
  BoxOpening();
  ArmTimer();
  ShowChanges(true);
  QWidget* parent = window_ != nullptr && window_->isVisible() ? window_ : nullptr;
  const QString title = QString::fromUtf8(kTitle);
  if (icon == MessageIcon::kQuestion) {
    QuestionBox box(QMessageBox::Question, title, QString::fromStdString(text), QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes) return MessageAnswer::kYes;
    if (box.clickedButton() == no) return MessageAnswer::kNo;
    return unattended;  // hidden by a signal: not answered
  }
  QMessageBox box(QMessageBox::Warning, title, QString::fromStdString(text), QMessageBox::NoButton, parent);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
  return MessageAnswer::kOk;
}

void QtHost::ShowModal(ModalDialog dialog) {
  if (close_requested_) return;
  BoxOpening();
  ArmTimer();
  QDialog* d = dialog == ModalDialog::kSettings ? settings_ : dialog == ModalDialog::kAbout ? about_ : name_;
  if (d != nullptr) d->exec();
}

void QtHost::PlaySound(const std::string& path) {
  player_->Play(path);
  if (player_->DeviceOpen()) sound_rest_->start();
}

bool QtHost::OpenInBrowser(const std::string& path) { return OpenInBrowserWatched(path, {}); }

bool QtHost::OpenInBrowserWatched(const std::string& path, std::function<void()> failed_later) {
  const QString file = QString::fromStdString(path);
  if (!QFileInfo(file).isFile()) return false;
  LateFailure late;
  if (failed_later) {
    late.context = launches_.get();
    late.report = [this, report = std::move(failed_later)] {
      // Nobody is there to read it once the window is closing.
      if (close_requested_) return;
      Handle(report);
    };
  }
  // The launcher's own answer decides: it fails at once when no browser is registered.
  return StartLauncher(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}, 500,
                       std::move(late));
}

LocalDate QtHost::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::int64_t QtHost::CalendarSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void QtHost::StartTimer(std::function<void()> on_tick) {
  tick_ = std::move(on_tick);
  beat_.Start(TickBeat::Clock::now());
  ArmTimer();
}

void QtHost::StopTimer() {
  beat_.Stop();
  timer_->stop();
}

void QtHost::SetQuietTicks(QuietTicks quiet) { beat_.SetQuiet(std::move(quiet)); }

void QtHost::ArmTimer() {
  if (beat_.On()) timer_->start(beat_.Arm(TickBeat::Clock::now()));
}

void QtHost::RunTick() {
  if (!beat_.On()) return;
  beat_.Fire(TickBeat::Clock::now());
  Handle(tick_);
}

void QtHost::Handle(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ReportException(e.what());
  } catch (...) {
    ReportException("unknown error");
  }
  AfterEvent();
}

void QtHost::CloseMainWindow() { close_requested_ = true; }

void QtHost::WindowClosing() { close_requested_ = true; }

void QtHost::AfterEvent() {
  ShowChanges(false);
  ArmTimer();
  if (close_requested_ && window_ != nullptr && window_->isVisible()) window_->close();
}

void QtHost::CloseForSignal() {
  close_requested_ = true;
  closing_for_signal_ = true;
  // Leave every modal loop, innermost first: hiding a box or dialog ends its loop, and each
  // returns to its caller, a question with the answer that keeps the player's data. Hiding
  // (not closing) passes by whatever a dialog does on its close box.
  for (int depth = 0; depth < 64; ++depth) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    modal->hide();
  }
  if (window_ != nullptr && window_->isVisible()) window_->close();
}

void QtHost::ReportException(const char* what) {
  // A box like every other: keys typed ahead for the game screen are forgotten.
  BoxOpening();
  ArmTimer();
  QMessageBox box(QMessageBox::Critical, QStringLiteral("VOLKARIN"), QString::fromUtf8(what), QMessageBox::Ok,
                  window_ != nullptr && window_->isVisible() ? window_ : nullptr);
  box.exec();
}
