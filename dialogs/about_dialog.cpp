#include <QPushButton>

#include "dialogs/dialogs.h"
#include "game/form1.h"

TForm3::TForm3(TForm1& form1, QWidget* parent) : QDialog(parent), form1_(form1) {
  setWindowTitle(QStringLiteral("VOLKARIN"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(127, 223);
  Button_return = new QPushButton(QStringLiteral("RETURN"), this);
  Button_return->setGeometry(37, 195, 58, 20);
  connect(Button_return, &QPushButton::clicked, this, &QDialog::accept);
}
