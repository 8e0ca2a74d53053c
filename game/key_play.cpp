#include "game/key_play.h"

#include <utility>
#include <vector>

#include "game/form1.h"
#include "game/kana.h"
#include "game/zones.h"

KeyPlay::KeyPlay(TForm1& form) : form_(form) {
  // A box or dialog takes the player's attention: keys typed ahead for the game screen are
  // not played behind it or after it.
  form_.host.OnBoxOpening([this] { waiting_.clear(); });
}

KeyPlay::~KeyPlay() { form_.host.OnBoxOpening({}); }

int KeyPlay::KeyX(int code) const { return form_.keyboard_x + 32 * kana::FromLeft(kana::Column(code)) + 16; }
int KeyPlay::KeyY(int code) const { return form_.keyboard_y + 32 * kana::Row(code) + 16; }

bool KeyPlay::Busy() const { return running_ > 0 || (form_.phase == Phase::kPlaying && !form_.input_ready); }

void KeyPlay::ClickAt(int x, int y) {
  const Running running(*this);
  form_.Image_mainMouseDown(MouseButton::kLeft, {}, x, y);
  form_.Image_mainMouseUp(MouseButton::kLeft, {}, x, y);
}

void KeyPlay::Guess(const std::vector<int>& codes) {
  for (const int code : codes) {
    // Only a word in play takes guesses; the first kana of a pair may already have ended it.
    if (form_.phase != Phase::kPlaying) break;
    ClickAt(KeyX(code), KeyY(code));
  }
  if (form_.phase != Phase::kPlaying) ForgetWordKeys();
}

void KeyPlay::Forget() {
  reader_.Clear();
  waiting_.clear();
}

void KeyPlay::Take(Key key) {
  if (Busy()) {
    if (waiting_.size() < kMaxWaiting) waiting_.push_back(std::move(key));
    return;
  }
  Play(key);
  PlayWaiting();
}

void KeyPlay::PlayWaiting() {
  if (playing_waiting_) return;
  // Set while the kept keys play, and reset however that ends: a command that throws (the
  // window reports it and goes on) must not leave every later key kept and never played.
  struct Playing {
    explicit Playing(bool& flag) : flag_(flag) { flag_ = true; }
    ~Playing() { flag_ = false; }
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
    bool& flag_;
  } const playing(playing_waiting_);
  while (!waiting_.empty() && !Busy()) {
    // The command they waited for ended the word (solved, or the game lost): letters and
    // moves were typed for a word that is gone. F1 and the quit shortcut still stand, as a
    // click on their buttons after the command would.
    if (form_.phase != Phase::kPlaying) ForgetWordKeys();
    if (waiting_.empty()) break;
    const Key key = std::move(waiting_.front());
    waiting_.pop_front();
    Play(key);
  }
}

void KeyPlay::ForgetWordKeys() {
  reader_.Clear();
  std::erase_if(waiting_, [](const Key& key) { return key.kind != Key::Kind::kHelp && key.kind != Key::Kind::kQuit; });
}

void KeyPlay::Play(const Key& key) {
  switch (key.kind) {
    case Key::Kind::kChar:
      // Letters typed outside a word in play would join the next word's first kana.
      if (form_.phase == Phase::kPlaying) Guess(reader_.Feed(key.text[0]));
      return;
    case Key::Kind::kCommit:
      if (form_.phase == Phase::kPlaying) Guess(reader_.Commit(key.text));
      return;
    case Key::Kind::kBackspace:
      reader_.Backspace();
      return;
    case Key::Kind::kArrow:
      MoveCursor(key.dx, key.dy);
      return;
    case Key::Kind::kEnter:
      if (!reader_.Pending().empty()) {
        // Something waits: a held kana or a lone n is completed; letters that spell nothing
        // yet are dropped, as the next vowel would drop them, and nothing is guessed.
        const std::vector<int> completed = reader_.Finish();
        reader_.Clear();
        Guess(completed);
      } else if (cursor_shown_) {
        Guess({cursor_code_});
      } else if (form_.phase != Phase::kPlaying) {
        ClickAt(zones::kZone1.CentreX(), zones::kZone1.CentreY());
      }
      return;
    case Key::Kind::kHelp:
      ClickAt(zones::kHelpZone.CentreX(), zones::kHelpZone.CentreY());
      return;
    case Key::Kind::kQuit:
      ClickAt(zones::kZone5.CentreX(), zones::kZone5.CentreY());
      return;
  }
}

void KeyPlay::MoveCursor(int dx, int dy) {
  if (form_.phase != Phase::kPlaying) return;
  if (!cursor_shown_) {
    // The first arrow only shows where the cursor is.
    cursor_shown_ = true;
    return;
  }
  int from_left = kana::FromLeft(kana::Column(cursor_code_));
  int row = kana::Row(cursor_code_);
  // Step until a key with a kana; the keyboard wraps around at its edges.
  do {
    from_left = (from_left + dx + kana::kColumns) % kana::kColumns;
    row = (row + dy + kana::kRows) % kana::kRows;
  } while (kana::IsBlank(kana::Code(kana::FromLeft(from_left), row)));
  cursor_code_ = kana::Code(kana::FromLeft(from_left), row);
}

void KeyPlay::Type(char32_t c) { Take({Key::Kind::kChar, std::u32string(1, c)}); }

void KeyPlay::Commit(std::u32string_view text) { Take({Key::Kind::kCommit, std::u32string(text)}); }

void KeyPlay::FinishHeldKana() {
  // While a command runs the held kana waits on: the next key or the next wait completes it.
  if (Busy() || !reader_.HoldsKana()) return;
  Guess(reader_.Finish());
  PlayWaiting();
}

void KeyPlay::Backspace() { Take({Key::Kind::kBackspace, {}}); }

void KeyPlay::Escape() {
  Forget();
  cursor_shown_ = false;
}

void KeyPlay::Arrow(int dx, int dy) { Take({Key::Kind::kArrow, {}, dx, dy}); }

void KeyPlay::Enter() { Take({Key::Kind::kEnter, {}}); }

void KeyPlay::Help() { Take({Key::Kind::kHelp, {}}); }

void KeyPlay::Quit() { Take({Key::Kind::kQuit, {}}); }

void KeyPlay::Settle() {
  if (form_.phase != Phase::kPlaying) {
    cursor_shown_ = false;
    reader_.Clear();
  }
  PlayWaiting();
}
