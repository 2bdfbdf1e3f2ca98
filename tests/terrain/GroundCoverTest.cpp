// The grass near the camera: its derived sizes and weight table, which
// patches get tufts (grass corners, distance, the option, corrupted ground),
// the patch buffers coming and going, and the tufts' physics under wind,
// pushing units and buildings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "TerrainTestSupport.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "render/UVAnimationCache.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/GroundCover.h"
#include "terrain/GroundCoverHooks.h"
#include "terrain/PushGrid.h"
#include "terrain/Weather.h"
#include "terrain/Z_TerrainPatch.h"
#include "terrain/Z_TerrainPatchTree.h"

namespace {

constexpr uint8_t kGrass = 'G';

class TestHooks : public GroundCoverHooks {
 public:
  bool Camera(Z_Vector& e, Z_Vector& r, float& fx, float& fy) override {
    e = eye;
    r = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
    fx = focusX;
    fy = focusY;
    return true;
  }
  uint32_t GameTime() override { return time; }
  Z_Vector eye{2.0f, 2.0f, 10.0f, 0.0f};
  float focusX = 2.0f, focusY = 2.0f;
  uint32_t time = 0;
};

// 16 x 16 flat cells of one unit in 4 x 4 patches; the surface is grass in
// 4 x 4-vertex blocks except where `bare` says; every vertex fully opaque
// unless `alpha` is given.
kit::TerrainDesc GrassDesc(uint32_t patchCells = 4, uint8_t alpha = 0xFF) {
  kit::TerrainDesc d = terrain_test::SmallDesc();
  d.cellSize = 1.0f;
  d.width = d.depth = 16.0f;
  d.patchCellsX = d.patchCellsY = patchCells;
  d.surfaceBlockW = d.surfaceBlockH = 4;
  d.surfaceIds.assign(5 * 5, kGrass);
  d.colors.assign(17 * 17, uint32_t(alpha) << 24 | 0x00808080u);
  return d;
}

class GroundCoverTest : public testing::Test {
 protected:
  void SetUp() override {
    archive_ = Z_Archive::Open(Z_String((terrain_test::DemoFolder() + "/Archives/UVAs.QVX").c_str()), false);
    ASSERT_NE(archive_, 0u);
    UVAnimationCache::Instance().Init(200, Z_Archive::FromHandle(archive_));
    GroundCover::SetHooks(&hooks_);
    PushGrid::Clear(hooks_.focusX, hooks_.focusY);
    Weather::Instance().Clear();
  }
  void TearDown() override {
    cover_.Free();
    GroundCover::SetHooks(nullptr);
    PushGrid::Clear(0.0f, 0.0f);
    UVAnimationCache::Instance().Free();
    Z_Archive::Close(archive_);
  }

  void Load(const kit::TerrainDesc& d, uint32_t n = 4) {
    cover_.Free();
    ASSERT_TRUE(terrain_test::LoadDesc(terrain_, d)) << terrain_.LoadError();
    GroundCover::Settings s;
    s.uvAnimation = 1;  // the demo's looping 2 x 2 atlas
    s.gridSize = n;
    cover_.LevelInit(&terrain_, s);
  }
  Z_TerrainPatch* PatchAt(uint32_t x0, uint32_t y0) {
    Z_TerrainPatchTree& tree = terrain_.PatchTree();
    for (uint32_t i = 0; i < tree.PatchCount(); ++i)
      if (tree.Patch(i).X0() == x0 && tree.Patch(i).Y0() == y0) return &tree.Patch(i);
    return nullptr;
  }
  uint32_t DrawFrame(const std::vector<Z_TerrainPatch*>& patches, uint32_t step = 20) {
    hooks_.time += step;
    cover_.DrawPatches(patches);
    return cover_.LastTriangleCount();
  }
  // The base corners of the first n tufts the last batch wrote (their tips
  // follow the physics).
  std::vector<float> TuftBases(uint32_t n) {
    Z_VertexBuffer* vb = Z_VertexBufferManager::Get(cover_.VertexBuffer());
    std::vector<float> all(size_t(n) * 36), out;
    const void* data = vb->Lock(0, 0, 3 * n);
    if (data) std::memcpy(all.data(), data, all.size() * 4);
    if (data) vb->Unlock();
    for (uint32_t t = 0; t < n; ++t)
      for (uint32_t corner : {0u, 2u}) out.insert(out.end(), &all[(t * 3 + corner) * 12], &all[(t * 3 + corner) * 12 + 3]);
    return out;
  }

