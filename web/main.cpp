// The game in a browser: the page (web/page/) makes the module while it takes the lock that keeps
// one game per browser; main() first waits until the page holds it and has copied the saved files
// into /save/ (it never goes on in a tab where another has the game). Here the window's part is
// played: the game made, the queued clicks and keys handed to it as the desktop's window does,
// the key cursor and the letters waiting shown over the canvas, and the message loop.
#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "game/form1.h"
#include "game/key_play.h"
#include "game/question_format.h"
#include "game/writings.h"
#include "game/zones.h"
#include "platform/contest_server.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/sheet_loader.h"
#include "store/records.h"
#include "view/key_cursor.h"
#include "web/screen_fit.h"
#include "web/web_host.h"

// How long a kana from a kana layout waits for a ゛ or ゜ before it is guessed alone (as on
// the desktop).
constexpr int kMarkWaitMs = 800;

// The key cursor (null: none), the letters waiting and the ended word's writing, drawn by the
// page over the canvas, never into it. `centre` is the middle of the card row.
EM_JS(void, page_overlay, (const std::uint32_t* ring, int x, int y, const char* pending, const char* writing,
                           int centre), {
  let cursor = null;
  if (ring) {
    cursor = {x : x, y : y, image : new ImageData(32, 32)};
    for (let i = 0; i < 32 * 32; ++i) {
      const p = ring + 4 * i;
      cursor.image.data[4 * i] = HEAPU8[p + 2];
      cursor.image.data[4 * i + 1] = HEAPU8[p + 1];
      cursor.image.data[4 * i + 2] = HEAPU8[p];
      cursor.image.data[4 * i + 3] = HEAPU8[p + 3];
    }
  }
  globalThis.volkarinPage.overlay(cursor, UTF8ToString(pending), UTF8ToString(writing), centre);
});

// Asks the site for its contest-server.txt; the answer comes back as a kContestServer event, at
// most 3 s later. The game is not held meanwhile: the figure goes on moving.
EM_JS(void, page_ask_contest_server, (), { globalThis.volkarinPage.askContestServer(); });

