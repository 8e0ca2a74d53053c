// The contest from the button to the page file, through the fake host and the real name
// dialog (offscreen): every refusal, the dialog's ways of closing, the name kept in the box,
// and the page the entry leaves on disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "contest/entry_check.h"
#include "dialogs/contest_entry.h"
#include "dialogs/dialogs.h"
#include "platform/cp932.h"
#include "tests/support/contest_pages.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"

namespace {

using Action = std::function<void(TForm4&)>;

// Replaces the box's text through one input-method commit, so the whole string arrives in a single
// event, as from a Japanese input method. The dialog must have been shown before this runs, since
// Edit_name is null until then.
void Type(TForm4& d, const QString& text) {
  d.Edit_name->clear();
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(d.Edit_name, &commit);
}
Action TypeAndOk(const QString& text) {
  // The text is captured by value because the action runs later, from a timer, when the caller's
  // QString is already gone.
  return [text](TForm4& d) {
    Type(d, text);
    d.Button_ok->click();
  };
}

// Drives one contest entry from button to result. The click reaches the game, the game asks the
// host for the name dialog, and on_dialog runs the real TForm4 with the stored action playing the
// part of the player. What the game did is then read from host.log, the form's fields and the page
// on disk.
class ContestFlow : public GameTest {
 protected:
  void SetUp() override {
    TestApp();
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
    Start();
    // One dialog serves every entry of a test, which is what lets a test see the name left in the
    // box by the entry before.
    dialog = std::make_unique<TForm4>(*form);
    // Difficulty 0 takes the kids' score and date. These values become the texts 00001234 and
    // 030509 in the entry.
    form->difficulty = 0;
    form->high_score_kids = 1234;
    form->kids_hs_year = "2003";
    form->kids_hs_month = "05";
    form->kids_hs_day = "09";
    host.on_dialog = [this](ModalDialog which) {
      ASSERT_EQ(which, ModalDialog::kName);
      // Copied before exec() so a test can tell what the form held while the box was open, apart
      // from what OK stored afterwards.
      name_while_open = form->player_name;
      // The action has to be queued first because exec() does not return until the dialog closes.
      // The zero timer fires inside exec()'s own event loop, when the controls exist. An action
      // that leaves the dialog open would keep the test waiting here.
      QTimer::singleShot(0, [this] { action(*dialog); });
      dialog->exec();
    };
    host.ClearLog();
  }
  // Presses the contest button with the dialog doing `what` once it is open.
  void Enter(Action what) {
    // Kept in a member because the timer's lambda reads it through the fixture after this call has
    // gone on to the click.
    action = std::move(what);
    host.ClearLog();
    // The dialog's event loop runs nested inside this click, so the entry is finished when Enter
    // returns and callers can check the log at once.
    Click(456, 130);
  }
  std::string Page() const { return dir.Read(contest::kPageFile); }
  // For comparing with the UTF-8 literals of the tests. The fallback text matches no expected
  // page, so bytes that are not CP932 fail a comparison instead of throwing.
  std::string PageUtf8() const { return cp932::ToUtf8(Page()).value_or("<not CP932>"); }

