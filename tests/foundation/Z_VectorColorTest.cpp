/*
 * Pins down the exact behaviour of the vector, angle and colour code, including rules that differ
 * between similar methods. Some vector operations keep w while others force it to 1, and some
 * interpolations clamp their factor while others do not. Colours are checked in packed form, as
 * floats and through saving and loading, with results given as whole words where truncation
 * matters. Where identical results are required, values are compared for equality or by a digest
 * of their bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/Z_ArcCos.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Vector.h"

namespace {
constexpr float kPi = 3.14159265f;
}

TEST(Vector, NormalisationPathsKeepTheirOwnRules) {
  Z_Vector zero{0, 0, 0, 5};
  // A vector of length zero has no direction, so it is left as it is, w included.
  zero.NormalizeInPlace();
  EXPECT_EQ(zero.w, 5.0f);
  EXPECT_TRUE(zero.IsZero());

  Z_Vector v{3, 0, 4, 7};
  v.NormalizeInPlace();
  EXPECT_NEAR(v.x, 0.6f, 1e-5f);
  EXPECT_NEAR(v.z, 0.8f, 1e-5f);
  EXPECT_EQ(v.w, 7.0f);  // portable form leaves w

  Z_Vector s{3, 0, 4, 7};
  s.Normalize();
  EXPECT_EQ(s.x, v.x);  // one exact path: same bits
  EXPECT_EQ(s.z, v.z);
  EXPECT_EQ(s.w, 1.0f);  // SIMD form forces w

  Z_Vector z{0, 0, 0, 3};
  z.Normalize();
  EXPECT_EQ(z.w, 3.0f);

  Z_Vector l{0, 0, 0, 1};
  l.SetLength(5);
  EXPECT_TRUE(l.IsZero());
  Z_Vector m{0, 3, 4, 1};
  // The length of 5 becomes 10, which doubles each component.
  m.SetLength(10);
  EXPECT_FLOAT_EQ(m.y, 6.0f);
  EXPECT_FLOAT_EQ(m.z, 8.0f);
}

TEST(Vector, ComparisonIgnoresWAndNaNIsNotZero) {
  EXPECT_TRUE((Z_Vector{1, 2, 3, 0} == Z_Vector{1, 2, 3, 1}));
  EXPECT_TRUE((Z_Vector{1, 2, 3, 0} != Z_Vector{1, 2, 4, 0}));
  // NaN differs from everything, so it must not pass as zero, while negative zero does.
  EXPECT_FALSE((Z_Vector{NAN, 0, 0, 0}.IsZero()));
  EXPECT_TRUE((Z_Vector{0, -0.0f, 0, 9}.IsZero()));
}

TEST(Vector, MultiplyComponentsScalesEachAxisAndMakesAPoint) {
  struct Case {
    Z_Vector a, b, want;
  } cases[] = {
      {{1, 2, 3, 0}, {4, 5, 6, 0}, {4, 10, 18, 1}},
      {{-2, 0.5f, 0, 7}, {3, 4, 9, 7}, {-6, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    const Z_Vector r = Z_Vector::MultiplyComponents(c.a, c.b);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.z, c.want.z);
    EXPECT_EQ(r.w, 1.0f);
  }
}

TEST(Vector, CrossIsSecondTimesFirst) {
  Z_Vector out{0, 0, 0, 42};
  Z_Vector::Cross(kAxisX, kAxisY, out);  // Y × X = −Z
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, -1.0f);
  EXPECT_EQ(out.w, 42.0f);
  Z_Vector::Cross(kAxisY, kAxisX, out);
  EXPECT_EQ(out.z, 1.0f);
  // Output may alias an input.
  Z_Vector a{1, 2, 3, 1};
  // Each component of the result needs the old values of the other two, so all must be computed
  // before a is overwritten.
  Z_Vector::Cross(a, Z_Vector{4, 5, 6, 1}, a);
  EXPECT_EQ(a.x, 3.0f);  // (4,5,6) × (1,2,3) = (3, −6, 3)
  EXPECT_EQ(a.y, -6.0f);
  EXPECT_EQ(a.z, 3.0f);
}

TEST(Vector, AnglesWithTheirFixedAnswers) {
  // The full angle runs from 0 to two pi, with the side taken from k, the cross product of b and
  // a. A k along negative z gives the larger angle, but along negative x or y it gives the smaller
  // one.
  struct Case {
    Z_Vector a, b;
    float full;
  } cases[] = {
      {{1, 0, 0, 1}, {0, 1, 0, 1}, 3 * kPi / 2},  // cross b × a has negative z
      {{0, 1, 0, 1}, {1, 0, 0, 1}, kPi / 2},
      {{1, 0, 0, 1}, {-1, 0, 0, 1}, kPi},       // opposite: pi whatever the side
      {{0, 1, 0, 1}, {0, -1, 0, 1}, kPi},
      {{0, 0, 0, 1}, {1, 0, 0, 1}, kPi / 2},    // zero vector
      {{1, 0, 0, 1}, {1.005f, 0.009f, 0, 1}, 0},  // within 0.01: exactly 0
      {{0.001f, 0, 0, 1}, {0, 0.001f, 0, 1}, 0},  // short vectors count as equal
      {{1, 0, 0, 1}, {1, 1, 0, 1}, 7 * kPi / 4},
      {{0, 0, 1, 1}, {1, 0, 0, 1}, kPi / 2},       // k = (0, −1, 0): y negative
      {{1, 0, 0, 1}, {0, 0, 1, 1}, 3 * kPi / 2},  // k = (0, 1, 0): y positive
      {{0, 1, 0, 1}, {0, 0, 1, 1}, kPi / 2},       // k = (−1, 0, 0)
      {{0, 0, 1, 1}, {0, 1, 0, 1}, 3 * kPi / 2},  // k = (1, 0, 0)
  };
  for (const auto& c : cases) {
    // The fast form has to meet the same tolerance as the other.
    for (bool fast : {false, true}) {
      EXPECT_NEAR(Z_Vector::AngleToFull(c.a, c.b, fast), c.full, 2e-6f) << c.b.x << "," << c.b.y << "," << c.b.z;
      // The unsigned angle folds the upper half back: 7 pi / 4 becomes pi / 4, while pi itself
      // stays.
      const float unsignedAngle = c.full > kPi + 1e-3f ? 2 * kPi - c.full : c.full;
      EXPECT_NEAR(Z_Vector::AngleTo(c.a, c.b, fast), unsignedAngle, 2e-6f);
    }
  }
}

TEST(ArcCos, MatchesTheMathematicalValueToFloatPrecision) {
  for (int i = -1000; i <= 1000; ++i) {
    const float c = i / 1000.0f;
    const double exact = std::acos(static_cast<double>(c));  // reference only
    // The tolerance grows with the answer, from 4e-7 near 0 to about 1.7e-6 near pi.
    EXPECT_NEAR(ArcCos(c), exact, 4e-7 * (1 + exact)) << c;
    EXPECT_EQ(FastArcCos(c), ArcCos(c));
  }
  // Inputs outside -1 to 1 are treated as the nearest end and do not give NaN.
  EXPECT_EQ(ArcCos(2.0f), 0.0f);
  EXPECT_NEAR(ArcCos(-5.0f), kPi, 1e-6f);
}

// Lockstep turns and steering rest on these bits: a faster series must give
// every one of them unchanged (the digest of 20,001 answers as first built).
TEST(ArcCos, GivesTheSameBitsAsEver) {
  uint64_t h = 1469598103934665603ull;
  for (int i = -10000; i <= 10000; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(ArcCos(static_cast<float>(i) / 10000.0f));
    // Feeds the four bytes of each answer into the digest, lowest first. The multiplication makes
    // the order count, so swapped answers change the result as well.
    for (int k = 0; k < 4; ++k) {
      h ^= (bits >> (8 * k)) & 0xFFu;
      h *= 1099511628211ull;
    }
  }
  EXPECT_EQ(h, 0x664cdb92abbf11c4ull);
}

TEST(Vector, HeadingAndPitch) {
  // Preset to a value outside the expected answers, so an unwanted write would show.
  float heading = -1, pitch = -1;
  DirectionToHeadingAndPitch(Z_Vector{0, 0, 0, 1}, heading, pitch, false);
  EXPECT_EQ(heading, -1.0f);  // zero direction writes nothing
  EXPECT_EQ(pitch, -1.0f);
  DirectionToHeadingAndPitch(Z_Vector{1, 0, 0, 1}, heading, pitch, true);
  EXPECT_NEAR(heading, 3 * kPi / 2, 1e-6f);
  EXPECT_EQ(pitch, 0.0f);
  Z_Vector out{0, 0, 0, 9};
  // A factor of 2 is limited to 1 and gives the end point; w of the output is left alone.
  VectorLerpClamped(Z_Vector{0, 0, 0, 1}, Z_Vector{10, 20, 30, 1}, out, 2.0f);
  EXPECT_EQ(out.x, 10.0f);
  EXPECT_EQ(out.z, 30.0f);
  EXPECT_EQ(out.w, 9.0f);
}

TEST(Color, PackingClampingAndTruncation) {
  struct Case {
    float r, g, b, a;
    uint32_t word;
  } cases[] = {
      {1, 1, 1, 1, 0xFFFFFFFFu},
      {0.5f, 0, 0, 1, 0xFF7F0000u},  // 127, not 128
      {-3, 7, 0, 0, 0x0000FF00u},
  };
  // Channels are limited to 0 to 1, multiplied by 255 and truncated: 0.5 gives 127.5 and then
  // 0x7F, -3 gives 0 and 7 gives 0xFF.
  for (const auto& c : cases) {
    Z_Color col(c.r, c.g, c.b, c.a);
    EXPECT_EQ(col.argb, c.word);
  }
  // Without a fourth argument the colour is opaque.
  Z_Color rgb(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(rgb.argb, 0xFF0000FFu);
  Z_Color c;
  // Alpha moves from the lowest byte to the highest and the other three shift down.
  c.FromRGBA(0x11223344u);
  EXPECT_EQ(c.argb, 0x44112233u);
  c.SetAlpha(0.5f);
  EXPECT_EQ(c.argb, 0x7F112233u);
  // Takes byte values, not floats, and sets alpha back to 0xFF, discarding the 0x7F from above.
  c.SetRGB(1, 2, 3);
  EXPECT_EQ(c.argb, 0xFF010203u);
}

TEST(Color, ByteProductsScaleAndModulate) {
  Z_Color c(0x80FF4001u);
  Z_Color same = c;
  // With k = 255 the added 255 makes up for dividing by 256: 0x80 gives (128 * 255 + 255) >> 8 =
  // 128, so a full scale changes nothing.
  same.Scale(1.0f);
  EXPECT_EQ(same.argb, c.argb);
  Z_Color none = c;
  none.Scale(0.0f);
  EXPECT_EQ(none.argb, 0u);
  Z_Color half = c;
  half.Scale(0.5f);  // k = 127: (c·127 + 255) >> 8
  // The four bytes come out as 0x40, 0x7F, 0x20 and 0x01. The smallest channel stays at 1 because
  // (127 + 255) >> 8 is 1.
  EXPECT_EQ(half.argb, ((0x80u * 127 + 255) >> 8) << 24 | ((0xFFu * 127 + 255) >> 8) << 16 |
                           ((0x40u * 127 + 255) >> 8) << 8 | ((0x01u * 127 + 255) >> 8));
  Z_Color m = c;
  m.Modulate(Z_Color(0xFFFFFFFFu));
  EXPECT_EQ(m.argb, c.argb);
  EXPECT_EQ((c * Z_Color(0u)).argb, 0u);
  Z_Color lerped;
  // The factor of 2 is limited to 1 here, unlike in the float colour's Lerp.
  Z_Color::Lerp(Z_Color(0xFF000000u), Z_Color(0xFFFFFFFFu), lerped, 2.0f);
  EXPECT_EQ(lerped.argb, 0xFFFFFFFFu);
}

TEST(Color, Rgb565KeepsTopBitsAndMarksByteZero) {
  EXPECT_EQ(RGB565ToRGBA(0xF800), 0xF8000001u);
  // Five-bit channels end at 0xF8 and six-bit green at 0xFC, since the missing low bits stay zero.
  EXPECT_EQ(RGB565ToRGBA(0xFFFF), 0xF8FCF801u);
  // Even black is non-zero as a word, because the lowest byte is always 1.
  EXPECT_EQ(RGB565ToRGBA(0x0000), 0x00000001u);
  EXPECT_EQ(ByteToUnitFloat(255), 255.0f * 0.003921569f);
}

TEST(ColorFloat, SavedFormAndShortLoad) {
  Z_ColorFloat c(0.25f, 0.5f, 0.75f, 1.0f);
  Z_ByteWriter w;
  c.Save(w);
  // Five floats of four bytes: a leading 1.0 and the four channels.
  ASSERT_EQ(w.Size(), 20u);
  Z_ByteReader head(w.Data(), 4);
  float one;
  ASSERT_TRUE(head.ReadF32(one));
  EXPECT_EQ(one, 1.0f);

  Z_ColorFloat back;
  Z_ByteReader r(w.Data(), w.Size());
  ASSERT_TRUE(back.Load(r));
  EXPECT_TRUE(back == c);

  Z_ColorFloat kept(1, 2, 3, 4);
  // One byte short of a full record: the load must fail without having changed any channel.
  Z_ByteReader shortReader(w.Data(), 19);
  EXPECT_FALSE(kept.Load(shortReader));
  EXPECT_TRUE((kept == Z_ColorFloat(1, 2, 3, 4)));
}

TEST(ColorFloat, ConversionsAndProducts) {
  const Z_ColorFloat f(Z_Color(0xFF00FF80u));
  EXPECT_EQ(f.a, ByteToUnitFloat(255));
  EXPECT_EQ(f.r, 0.0f);
  EXPECT_EQ(f.b, ByteToUnitFloat(0x80));
  // Limiting happens on packing: 2.0 becomes 0xFF, 0.5 becomes 0x7F and -1.0 becomes 0.
  EXPECT_EQ(Z_ColorFloat(2.0f, 0.5f, -1.0f, 1.0f).ToColor(), 0xFFFF7F00u);
  Z_ColorFloat out;
  Z_ColorFloat::Lerp(Z_ColorFloat(0, 0, 0, 0), Z_ColorFloat(4, 4, 4, 4), out, 0.5f);
  EXPECT_TRUE((out == Z_ColorFloat(2, 2, 2, 2)));  // not clamped
  Z_ColorFloat p(1, 1, 1, 1);
  p *= Z_ColorFloat(0.5f, 2, 3, 4);
  EXPECT_TRUE((p == Z_ColorFloat(0.5f, 2, 3, 4)));
}
