#include "tests/support/qt_app.h"

#include <QApplication>

#include <cstdlib>

QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "volkarin_tests";
  static char* argv[] = {name, nullptr};
  if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Made once and never destroyed: tearing Qt down among the other exit-time destructors
  // crashes in its input-device registry.
  static QApplication* const app = new QApplication(argc, argv);
  return *app;
}
