#include "platform/qt_host.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/sdl_cue_player.h"

namespace {
const char* const kTitle = "確認";
// How long after a cue the sound device may close, once the cue has played out: long enough
// that the cues of one move (a deal, a reveal, a game over) share one opening.
constexpr int kSoundRestMs = 3000;
}  // namespace

QtHost::QtHost()
    : timer_(std::make_unique<QTimer>()),
      player_(std::make_unique<SdlCuePlayer>()),
      sound_rest_(std::make_unique<QTimer>()) {
  timer_->setInterval(100);
  timer_->setTimerType(Qt::PreciseTimer);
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
  // Show what was drawn before the wait, so the player sees the picture the wait is for.
  // No input and no tick is handled until the wait is over.
  ShowChanges(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void QtHost::ProcessMessages() {
  ShowChanges(true);
  QCoreApplication::processEvents();
}

MessageAnswer QtHost::ShowMessage(const std::string& text, MessageIcon icon) {
  // After SIGINT/SIGTERM nobody is there to answer: the game closes as with the close box,
  // which keeps the game in progress.
  const MessageAnswer unattended = icon == MessageIcon::kQuestion ? MessageAnswer::kYes : MessageAnswer::kOk;
  if (closing_for_signal_) return unattended;
  ShowChanges(true);
  QMessageBox box(icon == MessageIcon::kQuestion ? QMessageBox::Question : QMessageBox::Warning,
                  QString::fromUtf8(kTitle), QString::fromStdString(text), QMessageBox::NoButton,
                  window_ != nullptr && window_->isVisible() ? window_ : nullptr);
  if (icon == MessageIcon::kQuestion) {
    QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    // The question has two answers only: Esc and the box's close button must not count as
    // "No" (for the quit question that would throw the kept game away). They press a hidden
    // button instead, and the box simply stays.
    QPushButton* neither = box.addButton(QString(), QMessageBox::RejectRole);
    neither->hide();
    box.setEscapeButton(neither);
    box.setDefaultButton(yes);
    do {
      box.exec();
      if (closing_for_signal_) return unattended;  // closed by the signal, not answered
    } while (box.clickedButton() != yes && box.clickedButton() != no);
    return box.clickedButton() == yes ? MessageAnswer::kYes : MessageAnswer::kNo;
  }
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
  return MessageAnswer::kOk;
}

void QtHost::ShowModal(ModalDialog dialog) {
  if (close_requested_) return;
  QDialog* d = dialog == ModalDialog::kSettings ? settings_ : dialog == ModalDialog::kAbout ? about_ : name_;
  if (d != nullptr) d->exec();
}

void QtHost::PlaySound(const std::string& path) {
  player_->Play(path);
  if (player_->DeviceOpen()) sound_rest_->start();
}

bool QtHost::OpenInBrowser(const std::string& path) {
  const QString file = QString::fromStdString(path);
  // Only an existing file is handed on; "true" then means the system was asked to open it.
  if (!QFileInfo(file).isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

LocalDate QtHost::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::int64_t QtHost::CalendarSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void QtHost::StartTimer(std::function<void()> on_tick) {
  QObject::disconnect(timer_.get(), nullptr, nullptr, nullptr);
  QObject::connect(timer_.get(), &QTimer::timeout, [this, tick = std::move(on_tick)] {
    try {
      tick();
    } catch (const std::exception& e) {
      ReportException(e.what());
    } catch (...) {
      ReportException("unknown error");
    }
    AfterEvent();
  });
  timer_->start();
}

void QtHost::StopTimer() { timer_->stop(); }

void QtHost::CloseMainWindow() { close_requested_ = true; }

void QtHost::AfterEvent() {
  ShowChanges(false);
  if (close_requested_ && window_ != nullptr && window_->isVisible()) window_->close();
}

void QtHost::CloseForSignal() {
  close_requested_ = true;
  closing_for_signal_ = true;
  // Leave every modal loop; each returns to its caller, which then finds the close requested.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();
    if (QApplication::activeModalWidget() == modal) {
      modal->hide();
      break;
    }
  }
  if (window_ != nullptr && window_->isVisible()) window_->close();
}

void QtHost::ReportException(const char* what) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("VOLKARIN"), QString::fromUtf8(what), QMessageBox::Ok,
                  window_ != nullptr && window_->isVisible() ? window_ : nullptr);
  box.exec();
}
