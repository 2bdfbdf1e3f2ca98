// Ground markers under a fake battle on the recording device: rotation,
// the animation table, which units get markers, the per-set limit, lock
// failures and the two draws of a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "tests/ui/GroundMarkerFixture.h"
#include "tests/ui/RecordingRasterizer.h"
#include "ui/GroundMarkerVertex.h"

namespace {

using namespace platform;
using Unit = GroundMarkerUnitSource::Unit;

class GroundMarkers : public RecordingRasterizer {
 protected:
  void SetUp() override { RecordingRasterizer::SetUp(); }
  void Start(bool setBTexture = true) {
    archives.Open(setBTexture);
    ASSERT_TRUE(r.Init());
    GroundMarkerRenderer::SetUnitSource(&battle);
  }
  void TearDown() override {
    GroundMarkerRenderer::SetUnitSource(nullptr);
    r.Shutdown();
    archives.Close();
    RecordingRasterizer::TearDown();
  }
  // The vertices written into a set this frame.
  std::vector<GroundMarkerVertex> Vertices(uint32_t set) {
    std::vector<GroundMarkerVertex> out;
    const uint32_t n = r.sets[set].vertexCount;
    Z_VertexBuffer* vb = Z_VertexBufferManager::Get(r.sets[set].vertexBuffer);
    if (!vb || !n) return out;
    auto* v = static_cast<GroundMarkerVertex*>(vb->Lock(0, 0, n));
    if (!v) return out;
    out.assign(v, v + n);
    vb->Unlock();
    return out;
  }
  std::vector<uint16_t> Indices(uint32_t set) {
    std::vector<uint16_t> out;
    const uint32_t n = r.sets[set].indexCount;
    Z_IndexBuffer* ib = Z_IndexBufferManager::Get(r.sets[set].indexBuffer);
    if (!ib || !n) return out;
    const uint16_t* i = ib->Lock(0, 0, n);
    if (!i) return out;
    out.assign(i, i + n);
    ib->Unlock();
    return out;
  }
  GroundMarkerArchives archives;
  FakeMarkerBattle battle;
  GroundMarkerRenderer r;
};

bool SameBits(const GroundMarkerVertex& a, const GroundMarkerVertex& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(GroundMarkers, TurnsAQuarterInSixSeconds) {
  Start();
  battle.units = {FakeMarkerBattle::Selected(10.0f, 20.0f)};
  r.CollectUnits(0);
  std::vector<GroundMarkerVertex> v = Vertices(0);
  ASSERT_EQ(v.size(), 4u);
  // Unturned: the corners lie on the axes, radius x 1.4142135 out.
  EXPECT_NEAR(v[0].x, 10.0f - 1.4142135f, 1e-5f);
  EXPECT_NEAR(v[0].y, 20.0f, 1e-5f);
  r.Draw();
  r.CollectUnits(6000);  // 1.5708 rad
  EXPECT_NEAR(r.rotationCos, 0.0f, 1e-4f);
  EXPECT_NEAR(r.rotationSin, 1.4142135f, 1e-4f);
  v = Vertices(0);
  ASSERT_EQ(v.size(), 4u);
  const float expected[4][2] = {{10.0f, 18.585787f}, {11.414213f, 20.0f}, {8.585787f, 20.0f}, {10.0f, 21.414213f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v[i].x, expected[i][0], 1e-3f);
    EXPECT_NEAR(v[i].y, expected[i][1], 1e-3f);
    EXPECT_EQ(v[i].z, 2.0f);  // the terrain under it
  }
}

TEST_F(GroundMarkers, SetKindAndHostilityPickTheAnimation) {
  Start();
  struct Case {
    bool large;
    int32_t kind;
    int32_t owner;  // 1 is an enemy, 2 an ally
    int32_t animation;
  };
  const Case cases[] = {
      {false, 1, 0, 82}, {false, 1, 1, 86}, {false, 0, 2, 80}, {false, 7, 1, 84},
      {true, 1, 0, 83},  {true, 1, 1, 79},  {true, 2, 0, 81},  {true, -1, 3, 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.animation);
    Unit u = FakeMarkerBattle::Selected(0.0f, 0.0f, c.owner);
    u.largeMarker = c.large;
    u.markerKind = c.kind;
    battle.units = {u};
    r.CollectUnits(1000);
    const uint32_t set = c.large ? 1 : 0;
    EXPECT_EQ(r.sets[1 - set].vertexCount, 0u);
    const std::vector<GroundMarkerVertex> v = Vertices(set);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(GroundMarkerArchives::AnimationOf(v[0].u), c.animation);
    r.Draw();
  }
}

// A missing animation leaves out only the markers that would use it: the
// others keep their order and their heights.
TEST_F(GroundMarkers, AMissingAnimationLeavesOnlyItsMarkersOut) {
  Start();
  UVAnimationCache::Instance().Release(r.animations[0][1]);  // set A, kind 1, hostile
  r.animations[0][1] = 0;
  battle.units.clear();
  for (int i = 0; i < 6; ++i) {
    Unit u = FakeMarkerBattle::Selected(float(i), 0.0f, i % 2);  // odd owners are enemies
    u.onWalkableSurface = true;
    u.walkableSurface = uint32_t(i);
    battle.units.push_back(u);
  }
  r.CollectUnits(0);
  const std::vector<GroundMarkerVertex> v = Vertices(0);
  ASSERT_EQ(v.size(), 3u * 4u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v[4 * i].x, float(2 * i) - 1.4142135f, 1e-5f);
    EXPECT_EQ(v[4 * i].z, 5.0f + float(2 * i));
    EXPECT_EQ(GroundMarkerArchives::AnimationOf(v[4 * i].u), 82);
  }
  EXPECT_EQ(battle.heightCalls, (std::vector<uint32_t>{3}));
  r.Draw();
}

TEST_F(GroundMarkers, WhichUnitsGetMarkersAndHow) {
  Start();
  auto unit = [](float x, auto change) {
    Unit u = FakeMarkerBattle::Selected(x, 0.0f);
    change(u);
    return u;
  };
  battle.units = {
      unit(1, [](Unit& u) { u.selectionIntensity = 0.0f; }),  // none
      unit(2, [](Unit& u) { u.selectionIntensity = 0.5f; }),  // half transparent
      unit(3, [](Unit& u) { u.hidden = true, u.owner = 1; }),  // hidden enemy: none
      unit(4, [](Unit& u) { u.hidden = true, u.owner = 1, u.revealedToLocalPlayer = true; }),
      unit(5, [](Unit& u) { u.hidden = true, u.owner = 2; }),  // hidden ally
      unit(6, [](Unit& u) { u.linkedTypeIndex = 12; }),        // a linked type: none
      unit(7, [](Unit& u) { u.hasTypeRecord = false; }),       // no type record: none
      unit(8, [](Unit& u) { u.onWalkableSurface = true, u.walkableSurface = 3; }),
      unit(9, [](Unit& u) { u.selectionIntensity = std::nanf(""); }),  // none
  };
  r.CollectUnits(0);
  const std::vector<GroundMarkerVertex> v = Vertices(0);
  ASSERT_EQ(v.size(), 4u * 4u);
  struct Seen {
    float x, z;
    uint8_t alpha;
  };
  const Seen seen[] = {{2, 2, 127}, {4, 2, 255}, {5, 2, 255}, {8, 8, 255}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v[4 * i].x, seen[i].x - 1.4142135f, 1e-5f);
    EXPECT_EQ(v[4 * i].z, seen[i].z);
    EXPECT_EQ(v[4 * i].color >> 24, seen[i].alpha);
    EXPECT_EQ(v[4 * i].color & 0xFFFFFFu, 0xFFFFFFu);
  }
  // Without a source nothing is collected.
  r.Draw();
  GroundMarkerRenderer::SetUnitSource(nullptr);
  r.CollectUnits(0);
  EXPECT_EQ(r.sets[0].vertexCount, 0u);
}

