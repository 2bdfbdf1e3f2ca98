#include "foundation/Z_Random.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace {

// A reference MT19937 loaded with the generator's current 624-word state, positioned
// so that its next draw refills, as the generator's does right after seeding.
std::mt19937 ReferenceWithState(const Z_Random& r) {
  std::stringstream text;
  for (int i = 0; i < Z_Random::kStateWords; ++i) text << r.State()[i] << ' ';
  text << Z_Random::kStateWords;  // the position: at the end, so the next draw refills
  std::mt19937 reference;
  text >> reference;
  EXPECT_FALSE(text.fail());
  return reference;
}

TEST(Z_Random, DefaultSeedDrawsTheReferenceSequenceFromTheSameState) {
  Z_Random r;
  Z_Random seeded;
  seeded.Seed(12345);
  // The 69069 seeding: state[i] = (12345 | 1) * 69069^i.
  uint32_t x = 12345;
  for (int i = 0; i < Z_Random::kStateWords; ++i, x *= 69069u) ASSERT_EQ(r.State()[i], x) << i;

  std::mt19937 reference = ReferenceWithState(r);
  // Three refills' worth, so the refill of every later block is checked too.
  for (int i = 0; i < 3 * 624 + 5; ++i) {
    uint32_t expected = reference();
    ASSERT_EQ(r.Next(), expected) << "draw " << i;
    ASSERT_EQ(seeded.Next(), expected) << "draw " << i;
  }
  // The reference's own initialisation from 12345 gives another sequence.
  std::mt19937 ownSeeding(12345);
  Z_Random again;
  EXPECT_NE(again.Next(), ownSeeding());
}

TEST(Z_Random, SeedsDifferingInTheLowestBitGiveOneSequence) {
  Z_Random a, b;
  a.Seed(12344);
  b.Seed(12345);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST(Z_Random, DrawCountCountsEveryDrawAndSeedingResetsIt) {
  Z_Random r;
  EXPECT_EQ(r.DrawCount(), 0u);
  r.Next();  // this one refills
  EXPECT_EQ(r.DrawCount(), 1u);
  for (int i = 0; i < 700; ++i) r.Next();
  EXPECT_EQ(r.DrawCount(), 701u);
  r.Seed(7);
  EXPECT_EQ(r.DrawCount(), 0u);
}

TEST(Z_Random, BelowAndRangeFollowTheDrawnValue) {
  Z_Random r, mirror;
  for (int i = 0; i < 50; ++i) {
    uint32_t v = mirror.Next();
    ASSERT_EQ(r.Below(10), v % 10);
  }
  for (int i = 0; i < 50; ++i) {
    uint32_t v = mirror.Next();
    ASSERT_EQ(r.Range(-3, 4), -3 + static_cast<int32_t>(v % 8));
  }
  // Range over all 2^32 values asks Below(0): the low end, with no draw.
  uint32_t before = r.DrawCount();
  EXPECT_EQ(r.Range(INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_EQ(r.DrawCount(), before);
  // The widest range that still draws: the span 2^32 - 1 does not overflow.
  uint32_t v = mirror.Next();
  EXPECT_EQ(r.Range(INT32_MIN, INT32_MAX - 1), static_cast<int32_t>(0x80000000u + v % 0xFFFFFFFFu));
}

TEST(Z_Random, EmptyRangesAnswerWithoutDrawing) {
  Z_Random r, untouched;
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Below(0), 0u);
  EXPECT_EQ(r.DrawCount(), 0u);
  EXPECT_EQ(r.Next(), untouched.Next());
}

// The value RangeFloat must give, computed the plain way under the processor's
// round-toward-zero mode: in double and then float, truncation composes exactly.
float ExpectedRangeFloat(uint32_t drawn, float a, float b) {
  unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x6000u);
  volatile float va = a, vb = b;
  volatile float span = vb - va;
  volatile double p1 = static_cast<double>(drawn) * static_cast<double>(span);
  volatile float f1 = static_cast<float>(p1);
  volatile double p2 = static_cast<double>(f1) * 2.3283064370807974e-10;
  volatile float f2 = static_cast<float>(p2);
  volatile float sum = va + f2;
  float result = sum;
  _mm_setcsr(saved);
  return result;
}

TEST(Z_Random, RangeFloatRoundsEveryStepTowardZero) {
  const struct {
    float a, b;
  } kRanges[] = {{0.0f, 1.0f}, {-1.0f, 1.0f}, {2.5f, 7.25f}, {-100.0f, -0.001f}, {3.0f, 3.0f}, {5.0f, -5.0f}};
  for (const auto& range : kRanges) {
    Z_Random r, mirror;
    for (int i = 0; i < 2000; ++i) {
      uint32_t drawn = mirror.Next();
      float got = r.RangeFloat(range.a, range.b);
      ASSERT_EQ(got, ExpectedRangeFloat(drawn, range.a, range.b))
          << range.a << ".." << range.b << " draw " << drawn;
    }
  }
  // The largest draw on 0..1: 0xFFFFFF00 / (2^32 - 1) truncated is 1 - 2^-24.
  EXPECT_EQ(ExpectedRangeFloat(0xFFFFFFFFu, 0.0f, 1.0f), 0.99999994f);
}

TEST(Z_Random, RangeFloatIsTheSameWhateverTheRoundingMode) {
  unsigned saved = _mm_getcsr();
  Z_Random r1, r2;
  std::vector<float> nearest;
  for (int i = 0; i < 500; ++i) nearest.push_back(r1.RangeFloat(-3.0f, 11.0f));
  _mm_setcsr(saved | 0x6000u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(r2.RangeFloat(-3.0f, 11.0f), nearest[i]);
  _mm_setcsr(saved);
}

// A generator loaded from its saved form draws what the saved one would have,
// on both sides of a refill; a form whose position or refill count names no
// word of the state, or that is cut, fails and changes nothing.
TEST(Z_Random, TheSavedFormDrawsOnWhereTheSavedGeneratorStood) {
  for (int drawn : {0, 1, 623, 624, 1000}) {
    SCOPED_TRACE(drawn);
    Z_Random a;
    a.Seed(777);
    for (int i = 0; i < drawn; ++i) a.Next();
    Z_ByteWriter out;
    a.Save(out);
    ASSERT_EQ(out.Size(), Z_Random::kSavedBytes);
    Z_Random b;
    Z_ByteReader in(out.Data(), out.Size());
    ASSERT_TRUE(b.Load(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(b.DrawCount(), a.DrawCount());
    for (int i = 0; i < 1300; ++i) ASSERT_EQ(b.Next(), a.Next()) << i;
  }
  Z_Random a;
  a.Seed(5);
  a.Next();
  Z_ByteWriter out;
  a.Save(out);
  const std::vector<uint8_t> good = out.Bytes();
  struct Bad {
    uint32_t position;
    int32_t refill;
  };
  for (const Bad& bad : {Bad{625, 0}, Bad{1, 624}, Bad{1, -2}, Bad{600, 100}}) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + 624 * 4, &bad.position, 4);
    std::memcpy(bytes.data() + 625 * 4, &bad.refill, 4);
    Z_Random b;
    Z_ByteReader in(bytes.data(), bytes.size());
    EXPECT_FALSE(b.Load(in)) << bad.position << " " << bad.refill;
    EXPECT_EQ(b.Next(), Z_Random().Next());
  }
  Z_Random b;
  Z_ByteReader cut(good.data(), good.size() - 1);
  EXPECT_FALSE(b.Load(cut));
  EXPECT_EQ(b.DrawCount(), 0u);
}

}  // namespace
