// UV animations: the "UVAD" stream of every version, the coordinates of
// frames and scrolls under every rotation and flip, and the player's modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationCache.h"
#include "render/UVAnimationPlayer.h"
#include "tools/kit/KitAnimation.h"

namespace {

kit::UVAnimationDesc Distinct() {
  kit::UVAnimationDesc d;
  d.texture = 77;
  d.frameCount = 6;
  d.framesPerRow = 3;
  d.frameTime = 120;
  d.frameTimeVariance = 9;
  d.originU = 0.125f;
  d.originV = 0.25f;
  d.frameWidth = 0.375f;
  d.frameHeight = 0.5f;
  d.scrollSpeedU = 1.5f;
  d.scrollSpeedV = -2.5f;
  d.scrollVarianceU = 0.75f;
  d.scrollVarianceV = 0.0625f;
  d.startMode = 2;
  d.rotation = 3;
  d.playMode = 4;
  d.flip = 1;
  d.wrapMode = 2;
  d.orientationMode = 1;
  d.shape = 7;
  d.flag = 0;
  d.texelInset = 1;
  return d;
}

TEST(UVAnimationFile, EveryVersionReadsFieldForFieldAndStopsAtItsEnd) {
  struct Case {
    float version;
    uint64_t consumed;
    uint8_t flag, inset;
  };
  // 1.0: flag 1 and no inset whatever follows; 2.0: the inset byte is ignored;
  // another version: the header alone, and the defaults.
  for (const Case& c : {Case{1.0f, 92, 1, 0}, Case{2.0f, 96, 0, 0}, Case{3.0f, 96, 0, 1}}) {
    Z_ByteWriter w;
    kit::WriteUVAnimation(w, Distinct(), c.version);
    w.WriteU32(0xA1B2C3D4);  // the next record of an embedding file
    w.WriteU32(0x01010101);
    Z_ByteReader in(w.Bytes().data(), w.Bytes().size());
    UVAnimation a;
    ASSERT_TRUE(a.Read(in)) << c.version;
    EXPECT_EQ(in.Tell(), c.consumed) << c.version;
    uint32_t next = 0;
    EXPECT_TRUE(in.ReadU32(next));
    EXPECT_EQ(next, 0xA1B2C3D4u);
    EXPECT_EQ(a.texture, 0u);  // no texture archive: an empty handle
    EXPECT_EQ(a.frameCount, 6u);
    EXPECT_EQ(a.framesPerRow, 3u);
    EXPECT_EQ(a.frameTime, 120u);
    EXPECT_EQ(a.frameTimeVariance, 9u);
    EXPECT_EQ(a.originU, 0.125f);
    EXPECT_EQ(a.originV, 0.25f);
    EXPECT_EQ(a.frameWidth, 0.375f);
    EXPECT_EQ(a.frameHeight, 0.5f);
    EXPECT_EQ(a.scrollSpeedU, 1.5f);
    EXPECT_EQ(a.scrollSpeedV, -2.5f);
    EXPECT_EQ(a.scrollVarianceU, 0.75f);
    EXPECT_EQ(a.scrollVarianceV, 0.0625f);
    EXPECT_EQ(a.startMode, 2u);
    EXPECT_EQ(a.rotation, 3u);
    EXPECT_EQ(a.playMode, 4u);
    EXPECT_EQ(a.flip, 1u);
    EXPECT_EQ(a.wrapMode, 2u);
    EXPECT_EQ(a.orientationMode, 1u);
    EXPECT_EQ(a.shape, 7u);
    EXPECT_EQ(a.flag, c.flag);
    EXPECT_EQ(a.texelInset, c.inset);
    EXPECT_EQ(a.archiveIndex, -1);
  }
  Z_ByteWriter w;
  kit::WriteUVAnimation(w, Distinct(), 2.5f);
  w.WriteZeros(84);
  Z_ByteReader in(w.Bytes().data(), w.Bytes().size());
  UVAnimation a;
  ASSERT_TRUE(a.Read(in));
  EXPECT_EQ(in.Tell(), 12u);
  UVAnimation defaults;
  EXPECT_TRUE(a.Equals(defaults));
  EXPECT_EQ(a.frameCount, 1u);
  EXPECT_EQ(a.frameWidth, 1.0f);
  EXPECT_EQ(a.flag, 1u);
}

TEST(UVAnimationFile, BadHeadersAndEveryTruncationFail) {
  for (float version : {1.0f, 2.0f, 3.0f, 4.0f}) {
    const std::vector<uint8_t> whole = kit::BuildUVAnimation(Distinct(), version);
    for (size_t n = 0; n < whole.size(); ++n) {
      Z_ByteReader in(whole.data(), n);
      UVAnimation a;
      EXPECT_FALSE(a.Read(in)) << version << " cut at " << n;
      EXPECT_TRUE(a.Equals(UVAnimation())) << "a short body changes nothing";
    }
  }
  std::vector<uint8_t> bytes = kit::BuildUVAnimation(Distinct(), 0.5f);
  Z_ByteReader early(bytes.data(), bytes.size());
  UVAnimation a;
  EXPECT_FALSE(a.Read(early));
  for (size_t at : {size_t(0), size_t(4)}) {
    bytes = kit::BuildUVAnimation(Distinct(), 3.0f);
    bytes[at] ^= 0x20;
    Z_ByteReader in(bytes.data(), bytes.size());
    EXPECT_FALSE(a.Read(in)) << "damaged byte " << at;
  }
}

TEST(UVAnimationFile, ZeroFramesPerRowReadsAsOne) {
  kit::UVAnimationDesc d;
  d.framesPerRow = 0;
  d.frameCount = 3;
  d.frameHeight = 0.25f;
  const std::vector<uint8_t> bytes = kit::BuildUVAnimation(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  UVAnimation a;
  ASSERT_TRUE(a.Read(in));
  EXPECT_EQ(a.framesPerRow, 1u);
  float uv[4][2] = {};
  a.GetFrameUVs(2, uv, 0, 0);
  EXPECT_EQ(uv[2][1], 0.5f);  // frame 2 lies in row 2
}

// A unit quad at the origin: BL (0, 1), BR (1, 1), TL (0, 0), TR (1, 0).
UVAnimation UnitQuad() {
  UVAnimation a;
  return a;
}

TEST(UVAnimationCoordinates, EveryRotationAndFlipPutsTheCornersInTheirSlots) {
  // The slot of BL, BR, TL, TR for rotation r (rows) and flip f (columns); flip 7 is
  // not a flip and keeps the rotation's order.
  const uint32_t expected[4][5][4] = {
      {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}, {0, 1, 2, 3}},
      {{2, 0, 3, 1}, {0, 2, 1, 3}, {3, 1, 2, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}},
      {{3, 2, 1, 0}, {2, 3, 0, 1}, {1, 0, 3, 2}, {0, 1, 2, 3}, {3, 2, 1, 0}},
      {{1, 3, 0, 2}, {3, 1, 2, 0}, {0, 2, 1, 3}, {2, 0, 3, 1}, {1, 3, 0, 2}},
  };
  const float corner[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  const UVAnimation a = UnitQuad();
  const uint32_t flips[5] = {0, 1, 2, 3, 7};
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t f = 0; f < 5; ++f) {
      float uv[4][2] = {};
      a.GetFrameUVs(0, uv, r, flips[f]);
      for (int c = 0; c < 4; ++c) {
        const uint32_t slot = expected[r][f][c];
        EXPECT_EQ(uv[slot][0], corner[c][0]) << "rotation " << r << " flip " << flips[f] << " corner " << c;
        EXPECT_EQ(uv[slot][1], corner[c][1]) << "rotation " << r << " flip " << flips[f] << " corner " << c;
      }
    }
}

TEST(UVAnimationCoordinates, TiledQuadsTakeFixedCornersAndScrollsOffsetThem) {
  // BL, BR, TL, TR of wrap modes 1, 2, 3 (slots 0-3 without rotation or flip).
  const float tiles[3][4][2] = {{{0, 1}, {2, 1}, {0, 0}, {2, 0}},
                                {{0, 2}, {1, 2}, {0, 0}, {1, 0}},
                                {{0, 2}, {2, 2}, {0, 0}, {2, 0}}};
  for (uint32_t wrap = 1; wrap <= 3; ++wrap) {
    UVAnimation a;
    a.wrapMode = wrap;
    a.frameWidth = 0.25f;
    a.framesPerRow = 4;
    float uv[4][2] = {};
    a.GetFrameUVs(3, uv, 0, 0);  // the frame number does not matter
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(uv[s][0], tiles[wrap - 1][s][0]) << wrap;
      EXPECT_EQ(uv[s][1], tiles[wrap - 1][s][1]) << wrap;
    }
    a.playMode = UVAnimation::kScroll;
    a.GetScrollUVs(uv, 0, 0, 0.5f, 0.25f);
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(uv[s][0], tiles[wrap - 1][s][0] + 0.5f) << wrap;
      EXPECT_EQ(uv[s][1], tiles[wrap - 1][s][1] + 0.25f) << wrap;
    }
  }
}

