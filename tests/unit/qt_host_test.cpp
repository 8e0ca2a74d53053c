// The Qt host's message boxes: titles, Japanese buttons, and what Esc does to a question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/qt_host.h"
#include "tests/support/qt_app.h"

namespace {

// Runs `step` on the message box once it is open.
void WhenBoxOpens(std::function<void(QMessageBox&)> step) {
  QTimer::singleShot(0, [step = std::move(step)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    step(*box);
  });
}

QPushButton* ButtonNamed(QMessageBox& box, const QString& text) {
  for (QAbstractButton* b : box.buttons()) {
    if (b->text() == text && b->isVisible()) return qobject_cast<QPushButton*>(b);
  }
  return nullptr;
}

TEST(QtHostTest, QuestionsAnswerOnlyYesOrNo) {
  TestApp();
  QtHost host;
  for (const bool yes : {true, false}) {
    WhenBoxOpens([yes](QMessageBox& box) {
      EXPECT_EQ(box.windowTitle(), "確認");
      EXPECT_EQ(box.icon(), QMessageBox::Question);
      // Esc first: it must not answer.
      QTest::keyClick(&box, Qt::Key_Escape);
      WhenBoxOpens([yes](QMessageBox& again) {
        QPushButton* button = ButtonNamed(again, yes ? "はい" : "いいえ");
        ASSERT_NE(button, nullptr);
        button->click();
      });
    });
    EXPECT_EQ(host.ShowMessage("次回ゲーム継続する？", MessageIcon::kQuestion),
              yes ? MessageAnswer::kYes : MessageAnswer::kNo);
  }
}

TEST(QtHostTest, WarningsHaveOneOkButton) {
  TestApp();
  QtHost host;
  WhenBoxOpens([](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle(), "確認");
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.text(), "ＷＥＢブラウザが起動できませんでした。");
    QPushButton* ok = ButtonNamed(box, "OK");
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  EXPECT_EQ(host.ShowMessage("ＷＥＢブラウザが起動できませんでした。", MessageIcon::kWarning), MessageAnswer::kOk);
}

TEST(QtHostTest, OpeningAMissingFileIsAFailure) {
  TestApp();
  QtHost host;
  EXPECT_FALSE(host.OpenInBrowser("/nonexistent/gohome.html"));
}

}  // namespace
