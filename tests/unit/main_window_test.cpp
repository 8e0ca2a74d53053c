// The Qt window's keyboard: key and input-method events reach the game as the click on the
// key would, and what the window paints over the game screen never gets into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <cmath>

#include "app/main_window.h"
#include "game/key_play.h"
#include "platform/qt_host.h"
#include "platform/window_settings.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"

namespace {

using Log = std::vector<std::string>;

// The window with the screen and the window manager's frame in the test's hands.
class TestWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  QSize frame{0, 0};
  QRect area;  // empty: the real screen's

 protected:
  QSize FrameSize() const override { return frame; }
  QRect AvailableArea() const override { return area.isEmpty() ? MainWindow::AvailableArea() : area; }
};

// Relative luminance and contrast ratio as the accessibility guidelines define them, written
// out here so the test does not take the window's word for it.
double RelativeLuminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double ContrastRatio(QRgb a, QRgb b) {
  const double x = RelativeLuminance(a), y = RelativeLuminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

class WindowTest : public GameTest {
 protected:
  void SetUp() override {
    TestApp();
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
  }
  void TearDown() override {
    if (window_) window_->SetForm(nullptr);
  }
  // The game, dealt and waiting for a guess, in a shown window.
  TestWindow& Open(QRect area = {}) {
    StartAndPlay();
    host.ClearLog();
    window_ = std::make_unique<TestWindow>(qt_host_);
    window_->area = area;
    qt_host_.AttachWindow(window_.get(), [w = window_.get()](bool now) { w->ShowChanges(now); });
    window_->SetForm(form.get());
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }
  void Close() {
    window_->SetForm(nullptr);
    window_.reset();
  }
  void ClickKey(const char* hiragana) {
    const int code = *kana::CodeOf(hiragana);
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(KeyX(code), KeyY(code)));
  }
  void TypeKana(const QString& text) {
    QTest::sendKeyEvent(QTest::KeyAction::Click, window_.get(), Qt::Key_unknown, text, {});
  }
  void CommitText(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(window_.get(), &event);
  }
  // What the window shows now, as 0xFFRRGGBB pixels.
  QImage Shown() { return window_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  bool ShowsGameScreenOnly() {
    const QImage shown = Shown();
    const Surface& s = form->Image_main;
    for (int y = 0; y < s.Height(); ++y) {
      for (int x = 0; x < s.Width(); ++x) {
        if ((shown.pixel(x, y) | 0xFF000000u) != (s.Data()[y * s.Width() + x] | 0xFF000000u)) return false;
      }
    }
    return true;
  }

  void Press(Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(window_.get(), key);
  }
  // Moves the shown cursor from where it is to a key: up to the top row, along it, down the
  // column (none of the columns used here has a blank key).
  void MoveCursorTo(int code) {
    const KeyPlay& keys = *window_->Keys();
    Press(Qt::Key_Up, kana::Row(keys.CursorCode()));
    const int along = kana::FromLeft(kana::Column(code)) - kana::FromLeft(kana::Column(keys.CursorCode()));
    Press(along < 0 ? Qt::Key_Left : Qt::Key_Right, std::abs(along));
    Press(Qt::Key_Down, kana::Row(code));
    ASSERT_EQ(keys.CursorCode(), code);
  }

  QtHost qt_host_;
  std::unique_ptr<TestWindow> window_;
};

TEST_F(WindowTest, KeyAndInputMethodEventsGuessAsTheClickOnTheKey) {
  Open();
  ClickKey("さ");
  ClickKey("い");
  const Log clicked = host.log;
  const auto kept = dir.Read("volkarin2.dat");
  Close();

  const struct {
    const char* how;
    std::function<void()> type;
  } ways[] = {
      {"romaji keys", [this] { QTest::keyClicks(window_.get(), "sai"); }},
      {"kana keys", [this] { TypeKana("さ"), TypeKana("い"); }},
      {"katakana keys", [this] { TypeKana("サ"), TypeKana("イ"); }},
      {"an input method", [this] { CommitText("さい"); }},
  };
  for (const auto& way : ways) {
    NewRun();
    Open();
    way.type();
    EXPECT_EQ(host.log, clicked) << way.how;
    EXPECT_EQ(dir.Read("volkarin2.dat"), kept) << way.how;
    EXPECT_TRUE(ShowsGameScreenOnly()) << way.how;
    Close();
  }
}

TEST_F(WindowTest, AKanaLayoutsMarkJoinsTheKanaBeforeIt) {
  Open();
  TypeKana("か");
  EXPECT_EQ(form->key_used[5], 0) << "か waits for a mark";
  TypeKana("゛");
  EXPECT_EQ(form->key_used[50], 1);
  EXPECT_EQ(form->key_used[5], 0);
  // Without a mark the kana is guessed alone after a moment.
  TypeKana("さ");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->key_used[10] == 1; }, 10'000));
}