  std::unique_ptr<TForm4> dialog;
  Action action;
  std::string name_while_open;
};

// The log of an entry that got as far as the name dialog and no further. Cases that end in a
// message append it to this.
const std::vector<std::string> kDialogOnly = {"cue hint.wav", "dialog name"};

TEST_F(ContestFlow, RefusalsBeforeTheDialog) {
  // Unverified questions: not a sound, not a box.
  form->questions_verified = false;
  // The action is handed over but never runs, because no dialog opens. The empty log also shows
  // that the verification check comes before the cue.
  Enter(TypeAndOk("ABC"));
  EXPECT_TRUE(host.log.empty());

  // The current level has no high score (the other one has): the cue, then the refusal.
  form->questions_verified = true;
  form->high_score_kids = 0;
  // The adults' 5000 must not count while difficulty is 0: only the score of the current level
  // decides.
  form->high_score_adult = 5000;
  Enter(TypeAndOk("ABC"));
  EXPECT_EQ(host.log, (std::vector<std::string>{"cue hint.wav", "box ハイスコアが０なので応募できません。"}));

  // Turning the sound off takes away the cue alone; the refusal still has to be shown.
  form->sound_on = false;
  Enter(TypeAndOk("ABC"));
  EXPECT_EQ(host.log, (std::vector<std::string>{"box ハイスコアが０なので応募できません。"}));
  EXPECT_FALSE(dir.Exists(contest::kPageFile));
}

// A name refused after OK still sets entry_confirmed and brings a message, while leaving the
// dialog without OK clears the flag and says nothing.
TEST_F(ContestFlow, RefusalsAfterTheDialog) {
  // Which message appears depends on what is left once trailing blanks are dropped. A tab and a
  // space leave nothing, so the name counts as missing; a tab between two kana stays inside and
  // counts as a character that cannot be used.
  const std::string no_name = "box あなたの名前が入力されていない為\nスコアコンテストに応募できません。";
  const std::string bad_char = "box お名前に使えない文字が含まれているため\nスコアコンテストに応募できません。";
  const struct {
    const char* what;
    Action action;
    std::vector<std::string> after;  // what follows the cue and the dialog
    bool confirmed;
  } cases[] = {
      {"empty", TypeAndOk(""), {no_name}, true},
      {"two spaces", TypeAndOk("  "), {no_name}, true},
      {"tab and space", TypeAndOk("\t "), {no_name}, true},
      {"full-width spaces", TypeAndOk("\xE3\x80\x80\xE3\x80\x80"), {no_name}, true},
      {"spaces of both widths", TypeAndOk(" \xE3\x80\x80 "), {no_name}, true},
      {"emoji", TypeAndOk("やま😀"), {bad_char}, true},
      {"accented", TypeAndOk("José"), {bad_char}, true},
      {"pasted line break inside", TypeAndOk("やま\nだ"), {bad_char}, true},
      {"pasted tab inside", TypeAndOk("や\tまだ"), {bad_char}, true},
      {"delete character", TypeAndOk("AB\x7F"), {bad_char}, true},
      {"cancel",
       [](TForm4& d) {
         // A valid name is typed before each way of leaving, so the silence that follows can only
         // come from the closing and not from an empty box.
         Type(d, "ABC");
         d.Button_cancel->click();
       },
       {},
       false},
      {"close box",
       [](TForm4& d) {
         Type(d, "ABC");
         d.close();
       },
       {},
       false},
      {"escape",
       [](TForm4& d) {
         Type(d, "ABC");
         // The key is sent to the box, where the player's focus would be, and must still close the
         // dialog as a cancel does.
         QTest::keyClick(d.Edit_name, Qt::Key_Escape);
       },
       {},
       false},
  };
  // The cases share one form, so their order matters: the refused names leave entry_confirmed
  // true, and the cancel after them must turn it false again.
  for (const auto& c : cases) {
    Enter(c.action);
    std::vector<std::string> expected = kDialogOnly;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(host.log, expected) << c.what;
    EXPECT_EQ(form->entry_confirmed, c.confirmed) << c.what;
    EXPECT_FALSE(dir.Exists(contest::kPageFile)) << c.what;
  }
  // The refused name stays in the box for the player to mend.
  Enter(TypeAndOk("やま😀"));
  EXPECT_EQ(dialog->Edit_name->text(), "やま😀");
  // Eight bytes of CP932, so the length limit plays no part. Had the box dropped the line break,
  // the name would have become やまだ and been accepted.
  Enter(TypeAndOk("やま\r\nだ"));
  EXPECT_EQ(dialog->Edit_name->text(), "やま\r\nだ");
}

// Follows an accepted name to its three resting places: the box keeps it as typed, player_name
// holds it padded, and the page carries it in the hidden field.
TEST_F(ContestFlow, AnEntryWritesThePageAndOpensIt) {
  Enter(TypeAndOk(" A"));
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"cue hint.wav", "dialog name", "browser " + form->save_dir + "oubo.html"}));
  EXPECT_TRUE(form->entry_confirmed);
  // Two characters and eight spaces make the ten bytes of the name field.
  EXPECT_EQ(form->player_name, " A        ") << "the leading space is kept, and the name is padded";
  EXPECT_EQ(form->entry_version, "ver1.04" + std::string(43, ' '));
  const auto verdict = contest_check::CheckEntryData(HiddenValue(Page()));
  ASSERT_TRUE(verdict.entry.has_value()) << verdict.reason;
  EXPECT_EQ(verdict.entry->name_bytes, " A        ");
  EXPECT_EQ(verdict.entry->score, 1234);

  // The second entry shows the name typed the first time; player_name is empty until OK.
  Enter([](TForm4& d) {
    // The box shows the two characters typed, not the ten of player_name: the padding never goes
    // back into the dialog.
    EXPECT_EQ(d.Edit_name->text(), " A");
    d.Button_ok->click();
  });
  // The first entry left the padded name in player_name, so an empty value here means the second
  // one cleared it before opening the dialog.
  EXPECT_EQ(name_while_open, "");
  EXPECT_EQ(form->player_name, " A        ");
}

