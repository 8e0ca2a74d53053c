#include "web/web_host.h"

#include <emscripten.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "dialogs/dialog_rules.h"
#include "game/form1.h"
#include "platform/files.h"

// The page's side of every call below is globalThis.volkarinPage, made by web/page/main.js.

// Takes the oldest queued event into `fields` (type, a, b, c, d) and its text into `text`
// (UTF-8, at most `size` bytes); type 0 when nothing is queued.
EM_JS(void, page_next_event, (int* fields, char* text, int size), {
  const e = globalThis.volkarinPage.takeEvent();
  HEAP32[fields >> 2] = e ? e.type : 0;
  if (!e) return;
  HEAP32[(fields >> 2) + 1] = e.a | 0;
  HEAP32[(fields >> 2) + 2] = e.b | 0;
  HEAP32[(fields >> 2) + 3] = e.c | 0;
  HEAP32[(fields >> 2) + 4] = e.d | 0;
  stringToUTF8(e.text || "", text, size);
});

// Resolves once an event is queued, or after `timeout_ms` (negative: no limit).
EM_ASYNC_JS(void, page_wait_event, (int place, int timeout_ms), {
  await globalThis.volkarinPage.waitEvent(place, timeout_ms);
});

// Copies a rectangle of the game screen (0xFFRRGGBB words) onto the canvas.
EM_JS(void, page_paint, (const std::uint32_t* pixels, int stride, int x, int y, int w, int h), {
  const image = new ImageData(w, h);
  // Whole words at a time: red and blue trade places, green stays, alpha is opaque.
  const out = new Uint32Array(image.data.buffer);
  let o = 0;
  for (let row = 0; row < h; ++row) {
    let i = (pixels >> 2) + (y + row) * stride + x;
    const end = i + w;
    for (; i < end; ++i, ++o) {
      const p = HEAPU32[i];
      out[o] = 0xFF000000 | (p & 0x0000FF00) | ((p >>> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
  }
  globalThis.volkarinPage.paint(image, x, y);
});

EM_JS(void, page_open_box, (const char* text, int question), {
  globalThis.volkarinPage.openBox(UTF8ToString(text), question !== 0);
});

EM_JS(void, page_close_box, (), { globalThis.volkarinPage.closeBox(); });

EM_JS(void, page_open_settings, (int sound_on, int level, int allowed), {
  globalThis.volkarinPage.openSettings(sound_on !== 0, level, allowed !== 0);
});

// The about dialog's picture: 127 x 223 pixels, 0xFFRRGGBB words.
EM_JS(void, page_open_about, (const std::uint32_t* pixels, int w, int h), {
  const image = new ImageData(w, h);
  for (let i = 0; i < w * h; ++i) {
    const p = pixels + 4 * i;
    image.data[4 * i] = HEAPU8[p + 2];
    image.data[4 * i + 1] = HEAPU8[p + 1];
    image.data[4 * i + 2] = HEAPU8[p];
    image.data[4 * i + 3] = 255;
  }
  globalThis.volkarinPage.openAbout(image);
});

EM_JS(void, page_open_name, (), { globalThis.volkarinPage.openName(); });

EM_JS(void, page_close_dialog, (), { globalThis.volkarinPage.closeDialog(); });

EM_JS(void, page_play_sound, (const char* name), { globalThis.volkarinPage.playSound(UTF8ToString(name)); });

// Shows a page the game wrote (its bytes) in the tab the player's click opened; 1 when it shows.
EM_JS(int, page_open_bytes, (const char* bytes, int size), {
  return globalThis.volkarinPage.openPage(HEAPU8.slice(bytes, bytes + size)) ? 1 : 0;
});

// Opens a page of the site (the home page) by its file name; 1 when it opened.
EM_JS(int, page_open_site_file, (const char* name), {
  return globalThis.volkarinPage.openSiteFile(UTF8ToString(name)) ? 1 : 0;
});

// Posts a contest entry from the page when the contest server is the site's own: 1, and the
// answer comes into the queue (kEntryAnswer); 0 when the server is another origin's, whose page
// then opens in a tab as before.
EM_JS(int, page_post_entry, (const char* url, const char* body),
      { return globalThis.volkarinPage.postEntry(UTF8ToString(url), UTF8ToString(body)) ? 1 : 0; });

// The server's answer to an entry, in its own box with a button back to the game.
EM_JS(void, page_open_answer, (const char* text), { globalThis.volkarinPage.openAnswer(UTF8ToString(text)); });

EM_JS(int, page_today, (), { return globalThis.volkarinPage.today(); });

EM_JS(double, page_seconds, (), { return globalThis.volkarinPage.seconds(); });

// The next tick in `delay_ms` (the one before it forgotten), or none with a negative delay.
EM_JS(void, page_timer, (int delay_ms), { globalThis.volkarinPage.timer(delay_ms); });

namespace web {
namespace {

Event TakeEvent() {
  int fields[5] = {};
  static char text[1024];
  page_next_event(fields, text, sizeof text);
  Event e;
  e.type = fields[0];
  if (e.type == Event::kNone) return e;
  e.a = fields[1];
  e.b = fields[2];
  e.c = fields[3];
  e.d = fields[4];
  e.text = text;
  return e;
}

// What the game says of an entry's answer: the server's own sentence where it gave one.
std::string EntrySentence(const Event& answer) {
  switch (answer.a) {
    case Event::kEntrySaid:
      return answer.text;
    case Event::kDeviceOffline:
      return "おうぼを おくれませんでした。インターネットに つながっているか たしかめてね。";
    case Event::kServerSilent:
      return kContestSilent;
    case Event::kServerFailed:
      return kContestFailed;
    default:
      return "おうぼを うけつけて もらえませんでした。";
  }
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The one host of the module (main() makes it), for the file writes that show the picture
// before they wait.
WebHost* running_host = nullptr;

}  // namespace

WebHost::WebHost() { running_host = this; }

WebHost::~WebHost() {
  if (running_host == this) running_host = nullptr;
}

void ShowPendingChanges() {
  if (running_host != nullptr) running_host->ShowChanges();
}

void WebHost::ShowChanges() {
  if (form_ == nullptr || form_->Image_main.Empty()) return;
  const Rect r = form_->Image_main.TakeChanged();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  page_paint(form_->Image_main.Data(), form_->Image_main.Width(), r.left, r.top, r.Width(), r.Height());
}

Event WebHost::Wait(WaitPlace place, int timeout_ms) {
  Event e = TakeEvent();
  if (e.type != Event::kNone) return e;
  // Nothing is queued, no tick either: the game is as the next event will find it.
  ArmTimer();
  page_wait_event(static_cast<int>(place), timeout_ms);
  return TakeEvent();
}

Event WebHost::WaitInMainLoop(int timeout_ms) {
  ShowChanges();
  return Wait(WaitPlace::kMainLoop, timeout_ms);
}

void WebHost::Tick() {
  if (!beat_.On() || !on_tick_) return;
  beat_.Fire(TickBeat::Clock::now());
  on_tick_();
}

void WebHost::ArmTimer() {
  if (beat_.On()) page_timer(static_cast<int>(beat_.Arm(TickBeat::Clock::now()).count()));
}

void WebHost::Pause(int milliseconds) {
  if (close_requested_) return;
  // The picture the wait is for goes up first; nothing the page queues meanwhile is taken.
  ShowChanges();
  emscripten_sleep(static_cast<unsigned>(milliseconds < 0 ? 0 : milliseconds));
}

void WebHost::ProcessMessages() {
  if (close_requested_) return;
  ShowChanges();
  // What is queued now, and only that: a click arriving later waits for the next pump.
  for (int queued = 0; queued < 256; ++queued) {
    const Event e = TakeEvent();
    if (e.type == Event::kNone) break;
    if (e.type == Event::kTick) {
      Tick();
      ShowChanges();
    } else if (deliver_) {
      deliver_(e);
    }
  }
  // The command goes on from here: the ticks of its next pump as it now stands.
  ArmTimer();
}

bool WebHost::TickInBox(const Event& e) {
  if (e.type != Event::kTick) return false;
  Tick();
  ShowChanges();
  return true;
}

MessageAnswer WebHost::ShowMessage(const std::string& text, MessageIcon icon, MessageAnswer) {
  BoxOpening();
  ShowChanges();
  const bool question = icon == MessageIcon::kQuestion;
  page_open_box(text.c_str(), question ? 1 : 0);
  for (;;) {
    const Event e = Wait(WaitPlace::kBox, -1);
    if (TickInBox(e) || e.type != Event::kBoxAnswer) continue;
    if (!question) {
      page_close_box();
      return MessageAnswer::kOk;
    }
    if (e.a == 1 || e.a == 2) {
      page_close_box();
      return e.a == 1 ? MessageAnswer::kYes : MessageAnswer::kNo;
    }
  }
}

void WebHost::ShowModal(ModalDialog dialog) {
  if (close_requested_ || form_ == nullptr) return;
  BoxOpening();
  ShowChanges();
  switch (dialog) {
    case ModalDialog::kSettings:
      RunSettings();
      break;
    case ModalDialog::kAbout:
      RunAbout();
      break;
    case ModalDialog::kName:
      RunName();
      break;
  }
  page_close_dialog();
}

void WebHost::RunSettings() {
  TForm1& form = *form_;
  const bool allowed = dialog_rules::LevelChangeAllowed(form);
  page_open_settings(form.sound_on ? 1 : 0, form.difficulty == 1 ? 1 : 0, allowed ? 1 : 0);
  for (;;) {
    const Event e = Wait(WaitPlace::kBox, -1);
    if (TickInBox(e) || e.type != Event::kDialog) continue;
    switch (e.a) {
      case Event::kSoundChosen:
        dialog_rules::ChooseSound(form, e.b == 1);
        break;
      case Event::kLevelChosen:
        if (allowed) dialog_rules::ChooseLevel(form, e.b);
        break;
      case Event::kClearChosen:
        if (allowed) dialog_rules::ClearHighScore(form, e.b);
        break;
      case Event::kDialogClose:
        return;
      default:
        break;
    }
  }
}

void WebHost::RunAbout() {
  TForm1& form = *form_;
  // The help panel of the parts sheet, 1:1 on the dialog's brown ground.
  constexpr int kWidth = 127, kHeight = 223;
  static std::uint32_t picture[kWidth * kHeight];
  for (std::uint32_t& p : picture) p = Rgb(143, 75, 7);
  const Surface& parts = form.Image_parts;
  if (parts.Width() >= 451 && parts.Height() >= 586) {
    for (int y = 0; y < 148; ++y) {
      for (int x = 0; x < kWidth; ++x) picture[y * kWidth + x] = parts.Pixel(324 + x, 438 + y);
    }
  }
  page_open_about(picture, kWidth, kHeight);
  for (;;) {
    const Event e = Wait(WaitPlace::kBox, -1);
    if (TickInBox(e) || e.type != Event::kDialog) continue;
    if (e.a == Event::kHomePage) form.OpenHomePage();
    if (e.a == Event::kDialogClose) return;
  }
}

void WebHost::RunName() {
  TForm1& form = *form_;
  page_open_name();
  for (;;) {
    const Event e = Wait(WaitPlace::kBox, -1);
    if (TickInBox(e) || e.type != Event::kDialog) continue;
    if (e.a == Event::kNameOk) {
      dialog_rules::AcceptName(form, e.text);
      return;
    }
    if (e.a == Event::kNameCancel || e.a == Event::kDialogClose) {
      dialog_rules::CancelName(form);
      return;
    }
  }
}

void WebHost::PlaySound(const std::string& path) { page_play_sound(BaseName(path).c_str()); }

bool WebHost::OpenInBrowser(const std::string& path) {
  const std::string name = BaseName(path);
  // The home page is a page of the site; anything else is a page the game wrote.
  if (name == files::kHomePage) return page_open_site_file(name.c_str()) != 0;
  const auto bytes = ReadWholeFile(path, 1 << 20);
  if (!bytes) return false;
  return page_open_bytes(bytes->data(), static_cast<int>(bytes->size())) != 0;
}

bool WebHost::PostEntry(const std::string& script_url, const std::string& form_body) {
  ShowChanges();
  if (page_post_entry(script_url.c_str(), form_body.c_str()) == 0) return false;
  // Inside the OK, as on the desktop, but the figure goes on moving until the answer comes:
  // the ticks run as under a box, anything else the player does meanwhile is dropped.
  Event answer;
  do {
    answer = Wait(WaitPlace::kBox, -1);
  } while (TickInBox(answer) || answer.type != Event::kEntryAnswer);
  BoxOpening();
  ShowChanges();
  page_open_answer(EntrySentence(answer).c_str());
  // The figure goes on moving while the player reads, as under every box.
  for (;;) {
    const Event e = Wait(WaitPlace::kBox, -1);
    if (TickInBox(e) || e.type != Event::kBoxAnswer) continue;
    page_close_box();
    return true;
  }
}

LocalDate WebHost::Today() {
  const int packed = page_today();
  return {packed / 10000, packed / 100 % 100, packed % 100};
}

std::int64_t WebHost::CalendarSeconds() { return static_cast<std::int64_t>(page_seconds()); }

void WebHost::StartTimer(std::function<void()> on_tick) {
  on_tick_ = std::move(on_tick);
  beat_.Start(TickBeat::Clock::now());
  ArmTimer();
}

void WebHost::StopTimer() {
  beat_.Stop();
  page_timer(-1);
}

void WebHost::SetQuietTicks(QuietTicks quiet) { beat_.SetQuiet(std::move(quiet)); }

void WebHost::CloseMainWindow() { close_requested_ = true; }

}  // namespace web
