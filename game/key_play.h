// Playing from the keyboard. Every key becomes what a click would be: a typed kana is a click
// on its key, Enter on the start or next-word button, F1 on HELP, Ctrl+Q on the quit button.
// Nothing here draws: the key cursor and the letters waiting are shown by the window, over
// the game screen, never in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/kana_input.h"

class TForm1;

class KeyPlay {
 public:
  explicit KeyPlay(TForm1& form) : form_(form) {}

  /// True while a guess is being handled: keys that would guess are dropped, as a second
  /// click is.
  bool Busy() const;

  /// A character typed on a key (romaji letter, "-", kana, ゛ or ゜).
  void Type(char32_t c);
  /// Text committed by an input method.
  void Commit(std::u32string_view text);
  /// Guesses a kana held for a ゛ or ゜ that did not come.
  void FinishHeldKana();
  /// Backspace: forgets the last letter waiting.
  void Backspace();
  /// Esc: forgets the letters waiting and hides the key cursor; nothing else.
  void Escape();
  /// An arrow key (dx, dy of -1, 0 or 1, on the screen): shows the key cursor, or moves it
  /// over the keys that hold a kana.
  void Arrow(int dx, int dy);
  /// Enter or Space: completes a kana waiting, else guesses the key under the cursor, else
  /// presses the start or next-word button.
  void Enter();
  /// F1: the HELP spot.
  void Help();
  /// Ctrl+Q: the quit button.
  void Quit();
  /// After every event: the key cursor lives only while a word is played.
  void Settle();

  bool CursorShown() const { return cursor_shown_; }
  /// Kana code of the key under the cursor.
  int CursorCode() const { return cursor_code_; }
  /// Letters (or a kana) waiting for the rest of a spelling, UTF-8.
  std::string Pending() const { return reader_.Pending(); }
  bool HoldsKana() const { return reader_.HoldsKana(); }

  /// The centre of a key on the game screen.
  static int KeyX(int code);
  static int KeyY(int code);

 private:
  void Guess(const std::vector<int>& codes);
  void ClickAt(int x, int y);

  TForm1& form_;
  kana_input::Reader reader_;
  bool cursor_shown_ = false;
  int cursor_code_ = 0;  // あ, the first key of the fifty-sound order
};