TEST_F(WindowTest, AutoRepeatAndModifiedKeysGuessNothing) {
  Open();
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", /*autorep=*/true);
  QApplication::sendEvent(window_.get(), &repeated);
  QTest::keyClick(window_.get(), Qt::Key_A, Qt::AltModifier);
  QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form->key_used[0], 0);
  EXPECT_EQ(host.log, Log{});
  QTest::keyClick(window_.get(), Qt::Key_A);
  EXPECT_EQ(form->key_used[0], 1);
}

TEST_F(WindowTest, CursorAndLettersArePaintedOverTheScreenNeverIntoIt) {
  Open();
  const std::vector<std::uint32_t> before(form->Image_main.Data(), form->Image_main.Data() + 544 * 450);
  const auto unchanged = [&] { return std::equal(before.begin(), before.end(), form->Image_main.Data()); };

  QTest::keyClick(window_.get(), Qt::Key_K);
  EXPECT_FALSE(ShowsGameScreenOnly()) << "the waiting letter is shown";
  EXPECT_TRUE(unchanged());
  QTest::keyClick(window_.get(), Qt::Key_Backspace);
  EXPECT_TRUE(ShowsGameScreenOnly());

  const QImage plain = Shown();
  QTest::keyClick(window_.get(), Qt::Key_Down);
  ASSERT_TRUE(window_->Keys()->CursorShown());
  EXPECT_NE(Shown().pixel(512, 290), plain.pixel(512, 290)) << "frame on あ";
  EXPECT_TRUE(unchanged());

  QTest::keyClick(window_.get(), Qt::Key_K);
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  EXPECT_TRUE(ShowsGameScreenOnly()) << "Esc takes both away";
  EXPECT_TRUE(unchanged());
  EXPECT_EQ(host.log, Log{});
  EXPECT_FALSE(host.closed);
}

TEST_F(WindowTest, TheKeyCursorStandsOutOnEveryKindOfKeyAtEveryZoom) {
  // Every pixel the cursor changes on a ring at least 2 px (times the zoom) thick, on each
  // side of the key, differs from what it was by a contrast of 3 : 1 or more: on a fresh key,
  // a used one, a key of a hinted column, and the keyboard's corners.
  const int a = 0, ka = 5, ko = 9, nu = 22, long_mark = 84, ra = 40;
  for (const int zoom : {1, 2}) {
    NewRun();
    dir.Write(window_settings::kFileName, "zoom=" + std::to_string(zoom) + "\n");
    Open(QRect(0, 0, 4000, 4000));
    ASSERT_EQ(window_->Zoom(), zoom);
    Guess("あ");  // used
    Miss(16);     // さ, か and な's columns framed as hints
    Press(Qt::Key_Down);
    for (const int code : {a, ka, ko, nu, long_mark, ra}) {
      MoveCursorTo(code);
      Press(Qt::Key_Escape);
      const QImage before = Shown();
      Press(Qt::Key_Down);  // shows the cursor where it was, without moving it
      const QImage after = Shown();
      const int left = (32 * kana::FromLeft(kana::Column(code))) * zoom, top = (290 + 32 * kana::Row(code)) * zoom;
      const int size = 32 * zoom;
      // The run of clearly changed pixels from each edge inwards, at every place along it.
      const auto changed = [&](int x, int y) { return ContrastRatio(before.pixel(x, y), after.pixel(x, y)) >= 3.0; };
      int thinnest = size;
      for (int i = 0; i < size; ++i) {
        const struct {
          int x, y, dx, dy;
        } sides[] = {{left + i, top, 0, 1},
                     {left + i, top + size - 1, 0, -1},
                     {left, top + i, 1, 0},
                     {left + size - 1, top + i, -1, 0}};
        for (const auto& side : sides) {
          int run = 0;
          while (run < size / 2 && changed(side.x + run * side.dx, side.y + run * side.dy)) ++run;
          thinnest = std::min(thinnest, run);
        }
      }
      EXPECT_GE(thinnest, 2 * zoom) << "key " << code << " at x" << zoom;
    }
    Close();
  }
}

