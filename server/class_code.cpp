#include "server/class_code.h"

#include <random>

namespace vkc {

std::optional<std::string> CanonicalClassCode(std::string_view typed) {
  if (typed.size() != kClassCodeLength) return std::nullopt;
  std::string code(typed);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (kClassCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  }
  return code;
}

std::string NewClassCode() {
  // The system's random source, not a seeded generator: codes must not follow from one another.
  static thread_local std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kClassCodeAlphabet.size() - 1);
  std::string code;
  for (std::size_t i = 0; i < kClassCodeLength; ++i) code += kClassCodeAlphabet[pick(random)];
  return code;
}

}  // namespace vkc
