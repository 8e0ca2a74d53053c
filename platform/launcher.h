// Starting a program that hands a file to the desktop (xdg-open), and judging by its own
// answer whether it could.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

/// What to do when a launcher taken for started fails after all: `report` runs once, from the
/// event loop, while `context` lives (a launcher that fails after it is gone reports nothing).
struct LateFailure {
  QObject* context = nullptr;
  std::function<void()> report;
};

/// How long after its start a launcher's failure still means it could not open the page; later
/// it is the end of a browser session (xdg-open may run as long as the browser).
inline constexpr int kLateFailureWindowMs = 15000;

/// Starts `program` (looked up in PATH) with `arguments` without waiting for it to end, then
/// watches it for at most `patience_ms`, handling no input meanwhile. Not starting, a crash or
/// a non-zero exit within that time is a failure; exit 0, or still running when the time is up,
/// is success. xdg-open exits non-zero at once when no program is registered, and may run as
/// long as the browser it started: a launcher still running is left to run, and should it fail
/// within kLateFailureWindowMs of its start, `late` is told.
bool StartLauncher(const QString& program, const QStringList& arguments, int patience_ms, LateFailure late = {});