// The page is written before the browser is started, so a browser that fails leaves a page behind,
// while a page that fails means no browser is tried.
TEST_F(ContestFlow, BrowserAndPageFailures) {
  host.browser_ok = false;
  Enter(TypeAndOk("ABC"));
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"cue hint.wav", "dialog name", "browser " + form->save_dir + "oubo.html",
                                      "box ＷＥＢブラウザが起動できませんでした。"}));
  EXPECT_TRUE(dir.Exists(contest::kPageFile)) << "the page stays on disk";

  // A folder the page cannot go to: no browser, and the player is told.
  dir.Remove(contest::kPageFile);
  form->save_dir = dir.File("missing-folder/");
  // The browser would work again, so its absence from the log is due to the page alone.
  host.browser_ok = true;
  Enter(TypeAndOk("ABC"));
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"cue hint.wav", "dialog name", "box 応募ページを作成できませんでした。"}));
}

TEST_F(ContestFlow, EdgeCasesOfThePage) {
  const std::string kids = "/cgi-bin/vkn_k_oubo.cgi";
  const std::string adults = "/cgi-bin/vkn_a_oubo.cgi";
  const struct {
    const char* what;
    int difficulty;
    std::int32_t high;
    const char *year, *month, *day;
    QString typed;
    // The score's eight digits and the date's six are cut into pairs for the items: 98760 becomes
    // 00098760 and then 00, 09, 87, 60. The date's three pairs appear twice, in items 22 to 24 and
    // again in 25 to 27.
    std::string s, d, script, name10;   // name10 in UTF-8
    std::array<const char*, 10> items;  // 39, 19, 20, 21, 22 .. 27
  } cases[] = {
      {"1234 on 03-05-09",
       0,
       1234,
       "2003",
       "05",
       "09",
       "ABC",
       "00001234",
       "030509",
       kids,
       "ABC       ",
       {"00", "00", "12", "34", "03", "05", "09", "03", "05", "09"}},
      {"no date",
       1,
       98760,
       "0000",
       "00",
       "00",
       "やまだ",
       "00098760",
       "000000",
       adults,
       "やまだ    ",
       {"00", "09", "87", "60", "00", "00", "00", "00", "00", "00"}},
      {"full-width spaces after the name",
       1,
       98760,
       "0000",
       "00",
       "00",
       "やまだ\u3000\u3000",
       "00098760",
       "000000",
       adults,
       "やまだ    ",
       {"00", "09", "87", "60", "00", "00", "00", "00", "00", "00"}},
      {"11 bytes",
       0,
       10,
       "2026",
       "12",
       "17",
       "Aあいうえお",
       "00000010",
       "261217",
       kids,
       "Aあいうえ ",
       {"00", "00", "00", "10", "26", "12", "17", "26", "12", "17"}},
      {"12 bytes",
       1,
       99999990,
       "1999",
       "01",
       "31",
       "あいうえおか",
       "99999990",
       "990131",
       adults,
       "あいうえお",
       {"99", "99", "99", "90", "99", "01", "31", "99", "01", "31"}},
      {"a pasted line end",
       0,
       50,
       "2026",
       "01",
       "02",
       "やまだ\r\n\t",
       "00000050",
       "260102",
       kids,
       "やまだ    ",
       {"00", "00", "00", "50", "26", "01", "02", "26", "01", "02"}},
      {"quote and friends",
       0,
       50,
       "2026",
       "01",
       "02",
       "a\"<&>b",
       "00000050",
       "260102",
       kids,
       "a\"<&>b    ",
       {"00", "00", "00", "50", "26", "01", "02", "26", "01", "02"}},
  };
  // Runs parallel to the items array of each case: entry k there is the expected text of item
  // item_no[k].
  const int item_no[] = {39, 19, 20, 21, 22, 23, 24, 25, 26, 27};
  for (const auto& c : cases) {
    // The level picks which score and date are filled in below and which script the form must post
    // to. The other level keeps the values of earlier cases.
    form->difficulty = c.difficulty;
    (c.difficulty == 1 ? form->high_score_adult : form->high_score_kids) = c.high;
    (c.difficulty == 1 ? form->adult_hs_year : form->kids_hs_year) = c.year;
    (c.difficulty == 1 ? form->adult_hs_month : form->kids_hs_month) = c.month;
    (c.difficulty == 1 ? form->adult_hs_day : form->kids_hs_day) = c.day;
    // The text comes in as one commit and is held to ten bytes. Aあいうえお needs eleven, so the last
    // kana goes, nine bytes remain and one space pads them.
    Enter(TypeAndOk(c.typed));
    // A refusal would write no page and leave the previous case's file to be read below, so the
    // case stops here.
    ASSERT_EQ(host.Entries("box ").size(), 0u) << c.what;
    for (int k = 0; k < 10; ++k)
      EXPECT_EQ(form->entry_items[static_cast<std::size_t>(item_no[k])], c.items[static_cast<std::size_t>(k)])
          << c.what << " item " << item_no[k];

    const std::string page = Page();
    EXPECT_EQ(page.find_first_of("\r\n"), std::string::npos) << "one line, no line end";
    // The Japanese labels are looked up in the UTF-8 form of the page, the form address and the
    // hidden value in its raw bytes.
    const std::string shown = PageUtf8();
    EXPECT_EQ(Between(shown, "ハイスコア： <FONT COLOR=\"#FFFFFF\">", "</FONT>"), c.s) << c.what;
    EXPECT_EQ(Between(shown, "ハイスコア日付： <FONT COLOR=\"#FFFFFF\">", "</FONT>"), c.d) << c.what;
    // The name is escaped for HTML where it is shown, so it must be unescaped before comparing;
    // the case with a quote, angle brackets and an ampersand depends on this.
    EXPECT_EQ(UnescapeHtml(Between(shown, "プレイヤー名： <FONT COLOR=\"#FFFFFF\">", "</FONT>")), c.name10) << c.what;
    EXPECT_EQ(Between(page, "<FORM ACTION=\"", "\""), "http://contest.example.invalid" + c.script) << c.what;
    EXPECT_EQ(cp932::ToUtf8(Sjis(form->player_name)), std::optional<std::string>(c.name10));

    // The hidden field carries the whole V however the name is made: no quote of the name
    // ends the attribute early.
    const std::string v = HiddenValue(page);
    // 182 digits, 11 separators, 10 bytes of name, 11 more separators and 50 of version make 264.
    // The offsets below rest on this sum, and substr would throw on a value that is too short.
    ASSERT_EQ(v.size(), 264u) << c.what;
    EXPECT_EQ(v.substr(182, 11), "%%%%%%%%%%%");
    EXPECT_EQ(v.substr(193, 10), Sjis(c.name10)) << c.what;
    EXPECT_EQ(v.substr(214), "ver1.04" + std::string(43, ' '));
    const auto verdict = contest_check::CheckEntryData(v);
    ASSERT_TRUE(verdict.entry.has_value()) << c.what << ": " << verdict.reason;
    EXPECT_EQ(verdict.entry->score_text, c.s);
    EXPECT_EQ(verdict.entry->date_text, c.d);
  }
}

