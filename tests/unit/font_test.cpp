// The message boxes and dialogs speak Japanese: their texts must be drawn by a font that has
// the glyphs. Without a Japanese font every other test still passes while the player sees boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QMessageBox>
#include <QRawFont>
#include <QTextLayout>

#include "game/form1.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "font_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

TEST(FontTest, JapaneseTextsAreDrawnWithRealGlyphs) {
  App();
  const char* const samples[] = {texts::kNoQuestions, texts::kUnverified, texts::kKeepGame, texts::kNoBrowser,
                                 texts::kEmptyQuestions, "確認", "はい", "いいえ", "設定終了"};
  for (const char* sample : samples) {
    const QString text = QString::fromUtf8(sample).remove('\n');
    QTextLayout layout(text, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty()) << sample;
    for (const QGlyphRun& run : runs) {
      const QString family = run.rawFont().familyName();
      for (const quint32 glyph : run.glyphIndexes()) {
        EXPECT_NE(glyph, 0u) << sample << ": a missing glyph in " << family.toStdString();
      }
      EXPECT_FALSE(family.contains("DejaVu")) << sample << " fell back to " << family.toStdString();
    }
  }
}

}  // namespace
