// The three modal dialogs of the game. Each writes its results straight into the game state
// of the main window it was given.
#pragma once

#include <QDialog>

class TForm1;
class QPushButton;

/// Settings: sound, difficulty, clearing the high scores.
class TForm2 : public QDialog {
  Q_OBJECT
 public:
  TForm2(TForm1& form1, QWidget* parent = nullptr);
  QPushButton* Button_return = nullptr;

 private:
  TForm1& form1_;
};

/// About: the how-to-play panel and the link to the home page.
class TForm3 : public QDialog {
  Q_OBJECT
 public:
  TForm3(TForm1& form1, QWidget* parent = nullptr);
  QPushButton* Button_return = nullptr;

 private:
  TForm1& form1_;
};

/// The player's name for the score contest.
class TForm4 : public QDialog {
  Q_OBJECT
 public:
  TForm4(TForm1& form1, QWidget* parent = nullptr);

 private:
  TForm1& form1_;
};
