// The name dialog of the score contest: one line for the player's name, CANCEL and OK.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "dialogs/dialog_rules.h"
#include "dialogs/dialogs.h"
#include "game/contest_values.h"
#include "game/form1.h"
#include "platform/cp932.h"
#include "platform/window_place.h"

namespace {

// Holds the box to what the entry page carries of a name: kNameBytes bytes of CP932, so five
// kana, ten Latin letters or a mix. A name longer than that would be cut on the page without
// a word; here the player sees the limit while typing.
class Cp932LengthValidator : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& pos) const override {
    // What was just typed, pasted or committed by an input method stands before the cursor:
    // it loses characters from its end until the name fits, so a long commit keeps the kana
    // that fit and a key typed at the limit changes nothing.
    while (!Fits(input) && !input.isEmpty()) {
      int at = pos > 0 ? pos : static_cast<int>(input.size());
      int n = 1;
      if (at >= 2 && input[at - 1].isLowSurrogate() && input[at - 2].isHighSurrogate()) n = 2;
      input.remove(at - n, n);
      if (pos > 0) pos -= n;
    }
    return Acceptable;
  }

 private:
  static bool Fits(const QString& text) {
    return cp932::EncodedLength(text.toStdString()) <= static_cast<std::size_t>(contest::kNameBytes);
  }
};

}  // namespace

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
  Edit_name->setValidator(new Cp932LengthValidator(Edit_name));
  // Japanese names come through the desktop's input method as well as from the keyboard.
  Edit_name->setAttribute(Qt::WA_InputMethodEnabled, true);

  // Broken by hand between two phrases: left to wrap by itself, the first line ends inside
  // ボタン, since Japanese text may break between any two kana.
  Label1 = new QLabel(QStringLiteral("スコアコンテストに応募するには、「お名前」を入力して\n"
                                     "「OK」ボタンを押して下さい。（ハンドル名でもOKですよ）"),
                      this);
  Label1->setGeometry(15, 10, 315, 40);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Label2 = new QLabel(QStringLiteral("お名前"), this);
  Label2->setGeometry(22, 61, 35, 12);
  // The box takes no more than the entry holds, ten bytes: said here, or a name simply stops.
  Label_limit = new QLabel(QStringLiteral("全角5文字（半角10文字）まで"), this);
  Label_limit->setGeometry(60, 78, 269, 16);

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
  dialog_rules::AcceptName(form1_, Edit_name->text().toStdString());
  accept();
}

void TForm4::Button_cancelClick() {
  dialog_rules::CancelName(form1_);
  reject();
}