  Z_Archive::Handle archive_ = 0;
  TestHooks hooks_;
  Z_Terrain terrain_;
  GroundCover cover_;
};

TEST(GroundCoverScatter, TruncatesAndWrapsInSixtyFourBits) {
  EXPECT_EQ(GroundCover::Scatter(900.0f), SinTenths(900));
  EXPECT_EQ(GroundCover::Scatter(-900.9f), SinTenths(900));
  EXPECT_EQ(GroundCover::Scatter(3600.5f), SinTenths(0));
  // Far past 32 bits: the value wraps instead of turning into garbage.
  const float big = 1.0e11f;
  EXPECT_EQ(GroundCover::Scatter(big), SinTenths(int32_t(int64_t(big) % 3600)));
  EXPECT_EQ(GroundCover::Scatter(NAN), SinTenths(0));
}

TEST_F(GroundCoverTest, DerivedSizesLimitTheGridAndTurnOffWithoutTufts) {
  struct Case {
    uint32_t n, gridSize, tufts, capacity, perBatch;
  } cases[] = {
      {1, 1, 16, 4800, 100}, {4, 4, 256, 64000, 83}, {8, 8, 1024, 64000, 20},
      {9, 8, 1024, 64000, 20},  // more would overrun a buffer and the weight grid
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Load(GrassDesc(), c.n);
    EXPECT_EQ(cover_.CurrentSettings().gridSize, c.gridSize);
    EXPECT_EQ(cover_.TuftsPerPatch(), c.tufts);
    EXPECT_EQ(cover_.VertexCapacity(), c.capacity);
    EXPECT_EQ(cover_.PatchesPerBatch(), c.perBatch);
    EXPECT_EQ(cover_.IsActive(), c.n != 0);
    EXPECT_EQ(DrawFrame({PatchAt(0, 0)}), c.n ? c.tufts : 0u);
  }
}

TEST_F(GroundCoverTest, WeightTableFollowsTheGrassCorners) {
  Load(GrassDesc(), 4);
  for (uint32_t a = 0; a < 16; ++a)
    for (uint32_t b = 0; b < 16; ++b) {
      EXPECT_NEAR(cover_.Weight(15, a, b), 1.0f, 1e-5f);
      EXPECT_EQ(cover_.Weight(0, a, b), 0.0f);
    }
  // Bit 2 is the far corner of both axes: full there, nothing at the near one.
  EXPECT_GT(cover_.Weight(4, 15, 15), 0.95f);
  EXPECT_LT(cover_.Weight(4, 0, 0), 0.05f);
  // Bit 0 lies at the high end of the first index only.
  EXPECT_GT(cover_.Weight(1, 15, 0), 0.95f);
  EXPECT_LT(cover_.Weight(1, 0, 15), 0.05f);
}

TEST_F(GroundCoverTest, WhichPatchesGrowGrass) {
  struct Case {
    const char* name;
    float eyeX, eyeZ;
    bool option;
    bool bareCorners;
    uint8_t alpha;
    bool some, all, buffer;
  } cases[] = {
      {"near", 2.0f, 10.0f, true, false, 0xFF, true, true, true},
      {"option off", 2.0f, 10.0f, false, false, 0xFF, false, false, false},
      {"no grass corners", 2.0f, 10.0f, true, true, 0xFF, false, false, false},
      // Squared distances 2213 to the near corners and 2605 to the far ones:
      // every tuft, but small (checked below).
      {"thinning", -47.0f, 0.0f, true, false, 0xFF, true, true, true},
      {"too far", 2.0f, 50.1f, true, false, 0xFF, false, false, false},
      // Alpha 0.2: the patch is in range and takes its buffer, but grows nothing.
      {"corrupted ground", 2.0f, 10.0f, true, false, 51, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::TerrainDesc d = GrassDesc(4, c.alpha);
    if (c.bareCorners) d.surfaceIds.assign(d.surfaceIds.size(), 1);
    Load(d, 4);
    cover_.SetGrassOption(c.option);
    hooks_.eye = Z_Vector{c.eyeX, 2.0f, c.eyeZ, 0.0f};
    const uint32_t drawn = DrawFrame({PatchAt(0, 0)});
    EXPECT_EQ(drawn > 0, c.some);
    EXPECT_EQ(drawn == cover_.TuftsPerPatch(), c.all) << drawn;
    EXPECT_EQ(cover_.FreeBufferCount(), GroundCover::kPatchBuffers - (c.buffer ? 1 : 0));
    if (!c.some) continue;
    // The base of a tuft is as wide as its weight: full size near the eye.
    const std::vector<float> bases = TuftBases(drawn);
    float widest = 0.0f, narrowest = 1e9f;
    for (size_t t = 0; t < bases.size(); t += 6) {
      widest = std::max(widest, bases[t + 3] - bases[t]);
      narrowest = std::min(narrowest, bases[t + 3] - bases[t]);
    }
    if (c.eyeX < 0.0f) {
      EXPECT_LT(widest, 0.5f);
    } else {
      EXPECT_GT(narrowest, 0.8f);
    }
  }
}

TEST_F(GroundCoverTest, LargerPatchesAndTheMapEdgeStayInsideTheTables) {
  // A map's patches of 16 cells still index tufts over the 4n-wide table.
  Load(GrassDesc(16), 8);
  EXPECT_EQ(DrawFrame({PatchAt(0, 0)}), 1024u);
  // Tufts scattered past the map's far edge read the edge.
  Load(GrassDesc(4), 8);
  hooks_.eye = Z_Vector{14.0f, 14.0f, 10.0f, 0.0f};
  EXPECT_EQ(DrawFrame({PatchAt(12, 12)}), 1024u);
}

TEST_F(GroundCoverTest, AnAtlasWithoutFramesDrawsNothing) {
  ASSERT_TRUE(terrain_test::LoadDesc(terrain_, GrassDesc()));
  GroundCover::Settings s;
  for (int32_t index : {5, 150}) {  // the scrolling animation, and none at all
    s.uvAnimation = index;
    cover_.LevelInit(&terrain_, s);
    EXPECT_EQ(DrawFrame({PatchAt(0, 0)}), 0u);
  }
}

TEST_F(GroundCoverTest, BuffersReturnWhenAPatchLeavesAndComeBackTheSame) {
  Load(GrassDesc(), 4);
  Z_TerrainPatch* a = PatchAt(0, 0);
  Z_TerrainPatch* b = PatchAt(4, 0);
  ASSERT_EQ(DrawFrame({a, b}), 2 * cover_.TuftsPerPatch());
  GroundCoverPatch* first = a->GroundCoverBuffer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->owner, a);
  const std::vector<float> before = TuftBases(cover_.TuftsPerPatch());
  EXPECT_EQ(cover_.FreeBufferCount(), 98u);

  // Kept while it stays in view.
  DrawFrame({a, b});
  EXPECT_EQ(a->GroundCoverBuffer(), first);

  // Gone for a frame: its buffer goes back, the other patch keeps its own.
  DrawFrame({b});
  EXPECT_EQ(a->GroundCoverBuffer(), nullptr);
  EXPECT_NE(b->GroundCoverBuffer(), nullptr);
  EXPECT_EQ(cover_.FreeBufferCount(), 99u);

  // Back: a buffer settled again from rest, the same tufts in the same places.
  DrawFrame({a, b});
  ASSERT_NE(a->GroundCoverBuffer(), nullptr);
  const std::vector<float> after = TuftBases(cover_.TuftsPerPatch());
  EXPECT_EQ(before, after);
}

TEST_F(GroundCoverTest, RunsOutOfBuffersGracefully) {
  kit::TerrainDesc d = GrassDesc(4);
  Load(d, 1);
  std::vector<Z_TerrainPatch*> many(150, PatchAt(0, 0));
  // One patch listed many times keeps one buffer.
  DrawFrame(many);
  EXPECT_EQ(cover_.FreeBufferCount(), 99u);
}

TEST_F(GroundCoverTest, UnitsPushTuftsAsideAndTheySpringBack) {
  Load(GrassDesc(), 4);
  Z_TerrainPatch* p = PatchAt(0, 0);
  DrawFrame({p});
  GroundCoverPatch* buffer = p->GroundCoverBuffer();
  ASSERT_NE(buffer, nullptr);
  // The tuft in column 6, row 6 stands at (1.5, 1.5) before its scatter.
  const uint32_t k = 6 * 16 + 6;
  EXPECT_LT(std::fabs(buffer->bend[k].x), 1e-4f);

  // A fast unit just west of the tuft pushes it east.
  // Entered 0.1 s ahead of itself, at a squared speed of 20.
  const float speed = std::sqrt(20.0f);
  PushGrid::AddUnit(0.9f - 0.1f * speed, 1.5f, 0.0f, speed, 0.0f, 1.0f);
  for (int i = 0; i < 10; ++i) DrawFrame({p}, 30);
  const float pushed = buffer->bend[k].x;
  EXPECT_GT(pushed, 0.05f);

  PushGrid::Clear(hooks_.focusX, hooks_.focusY);
  for (int i = 0; i < 200; ++i) DrawFrame({p}, 30);
  EXPECT_LT(std::fabs(buffer->bend[k].x), pushed * 0.2f);
}

// Tufts bent in one battle stand at rest in the next: a reload starts every
// buffer a patch takes from still tufts.
TEST_F(GroundCoverTest, AReloadStartsEveryTuftAtRest) {
  Load(GrassDesc(), 4);
  Z_TerrainPatch* p = PatchAt(0, 0);
  DrawFrame({p});
  const uint32_t k = 6 * 16 + 6;
  const float speed = std::sqrt(20.0f);
  PushGrid::AddUnit(0.9f - 0.1f * speed, 1.5f, 0.0f, speed, 0.0f, 1.0f);
  for (int i = 0; i < 10; ++i) DrawFrame({p}, 30);
  ASSERT_NE(p->GroundCoverBuffer(), nullptr);
  ASSERT_GT(p->GroundCoverBuffer()->bend[k].x, 0.05f);
  PushGrid::Clear(hooks_.focusX, hooks_.focusY);

  Load(GrassDesc(), 4);
  p = PatchAt(0, 0);
  EXPECT_EQ(p->GroundCoverBuffer(), nullptr);
  DrawFrame({p}, 0);
  GroundCoverPatch* buffer = p->GroundCoverBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->bend[k].x, 0.0f);
  EXPECT_EQ(buffer->velocity[k].x, 0.0f);
}