TEST(UVAnimationCoordinates, TrianglesAndTexelInset) {
  UVAnimation a;
  a.framesPerRow = 2;
  a.frameWidth = a.frameHeight = 0.5f;
  a.shape = 1;
  struct Case {
    uint32_t shape, frame;
    float uv[3][2];
  };
  // Shape 1: a row of cells holds 2n frames, the first n the lower-left halves.
  const Case cases[] = {
      {1, 0, {{0, 0.5f}, {0.5f, 0.5f}, {0, 0}}},
      {1, 2, {{0.5f, 0}, {0, 0}, {0.5f, 0.5f}}},
      {1, 5, {{0.5f, 1}, {1, 1}, {0.5f, 0.5f}}},
      {2, 3, {{0.5f, 1}, {1, 1}, {0.75f, 0.5f}}},  // apex at the top edge's middle
  };
  for (const Case& c : cases) {
    a.shape = c.shape;
    float uv[4][2] = {};
    a.GetFrameUVs(c.frame, uv, 2, 1);  // triangles ignore rotation and flip
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(uv[s][0], c.uv[s][0]) << "shape " << c.shape << " frame " << c.frame << " slot " << s;
      EXPECT_EQ(uv[s][1], c.uv[s][1]) << "shape " << c.shape << " frame " << c.frame << " slot " << s;
    }
  }
  // Scrolling triangles sit at the offset; shape 1 always shows its first half.
  a.shape = 1;
  a.playMode = UVAnimation::kScroll;
  float uv[4][2] = {};
  a.GetScrollUVs(uv, 0, 0, 0.25f, 0.125f);
  EXPECT_EQ(uv[2][0], 0.25f);
  EXPECT_EQ(uv[0][1], 0.625f);
  // Texel inset widens the step by one texel, not the frame.
  UVAnimation b;
  b.framesPerRow = 4;
  b.frameWidth = b.frameHeight = 0.25f;
  b.inverseTextureWidth = b.inverseTextureHeight = 0.125f;
  b.GetFrameUVs(5, uv, 0, 0);
  EXPECT_EQ(uv[2][0], 0.25f);
  EXPECT_EQ(uv[2][1], 0.25f);
  b.texelInset = 1;
  b.GetFrameUVs(5, uv, 0, 0);
  EXPECT_EQ(uv[2][0], 0.375f);
  EXPECT_EQ(uv[2][1], 0.375f);
  EXPECT_EQ(uv[3][0], 0.625f);
}