TEST_F(ContestFlow, ThePageIsOurTextsByteForByte) {
  Enter(TypeAndOk("ABC"));
  const std::string page = PageUtf8();
  // V is drawn at random for each entry, so it is taken from the page itself. This test fixes
  // everything around it and leaves its content to the other tests.
  const std::string v = cp932::ToUtf8(HiddenValue(Page())).value_or("");
  const std::string expected =
      "<HTML><BODY><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
      "<TITLE>「ヴォルカリン」コンテスト応募ページ</TITLE></HEAD>"
      "<BODY BGCOLOR=\"#808000\" TEXT=\"#000000\">"
      "<FONT COLOR=\"#FFFFFF\"><BR><H2>「ヴォルカリン」スコアコンテスト応募ページ</H2></FONT>"
      "<FONT COLOR=\"#FFFF00\">★ベストスコアコンテストに応募しようといているゲームの内容です★</FONT><BR><BR>"
      "<UL>プレイヤー名： <FONT COLOR=\"#FFFFFF\">ABC       </FONT><BR>"
      "ハイスコア： <FONT COLOR=\"#FFFFFF\">00001234</FONT><BR>"
      "ハイスコア日付： <FONT COLOR=\"#FFFFFF\">030509</FONT><BR><BR>"
      "</FONT></UL><BR><FONT COLOR=\"#FFFF00\">"
      "★よろしければ、インターネットに接続されていることを確認し、<BR>\u3000下の「データ送信」ボタンを押して下さい。<"
      "BR>"
      "</FONT><BR>"
      "<FORM ACTION=\"" +
      form->contest_server_base +
      "/cgi-bin/vkn_k_oubo.cgi\" METHOD=\"POST\">"
      "<INPUT TYPE=\"hidden\" NAME=\"oubodata\" VALUE=\"" +
      v +
      "\"><BR>"
      "<DD><INPUT TYPE=\"submit\" VALUE=\"データ送信\">"
      "</FORM></BODY></HTML>";
  EXPECT_EQ(page, expected);
  // The expected page was built from this same field, so the comparison above would hold for any
  // address; its value has to be checked on its own.
  EXPECT_EQ(form->contest_server_base, "http://contest.example.invalid") << "the environment's, looked up at the entry";
}