// The source hands units over in runs of any length and the heights are
// asked for in batches: the markers come out the same however the runs fall,
// owners outside the kept relation table included.
TEST_F(GroundMarkers, RunsOfAnyLengthGiveTheSameMarkers) {
  Start();
  battle.units.clear();
  for (int i = 0; i < 300; ++i) {
    Unit u = FakeMarkerBattle::Selected(float(i), float(i % 7), (i % 5 == 4) ? 40 + i % 2 : i % 4);
    u.largeMarker = i % 3 == 0;
    u.markerKind = i % 2;
    u.selectionIntensity = i % 10 == 9 ? 0.0f : 0.1f * float(i % 10 + 1);
    u.hidden = i % 11 == 0;
    u.onWalkableSurface = i % 13 == 0;
    u.walkableSurface = uint32_t(i % 3);
    battle.units.push_back(u);
  }
  std::vector<GroundMarkerVertex> expected[2];
  for (size_t run : {size_t(1), size_t(0), size_t(7), size_t(256), size_t(257)}) {
    SCOPED_TRACE(run);
    battle.runLength = run;
    battle.heightCalls.clear();
    r.CollectUnits(777);
    // One height call per 256 units of a run at most, none for a run with no marker.
    size_t heightCalls = 0;
    for (size_t i = 0; i < battle.units.size(); i += run ? run : battle.units.size()) {
      const size_t n = std::min(run ? run : battle.units.size(), battle.units.size() - i);
      heightCalls += (n + 255) / 256;
    }
    EXPECT_LE(battle.heightCalls.size(), heightCalls);
    if (run == 0) {
      EXPECT_EQ(battle.heightCalls, (std::vector<uint32_t>{221, 37}));  // of units 0-255 and 256-299
    }
    for (uint32_t set = 0; set < 2; ++set) {
      const std::vector<GroundMarkerVertex> v = Vertices(set);
      if (expected[set].empty()) {
        expected[set] = v;
        continue;
      }
      ASSERT_EQ(v.size(), expected[set].size());
      for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(v[i].x, expected[set][i].x) << i;
        ASSERT_EQ(v[i].z, expected[set][i].z) << i;
        ASSERT_EQ(v[i].color, expected[set][i].color) << i;
        ASSERT_EQ(v[i].u, expected[set][i].u) << i;
      }
    }
    r.Draw();
  }
  // Worked out one by one: the markers of the units that show one, in order,
  // hostile ones (odd owners) with the hostile animation.
  size_t seen[2] = {};
  for (const Unit& u : battle.units) {
    if (!(u.selectionIntensity > 0.0f)) continue;
    if (u.hidden && u.owner % 2 == 1) continue;
    const uint32_t set = u.largeMarker ? 1 : 0;
    ASSERT_LT(seen[set] * 4, expected[set].size());
    const GroundMarkerVertex& v = expected[set][seen[set]++ * 4];
    const int32_t animation = GroundMarkerRenderer::kAnimationIndexes[set][(u.markerKind == 1 ? 0 : 2) + u.owner % 2];
    EXPECT_EQ(GroundMarkerArchives::AnimationOf(v.u), animation);
    EXPECT_EQ(v.z, u.onWalkableSurface ? 5.0f + float(u.walkableSurface) : 2.0f);
    EXPECT_EQ(v.color >> 24, uint32_t(u.selectionIntensity * 255.0f));
  }
  EXPECT_EQ(seen[0] * 4, expected[0].size());
  EXPECT_EQ(seen[1] * 4, expected[1].size());
}