// Players bound straight to an animation object, as effect keys bind theirs.
UVAnimation Grid(uint32_t mode, uint32_t frames = 4, uint32_t frameTime = 100) {
  UVAnimation a;
  a.playMode = mode;
  a.frameCount = frames;
  a.framesPerRow = frames;
  a.frameTime = frameTime;
  a.frameWidth = 1.0f / float(frames);
  return a;
}

TEST(UVAnimationPlayer, FrameModesStepWrapTurnAndFinish) {
  UVAnimation loop = Grid(UVAnimation::kLoop);
  UVAnimationPlayer p;
  ASSERT_TRUE(p.SetAnimationObject(&loop));
  p.Start(1000);
  p.Start(1200);  // the first start stays
  const uint32_t frames[3] = {0, 2, 0};
  const uint32_t times[3] = {1050, 1250, 1450};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(p.Update(times[i]));
    EXPECT_EQ(p.GetCurrentFrame(), frames[i]) << times[i];
  }
  EXPECT_EQ(p.GetPosition(), 50);
  p.Update(1750);
  EXPECT_EQ(p.UVs()[2][0], 0.75f);  // frame 3's coordinates follow the frame

  UVAnimation pingPong = Grid(UVAnimation::kPingPong);
  ASSERT_TRUE(p.SetAnimationObject(&pingPong));
  p.Start(0);
  p.Update(410);
  EXPECT_TRUE(p.IsBackwards());
  EXPECT_EQ(p.GetPosition(), 290);
  EXPECT_EQ(p.GetCurrentFrame(), 2u);
  p.Update(750);  // 290 - 340 turns forwards again at 50 - (-50)
  EXPECT_FALSE(p.IsBackwards());
  EXPECT_EQ(p.GetPosition(), 150);

  UVAnimation onceBack = Grid(UVAnimation::kOnceBackwards);
  onceBack.startMode = 3;
  ASSERT_TRUE(p.SetAnimationObject(&onceBack));
  EXPECT_EQ(p.GetCurrentFrame(), 3u);
  EXPECT_EQ(p.GetPosition(), 400);
  p.Start(0);
  EXPECT_TRUE(p.Update(350));
  EXPECT_EQ(p.GetCurrentFrame(), 0u);
  EXPECT_FALSE(p.IsFinished());
  EXPECT_FALSE(p.Update(400));
  EXPECT_EQ(p.GetPosition(), 0);
  EXPECT_TRUE(p.IsFinished());

  UVAnimation once = Grid(UVAnimation::kOnce);
  ASSERT_TRUE(p.SetAnimationObject(&once));
  p.Start(0);
  EXPECT_TRUE(p.Update(399));
  EXPECT_EQ(p.GetCurrentFrame(), 3u);
  EXPECT_FALSE(p.Update(420));
  EXPECT_TRUE(p.IsFinished());

  UVAnimation loopBack = Grid(UVAnimation::kLoopBackwards);
  loopBack.startMode = 3;
  ASSERT_TRUE(p.SetAnimationObject(&loopBack));
  p.Start(0);
  p.Update(450);  // 400 - 450 wraps to 350
  EXPECT_EQ(p.GetPosition(), 350);
  EXPECT_EQ(p.GetCurrentFrame(), 3u);
  p.Update(450 + 400 * 1000000u + 50);  // a long step wraps with one remainder
  EXPECT_EQ(p.GetPosition(), 300);
}

