// The code a teacher's class is reached by (/c/CODE/): six characters a child copies from the
// projector or a printed sheet. Only upper-case letters and digits, without the pairs a child
// mixes up when copying them by hand: 0/O, 1/I/L, 2/Z, 5/S, 8/B. That leaves 25 characters,
// and 25^6 (about 244 million) codes, so a class's code is not found by trying codes one by one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vkc {

inline constexpr std::string_view kClassCodeAlphabet = "34679ACDEFGHJKMNPQRTUVWXY";
inline constexpr std::size_t kClassCodeLength = 6;

/// The code as the store keeps it (upper case) from what was typed (either case); nullopt for
/// anything that is not a code: another length, a character outside the alphabet.
std::optional<std::string> CanonicalClassCode(std::string_view typed);

/// A new code drawn from the system's random source.
std::string NewClassCode();

}  // namespace vkc