TEST_F(GroundCoverTest, BuildingsFlattenTuftsAndWindSwaysThem) {
  Load(GrassDesc(), 4);
  Z_TerrainPatch* p = PatchAt(0, 0);
  Weather::LevelSettings w;
  w.windMin = w.windMax = w.windStart = 100.0f;
  w.windDirection = Z_Vector{0.0f, 1.0f, 0.0f, 0.0f};
  Weather::Instance().SetUp(4, w, 0);
  DrawFrame({p});
  GroundCoverPatch* buffer = p->GroundCoverBuffer();
  ASSERT_NE(buffer, nullptr);
  const uint32_t k = 6 * 16 + 6;
  for (int i = 0; i < 20; ++i) DrawFrame({p}, 30);
  EXPECT_GT(buffer->bend[k].y, 0.01f);  // bent downwind
  EXPECT_GT(buffer->height[k], 0.0f);

  // A building at (2, 2) whose 3-unit box, grown to 0.2566, reaches radius 8.
  PushGrid::AddBuilding(2.0f, 2.0f, 2.0f, 2.0f, 0.0f, 3.0f, 3.0f, 3.0f, 8.0f / (std::sqrt(27.0f) * 6.0f));
  DrawFrame({p});
  EXPECT_EQ(buffer->height[k], 0.0f);
  EXPECT_EQ(buffer->bend[k].x, 0.0f);
  EXPECT_EQ(buffer->bend[k].y, 0.0f);
  Weather::Instance().Clear();
}

}  // namespace
