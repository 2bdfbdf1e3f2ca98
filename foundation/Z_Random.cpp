#include "foundation/Z_Random.h"

#include <bit>
#include <cfloat>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

constexpr int kN = 624;
constexpr int kM = 397;

// Exact products and sums as pairs (hi + lo) of doubles (Dekker and Knuth), so the
// results can be rounded toward zero to a float without relying on the processor's
// rounding mode. Inputs here stay far from overflow and underflow.
struct Exact {
  double hi, lo;
};

void Split(double a, double& hi, double& lo) {
  double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

Exact TwoProduct(double a, double b) {
  Exact r;
  r.hi = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  r.lo = ((ah * bh - r.hi) + ah * bl + al * bh) + al * bl;
  return r;
}

Exact TwoSum(double a, double b) {
  Exact r;
  r.hi = a + b;
  double bb = r.hi - a;
  r.lo = (a - (r.hi - bb)) + (b - bb);
  return r;
}

float StepTowardZero(float f) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(f) - 1u);
}

// The exact value hi + lo rounded toward zero to a float.
float TruncateToFloat(Exact v) {
  // Toward zero, a result beyond the float range is the largest float, never infinity.
  if (v.hi >= static_cast<double>(FLT_MAX)) return FLT_MAX;
  if (v.hi <= -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  float f = static_cast<float>(v.hi);  // nearest or toward zero, depending on the mode
  double fd = static_cast<double>(f);
  if (f == 0.0f) return f;
  if (fd > 0) {
    if (fd > v.hi || (fd == v.hi && v.lo < 0)) f = StepTowardZero(f);
  } else {
    if (fd < v.hi || (fd == v.hi && v.lo > 0)) f = StepTowardZero(f);
  }
  return f;
}

}  // namespace

Z_Random::Z_Random() : state_{} { Seed(kDefaultSeed); }

void Z_Random::Seed(uint32_t seed) {
  uint32_t x = seed | 1u;
  state_[0] = x;
  for (int i = 1; i < kN; ++i) {
    x *= 69069u;
    state_[i] = x;
  }
  left_ = 0;
  next_ = 0;
  drawCount_ = 0;
}

void Z_Random::Refill() {
  left_ = kN - 1;
  next_ = 1;
  for (int i = 0; i < kN; ++i) {
    int j = i + 1 == kN ? 0 : i + 1;
    int k = (i + kM) % kN;
    uint32_t y = (state_[i] & 0x80000000u) | (state_[j] & 0x7FFFFFFFu);
    state_[i] = state_[k] ^ (y >> 1) ^ ((state_[j] & 1u) ? 0x9908B0DFu : 0u);
  }
}

uint32_t Z_Random::Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

uint32_t Z_Random::Next() {
  ++drawCount_;
  if (--left_ < 0) {
    Refill();
    return Temper(state_[0]);
  }
  return Temper(state_[next_++]);
}

uint32_t Z_Random::Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }

int32_t Z_Random::Range(int32_t a, int32_t b) {
  if (a == b) return a;
  uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
  return static_cast<int32_t>(static_cast<uint32_t>(a) + Below(span));
}

float Z_Random::RangeFloat(float a, float b) {
  const double kScale = 2.3283064370807974e-10;
  float span = TruncateToFloat(TwoSum(static_cast<double>(b), -static_cast<double>(a)));
  float scaled = TruncateToFloat(TwoProduct(static_cast<double>(Next()), static_cast<double>(span)));
  float part = TruncateToFloat(TwoProduct(static_cast<double>(scaled), kScale));
  return TruncateToFloat(TwoSum(static_cast<double>(a), static_cast<double>(part)));
}

void Z_Random::Save(Z_ByteWriter& out) const {
  for (int i = 0; i < kN; ++i) out.WriteU32(state_[i]);
  out.WriteU32(static_cast<uint32_t>(next_));
  out.WriteI32(left_);
  out.WriteU32(drawCount_);
}

bool Z_Random::Load(Z_ByteReader& in) {
  if (!in.CanRead(kSavedBytes)) return false;
  uint32_t words[kN];
  for (uint32_t& w : words) in.ReadU32(w);
  uint32_t next = 0, draws = 0;
  int32_t left = 0;
  in.ReadU32(next);
  in.ReadI32(left);
  in.ReadU32(draws);
  // The draws before the next refill read words next .. next + left - 1.
  if (!in.Ok() || next > uint32_t(kN) || left < -1 || left > kN - 1 || int64_t(next) + left > kN) return false;
  for (int i = 0; i < kN; ++i) state_[i] = words[i];
  next_ = static_cast<int>(next);
  left_ = left;
  drawCount_ = draws;
  return true;
}
