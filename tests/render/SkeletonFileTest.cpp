/*
 * Writes skeleton and skin weight files in memory from kit descriptions, loads them through
 * Z_Skeleton and Z_SkinWeights, and compares the result with values worked out from the
 * description. TwoRoots and EightPositions supply the good input. The failure tests start from the
 * same input, damage one thing in the description or in the written bytes, and expect a fitting
 * LastError and an empty object. The binding test needs the two builders to agree, since the
 * weights name bones of the three-bone skeleton.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/Z_Mesh.h"
#include "render/Z_Skeleton.h"
#include "render/Z_SkinWeights.h"
#include "tools/kit/KitModelFiles.h"

namespace {

// Sine and cosine of 45 degrees. Quaternions are written w first, so {kHalf, 0, 0, kHalf} is a 90
// degree turn about z.
const float kHalf = 0.70710677f;

// Two roots and a child of bone 0. Bone 0 walks and turns; root 1 stands
// still in its own track.
kit::SkeletonDesc TwoRoots(float version) {
  kit::SkeletonDesc d;
  d.version = version;
  d.discarded = {5, 6};
  kit::BoneDesc b0;
  b0.name = u"root";
  b0.rest = {1, 0, 0, 1};
  b0.secondTranslation = {1, 0, 0, 1};
  b0.secondRotation = {kHalf, 0, 0, kHalf};
  kit::BoneDesc b1;
  b1.name = u"second";
  b1.flags = 0x4;
  b1.rest = {0, 2, 0, 1};
  // Lies along z, which bone 0's second rotation about z leaves alone, so the converted x is
  // simply bone 0's 1.
  b1.secondTranslation = {0, 0, 1, 1};
  kit::BoneDesc b2;
  b2.name = u"child";
  b2.parent = 0;
  b2.reserved1 = 11;
  b2.reserved2 = 12;
  d.bones = {b0, b1, b2};
  kit::SkeletonAnimationDesc a;
  a.duration = 1.5f;
  kit::BoneTrackDesc t0;
  t0.times = {0, 0.5f, 1};
  // Last key minus first is (0.005, 0.5, -0.02): x is small enough to be dropped from the root
  // delta, while z, at 0.02, must survive.
  t0.positions = {{0, 0, 0, 1}, {0, 0.25f, 0, 1}, {0.005f, 0.5f, -0.02f, 1}};
  t0.rotations = {{1, 0, 0, 0}, {1, 0, 0, 0}, {kHalf, 0, 0, kHalf}};
  // Has no rotations and a constant position, so a rotation or a delta found on this track after
  // loading can come only from the conversion.
  kit::BoneTrackDesc t1;
  t1.times = {0, 1};
  t1.positions = {{1, 0, 0, 1}, {1, 0, 0, 1}};
  a.tracks = {t0, t1, kit::BoneTrackDesc{}};
  d.animations = {a};
  return d;
}

bool Load(Z_Skeleton& s, const std::vector<uint8_t>& b) { return s.LoadFromMemory(b.data(), b.size()); }

TEST(SkeletonFile, EveryVersionReadsBackAndOldFilesAreConverted) {
  // 1.99 and 2.0 pin the conversion limit from both sides.
  for (float version : {1.0f, 1.5f, 1.99f, 2.0f}) {
    SCOPED_TRACE(version);
    Z_Skeleton s;
    ASSERT_TRUE(Load(s, kit::WriteSkeleton(TwoRoots(version)))) << s.LastError();
    const bool converted = version < 2.0f;
    ASSERT_EQ(s.GetBoneCount(), 3u);
    EXPECT_EQ(s.GetRootCount(), 2u);
    EXPECT_EQ(s.GetMaxDepth(), 1u);
    EXPECT_EQ(s.GetDepth(2), 1u);
    EXPECT_EQ(s.GetBone(1).name, u"second");
    EXPECT_EQ(s.GetBone(1).flags, 4u);
    EXPECT_EQ(s.GetBone(2).reserved2, 12u);
    // Root 1's rest and second transform are made absolute below 2.0.
    EXPECT_FLOAT_EQ(s.GetRestTranslation(1).x, converted ? 1.0f : 0.0f);
    EXPECT_NEAR(s.GetSecondTranslation(1).x, converted ? 1.0f : 0.0f, 1e-6);
    EXPECT_NEAR(s.GetSecondRotation(1).z, converted ? kHalf : 0.0f, 1e-5);

    const Z_SkeletonAnimation* a = s.GetAnimation(0);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->duration, 1.5f);
    const Z_BoneTrack& t1 = a->tracks[1];
    // Composition gives the track the reference's rotations key by key.
    EXPECT_EQ(t1.HasRotations(), converted);
    // Keys pair by index, not by time: key 1 here is at time 1 but takes bone 0's key 1, at time
    // 0.5, whose y is 0.25.
    EXPECT_NEAR(t1.positions[1].y, converted ? 0.25f : 0.0f, 1e-6);
    EXPECT_EQ(a->tracks[2].keyCount, 0u);
    EXPECT_FALSE(a->tracks[2].HasPositions());

    // Small delta components are dropped.
    Z_Vector d;
    a->GetRootDelta(0, d);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_FLOAT_EQ(d.y, 0.5f);
    EXPECT_FLOAT_EQ(d.z, -0.02f);
    EXPECT_TRUE(a->HasPositionDelta(0));
    EXPECT_TRUE(a->HasRotationDelta(0));
    // Both stored keys are equal, so there is no delta until composition moves key 1 up by 0.25
    // and leaves key 0 at y = 0.
    EXPECT_EQ(a->HasPositionDelta(1), converted);
    // Root motion and its inverse multiply to the identity.
    float prod01 = 0, prod00 = 0;
    for (int k = 0; k < 4; ++k) {
      prod00 += a->rootMotion.m[0][k] * a->rootMotionInverse.m[k][0];
      prod01 += a->rootMotion.m[0][k] * a->rootMotionInverse.m[k][1];
    }
    EXPECT_NEAR(prod00, 1.0f, 1e-5);
    EXPECT_NEAR(prod01, 0.0f, 1e-5);
  }
}

TEST(SkeletonFile, OneRootConvertsNothing) {
  kit::SkeletonDesc d = TwoRoots(1.0f);
  // Leaves bone 0 as the only root. Version 1.0 would otherwise convert, but no second root
  // remains to be made absolute, so bone 1 keeps its own x of 0.
  d.bones[1].parent = 0;
  Z_Skeleton s;
  ASSERT_TRUE(Load(s, kit::WriteSkeleton(d)));
  EXPECT_EQ(s.GetRootCount(), 1u);
  EXPECT_FLOAT_EQ(s.GetRestTranslation(1).x, 0.0f);
  EXPECT_FALSE(s.GetAnimation(0)->tracks[1].HasRotations());
}

TEST(SkeletonFile, CorruptFilesFailCleanly) {
  struct Case {
    const char* name;
    // The fewer-keys case uses 1.5 because conversion composes key by key: root 1 has two keys and
    // bone 0 is cut to one, so key 1 would have no partner.
    float version;
    // Runs on the description before writing, while patch runs on the finished bytes for damage
    // made after writing. Either may be null and is then skipped.
    std::function<void(kit::SkeletonDesc&)> edit;
    std::function<void(std::vector<uint8_t>&)> patch;
    const char* reason;
  } cases[] = {
      {"no bones", 2.0f, [](auto& d) { d.bones.clear(); d.animations.clear(); }, nullptr, "no bones"},
      {"wrong tag", 2.0f, nullptr, [](auto& b) { b[5] = 'Q'; }, "not a 0ZSK"},
      {"check word", 1.0f, [](auto& d) { d.checkWord = 3; }, nullptr, "check word"},
      {"parent after the bone", 2.0f, [](auto& d) { d.bones[0].parent = 2; }, nullptr, "parent"},
      {"parent is the bone", 2.0f, [](auto& d) { d.bones[2].parent = 2; }, nullptr, "parent"},
      {"parent below -1", 2.0f, [](auto& d) { d.bones[2].parent = -7; }, nullptr, "parent"},
      {"bone 0 has fewer keys", 1.5f, [](auto& d) { auto& t = d.animations[0].tracks[0]; t.times = {0}; t.positions.resize(1); t.rotations.resize(1); },
       nullptr, "fewer keys"},
      {"key times past 1", 2.0f, [](auto& d) { d.animations[0].tracks[1].times = {0, 1.25f}; }, nullptr, "key times"},
      {"key times not from 0", 2.0f, [](auto& d) { d.animations[0].tracks[1].times = {0.5f, 1}; }, nullptr, "key times"},
      {"huge bone count", 2.0f, nullptr, [](auto& b) { b[12] = 0xFF; b[13] = 0xFF; b[14] = 0xFF; }, "short"},
      {"cut short", 2.0f, nullptr, [](auto& b) { b.erase(b.end() - 1, b.end()); }, "short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::SkeletonDesc d = TwoRoots(c.version);
    if (c.edit) c.edit(d);
    auto bytes = kit::WriteSkeleton(d);
    if (c.patch) c.patch(bytes);
    Z_Skeleton s;
    EXPECT_FALSE(Load(s, bytes));
    EXPECT_NE(s.LastError().find(c.reason), std::string::npos) << s.LastError();
    // A failed load must leave no bones, even when only the last byte of the file is missing.
    EXPECT_EQ(s.GetBoneCount(), 0u);
  }
}

kit::WeightsDesc EightPositions() {
  kit::WeightsDesc w;
  // Positions 0 to 3 own one pair each, and positions 4 to 7 own two each, starting at pair 4.
  // Position 5 gets {6, 2}, so pair 7 is its second, with bone 2 and weight 0.75.
  for (int i = 0; i < 8; ++i) w.ranges.push_back({i < 4 ? i : 4 + 2 * (i - 4), i < 4 ? 1 : 2});
  for (int i = 0; i < 4; ++i) w.pairs.push_back({0, 1.0f});
  for (int i = 0; i < 4; ++i) {
    w.pairs.push_back({0, 0.25f});
    w.pairs.push_back({2, 0.75f});
  }
  // One entry for each bone index up to 2, the highest the pairs use, which also matches the
  // skeleton's three bones.
  w.bindPositions = {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 2, 0, 1}};
  return w;
}

TEST(SkinWeightsFile, ReadsBackAndBindsToItsMeshAndSkeleton) {
  Z_SkinWeights w;
  auto bytes = kit::WriteWeights(EightPositions());
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LastError();
  EXPECT_EQ(w.GetRangeCount(), 8u);
  EXPECT_EQ(w.GetPairCount(), 12u);
  EXPECT_EQ(w.GetBindCount(), 3u);
  EXPECT_EQ(w.GetRange(5).first, 6);
  EXPECT_FLOAT_EQ(w.GetPair(7).weight, 0.75f);
  EXPECT_FLOAT_EQ(w.GetBindPosition(2).y, 2.0f);

  Z_Mesh box;
  auto mb = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0));
  ASSERT_TRUE(box.LoadFromMemory(mb.data(), mb.size()));
  Z_Skeleton skel;
  auto sb = kit::WriteSkeleton(TwoRoots(2.0f));
  ASSERT_TRUE(skel.LoadFromMemory(sb.data(), sb.size()));
  std::string reason;
  EXPECT_TRUE(w.CheckBinding(box, &skel, reason)) << reason;

  // One range short of the mesh's positions.
  kit::WeightsDesc seven = EightPositions();
  // Drops {10, 2}. The file still loads, because the mismatch shows only against a mesh.
  seven.ranges.pop_back();
  bytes = kit::WriteWeights(seven);
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_FALSE(w.CheckBinding(box, &skel, reason));
  EXPECT_NE(reason.find("position count"), std::string::npos);

  // A bone the skeleton lacks.
  kit::WeightsDesc wide = EightPositions();
  // The fourth bind position makes bone 3 valid within the file, so loading succeeds and only
  // CheckBinding, which sees bones 0 to 2, can refuse it.
  wide.bindPositions.push_back({});
  wide.pairs[0].first = 3;
  bytes = kit::WriteWeights(wide);
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_FALSE(w.CheckBinding(box, &skel, reason));
  EXPECT_NE(reason.find("bone"), std::string::npos);

  // No bind positions and no pairs is a valid file.
  bytes = kit::WriteWeights(kit::WeightsDesc{});
  // The same object is loaded again, so the bind count of 0 also shows that the earlier four
  // positions are gone.
  EXPECT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(w.GetBindCount(), 0u);
}

TEST(SkinWeightsFile, CorruptFilesFailCleanly) {
  struct Case {
    // Also selects the byte patch in the loop, so the "huge range count" text must stay the same
    // in both places.
    const char* name;
    // The edits sit just past the limits: bone 3 with three bind positions, or range {11, 2},
    // which reaches pair 12 when the last is 11.
    std::function<void(kit::WeightsDesc&)> edit;
    const char* reason;
  } cases[] = {
      {"version below 1.0", [](auto& w) { w.version = 0.9f; }, "version"},
      {"bone without a bind position", [](auto& w) { w.pairs[3].first = 3; }, "bone index"},
      {"negative bone", [](auto& w) { w.pairs[3].first = -1; }, "bone index"},
      {"range past the pairs", [](auto& w) { w.ranges[7] = {11, 2}; }, "range"},
      {"negative range", [](auto& w) { w.ranges[0] = {-1, 1}; }, "range"},
      {"huge range count", [](auto& w) { w.ranges.clear(); }, "short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::WeightsDesc d = EightPositions();
    c.edit(d);
    auto bytes = kit::WriteWeights(d);
    // Raises the written count of 0 to a huge value with the sign bit clear, so the file length
    // has to expose it. The comma keeps both writes under the if.
    if (std::string(c.name) == "huge range count") bytes[12] = 0xFF, bytes[15] = 0x7F;
    Z_SkinWeights w;
    EXPECT_FALSE(w.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_NE(w.LastError().find(c.reason), std::string::npos) << w.LastError();
    EXPECT_EQ(w.GetPairCount(), 0u);
  }
}

}  // namespace
