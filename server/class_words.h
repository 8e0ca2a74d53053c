// A teacher's own word list for the class (`serve --words FILE`, `words check FILE`): checked
// by the same checker as the game's own lists, and turned into the three files the game reads
// for a level (questions, their sum, the writings), which the game served at /play/ takes in
// place of that level's own and verifies as it verifies its own.
#pragma once

#include <optional>
#include <stdexcept>  // store.h uses it
#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

namespace vkc {

/// A week's words are a few dozen; a list far past this is a wrong file, not a list.
inline constexpr std::size_t kMaxWordListBytes = 256u * 1024u;

/// The page's path of the class's files below /play/: absent when the server has no list.
inline constexpr const char* kClassWordsFile = "class-words.json";

struct ClassWords {
  Level level = Level::kKids;
  int count = 0;
  std::string list_text;  // the list as the teacher wrote it: what the store keeps
  /// {"level":"k","count":N,"files":{"questions_k.txt":…,"questions_k_sum.txt":…,"writings_k.txt":…}}
  std::string json;
};

struct WordListCheck {
  std::optional<ClassWords> words;  // set when no line is refused
  /// One line each, Japanese first and English beside: "FILE:LINE: …".
  std::vector<std::string> errors;
  std::vector<std::string> notices;
};

/// Checks a list's text and, when every line passes, makes the level's files from it.
/// `shown_name` names the list in the lines (the file's name as given).
WordListCheck CheckWordList(std::string_view text, Level level, const std::string& shown_name);

/// The whole file at `path`, at most kMaxWordListBytes; nullopt with one line in `error`.
std::optional<std::string> ReadWordList(const std::string& path, std::string& error);

/// The sentence for the projector page: how many words this week, never which.
std::string ClassWordsLine(const ClassWords& words);

}  // namespace vkc
