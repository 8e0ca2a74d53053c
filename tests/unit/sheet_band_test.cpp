// The browser draws its first frame before the card sheet and the sheets' late bands have come
// (web/sheet_band.h): every start must then draw exactly what it draws with the whole sheets.
// (A kept game's start waits for them: it deals its cards at once.)
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/records.h"
#include "tests/support/game_fixture.h"
#include "web/sheet_band.h"

namespace {

// The sheets as the browser has them at its first frame, with the bands' rows a colour no
// sheet holds, so a sprite taken from there shows.
SpriteSheets FirstFrameSheets(bool key_band = true, bool parts_band = true) {
  const SpriteSheets& whole = RealSheets();
  SpriteSheets early{whole.key, Surface(), whole.parts};
  if (key_band) {
    early.key.FillRect({0, sheet_band::kKeyLateTop, early.key.Width(), sheet_band::kKeyLateBottom},
                       Rgb(0x12, 0xF3, 0x45));
  }
  if (parts_band) {
    early.parts.FillRect({0, sheet_band::kPartsLateTop, early.parts.Width(), sheet_band::kPartsLateBottom},
                         Rgb(0x12, 0xF3, 0x45));
  }
  return early;
}

class SheetBandTest : public GameTest {
 protected:
  // The title screen as `sheets` draw it, from the files the case wrote.
  Surface TitleScreen(const SpriteSheets& sheets) {
    NewRunKeepingFiles();
    form = std::make_unique<TForm1>(host, sheets, dir.File("volkarin"));
    return form->Image_main;
  }
  void WriteRecords(const Records& records) {
    const store::Bytes44 bytes = store::EncodeRecords(records);
    dir.Write("volkarin.dat", std::string(bytes.begin(), bytes.end()));
  }
};

TEST_F(SheetBandTest, EveryStartDrawsItsFirstFrameWithoutTheLateSheets) {
  Records kids_best;
  kids_best.difficulty = 0;
  kids_best.high_score_kids = 98760;
  kids_best.kids_hs_year = "2026";
  kids_best.kids_hs_month = "12";
  kids_best.kids_hs_day = "18";
  Records adults_best;
  adults_best.high_score_adult = 1234560;
  adults_best.adult_hs_year = "2025";
  adults_best.adult_hs_month = "01";
  adults_best.adult_hs_day = "31";
  const struct Case {
    const char* what;
    std::optional<Records> records;
    bool sums_match;
  } cases[] = {
      {"a first visit", std::nullopt, true},
      {"the kids' level with a high score", kids_best, true},
      {"the adults' level with a high score", adults_best, true},
      {"a question file that fails its sum", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewRun();
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")}, c.sums_match);
    if (c.records) WriteRecords(*c.records);
    const Surface whole = TitleScreen(RealSheets());
    const Surface early = TitleScreen(FirstFrameSheets());
    EXPECT_TRUE(whole == early);
  }
}

// Not bands no screen uses: once play goes on, the keys tried and the figure's poses come from
// them.
TEST_F(SheetBandTest, PlayDrawsFromEachBand) {
  WriteOneWordQuestions(dir.path());
  const auto twelve_misses = [&](const SpriteSheets& sheets) {
    NewRun();
    form = std::make_unique<TForm1>(host, sheets, dir.File("volkarin"));
    Click(388, 130);
    Miss(12);
    return form->Image_main;
  };
  const Surface whole = twelve_misses(RealSheets());
  EXPECT_FALSE(whole == twelve_misses(FirstFrameSheets(true, false))) << "the key sheet's band";
  EXPECT_FALSE(whole == twelve_misses(FirstFrameSheets(false, true))) << "the parts sheet's band";
}

}  // namespace
