#include "dialogs/dialogs.h"
#include "game/form1.h"

TForm4::TForm4(TForm1& form1, QWidget* parent) : QDialog(parent), form1_(form1) {
  setWindowTitle(QStringLiteral("VOLKARIN"));
}
