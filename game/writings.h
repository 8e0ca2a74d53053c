// How a word is usually written (さかな → 魚), shown once the word has ended. The build writes
// one writings file per level beside the question files (tools/compile_words); the game finds
// a word's writing by its reading, the kana its question line spells, never by its line
// number: a question file changed by hand then shows nothing rather than another word's
// writing. Pure functions; TForm1::EndedWordWriting reads the file.
#pragma once

#include <string>
#include <string_view>

namespace writings {

inline constexpr const char* kKidsFile = "writings_k.txt";
inline constexpr const char* kAdultsFile = "writings_a.txt";

/// The writings file of a difficulty: kids for 0, adults for any other value (as the
/// question files).
const char* FileFor(int difficulty);

/// The hiragana a question line spells ("2102" → "さか"); empty for a line the game cannot
/// play or one with a blank code.
std::string ReadingOf(std::string_view question_line);

/// The writing of `reading` in the text of a writings file (lines `kana<TAB>writing`, ending
/// in CR LF, LF or CR); empty when the file does not know the reading or `reading` is empty.
std::string WritingFor(std::string_view file_text, std::string_view reading);

}  // namespace writings