TEST(UVAnimationPlayer, PositionsBeyondThirtyTwoBitsAndZeroFrames) {
  // 4 frames of 2^31 ms: the sequence is 2^33 ms long.
  UVAnimation slow = Grid(UVAnimation::kLoop, 4, 0x80000000u);
  UVAnimationPlayer p;
  ASSERT_TRUE(p.SetAnimationObject(&slow));
  p.Start(0);
  p.Update(0xFFFFFFF0u);
  EXPECT_EQ(p.GetPosition(), int64_t(0xFFFFFFF0u));
  EXPECT_EQ(p.GetCurrentFrame(), 1u);
  p.Update(0xFFFFFFF0u + 0x7FFFFFFFu);  // the clock wraps; the step is still forward
  EXPECT_EQ(p.GetCurrentFrame(), 2u);

  // A frame count of 0 counts as one frame: no frame below zero.
  for (uint32_t startMode : {1u, 3u}) {
    UVAnimation none = Grid(UVAnimation::kOnce, 0);
    none.framesPerRow = 1;
    none.startMode = startMode;
    ASSERT_TRUE(p.SetAnimationObject(&none));
    EXPECT_EQ(p.GetCurrentFrame(), 0u) << startMode;
    p.SetFrame(9);
    EXPECT_EQ(p.GetCurrentFrame(), 0u);
  }
  UVAnimation four = Grid(UVAnimation::kOnce);
  ASSERT_TRUE(p.SetAnimationObject(&four));
  p.SetFrame(9);
  EXPECT_EQ(p.GetCurrentFrame(), 3u);
  EXPECT_EQ(p.UVs()[2][0], 0.75f);
}

TEST(UVAnimationPlayer, ScrollsWrapInOnePeriod) {
  struct Case {
    uint32_t wrap;
    float speedU, speedV;
    uint32_t ms;
    float u, v;
  };
  const Case cases[] = {
      {0, 0.5f, 0.0f, 3000, 0.5f, 0.0f},     // 1.5 wrapped by 1.0
      {0, -0.5f, 0.0f, 3000, 0.5f, 0.0f},    // -1.5 is past the margin: into [0, 1)
      {0, -0.5f, 0.0f, 1000, -0.5f, 0.0f},   // within the frame-width margin: kept
      {1, 1.0f, 0.5f, 3000, 1.0f, 0.5f},     // U wraps by 2, V by 1
      {3, 0.0f, 1.0f, 4000, 0.0f, 2.0f},     // 4 over a period of 2 stays at the period
  };
  for (const Case& c : cases) {
    UVAnimation a;
    a.playMode = UVAnimation::kScroll;
    a.wrapMode = c.wrap;
    a.scrollSpeedU = c.speedU;
    a.scrollSpeedV = c.speedV;
    UVAnimationPlayer p;
    ASSERT_TRUE(p.SetAnimationObject(&a));
    p.Start(100);
    EXPECT_TRUE(p.Update(100 + c.ms));
    EXPECT_FLOAT_EQ(p.GetScrollOffsetU(), c.u) << c.wrap << " " << c.speedU;
    EXPECT_FLOAT_EQ(p.GetScrollOffsetV(), c.v) << c.wrap << " " << c.speedV;
  }
  // A huge offset wraps at once; an infinite one starts over at the origin.
  UVAnimation fast;
  fast.playMode = UVAnimation::kScroll;
  fast.originU = 0.25f;
  fast.scrollSpeedU = 1e30f;
  UVAnimationPlayer p;
  ASSERT_TRUE(p.SetAnimationObject(&fast));
  p.Start(0);
  p.Update(5000);
  EXPECT_GE(p.GetScrollOffsetU(), 0.0f);
  EXPECT_LE(p.GetScrollOffsetU(), 1.0f);
  fast.scrollSpeedU = std::numeric_limits<float>::infinity();
  ASSERT_TRUE(p.SetAnimationObject(&fast));
  p.Start(0);
  p.Update(10);
  EXPECT_EQ(p.GetScrollOffsetU(), 0.25f);
  EXPECT_EQ(p.UVs()[2][0], 0.25f);
}

