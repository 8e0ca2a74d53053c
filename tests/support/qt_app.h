// One QApplication for the tests that need widgets (offscreen).
#pragma once

class QApplication;

/// The test process's QApplication, made on first use.
QApplication& TestApp();
