// The message boxes and dialogs speak Japanese: their texts must be drawn by a font that has
// the glyphs. Without a Japanese font every other test still passes while the player sees boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QMessageBox>
#include <QRawFont>
#include <QTextLayout>

#include "game/form1.h"
#include "tests/support/qt_app.h"

namespace {

TEST(FontTest, JapaneseTextsAreDrawnWithRealGlyphs) {
  TestApp();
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
