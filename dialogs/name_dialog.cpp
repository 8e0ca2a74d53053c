// The name dialog of the score contest: one line for the player's name, CANCEL and OK.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialogs.h"
#include "game/contest_values.h"
#include "game/form1.h"
#include "platform/window_place.h"

TForm4::TForm4(TForm1& form1, QWidget* parent) : QDialog(parent), form1_(form1) {
  setWindowTitle(QStringLiteral("VOLKARIN"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(341, 132);
  QFont font(QStringLiteral("IPAPGothic"));  // a Japanese proportional Gothic, as players expect here
  font.setPixelSize(12);
  setFont(font);
  // The controls are made when the dialog is first shown (BuildControls): a line edit lays out
  // its text the moment it is made, and that loads the font database, which the game screen
  // never needs. Most games end without an entry.
}

void TForm4::BuildControls() {
  if (Edit_name != nullptr) return;
  Edit_name = new QLineEdit(this);
  Edit_name->setGeometry(60, 56, 269, 20);
  Edit_name->setMaxLength(10);
  // Japanese names come through the desktop's input method as well as from the keyboard.
  Edit_name->setAttribute(Qt::WA_InputMethodEnabled, true);

  Label1 = new QLabel(QStringLiteral("スコアコンテストに応募するには、「お名前」を入力して「OK」ボタンを押して下さい。"
                                     "（ハンドル名でもOKですよ）"),
                      this);
  Label1->setGeometry(15, 10, 315, 40);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Label2 = new QLabel(QStringLiteral("お名前"), this);
  Label2->setGeometry(22, 61, 35, 12);

  Button_ok = new QPushButton(QStringLiteral("OK"), this);
  Button_ok->setGeometry(181, 98, 64, 23);
  Button_ok->setDefault(true);  // Enter in the box presses OK

  Button_cancel = new QPushButton(QStringLiteral("CANCEL"), this);
  Button_cancel->setGeometry(116, 98, 64, 23);

  // Keyboard order: the box, CANCEL, OK.
  setTabOrder(Edit_name, Button_cancel);
  setTabOrder(Button_cancel, Button_ok);

  connect(Button_ok, &QPushButton::clicked, this, [this] { Button_okClick(); });
  connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
}

void TForm4::setVisible(bool visible) {
  // Before the dialog shows: controls made while it shows would stay hidden.
  if (visible) BuildControls();
  QDialog::setVisible(visible);
}

void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(*this);
  // The name typed last time is still there, selected, so typing replaces it.
  Edit_name->setFocus();
  Edit_name->selectAll();
}

void TForm4::Button_okClick() {
  form1_.player_name = Edit_name->text().toStdString();  // as typed, not trimmed
  form1_.entry_version = contest::kVersionTag;
  form1_.entry_confirmed = 1;
  accept();
}

void TForm4::Button_cancelClick() {
  form1_.entry_confirmed = 0;
  reject();
}
