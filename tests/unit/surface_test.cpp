// The pixel surface and the masked copies built on it.
#include <gtest/gtest.h>

#include "platform/surface.h"
#include "tests/support/game_fixture.h"

namespace {

constexpr std::uint32_t kRed = Rgb(255, 0, 0);
constexpr std::uint32_t kBlue = Rgb(0, 0, 255);
constexpr std::uint32_t kGrey = Rgb(128, 128, 128);

TEST(SurfaceTest, RasterOpsPerPixel) {
  const struct {
    CopyMode mode;
    std::uint32_t src, dst, result;
  } cases[] = {
      {CopyMode::kSrcCopy, kRed, kBlue, kRed},
      {CopyMode::kSrcErase, kWhite, kBlack, kWhite},   // S AND NOT D
      {CopyMode::kSrcErase, kWhite, kWhite, kBlack},
      {CopyMode::kSrcErase, kBlack, kGrey, kBlack},
      {CopyMode::kSrcErase, kGrey, kBlack, kGrey},
      {CopyMode::kSrcInvert, kRed, kBlack, kRed},      // S XOR D
      {CopyMode::kSrcInvert, kWhite, kBlack, kWhite},
      {CopyMode::kSrcInvert, kWhite, kWhite, kBlack},
      {CopyMode::kSrcInvert, kRed, kRed, kBlack},
  };
  for (const auto& c : cases) {
    Surface src(1, 1, c.src), dst(1, 1, c.dst);
    dst.copy_mode = c.mode;
    dst.CopyRect({0, 0, 1, 1}, src, {0, 0, 1, 1});
    EXPECT_EQ(dst.Pixel(0, 0), c.result) << static_cast<int>(c.mode) << " " << std::hex << c.src << " " << c.dst;
  }
}

// A surface over pixels it does not own (the sheets in the executable) reads like any other and
// takes its own copy before the first change, so the borrowed pixels are never written.
TEST(SurfaceTest, BorrowedPixelsAreReadInPlaceAndNeverWritten) {
  const std::uint32_t borrowed[6] = {kRed, kBlue, kGrey, kBlue, kRed, kGrey};
  const struct {
    const char* change;
    void (*apply)(Surface& target, const Surface& other);
    std::uint32_t expected_00;
  } cases[] = {
      {"nothing", [](Surface&, const Surface&) {}, kRed},
      {"set pixel", [](Surface& t, const Surface&) { t.SetPixel(0, 0, kWhite); }, kWhite},
      {"fill",
       [](Surface& t, const Surface&) {
         t.FillRect({0, 0, 3, 2}, kBlack);
       },
       kBlack},
      {"copy onto it",
       [](Surface& t, const Surface& o) {
         t.CopyRect({0, 0, 1, 1}, o, {0, 0, 1, 1});
       },
       kWhite},
      {"copy within it",
       [](Surface& t, const Surface&) {
         t.CopyRect({0, 0, 2, 1}, t, {1, 0, 3, 1});
       },
       kBlue},
      {"write through Data()", [](Surface& t, const Surface&) { t.Data()[0] = kWhite; }, kWhite},
  };
  const Surface white(3, 2, kWhite);
  for (const auto& c : cases) {
    Surface surface = Surface::Borrow(borrowed, 3, 2);
    ASSERT_EQ(surface.Width(), 3);
    ASSERT_EQ(surface.Height(), 2);
    EXPECT_EQ(surface.Pixel(2, 1), kGrey) << c.change;
    const Surface copy = surface;  // a copy borrows too, and keeps what it saw
    c.apply(surface, white);
    EXPECT_EQ(surface.Pixel(0, 0), c.expected_00) << c.change;
    EXPECT_EQ(copy.Pixel(0, 0), kRed) << c.change;
    EXPECT_EQ(borrowed[0], kRed) << c.change << ": the borrowed pixels were written";
    EXPECT_EQ(borrowed[1], kBlue) << c.change << ": the borrowed pixels were written";
  }
  Surface owned(3, 2, kWhite);
  owned.CopyRect({0, 0, 3, 2}, Surface::Borrow(borrowed, 3, 2), {0, 0, 3, 2});
  EXPECT_TRUE(owned == Surface::Borrow(borrowed, 3, 2));
  EXPECT_TRUE(Surface::Borrow(nullptr, 3, 2).Empty());
}

TEST(SurfaceTest, CopiesAreClippedToBothSurfaces) {
  Surface src(545, 10, kRed);
  Surface dst(544, 10, kBlue);
  dst.CopyRect({0, 0, 545, 10}, src, {0, 0, 545, 10});  // reaches x = 545: clipped to 544
  EXPECT_EQ(dst.Pixel(543, 9), kRed);
  Surface small(4, 4, kBlue);
  small.CopyRect({-2, -2, 2, 2}, src, {0, 0, 4, 4});  // off the top-left corner
  EXPECT_EQ(small.Pixel(0, 0), kRed);
  EXPECT_EQ(small.Pixel(2, 2), kBlue);
  small.CopyRect({3, 3, 13, 13}, src, {540, 0, 550, 10});  // off both surfaces' edges
  EXPECT_EQ(small.Pixel(3, 3), kRed);
}

// A tiny parts sheet: the picture at (0,0) 3x1 = red, white, white; its mask at (0,1) =
// black, black, white. So: red over a black mask, white under a black mask, transparent.
class MaskedCopyTest : public GameTest {
 protected:
  void SetUp() override {
    WriteQuestions({LineOf("ねこ")}, {LineOf("ねこ")});
    Start();
    Surface parts(545, 685, kGrey);  // the board background is grey
    for (int x = 0; x < 3; ++x) {
      parts.SetPixel(x, 0, x == 0 ? kRed : kWhite);
      parts.SetPixel(x, 1, x < 2 ? kBlack : kWhite);
    }
    form->Image_parts = parts;
    form->Image_main = Surface(544, 450, kBlue);  // the screen shows something else
  }
};

TEST_F(MaskedCopyTest, OnBoardLaysTheBackgroundFromTheBoardPicture) {
  for (int times = 1; times <= 2; ++times) {
    form->DrawSpriteOnBoard(10, 20, 0, 0, 0, 1, 3, 1);
    EXPECT_EQ(form->Image_main.Pixel(10, 20), kRed) << times;
    EXPECT_EQ(form->Image_main.Pixel(11, 20), kWhite) << "white under a black mask shows white";
    EXPECT_EQ(form->Image_main.Pixel(12, 20), kGrey) << "transparent: the board background";
    EXPECT_EQ(form->Image_main.Pixel(13, 20), kBlue) << "nothing beyond the picture";
  }
  EXPECT_EQ(form->Image_buf.copy_mode, CopyMode::kSrcCopy);
}

TEST_F(MaskedCopyTest, OnScreenKeepsWhatTheScreenShows) {
  for (int times = 1; times <= 2; ++times) {
    form->DrawSpriteOnScreen(10, 20, 0, 0, 0, 1, 3, 1);
    EXPECT_EQ(form->Image_main.Pixel(10, 20), kRed) << times;
    EXPECT_EQ(form->Image_main.Pixel(11, 20), kWhite);
    EXPECT_EQ(form->Image_main.Pixel(12, 20), kBlue) << "transparent: the screen as it was";
  }
}

TEST_F(MaskedCopyTest, EmptySizeChangesNothing) {
  const Surface before = form->Image_main;
  form->DrawSpriteOnBoard(10, 20, 0, 0, 0, 1, 0, 1);
  form->DrawSpriteOnScreen(10, 20, 0, 0, 0, 1, 3, 0);
  EXPECT_TRUE(form->Image_main == before);
}

}  // namespace
