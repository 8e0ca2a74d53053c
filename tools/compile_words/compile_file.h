// The file side of the word-list compiler: read a list, refuse it loudly or write the question
// file and its sum file. Kept out of main() so tests can run it against temporary folders.
#pragma once

#include <filesystem>
#include <ostream>

namespace words {

/// Exit statuses of the compiler.
inline constexpr int kCompiled = 0;
inline constexpr int kListRefused = 1;  // the list breaks a rule; every bad line was reported
inline constexpr int kFileError = 2;    // a file could not be read or written

/// Compiles the list at `list` into `questions_out`, `sum_out` and `writings_out`. Each problem
/// goes to `err` as "<list>:<line>: <reason>" (just "<list>: <reason>" for the list as a whole).
/// A refused list leaves every output as it was; accepted output is written beside its target
/// first and then renamed into place, so a build never ships half a file.
int CompileWordFile(const std::filesystem::path& list, const std::filesystem::path& questions_out,
                    const std::filesystem::path& sum_out, const std::filesystem::path& writings_out, std::ostream& err);

}  // namespace words
