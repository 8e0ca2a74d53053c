// The entry point: one copy at a time, the four windows in order, the message loop, and the
// destroy handler that keeps the game. The exit code is 0 in every case.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <fcntl.h>

#include <unistd.h>
#include <csignal>
#include <exception>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "game/form1.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/qt_host.h"
#include "platform/raise_channel.h"
#include "platform/session.h"
#include "platform/sheet_loader.h"

namespace {

int signal_pipe[2] = {-1, -1};

void OnTerminate(int) {
  // Only an async-signal-safe write here; the close happens in the event loop.
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(signal_pipe[1], &byte, 1);
}

// SIGINT and SIGTERM are caught from the very start and noted in a pipe, so none is lost while
// the start-up sequence runs (a message box, the deal of a resumed game).
void CatchTerminateSignals() {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Once Qt runs: a signal closes the game like the close box, so the game is kept as usual.
// A message box or dialog that is open is closed first; the host then treats the signal as
// the close box, never as an answer of the player.
void CloseOnSignals(QtHost& host, QObject& owner) {
  if (signal_pipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &owner);
  QObject::connect(notifier, &QSocketNotifier::activated, &owner, [&host] {
    char buffer[16];
    while (::read(signal_pipe[0], buffer, sizeof buffer) > 0) {
    }
    host.CloseForSignal();
  });
}

// Another start of the game asked for this one: the window comes out of the task bar to the
// front and takes the focus, and a box or dialog open over it comes with it.
void BringForward(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &window) {
    modal->raise();
    modal->activateWindow();
  }
}

// Listens for a second start beside the lock (platform/raise_channel.h). The socket goes when
// the game ends; one left by a crash is replaced by the next first start.
class RaiseListener {
 public:
  RaiseListener(const std::string& lock_path, QWidget& window)
      : path_(lock_path.empty() ? std::string() : raise_channel::SocketPathFor(lock_path)),
        fd_(raise_channel::Listen(path_)) {
    if (fd_ < 0) return;
    auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [this, &window] {
      if (raise_channel::AcceptRaise(fd_)) BringForward(window);
    });
  }
  ~RaiseListener() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  RaiseListener(const RaiseListener&) = delete;
  RaiseListener& operator=(const RaiseListener&) = delete;

 private:
  std::string path_;
  int fd_;
};

void ShowFatal(const char* what) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("VOLKARIN"), QString::fromUtf8(what));
  box.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  // The command line is not read; the lock is taken first, so a second copy shows nothing. It
  // lies beside the files it guards: copies started from two sessions, by two users or on two
  // machines sharing a home folder all meet at the same lock when they share the files. Only a
  // copy that holds the lock stops this one: a home that cannot lock lets the player in.
  const InstanceLock lock("SibgleInstanceVolkarin", SaveFolderFor(ExecutablePath()));
  if (!lock.Held()) {
    // The running copy comes to the front; this one ends at once either way.
    if (!lock.Path().empty()) raise_channel::AskToRaise(raise_channel::SocketPathFor(lock.Path()));
    return 0;
  }

  CatchTerminateSignals();
  PreferX11OnWayland();
  // Qt reads options of its own from the command line; the game takes none, so Qt sees none.
  int qt_argc = argc > 0 ? 1 : 0;
  QApplication app(qt_argc, argv);
  app.setQuitOnLastWindowClosed(true);
  try {
    QtHost host;
    MainWindow window(host);
    host.AttachWindow(&window, [&window](bool now) { window.ShowChanges(now); });
    CloseOnSignals(host, window);
    const RaiseListener raise_listener(lock.Path(), window);

    const SpriteSheets sheets = LoadSpriteSheets();
    TForm1 form1(host, sheets, ExecutablePath());
    window.SetForm(&form1);
    // The main window goes up before the dialogs are built: they stay hidden until asked for,
    // and building their controls is what first connects to the accessibility bus, a wait the
    // window need not sit behind.
    if (!host.CloseRequested()) {
      window.Centre();
      window.show();
    }
    TForm2 form2(form1, &window);
    TForm3 form3(form1, &window);
    TForm4 form4(form1, &window);
    host.AttachDialogs(&form2, &form3, &form4);

    if (!host.CloseRequested()) app.exec();
    window.SetForm(nullptr);
    form1.FormDestroy();
  } catch (const std::exception& e) {
    ShowFatal(e.what());
  } catch (...) {
    ShowFatal("unknown error");
  }
  return 0;
}
