#include <QPushButton>

#include "dialogs/dialogs.h"
#include "game/form1.h"

TForm2::TForm2(TForm1& form1, QWidget* parent) : QDialog(parent), form1_(form1) {
  setWindowTitle(QStringLiteral("VOLKARIN"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(172, 236);
  Button_return = new QPushButton(QStringLiteral("設定終了"), this);
  Button_return->setGeometry(50, 206, 71, 24);
  connect(Button_return, &QPushButton::clicked, this, &QDialog::accept);
}
