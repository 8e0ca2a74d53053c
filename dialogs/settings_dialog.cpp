// The settings dialog: sound, difficulty and clearing the high scores. Every handler writes
// straight into the game state; the settings command does the rest once the dialog closes.
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/dialog_rules.h"
#include "dialogs/dialogs.h"
#include "game/form1.h"
#include "platform/window_place.h"

TForm2::TForm2(TForm1& form1, QWidget* parent) : QDialog(parent), form1_(form1) {
  setWindowTitle(QStringLiteral("VOLKARIN"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(172, 236);
  QFont font(QStringLiteral("IPAPGothic"));
  font.setPixelSize(12);
  setFont(font);

  // The controls are made when the dialog is first needed (BuildControls): the idle game never
  // draws text, and making them costs start-up memory the player may never use.
}

void TForm2::BuildControls() {
  if (GroupBox1 != nullptr) return;
  // The group boxes get their titles when the dialog is first shown (DressForShow): a title is
  // measured the moment it is set, and measuring is what loads the font, which the player does
  // not need until the dialog opens. No radio button is checked here either: FormShow checks them
  // from the game at every showing, and checking one now would announce it to the accessibility
  // bus, whose connection is another wait the start-up can do without.
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setGeometry(4, 7, 165, 45);
  RadioButton_sound_on = new QRadioButton(QStringLiteral("ON"), GroupBox1);
  RadioButton_sound_on->setGeometry(84, 18, 41, 17);
  RadioButton_sound_off = new QRadioButton(QStringLiteral("OFF"), GroupBox1);
  RadioButton_sound_off->setGeometry(15, 18, 48, 17);

  GroupBox2 = new QGroupBox(this);
  GroupBox2->setGeometry(4, 62, 165, 46);
  RadioButton_kids = new QRadioButton(QStringLiteral("こども"), GroupBox2);
  RadioButton_kids->setGeometry(15, 18, 55, 17);
  RadioButton_adult = new QRadioButton(QStringLiteral("大人"), GroupBox2);
  RadioButton_adult->setGeometry(84, 18, 51, 17);

  Button_return = new QPushButton(QStringLiteral("設定終了"), this);
  Button_return->setGeometry(50, 206, 71, 24);

  GroupBox3 = new QGroupBox(this);
  GroupBox3->setGeometry(4, 117, 165, 73);
  Button_reset_kids = new QPushButton(QStringLiteral("こどもハイスコア消去"), GroupBox3);
  Button_reset_kids->setGeometry(20, 18, 125, 21);
  Button_reset_adults = new QPushButton(QStringLiteral("大人ハイスコア消去"), GroupBox3);
  Button_reset_adults->setGeometry(20, 43, 125, 21);

  // Keyboard order: sound ("ON" first), difficulty ("こども" first), return, the clears.
  setTabOrder(RadioButton_sound_on, RadioButton_sound_off);
  setTabOrder(RadioButton_sound_off, RadioButton_kids);
  setTabOrder(RadioButton_kids, RadioButton_adult);
  setTabOrder(RadioButton_adult, Button_return);
  setTabOrder(Button_return, Button_reset_kids);
  setTabOrder(Button_reset_kids, Button_reset_adults);

  // A radio button "becomes selected" when it turns from unchecked to checked by the player.
  const auto on_select = [this](QRadioButton* button, void (TForm2::*handler)()) {
    connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
      if (checked && !showing_) (this->*handler)();
    });
  };
  on_select(RadioButton_sound_on, &TForm2::RadioButton_sound_onClick);
  on_select(RadioButton_sound_off, &TForm2::RadioButton_sound_offClick);
  on_select(RadioButton_kids, &TForm2::RadioButton_kidsClick);
  on_select(RadioButton_adult, &TForm2::RadioButton_adultClick);
  connect(Button_reset_kids, &QPushButton::clicked, this, [this] { Button_reset_kidsClick(); });
  connect(Button_reset_adults, &QPushButton::clicked, this, [this] { Button_reset_adultsClick(); });
  connect(Button_return, &QPushButton::clicked, this, [this] { Button_returnClick(); });
}

void TForm2::DressForShow() {
  if (dressed_) return;
  dressed_ = true;
  GroupBox1->setTitle(QStringLiteral("効果音"));
  GroupBox2->setTitle(QStringLiteral("難易度"));
  GroupBox3->setTitle(QStringLiteral("ハイスコアクリア"));
}

void TForm2::setVisible(bool visible) {
  // Before the dialog shows: controls made while it shows would stay hidden.
  if (visible) BuildControls();
  QDialog::setVisible(visible);
}

void TForm2::showEvent(QShowEvent* event) {
  DressForShow();
  FormShow();
  QDialog::showEvent(event);
  CentreOnScreen(*this);
}

void TForm2::FormShow() {
  BuildControls();
  showing_ = true;
  const bool idle = dialog_rules::LevelChangeAllowed(form1_);
  GroupBox2->setEnabled(idle);
  GroupBox2->setTitle(idle ? QStringLiteral("難易度") : QStringLiteral("ゲーム中は難易度変更不可"));
  RadioButton_kids->setEnabled(idle);
  RadioButton_adult->setEnabled(idle);
  Button_reset_kids->setEnabled(idle);
  Button_reset_adults->setEnabled(idle);
  (form1_.sound_on ? RadioButton_sound_on : RadioButton_sound_off)->setChecked(true);
  (form1_.difficulty == 1 ? RadioButton_adult : RadioButton_kids)->setChecked(true);
  showing_ = false;
}

void TForm2::RadioButton_sound_onClick() { dialog_rules::ChooseSound(form1_, true); }
void TForm2::RadioButton_sound_offClick() { dialog_rules::ChooseSound(form1_, false); }
void TForm2::RadioButton_kidsClick() { dialog_rules::ChooseLevel(form1_, 0); }
void TForm2::RadioButton_adultClick() { dialog_rules::ChooseLevel(form1_, 1); }
void TForm2::Button_reset_kidsClick() { dialog_rules::ClearHighScore(form1_, 0); }
void TForm2::Button_reset_adultsClick() { dialog_rules::ClearHighScore(form1_, 1); }

void TForm2::Button_returnClick() { accept(); }
