// The three modal dialogs of the game. Each writes its results straight into the game state
// of the main window it was given; the caller reads them when the dialog has closed.
#pragma once

#include <QDialog>

class TForm1;
class QGroupBox;

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

/// Settings: sound on or off, the difficulty, clearing either high score.
class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(TForm1& form1, QWidget* parent = nullptr);
  /// Makes the controls, once: showing the dialog (or FormShow) does so first.
  void BuildControls();

  // The controls, in their order (null until built).
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* RadioButton_sound_on = nullptr;
  QRadioButton* RadioButton_sound_off = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QRadioButton* RadioButton_kids = nullptr;
  QRadioButton* RadioButton_adult = nullptr;
  QPushButton* Button_return = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QPushButton* Button_reset_kids = nullptr;
  QPushButton* Button_reset_adults = nullptr;

  // The handlers.
  void FormShow();
  void RadioButton_sound_onClick();
  void RadioButton_sound_offClick();
  void RadioButton_kidsClick();
  void RadioButton_adultClick();
  void Button_reset_kidsClick();
  void Button_reset_adultsClick();
  void Button_returnClick();

 protected:
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;

 private:
  /// The group-box titles, set once before the first showing (see the constructor).
  void DressForShow();

  TForm1& form1_;
  bool showing_ = false;  // FormShow sets the buttons; that is no selection by the player
  bool dressed_ = false;
};

/// About: the how-to-play panel, the version, and the link to the home page. RETURN closes
/// it, and so does Esc, as it closes any dialog on the desktop.
class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(TForm1& form1, QWidget* parent = nullptr);
  /// Makes the controls, once: showing the dialog does so first.
  void BuildControls();

  QLabel* Image_help = nullptr;
  QPushButton* Button_return = nullptr;
  QLabel* Label_version = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QWidget* Image_url = nullptr;

  /// Any mouse button released over the link: the home page, the dialog stays open.
  void Image_urlMouseUp();
  void Button_returnClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;

 private:
  TForm1& form1_;
  bool dressed_ = false;  // the version label is sized to its text at the first showing
};

/// The player's name for the score contest. The text stays in the box from one showing to
/// the next; the close box, Esc and a signal count as CANCEL (neither handler runs).
class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(TForm1& form1, QWidget* parent = nullptr);
  /// Makes the controls, once: showing the dialog does so first.
  void BuildControls();

  // The controls, in their order (null until built).
  QLineEdit* Edit_name = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  /// Beside the box: how long a name may be (10 bytes of CP932: five kana, ten letters).
  QLabel* Label_limit = nullptr;
  QPushButton* Button_ok = nullptr;
  QPushButton* Button_cancel = nullptr;

  void Button_okClick();
  void Button_cancelClick();

 protected:
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;

 private:
  TForm1& form1_;
};