TEST_F(ContestFlow, TheServerIsLookedUpAtEachEntry) {
  // The address changed while the game runs (here the environment; a configuration file the
  // same): the next entry posts there, and one taken away stops the next entry.
  const std::string before = std::getenv("VOLKARIN_CONTEST_SERVER_BASE");
  // The second base has a port and a path of its own, which must survive when the script's path is
  // added.
  for (const std::string base : {"http://one.example.invalid", "https://two.example.invalid:8443/contest"}) {
    ::setenv("VOLKARIN_CONTEST_SERVER_BASE", base.c_str(), 1);
    host.ClearLog();
    Enter(TypeAndOk("ABC"));
    EXPECT_EQ(Between(Page(), "<FORM ACTION=\"", "\""), contest::ScriptUrl(base, form->difficulty)) << base;
  }
  ::setenv("VOLKARIN_CONTEST_SERVER_BASE", "", 1);
  // An empty variable counts as no server. The cue still sounds, but the refusal comes in place of
  // the dialog.
  host.ClearLog();
  Enter(TypeAndOk("ABC"));
  EXPECT_EQ(host.log, (std::vector<std::string>{"cue hint.wav", "box スコアコンテストの応募先が設定されていません。"}));
  ::setenv("VOLKARIN_CONTEST_SERVER_BASE", before.c_str(), 1);
}

TEST_F(ContestFlow, WithNoServerTheEntryStopsBeforeTheNameDialog) {
  // The environment belongs to the whole process, so the value is put back for later tests. It is
  // copied into a string because the pointer from getenv may not outlive the setenv that follows.
  const std::string before = std::getenv("VOLKARIN_CONTEST_SERVER_BASE");
  ::setenv("VOLKARIN_CONTEST_SERVER_BASE", "", 1);
  Enter(TypeAndOk("ABC"));
  ::setenv("VOLKARIN_CONTEST_SERVER_BASE", before.c_str(), 1);
  EXPECT_EQ(host.log, (std::vector<std::string>{"cue hint.wav", "box スコアコンテストの応募先が設定されていません。"}));
  // The player is not asked for a name that could not be sent anywhere.
  EXPECT_TRUE(host.Entries("dialog").empty());
  EXPECT_FALSE(dir.Exists(contest::kPageFile));
  EXPECT_TRUE(form->player_name.empty());

  // The refusals that come before the dialog still come first.
  form->high_score_kids = 0;
  Enter(TypeAndOk("ABC"));
  EXPECT_EQ(host.log, (std::vector<std::string>{"cue hint.wav", "box ハイスコアが０なので応募できません。"}));
  form->high_score_kids = 1234;
  form->questions_verified = false;
  Enter(TypeAndOk("ABC"));
  EXPECT_TRUE(host.log.empty());
}

