// Starting a program that hands a file to the desktop (xdg-open), and judging by its own
// answer whether it could.
#pragma once

#include <QString>
#include <QStringList>

/// Starts `program` (looked up in PATH) with `arguments` without waiting for it to end, then
/// watches it for at most `patience_ms`, handling no input meanwhile. Not starting, a crash or
/// a non-zero exit within that time is a failure; exit 0, or still running when the time is up,
/// is success. xdg-open exits non-zero at once when no program is registered, and may run as
/// long as the browser it started: a launcher still running is left to run.
bool StartLauncher(const QString& program, const QStringList& arguments, int patience_ms);