// A frame's collected markers, vertices and indices, are bit for bit those
// AddMarker writes one at a time for the same units: a crowd over two
// height batches, both sets, every animation column, intensities from a
// sliver to above 1, negative and fractional places and radii, surfaces.
TEST_F(GroundMarkers, CollectedMarkersAreThoseAddedOneByOne) {
  Start();
  battle.units.clear();
  for (int i = 0; i < 300; ++i) {
    Unit u = FakeMarkerBattle::Selected(float(i) * 0.37f - 50.0f, float(i % 13) * -1.3f + 0.1f, i % 4);
    u.largeMarker = i % 5 < 2;
    u.markerKind = i % 3 == 0 ? 1 : i % 3;
    u.selectionIntensity = 0.003f + float(i % 9) * 0.15f;  // up to 1.203
    u.markerRadius = 0.25f + float(i % 7) * 0.8f;
    u.onWalkableSurface = i % 6 == 0;
    u.walkableSurface = uint32_t(i % 4);
    battle.units.push_back(u);
  }
  for (uint32_t time : {0u, 3333u, 23999u}) {
    SCOPED_TRACE(time);
    r.CollectUnits(time);
    std::vector<GroundMarkerVertex> collected[2] = {Vertices(0), Vertices(1)};
    std::vector<uint16_t> collectedIndices[2] = {Indices(0), Indices(1)};
    r.Draw();
    for (const Unit& u : battle.units) {
      const float z = u.onWalkableSurface ? FakeMarkerBattle::WalkableSurfaceHeight(u.walkableSurface)
                                          : FakeMarkerBattle::TerrainHeight(u.x, u.y);
      r.AddMarker(u.largeMarker ? 1 : 0, u.markerKind, u.owner % 2 == 1, u.x, u.y, z, u.markerRadius,
                  u.selectionIntensity);
    }
    for (uint32_t set = 0; set < 2; ++set) {
      const std::vector<GroundMarkerVertex> added = Vertices(set);
      ASSERT_EQ(collected[set].size(), added.size());
      ASSERT_GT(added.size(), 4u * 100u);
      for (size_t i = 0; i < added.size(); ++i) ASSERT_TRUE(SameBits(collected[set][i], added[i])) << set << " " << i;
      EXPECT_EQ(collectedIndices[set], Indices(set));
    }
    r.Draw();
  }
}