TEST_F(WindowTest, TheKeptZoomStepsBackWhenTheFrameNoLongerFits) {
  // Zoom 2 fits this screen exactly without a title bar. The window manager frames the window
  // only after it is shown; from then on the zoom fits with the frame.
  NewRun();
  dir.Write(window_settings::kFileName, "zoom=2\n");
  Open(QRect(0, 0, 1088, 900));
  EXPECT_EQ(window_->Zoom(), 2);
  window_->frame = QSize(4, 28);
  window_->move(window_->pos() + QPoint(1, 1));  // what the frame's arrival does
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->Zoom(), 1);
  EXPECT_EQ(window_->size(), QSize(544, 450));
  EXPECT_EQ(dir.Read(window_settings::kFileName), "zoom=2\n") << "the kept zoom stays for a bigger screen";
  // A zoom the player chooses is theirs: the frame is taken into account, nothing steps back later.
  window_->area = QRect(0, 0, 2000, 2000);
  QTest::keyClick(window_.get(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(window_->Zoom(), 2);
  window_->frame = QSize(4, 30);
  window_->move(window_->pos() + QPoint(1, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->Zoom(), 2);
}

// A zoom leaves the window where the player put it while it still fits there, frame and all;
// one that would reach past the free area's edge moves back just far enough.
TEST_F(WindowTest, AZoomKeepsTheWindowWhereThePlayerPutIt) {
  const QRect area(0, 20, 1600, 1180);  // a panel takes the top 20 pixels
  const QSize frame(4, 28);
  const struct {
    const char* what;
    QPoint at;
    Qt::Key key;
    QPoint after;
  } cases[] = {
      {"grows where it fits", QPoint(300, 200), Qt::Key_Plus, QPoint(300, 200)},
      {"shrinks in place", QPoint(900, 700), Qt::Key_Minus, QPoint(900, 700)},
      {"back to 1 in place", QPoint(40, 60), Qt::Key_0, QPoint(40, 60)},
      // At zoom 2 the framed window is 1092 x 928.
      {"past the right edge", QPoint(700, 100), Qt::Key_Plus, QPoint(1600 - 1092, 100)},
      {"past the bottom edge", QPoint(10, 400), Qt::Key_Plus, QPoint(10, 1200 - 928)},
      {"past both", QPoint(1000, 900), Qt::Key_Plus, QPoint(1600 - 1092, 1200 - 928)},
  };
  for (const auto& c : cases) {
    NewRun();
    dir.Write(window_settings::kFileName, c.key == Qt::Key_Plus ? "zoom=1\n" : "zoom=2\n");
    Open(area);
    window_->frame = frame;
    window_->move(c.at);
    QCoreApplication::processEvents();
    ASSERT_EQ(window_->pos(), c.at) << c.what;
    QTest::keyClick(window_.get(), c.key, Qt::ControlModifier);
    EXPECT_EQ(window_->Zoom(), c.key == Qt::Key_Plus ? 2 : 1) << c.what;
    EXPECT_EQ(window_->pos(), c.after) << c.what;
    Close();
  }
}

TEST_F(WindowTest, ArrowsAndEnterPlayWithoutTheMouse) {
  Open();
  QTest::keyClick(window_.get(), Qt::Key_Left);   // shows the cursor on あ
  QTest::keyClick(window_.get(), Qt::Key_Left);   // か
  QTest::keyClick(window_.get(), Qt::Key_Space);  // guesses か
  EXPECT_EQ(form->key_used[5], 1);
  EXPECT_EQ(form->score, 10);
  QTest::keyClick(window_.get(), Qt::Key_Left);  // さ
  QTest::keyClick(window_.get(), Qt::Key_Return);
  QTest::keyClick(window_.get(), Qt::Key_Down);  // し
  QTest::keyClick(window_.get(), Qt::Key_Down);  // す
  QTest::keyClick(window_.get(), Qt::Key_Left);  // つ
  QTest::keyClick(window_.get(), Qt::Key_Left);  // ぬ
  QTest::keyClick(window_.get(), Qt::Key_Up);    // に
  QTest::keyClick(window_.get(), Qt::Key_Up);    // な
  QTest::keyClick(window_.get(), Qt::Key_Enter);
  EXPECT_EQ(form->phase, Phase::kSolved);
  EXPECT_FALSE(window_->Keys()->CursorShown()) << "the word is solved: Enter is the next-word button again";
  QTest::keyClick(window_.get(), Qt::Key_Return);
  EXPECT_EQ(form->question_no, 2);
  EXPECT_EQ(form->phase, Phase::kPlaying);
}

TEST_F(WindowTest, ZoomFollowsTheScreenAndTheKeptFile) {
  // The zoom kept in the save folder is taken up when the game is attached, as far as the
  // screen allows; a damaged file is zoom 1.
  const QSize screen = QApplication::primaryScreen()->availableGeometry().size();
  const int fits = window_settings::FittingZoom(8, 544, 450, 0, 0, screen.width(), screen.height(), 1.0);
  for (const auto& [text, wanted] : std::vector<std::pair<std::string, int>>{{"zoom=2\n", 2}, {"zoom=x\n", 1}}) {
    NewRun();
    dir.Write(window_settings::kFileName, text);
    Open();
    const int expected = std::min(wanted, fits);
    EXPECT_EQ(window_->Zoom(), expected) << text;
    EXPECT_EQ(window_->size(), QSize(544 * expected, 450 * expected)) << text;
    Close();
    EXPECT_EQ(dir.Read(window_settings::kFileName), text) << "taking the zoom up does not rewrite it";
  }
  // Ctrl+0 goes back to 1 and keeps it, in its own file: the records and the kept game are
  // not touched.
  NewRun();
  dir.Write(window_settings::kFileName, "zoom=2\n");
  Open();
  const std::string records = dir.Read("volkarin.dat");
  const std::string kept = dir.Read("volkarin2.dat");
  QTest::keyClick(window_.get(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(window_->Zoom(), std::min(2, fits));
  QTest::keyClick(window_.get(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(window_->Zoom(), 1);
  EXPECT_EQ(window_->size(), QSize(544, 450));
  EXPECT_EQ(dir.Read(window_settings::kFileName), "zoom=1\n");
  EXPECT_EQ(dir.Read("volkarin.dat"), records);
  EXPECT_EQ(dir.Read("volkarin2.dat"), kept);
}

TEST(WindowSettingsTest, ZoomTextAndFit) {
  const struct {
    const char* text;
    int zoom;
  } texts[] = {
      {"zoom=1\n", 1},  {"zoom=3\n", 3}, {"zoom=3\r\n", 3}, {"other=5\nzoom=2\n", 2}, {"zoom=8", 8},
      {"", 1},          {"zoom=0\n", 1}, {"zoom=9\n", 1},   {"zoom=22\n", 1},         {"zoom=-2\n", 1},
      {"zoom= 2\n", 1}, {"\xff\xfe", 1}, {"zoom=2x\n", 1},
  };
  for (const auto& t : texts) EXPECT_EQ(window_settings::ParseZoom(t.text), t.zoom) << t.text;
  for (int z = 1; z <= window_settings::kMaxZoom; ++z)
    EXPECT_EQ(window_settings::ParseZoom(window_settings::ZoomText(z)), z);

  const struct {
    int wanted, frame_w, frame_h, area_w, area_h;
    double dpr;
    int zoom;
  } fits[] = {
      {4, 0, 0, 2560, 1600, 1.0, 3},  // 1632 x 1350 fits; 2176 x 1800 does not
      {3, 0, 0, 2560, 1600, 1.0, 3},
      {2, 0, 0, 1088, 900, 1.0, 2},   // exactly
      {2, 2, 0, 1088, 900, 1.0, 1},   // the frame no longer fits
      {2, 0, 0, 1920, 1080, 2.0, 2},  // at ratio 2, zoom 2 is 4 device pixels: 1088 x 900 logical
      {2, 0, 0, 1280, 800, 2.0, 1},
      {2, 0, 0, 2200, 1000, 1.5, 2},  // ratio 1.5 counts as 1: 1088 x 900 device = 726 x 600
      {5, 0, 0, 100, 100, 1.0, 1},    // never below 1
      {0, 0, 0, 2560, 1600, 1.0, 1},
  };
  for (const auto& f : fits) {
    EXPECT_EQ(window_settings::FittingZoom(f.wanted, 544, 450, f.frame_w, f.frame_h, f.area_w, f.area_h, f.dpr), f.zoom)
        << f.wanted << " " << f.area_w << "x" << f.area_h << " @" << f.dpr;
  }
  EXPECT_EQ(window_settings::DevicePixelsPerGamePixel(3, 2.5), 6);
  EXPECT_EQ(window_settings::LogicalSize(544, 2, 1.5), 726);
}

}  // namespace