TEST(UVAnimationPlayer, RandomStartsAndOrientationsDrawFromTheAnimationsGenerator) {
  UVAnimation a = Grid(UVAnimation::kLoop, 7, 100);
  a.frameTimeVariance = 30;
  a.startMode = 1;
  a.orientationMode = 3;
  UVAnimationCache::SeedRandom(99);
  Z_Random mirror;
  mirror.Seed(99);
  UVAnimationPlayer p;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(p.SetAnimationObject(&a));
    const uint32_t frameTime = 100 + mirror.Below(30);
    const uint32_t frame = mirror.Below(7);
    const uint32_t rotation = mirror.Below(4), flip = mirror.Below(4);
    EXPECT_EQ(p.GetFrameTime(), frameTime);
    EXPECT_EQ(p.GetCurrentFrame(), frame);
    EXPECT_EQ(p.GetPosition(), int64_t(frame) * frameTime);
    EXPECT_EQ(p.GetRotation(), rotation);
    EXPECT_EQ(p.GetFlip(), flip);
  }
  // Fixed orientations keep the animation's; start mode 2 the owner's frame.
  a.orientationMode = 0;
  a.rotation = 2;
  a.flip = 3;
  a.startMode = 2;
  a.frameTimeVariance = 0;
  ASSERT_TRUE(p.SetAnimationObject(&a));
  p.SetFrame(5);
  p.RestartAtStartFrame();
  EXPECT_EQ(p.GetCurrentFrame(), 5u);
  EXPECT_EQ(p.GetPosition(), 500);
  EXPECT_EQ(p.GetRotation(), 2u);
  EXPECT_EQ(p.GetFlip(), 3u);
  // Scroll speeds vary by at most half the variance either way.
  UVAnimation s;
  s.playMode = UVAnimation::kScroll;
  s.scrollSpeedU = 1.0f;
  s.scrollVarianceU = 0.5f;
  bool varied = false;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(p.SetAnimationObject(&s));
    EXPECT_GE(p.GetScrollSpeedU(), 0.75f);
    EXPECT_LE(p.GetScrollSpeedU(), 1.25f);
    varied |= p.GetScrollSpeedU() != 1.0f;
    EXPECT_EQ(p.GetScrollSpeedV(), 0.0f);
  }
  EXPECT_TRUE(varied);
}

TEST(UVAnimationPlayer, ShapesGiveTheCountsAndAnUnboundPlayerTheQuads) {
  UVAnimationPlayer p;
  EXPECT_FALSE(p.SetAnimationObject(nullptr));
  EXPECT_FALSE(p.SetAnimation(12345));
  EXPECT_FALSE(p.Update(10));
  EXPECT_EQ(p.GetVertexCount(), 4u);
  EXPECT_EQ(p.GetIndexCount(), 6u);
  EXPECT_EQ(p.GetPrimitiveCount(), 2u);
  EXPECT_EQ(p.GetShape(), 0u);
  EXPECT_EQ(p.GetFlag(), 0u);
  UVAnimation a;
  for (uint32_t shape : {1u, 2u}) {
    a.shape = shape;
    ASSERT_TRUE(p.SetAnimationObject(&a));
    EXPECT_EQ(p.GetVertexCount(), 3u);
    EXPECT_EQ(p.GetIndexCount(), 3u);
    EXPECT_EQ(p.GetPrimitiveCount(), 1u);
    EXPECT_EQ(p.GetFlag(), 1u);
  }
}

}  // namespace