// A file of the class's own words the site's contest server hands out (null: none).
EM_ASYNC_JS(char*, page_class_file, (const char* name), {
  const text = await globalThis.volkarinPage.classFile(UTF8ToString(name));
  if (text === null) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

// The class's level the contest server that serves the game names for a device with no records
// yet: 0 kids, 1 adults, -1 none.
EM_JS(int, page_first_level, (), {
  const level = globalThis.volkarinPage.firstLevel();
  return level === 'k' ? 0 : level === 'a' ? 1 : -1;
});

// The saved files in /save/, once the page holds the game's lock and has read them: made before
// that, the module waits here, and never goes on in a tab where another has the game.
EM_ASYNC_JS(void, page_saved_files, (), { await globalThis.volkarinPage.savedFiles(); });

EM_JS(void, page_ended, (), { globalThis.volkarinPage.ended(); });

// An exception that ended the game itself: the page says what it was.
EM_JS(void, page_error, (const char* what), { globalThis.volkarinPage.error(UTF8ToString(what)); });

extern "C" {
/// Bytes a text takes in CP932, for the name box's limit (the page asks while the player types).
EMSCRIPTEN_KEEPALIVE int volkarin_cp932_length(const char* utf8) {
  return static_cast<int>(cp932::EncodedLength(utf8));
}
/// The game's fit in a window of that many device pixels, one part at a time (numbers cross to
/// the page, a struct would not): 0 the scale, 1 and 2 the picture's width and height in device
/// pixels, 3 the whole multiple it is first drawn at.
EMSCRIPTEN_KEEPALIVE double volkarin_fit(double width, double height, int part) {
  const screen_fit::Fit fit = screen_fit::FitWindow(width, height);
  switch (part) {
    case 1:
      return fit.width;
    case 2:
      return fit.height;
    case 3:
      return fit.sharp;
    default:
      return fit.scale;
  }
}
}

namespace {

class WebWindow {
 public:
  WebWindow(web::WebHost& host, TForm1& form) : host_(host), form_(form), keys_(form) {
    host_.OnInput([this](const web::Event& e) { Take(e); });
  }
  ~WebWindow() { host_.OnInput({}); }
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  /// The message loop: until the game closes its window.
  void Run() {
    RefreshOverlay();
    while (!host_.CloseRequested()) {
      int timeout = -1;
      if (keys_.HoldsKana()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mark_deadline_ - Clock::now());
        timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      const web::Event e = host_.WaitInMainLoop(timeout);
      if (e.type == web::Event::kNone) {
        if (keys_.HoldsKana()) Deliver([this] { keys_.FinishHeldKana(); });
        continue;
      }
      if (e.type == web::Event::kTick) {
        Deliver([this] { host_.Tick(); });
        continue;
      }
      Take(e);
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  /// One click or key, as the desktop's window hands it to the game.
  void Take(const web::Event& e) {
    using web::Event;
    switch (e.type) {
      case Event::kMouseDown:
        Deliver([&] { keys_.RunCommand([&] { form_.Image_mainMouseDown(Button(e.c), {}, e.a, e.b); }); });
        return;
      case Event::kMouseUp:
        // The contest button: where the entry posts is asked of the site at each entry.
        // Only where that button enters the contest (the idle screen, questions verified). The
        // release reaches the game once the answer is here.
        if (zones::kZone3.Contains(e.a, e.b) && form_.phase == Phase::kIdle && form_.questions_verified) {
          contest_click_ = e;
          page_ask_contest_server();
          return;
        }
        Deliver([&] { keys_.RunCommand([&] { form_.Image_mainMouseUp(Button(e.c), {}, e.a, e.b); }); });
        return;
      case Event::kContestServer:
        TakeContestServer(e);
        return;
      case Event::kCommit: {
        std::u32string text;
        for (std::size_t i = 0; i < e.text.size();) text += NextCodePoint(e.text, i);
        Deliver([&] { keys_.Commit(text); });
        return;
      }
      case Event::kKey:
        TakeKey(e);
        return;
      case Event::kTick:
        Deliver([this] { host_.Tick(); });
        return;
      default:
        return;  // a box's answer with no box open: nothing to answer
    }
  }

  /// The site's answer for the contest button released before it: a box where it did not come,
  /// else the button's release as it was.
  void TakeContestServer(const web::Event& answer) {
    if (!contest_click_) return;
    const web::Event click = *contest_click_;
    contest_click_.reset();
    // Input taken while the site was asked may have left the idle screen.
    if (form_.phase != Phase::kIdle || !form_.questions_verified) return;
    if (answer.a != web::Event::kAddressCame) {
      host_.ShowMessage(answer.a == web::Event::kDeviceOffline ? web::kContestOffline : web::kContestSilent,
                        MessageIcon::kWarning);
      return;
    }
    host_.SetContestServerBase(ValidServerBase(answer.text).value_or(""));
    Deliver([&] { keys_.RunCommand([&] { form_.Image_mainMouseUp(Button(click.c), {}, click.a, click.b); }); });
  }

  void TakeKey(const web::Event& e) {
    using web::Event;
    switch (e.a) {
      case Event::kChar:
        Deliver([&] { keys_.Type(static_cast<char32_t>(e.b)); });
        return;
      case Event::kBackspace:
        Deliver([this] { keys_.Backspace(); });
        return;
      case Event::kEscape:
        Deliver([this] { keys_.Escape(); });
        return;
      case Event::kEnter:
        Deliver([this] { keys_.Enter(); });
        return;
      case Event::kArrow:
        Deliver([&] { keys_.Arrow(e.c, e.d); });
        return;
      case Event::kHelp:
        Deliver([this] { keys_.Help(); });
        return;
      case Event::kQuit:
        Deliver([this] { keys_.Quit(); });
        return;
      default:
        return;
    }
  }

  static MouseButton Button(int button) {
    return button == 2 ? MouseButton::kRight : button == 1 ? MouseButton::kMiddle : MouseButton::kLeft;
  }

  static char32_t NextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(k < s.size() ? s[k] : 0); };
    const unsigned char lead = b(i);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (b(i + k) & 0x3F);
    i += n;
    return c;
  }

  template <class Handler>
  void Deliver(Handler&& handler) {
    // An exception that escapes a handler is reported in a box and the game goes on, as on
    // the desktop.
    try {
      handler();
    } catch (const std::exception& e) {
      host_.ShowMessage(e.what(), MessageIcon::kWarning);
    } catch (...) {
      host_.ShowMessage("unknown error", MessageIcon::kWarning);
    }
    host_.ShowChanges();
    RefreshOverlay();
  }

  void RefreshOverlay() {
    keys_.Settle();
    std::array<std::uint32_t, 32 * 32> ring{};
    int x = 0, y = 0;
    if (keys_.CursorShown()) {
      x = keys_.KeyX(keys_.CursorCode()) - 16;
      y = keys_.KeyY(keys_.CursorCode()) - 16;
      ring = key_cursor::Ring(form_.Image_main, x, y);
    }
    const std::string writing = form_.ended_line.empty() ? std::string() : Writing();
    // The middle of the card row: the first card's left edge to the last card's right edge.
    const int centre = form_.cards_x + (9 * 53 + 40) / 2;
    // Most ticks change none of it: the page is told only what changed.
    const bool shown = keys_.CursorShown();
    if (!overlay_sent_ || shown != sent_shown_ || (shown && (ring != sent_ring_ || x != sent_x_ || y != sent_y_)) ||
        keys_.Pending() != sent_pending_ || writing != sent_writing_ || centre != sent_centre_) {
      page_overlay(shown ? ring.data() : nullptr, x, y, keys_.Pending().c_str(), writing.c_str(), centre);
      overlay_sent_ = true;
      sent_shown_ = shown;
      sent_ring_ = ring;
      sent_x_ = x;
      sent_y_ = y;
      sent_pending_ = keys_.Pending();
      sent_writing_ = writing;
      sent_centre_ = centre;
    }
    if (keys_.HoldsKana()) {
      if (!holding_) mark_deadline_ = Clock::now() + std::chrono::milliseconds(kMarkWaitMs);
      holding_ = true;
    } else {
      holding_ = false;
    }
  }

  // The writing of the word last asked for, kept so that a repaint does not search the file.
  std::string Writing() {
    if (form_.ended_line != writing_line_ || form_.ended_difficulty != writing_level_) {
      writing_line_ = form_.ended_line;
      writing_level_ = form_.ended_difficulty;
      writing_ = form_.EndedWordWriting();
    }
    return writing_;
  }

  web::WebHost& host_;
  TForm1& form_;
  KeyPlay keys_;
  bool holding_ = false;
  Clock::time_point mark_deadline_{};
  std::optional<web::Event> contest_click_;  // the contest button's release, waiting for the address
  std::string writing_line_;
  int writing_level_ = -1;
  std::string writing_;
  // The overlay as the page last showed it.
  bool overlay_sent_ = false;
  bool sent_shown_ = false;
  std::array<std::uint32_t, 32 * 32> sent_ring_{};
  int sent_x_ = 0, sent_y_ = 0, sent_centre_ = 0;
  std::string sent_pending_, sent_writing_;
};

// Where the contest server serving this site has a word list for its class, that level's
// question, sum and writings files replace the level's own in the data folder: the game then
// loads, deals and verifies them as its own. All three or none. True when a level's were taken.
bool TakeClassWords() {
  bool taken = false;
  for (const int level : {0, 1}) {
    const char* names[] = {questions::FileFor(level), level == 0 ? questions::kKidsSumFile : questions::kAdultsSumFile,
                           writings::FileFor(level)};
    std::string texts[3];
    bool all = true;
    for (int i = 0; i < 3 && all; ++i) {
      char* text = page_class_file(names[i]);
      all = text != nullptr;
      if (all) texts[i] = text;
      std::free(text);
    }
    if (!all) continue;
    const std::string folder = DataFolderFor(ExecutablePath());
    for (int i = 0; i < 3; ++i) {
      std::FILE* file = std::fopen((folder + names[i]).c_str(), "wb");
      if (file == nullptr) continue;
      std::fwrite(texts[i].data(), 1, texts[i].size(), file);
      std::fclose(file);
    }
    taken = true;
  }
  return taken;
}

// The files play needs after the first picture. They carry the levels' own writings, so the
// class's words are put back over them: a class word's written form comes from the class's list.
// True when the class's words are in place.
bool AwaitLateFilesKeepingClassWords() {
  web::AwaitLateFiles();
  return TakeClassWords();
}

// The class's words, come after the title screen was drawn with the level's own (the first
// picture waits for no list): taken before any input, so the first deal is the class's, as it
// would have been had they come first. Nothing of the title screen shows the words.
void TakeQuestionsAgain(web::WebHost& host, TForm1& form) {
  const bool verified = form.questions_verified;
  form.LoadQuestionFile();
  form.VerifyQuestionSet();
  if (verified && !form.questions_verified) host.ShowMessage(texts::kUnverified, MessageIcon::kWarning);
}

}  // namespace

namespace {

// True when the save folder holds a kept game: its start deals cards before the first frame.
bool GameKept() {
  const auto bytes = ReadFileBytes(SaveFolderFor(ExecutablePath()) + files::kContinuation, 4);
  return bytes && bytes->size() == 4 && ((*bytes)[0] | (*bytes)[1] | (*bytes)[2] | (*bytes)[3]) != 0;
}

}  // namespace

// A device new to a contest server started with --level こども starts on こども: the records a
// first start writes, with the class's level, written before the game reads them. The adults'
// level is the game's own first choice, and a device with records keeps its own.
void StartOnTheClassLevel() {
  if (page_first_level() != 0) return;
  const std::string path = SaveFolderFor(ExecutablePath()) + files::kRecords;
  if (ReadFileBytes(path, store::kFileSize)) return;
  Records first;
  first.difficulty = 0;
  const store::Bytes44 bytes = store::EncodeRecords(first);
  if (WriteFileAtomically(path, bytes.data(), bytes.size())) return;
  // Where the browser keeps nothing, this visit still starts on the class's level.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int main() {
  web::WebHost host;
  try {
    // The sheets need nothing of the saved files: read while the page still takes the lock and
    // brings the saved files out of IndexedDB.
    SpriteSheets sheets = LoadSpriteSheets();
    page_saved_files();
    StartOnTheClassLevel();
    // The title screen needs neither the card sheet, nor the sheets' late rows, nor the
    // writings, nor the class's words; a resumed game deals its cards at once, so it waits for
    // them all (the class's within the page's limit) and has both sheets whole from its first frame.
    const bool kept = GameKept();
    if (kept) {
      AwaitLateFilesKeepingClassWords();
      web::FillLateBands(sheets.key, sheets.parts);
      sheets.card = LoadSurface(DataFolderFor(ExecutablePath()) + "sheets/Image_card.px");
    }
    TForm1 form1(host, sheets, ExecutablePath());
    host.AttachForm(&form1);
    {
      WebWindow window(host, form1);
      host.ShowChanges();
      // The first picture is up; the writes of the start, begun in the game's order while it
      // was drawn, are kept, and the files play needs are here, before any input is taken.
      web::FinishStartWrites();
      if (AwaitLateFilesKeepingClassWords() && !kept) TakeQuestionsAgain(host, form1);
      if (form1.Image_card.Empty()) {
        form1.Image_card = LoadSurface(DataFolderFor(ExecutablePath()) + "sheets/Image_card.px");
      }
      if (!kept) web::FillLateBands(form1.Image_Key, form1.Image_parts);
      // A fatal start-up error closes the window at the first tick, as on the desktop.
      if (!host.CloseRequested()) window.Run();
    }
    form1.FormDestroy();
  } catch (const std::exception& e) {
    page_error(e.what());
  }
  page_ended();
  return 0;
}
