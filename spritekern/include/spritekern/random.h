// The engine's random numbers: one process-wide generator.
//
// The generator is seeded once, on first use, from the environment variable
// GX_RANDOM_SEED when it holds a decimal number, else from the clock, so a
// test can reproduce a sequence of draws by setting the variable (or by
// calling Seed). The sequence for a given seed is the same on every
// platform: xorshift-style generator and our own mapping to ranges.
#pragma once
#include <cstdint>

class CGXRandom {
 public:
  // Restarts the sequence.
  static void Seed(std::uint32_t seed);
  // Seeds again as on first use: from GX_RANDOM_SEED when it holds a decimal
  // number (true), else from the clock (false).
  static bool SeedFromEnvironment();
  // A whole number from low to high, both included (the bounds may come in
  // either order).
  static int Random_Int(int low, int high);
  // A float from low up to (not including) high; low == high gives low.
  // A range given high-to-low yields values between the two as well.
  static float Random_Float(float low, float high);

  // The next raw 32 bits.
  static std::uint32_t Next();
};
