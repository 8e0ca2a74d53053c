// The about dialog: the how-to-play panel of the parts sheet on a brown ground, the version,
// and a hot spot over the author and address lines that opens the home page.
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "dialogs/dialogs.h"
#include "game/form1.h"
#include "platform/window_place.h"

namespace {

QLabel* YellowLabel(QWidget* parent, const QString& text, int pixels, const QRect& place, bool wrap) {
  auto* label = new QLabel(text, parent);
  QFont font(QStringLiteral("Times New Roman"));  // Liberation Serif stands in on Linux
  font.setPixelSize(pixels);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: yellow; background: transparent;"));
  label->setWordWrap(wrap);
  label->setGeometry(place);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The help panel copied 1:1 from the parts sheet onto the brown picture.
QPixmap PaintHelpPicture(const Surface& parts) {
  QImage picture(127, 223, QImage::Format_RGB32);
  picture.fill(QColor(143, 75, 7));
  if (parts.Width() >= 451 && parts.Height() >= 586) {
    for (int y = 0; y < 148; ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < 127; ++x) row[x] = parts.Pixel(324 + x, 438 + y);
    }
  }
  return QPixmap::fromImage(picture);
}

}  // namespace

TForm3::TForm3(TForm1& form1, QWidget* parent) : QDialog(parent), form1_(form1) {
  setWindowTitle(QStringLiteral("VOLKARIN"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(127, 223);
  // The controls are made when the dialog is first shown (BuildControls): the idle game never
  // draws text, and making them costs start-up memory the player may never use.
}

void TForm3::BuildControls() {
  if (Image_help != nullptr) return;
  Image_help = new QLabel(this);
  Image_help->setGeometry(0, 0, 127, 223);
  Image_help->setPixmap(PaintHelpPicture(form1_.Image_parts));

  Button_return = new QPushButton(QStringLiteral("RETURN"), this);
  QFont button_font(QStringLiteral("Times New Roman"));
  button_font.setPixelSize(11);
  Button_return->setFont(button_font);
  Button_return->setGeometry(37, 195, 58, 20);
  connect(Button_return, &QPushButton::clicked, this, [this] { Button_returnClick(); });

  Label_version = YellowLabel(this, QStringLiteral("home page (gohome.html)"), 9, QRect(8, 175, 113, 18), true);
  // Sized to its text when first shown: measuring it would load the font now, long before
  // the player opens the dialog.
  Label1 = YellowLabel(this, QStringLiteral("Ver 1.05"), 11, QRect(44, 22, 40, 14), false);
  Label2 = YellowLabel(this, QStringLiteral("(C) 2026 VOLKARIN"), 11, QRect(6, 152, 121, 14), true);
  Label3 = YellowLabel(this, QStringLiteral("by the VOLKARIN team"), 11, QRect(7, 164, 118, 14), true);

  Image_url = new QWidget(this);
  Image_url->setGeometry(2, 165, 123, 26);
  Image_url->setCursor(Qt::PointingHandCursor);
  Image_url->installEventFilter(this);

  Button_return->raise();
  Button_return->setFocus();
  for (QWidget* w : {static_cast<QWidget*>(Image_help), Image_url}) w->setFocusPolicy(Qt::NoFocus);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image_url && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (Image_url->rect().contains(mouse->position().toPoint())) Image_urlMouseUp();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TForm3::setVisible(bool visible) {
  // Before the dialog shows: controls made while it shows would stay hidden.
  if (visible) BuildControls();
  QDialog::setVisible(visible);
}

void TForm3::showEvent(QShowEvent* event) {
  if (!dressed_) {
    dressed_ = true;
    Label1->adjustSize();
  }
  QDialog::showEvent(event);
  CentreOnScreen(*this);
}

void TForm3::Image_urlMouseUp() { form1_.OpenHomePage(); }

void TForm3::Button_returnClick() { accept(); }