TEST_F(ContestFlow, TheNameDialog) {
  // The constructor makes no controls; the first show does. Code that touches a control must
  // therefore run after that.
  EXPECT_EQ(dialog->Edit_name, nullptr) << "no control before the dialog is first shown";
  dialog->show();
  ASSERT_NE(dialog->Edit_name, nullptr);
  EXPECT_TRUE(dialog->Edit_name->isVisible() && dialog->Button_ok->isVisible()) << "made before it shows";
  dialog->hide();
  EXPECT_EQ(dialog->size(), QSize(341, 132));
  EXPECT_EQ(dialog->windowTitle(), "VOLKARIN");
  EXPECT_EQ(dialog->Label1->geometry(), QRect(15, 10, 315, 40));
  EXPECT_TRUE(dialog->Label1->wordWrap());
  // The label breaks between words where we put the break: each line fits the label's width,
  // so Qt never has to wrap one (it would break inside ボタン), and the text is the same.
  const QString label = dialog->Label1->text();
  // Only the line breaks are taken out, so they may move without failing this, while a changed
  // word may not.
  EXPECT_EQ(
      QString(label).remove('\n'),
      "スコアコンテストに応募するには、「お名前」を入力して「OK」ボタンを押して下さい。（ハンドル名でもOKですよ）");
  const QFontMetrics metrics(dialog->Label1->font());
  const QStringList lines = label.split('\n');
  EXPECT_LE(lines.size() * metrics.lineSpacing(), dialog->Label1->height()) << "every line shows";
  for (const QString& line : lines) {
    EXPECT_LE(metrics.horizontalAdvance(line), dialog->Label1->width()) << line.toStdString();
  }
  EXPECT_EQ(dialog->Label2->geometry(), QRect(22, 61, 35, 12));
  EXPECT_EQ(dialog->Label2->text(), "お名前");
  EXPECT_EQ(dialog->Edit_name->geometry(), QRect(60, 56, 269, 20));
  // The box says its limit right under it, whole, clear of the box and the buttons.
  EXPECT_EQ(dialog->Label_limit->text(), "全角5文字（半角10文字）まで");
  const QRect limit = dialog->Label_limit->geometry();
  EXPECT_EQ(limit.left(), dialog->Edit_name->geometry().left());
  // QRect's bottom is its last row: the box starts at 56 and is 20 high, so its bottom is 75. The
  // limit text must fit from there to above the buttons at 98.
  EXPECT_GE(limit.top(), dialog->Edit_name->geometry().bottom());
  EXPECT_LT(limit.bottom(), dialog->Button_cancel->geometry().top());
  const QFontMetrics limit_metrics(dialog->Label_limit->font());
  EXPECT_LE(limit_metrics.horizontalAdvance(dialog->Label_limit->text()), limit.width());
  EXPECT_LE(limit_metrics.height(), limit.height());
  EXPECT_EQ(dialog->Button_cancel->geometry(), QRect(116, 98, 64, 23));
  EXPECT_EQ(dialog->Button_cancel->text(), "CANCEL");
  EXPECT_EQ(dialog->Button_ok->geometry(), QRect(181, 98, 64, 23));
  EXPECT_EQ(dialog->Button_ok->text(), "OK");
  EXPECT_TRUE(dialog->Button_ok->isDefault());
  EXPECT_EQ(dialog->font().pixelSize(), 12);
  // The keyboard order over the controls that take the focus.
  const auto next = [](QWidget* w) {
    // Labels and other widgets that take no focus are in the chain too and are stepped over. The
    // chain is a ring and the starting control takes the focus itself, so the walk ends.
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus);
    return w;
  };
  EXPECT_EQ(next(dialog->Edit_name), dialog->Button_cancel);
  EXPECT_EQ(next(dialog->Button_cancel), dialog->Button_ok);
  EXPECT_EQ(next(dialog->Button_ok), dialog->Edit_name);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);

  // Ten bytes of CP932 at most, typed or committed by an input method; Enter in the box is OK,
  // and the name the entry takes is the one the box showed.
  Enter([](TForm4& d) {
    d.Edit_name->clear();
    // Keys arrive one at a time, so the first ten letters are kept and K and L find no room.
    QTest::keyClicks(d.Edit_name, "ABCDEFGHIJKL");
    EXPECT_EQ(d.Edit_name->text(), "ABCDEFGHIJ");
    Type(d, "やまだたろうはなこさん");
    EXPECT_EQ(d.Edit_name->text(), "やまだたろ");
    // Return in the box must reach the default button, which ends exec() as a click on OK would.
    QTest::keyClick(d.Edit_name, Qt::Key_Return);
  });
  EXPECT_TRUE(form->entry_confirmed);
  // Five kana fill the ten bytes exactly, so no padding is seen here.
  EXPECT_EQ(form->player_name, "やまだたろ");
}

