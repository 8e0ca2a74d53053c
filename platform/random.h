// The program's one pseudo-random source, seeded once per run.
#pragma once

#include <cstdint>
#include <random>

class RandomSource {
 public:
  void Seed(std::uint32_t seed) { engine_.seed(seed); }
  /// A uniform value in 0..2147483647.
  std::int32_t Next31() { return static_cast<std::int32_t>(engine_() >> 1); }
  /// A uniform value in 0..32767 (the contest page draws in this form).
  std::int32_t Next15() { return static_cast<std::int32_t>(engine_() >> 17); }

 private:
  std::mt19937 engine_{1u};
};
