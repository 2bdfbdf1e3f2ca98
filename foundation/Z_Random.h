#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The engine's pseudo-random generator: a Mersenne Twister (MT19937) seeded by a
// 69069 linear congruence. Generators that feed the simulation are seeded alike on
// every machine and must draw the same numbers bit for bit, so every step here,
// including RangeFloat's rounding, is exact and independent of the processor's
// current floating-point mode. No lock: each instance belongs to one thread.
class Z_Random {
 public:
  static constexpr uint32_t kDefaultSeed = 12345;
  static constexpr int kStateWords = 624;

  Z_Random();

  // The seed's lowest bit is forced to 1, so seeds 2k and 2k+1 give one sequence.
  void Seed(uint32_t seed);

  uint32_t Next();
  // [0, n); 0 without drawing when n is 0.
  uint32_t Below(uint32_t n);
  // [a, b] inclusive; a without drawing when a == b.
  int32_t Range(int32_t a, int32_t b);
  // a + Next() * (b - a) * (2^32 + 1) / 2^64, each step rounded toward zero to a float.
  float RangeFloat(float a, float b);

  uint32_t DrawCount() const { return drawCount_; }
  // The 624 words of generator state.
  const uint32_t* State() const { return state_; }

  // The saved form: the 624 state words, the position of the next word, the
  // words left before the next refill and the draw count (2,508 bytes). A
  // generator loaded from it draws what the saved one would have drawn.
  static constexpr uint32_t kSavedBytes = kStateWords * 4 + 12;
  void Save(Z_ByteWriter& out) const;
  // Changes nothing unless the whole form reads and its position and refill
  // count name words of the state.
  bool Load(Z_ByteReader& in);

 private:
  void Refill();
  static uint32_t Temper(uint32_t y);

  uint32_t state_[kStateWords + 1];
  int next_ = 0;
  int32_t left_ = -1;
  uint32_t drawCount_ = 0;
};