// The page carries ten bytes of CP932 of the name: the box takes no more, however the text
// arrives, and what does not fit is what was added last, never what the player had already.
TEST_F(ContestFlow, TheNameBoxHoldsWhatThePageCarries) {
  // The three ways text arrives: keys bring one character at a time, a commit brings a whole
  // string, and a paste inserts at the cursor.
  enum How { kKeys, kCommit, kPaste };
  const struct {
    const char* what;
    QString before;
    int cursor;  // -1: at the end; -2: all selected
    How how;
    QString input;
    QString after;
  } cases[] = {
      {"letters typed", "", -1, kKeys, "ABCDEFGHIJKL", "ABCDEFGHIJ"},
      {"a long commit keeps the kana that fit", "", -1, kCommit, "やまだたろうはなこさん", "やまだたろ"},
      {"a kana committed at the limit", "やまだたろ", -1, kCommit, "う", "やまだたろ"},
      {"a letter typed at the limit of kana", "やまだたろ", -1, kKeys, "A", "やまだたろ"},
      {"a kana fits one byte short of it only whole", "ABCDEFGHI", -1, kCommit, "あ", "ABCDEFGHI"},
      {"a letter fills the last byte", "Aあいうえ", -1, kKeys, "BC", "AあいうえB"},
      {"a mix", "ABC", -1, kCommit, "やまだ", "ABCやまだ"},
      {"half-width katakana are one byte", "", -1, kCommit, "ﾔﾏﾀﾞﾀﾛｳﾊﾅｺｻﾝ", "ﾔﾏﾀﾞﾀﾛｳﾊﾅｺ"},
      {"a character the page cannot carry counts two, never split", "ABCDEFGH", -1, kCommit, "😀😀", "ABCDEFGH😀"},
      {"nor half of one", "ABCDEFGHI", -1, kCommit, "😀", "ABCDEFGHI"},
      {"pasted in the middle: the paste gives way", "ABCDEFGH", 2, kPaste, "あいう", "ABあCDEFGH"},
      {"a commit over a selection replaces it", "ABCDEFGHIJ", -2, kCommit, "やまだたろうは", "やまだたろ"},
  };
  // Shown without exec(): the controls come into being and the box can be driven directly, with no
  // game entry behind it.
  dialog->show();
  QLineEdit& box = *dialog->Edit_name;
  for (const auto& c : cases) {
    box.setText(c.before);
    if (c.cursor == -2) {
      // Selected text gives way to the commit, so its ten bytes are free again and five kana fit.
      box.selectAll();
    } else {
      // Both size() and the cursor position count UTF-16 units, so the two agree for any text.
      box.setCursorPosition(c.cursor == -1 ? static_cast<int>(c.before.size()) : c.cursor);
    }
    switch (c.how) {
      case kKeys:
        QTest::keyClicks(&box, c.input);
        break;
      case kCommit: {
        QInputMethodEvent commit;
        commit.setCommitString(c.input);
        QApplication::sendEvent(&box, &commit);
        break;
      }
      case kPaste:
        // With ABCDEFGH in the box only two bytes are free: あ goes in after AB, the other two kana
        // are dropped, and CDEFGH stays untouched behind it.
        box.insert(c.input);
        break;
    }
    EXPECT_EQ(box.text(), c.after) << c.what;
    // Measures the limit apart from the expected text. The emoji after eight letters counts as two
    // and comes to exactly ten.
    EXPECT_LE(cp932::EncodedLength(box.text().toStdString()), 10u) << c.what;
  }
  dialog->hide();
}

}  // namespace
