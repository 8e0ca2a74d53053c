#include "platform/launcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>

bool StartLauncher(const QString& program, const QStringList& arguments, int patience_ms, LateFailure late) {
  QElapsedTimer clock;
  clock.start();
  auto* process = new QProcess;
  // Whatever the launcher says goes where the game's own output goes.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  process->start(program, arguments);
  if (!process->waitForStarted(patience_ms)) {
    delete process;
    return false;
  }
  const int left = patience_ms - static_cast<int>(clock.elapsed());
  if (process->state() == QProcess::NotRunning || process->waitForFinished(left > 0 ? left : 0)) {
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return ok;
  }
  // Still running: success. The object goes once the launcher ends; deleting it earlier would
  // kill the launcher (and perhaps the browser with it).
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  if (late.context != nullptr && late.report) {
    // A slow launcher that gives up after all (its browser would not start) is a failure too,
    // said when it happens; a browser session ending much later is not.
    QObject::connect(process, &QProcess::finished, late.context,
                     [clock, report = std::move(late.report)](int code, QProcess::ExitStatus status) {
                       const bool failed = status != QProcess::NormalExit || code != 0;
                       if (failed && clock.elapsed() < kLateFailureWindowMs) report();
                     });
  }
  return true;
}