TEST_F(GroundMarkers, SetsHoldTwoHundredFiftySixAndDrawOnceEach) {
  Start();
  battle.units.clear();
  for (int i = 0; i < 257; ++i) {
    battle.units.push_back(FakeMarkerBattle::Selected(float(i), 0.0f));
    Unit large = FakeMarkerBattle::Selected(float(i), 1.0f);
    large.largeMarker = true;
    battle.units.push_back(large);
  }
  Device().ClearCalls();
  r.CollectUnits(0);
  for (const GroundMarkerRenderer::BufferSet& s : r.sets) {
    EXPECT_EQ(s.vertexCount, 1024u);
    EXPECT_EQ(s.indexCount, 1536u);
  }
  // Every marker locks both buffers; the device sees one lock per buffer and
  // frame (the first marker's maps the buffer whole, the other 255 write
  // through that mapping) and no unlock before the draw.
  EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer), 4);
  EXPECT_EQ(Device().Count(GfxCallKind::UnlockBuffer), 0);
  Device().ClearCalls();
  r.Draw();
  std::vector<uint32_t> draws;     // triangle counts
  std::vector<int> unlocksBefore;  // device unlocks before each draw
  int unlocks = 0;
  for (const GfxCall& c : Device().Calls()) {
    unlocks += c.kind == GfxCallKind::UnlockBuffer;
    if (c.kind != GfxCallKind::DrawIndexedPrimitive) continue;
    draws.push_back(c.b);
    unlocksBefore.push_back(unlocks);
  }
  EXPECT_EQ(draws, (std::vector<uint32_t>{512, 512}));
  EXPECT_EQ(unlocksBefore, (std::vector<int>{2, 4}));
  EXPECT_EQ(r.sets[0].vertexCount + r.sets[1].indexCount, 0u);
}

TEST_F(GroundMarkers, ASetWithoutTextureIsNotDrawnButEmptied) {
  Start(false);
  Unit large = FakeMarkerBattle::Selected(0.0f, 0.0f);
  large.largeMarker = true;
  battle.units = {FakeMarkerBattle::Selected(0.0f, 0.0f), large};
  r.CollectUnits(0);
  EXPECT_EQ(r.sets[1].vertexCount, 4u);
  Device().ClearCalls();
  r.Draw();
  EXPECT_EQ(Device().Count(GfxCallKind::DrawIndexedPrimitive), 1);
  EXPECT_EQ(r.sets[1].vertexCount, 0u);
  EXPECT_EQ(r.sets[1].indexCount, 0u);
}

TEST_F(GroundMarkers, AFailedLockAddsNoMarker) {
  Start();
  battle.units = {FakeMarkerBattle::Selected(0.0f, 0.0f)};
  // The vertex lock fails.
  Device().FailNext(GfxCallKind::LockBuffer, GFXERR_INVALIDCALL);
  r.CollectUnits(0);
  EXPECT_EQ(r.sets[0].vertexCount, 0u);
  r.Draw();
  // The index lock fails (the buffer is held elsewhere): the vertices are let go.
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(r.sets[0].indexBuffer);
  ASSERT_NE(ib->Lock(0, 0, 6), nullptr);
  r.CollectUnits(0);
  EXPECT_EQ(r.sets[0].vertexCount, 0u);
  ib->Unlock();
  r.Draw();
  r.CollectUnits(0);
  EXPECT_EQ(r.sets[0].vertexCount, 4u);
  r.Draw();
}

}  // namespace
