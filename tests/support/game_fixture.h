// A game in a temporary folder, run through the fake host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/form1.h"
#include "game/kana.h"
#include "tests/support/fake_host.h"

/// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  /// kMemory: in /dev/shm where there is one, for tests that write the kept game thousands of
  /// times (each write is flushed to its disk).
  enum class Where { kDisk, kMemory };
  explicit TempDir(Where where = Where::kDisk);
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;

 private:
  std::string path_;
};

/// A phase by name ("idle", "playing", "solved"), in failure messages.
std::ostream& operator<<(std::ostream& os, Phase phase);

/// The committed sprite sheets, decoded.
const SpriteSheets& RealSheets();

/// The question line of a word given in hiragana ("ねこ" -> "2309").
std::string LineOf(const std::string& hiragana);

/// Little-endian 32-bit words as bytes.
std::string Words(const std::vector<std::int32_t>& words);

/// The 44 bytes of a continuation file: the kept score, difficulty, word number and misses.
std::string ContinuationFile(std::int32_t score, std::int32_t difficulty, std::int32_t question_no,
                             std::int32_t misses);

/// Writes both question files into `folder` with sum files that match (or, with
/// `kids_sum_matches` false, a kids sum that does not, so the start-up warns).
void WriteQuestionFiles(const std::string& folder, const std::vector<std::string>& kids,
                        const std::vector<std::string>& adults, bool kids_sum_matches = true);
/// One known word for each level, "ねこ" for the kids and "さかな" for the adults, so the
/// guesses of a test are known to hit.
void WriteOneWordQuestions(const std::string& folder);

/// What the host logs while `cards` face-down cards are dealt.
std::vector<std::string> DealLog(int cards);

class GameTest : public ::testing::Test {
 protected:
  /// The folder is a portable game folder: the game reads and writes there, nowhere else.
  explicit GameTest(TempDir::Where where = TempDir::Where::kDisk);

  TempDir dir;
  FakeHost host;
  std::unique_ptr<TForm1> form;

  /// Both question files with sum files that match (or, with `verified` false, a kids sum that does not).
  void WriteQuestions(const std::vector<std::string>& kids, const std::vector<std::string>& adults,
                      bool verified = true);
  /// Forgets the last run: a new host, no records and no kept game (the question files stay).
  void NewRun();
  /// A new host and window over the same files: the next start of the game.
  void NewRunKeepingFiles();
  /// Runs the start-up sequence.
  TForm1& Start();
  /// Starts, then presses the start button and returns once the first word is dealt.
  TForm1& StartAndPlay();
  /// A press and a release at one point.
  void Click(int x, int y);
  /// The centre of the key of a kana code on the screen.
  static int KeyX(int code) { return 32 * kana::FromLeft(kana::Column(code)) + 16; }
  static int KeyY(int code) { return 290 + 32 * kana::Row(code) + 16; }
  /// Clicks the key of one hiragana.
  void Guess(const std::string& hiragana);
  /// Clicks every key of the keyboard not in `word_codes`, until `misses` misses were made.
  void Miss(int misses);
};
