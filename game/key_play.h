// Playing from the keyboard. Every key becomes what a click would be: a typed kana is a click
// on its key, Enter on the start or next-word button, F1 on HELP, Ctrl+Q on the quit button.
// Keys that arrive while a command runs (cards turning, a word being dealt) wait in order and
// play once it has ended, exactly as if they had been typed after it: a spelling that
// straddles a card turn still makes the kana that was typed, and F1 or Ctrl+Q opens its box
// only once the cards lie still.
// Nothing here draws: the key cursor and the letters waiting are shown by the window, over
// the game screen, never in it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "game/kana_input.h"

class TForm1;

class KeyPlay {
 public:
  /// Keys kept while a command runs; more are dropped.
  static constexpr std::size_t kMaxWaiting = 32;

  explicit KeyPlay(TForm1& form);
  ~KeyPlay();
  KeyPlay(const KeyPlay&) = delete;
  KeyPlay& operator=(const KeyPlay&) = delete;

  /// True while a command runs (a guess, a deal): keys wait for it to end.
  bool Busy() const;

  /// A character typed on a key (romaji letter, "-", kana, ゛ or ゜).
  void Type(char32_t c);
  /// Text committed by an input method.
  void Commit(std::u32string_view text);
  /// Guesses a kana held for a ゛ or ゜ that did not come.
  void FinishHeldKana();
  /// Backspace: forgets the last letter waiting.
  void Backspace();
  /// Esc: forgets the letters and the keys waiting and hides the key cursor; nothing else.
  void Escape();
  /// An arrow key (dx, dy of -1, 0 or 1, on the screen): shows the key cursor, or moves it
  /// over the keys that hold a kana.
  void Arrow(int dx, int dy);
  /// Enter or Space: completes a kana waiting (a held kana, a lone n) and drops letters that
  /// spell nothing yet, guessing nothing else; with nothing waiting, guesses the key under the
  /// cursor, else presses the start or next-word button.
  void Enter();
  /// F1: the HELP spot. Typed while a command runs, it waits its turn like every key.
  void Help();
  /// Ctrl+Q: the quit button. Typed while a command runs, it waits its turn like every key.
  void Quit();
  /// Runs a command that came from elsewhere (a mouse press or release): keys typed while it
  /// runs wait for it, then play.
  template <class Command>
  void RunCommand(Command&& command) {
    {
      const Running running(*this);
      command();
    }
    PlayWaiting();
  }
  /// After every event: outside a word in play there is no cursor and nothing waits; keys
  /// kept while a command ran play once none runs.
  void Settle();

  bool CursorShown() const { return cursor_shown_; }
  /// Kana code of the key under the cursor.
  int CursorCode() const { return cursor_code_; }
  /// Letters (or a kana) waiting for the rest of a spelling, UTF-8.
  std::string Pending() const { return reader_.Pending(); }
  bool HoldsKana() const { return reader_.HoldsKana(); }
  /// Keys kept while a command runs.
  std::size_t Waiting() const { return waiting_.size(); }

  /// The centre of a key on the game screen.
  int KeyX(int code) const;
  int KeyY(int code) const;

 private:
  struct Key {
    enum class Kind { kChar, kCommit, kBackspace, kArrow, kEnter, kHelp, kQuit } kind;
    std::u32string text;
    int dx = 0, dy = 0;
  };
  // Counts a command in progress for as long as it lives, whatever way it ends.
  class Running {
   public:
    explicit Running(KeyPlay& keys) : keys_(keys) { ++keys_.running_; }
    ~Running() { --keys_.running_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    KeyPlay& keys_;
  };

  /// Plays a key now, or keeps it when a command runs.
  void Take(Key key);
  void Play(const Key& key);
  /// Plays the keys kept, in order, for as long as no command runs.
  void PlayWaiting();
  /// The word the keys were typed for has ended: letters, moves and guesses kept for it go;
  /// F1 and the quit shortcut stay.
  void ForgetWordKeys();
  /// An arrow: shows the key cursor, or moves it over the keys with a kana.
  void MoveCursor(int dx, int dy);
  /// The word is no longer in play: letters and keys waiting are forgotten.
  void Forget();
  void Guess(const std::vector<int>& codes);
  void ClickAt(int x, int y);

  TForm1& form_;
  kana_input::Reader reader_;
  std::deque<Key> waiting_;
  int running_ = 0;
  bool playing_waiting_ = false;
  bool cursor_shown_ = false;
  int cursor_code_ = 0;  // あ, the first key of the fifty-sound order
};
