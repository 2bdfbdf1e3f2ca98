/*
 * Loads small cloth grids from bytes built in memory, draws them and inspects the resulting vertex
 * and index buffers. Loading fills the texture coordinates and leaves the indices marked for
 * rebuilding; drawing builds them. The later tests cover the shared state around a cloth: the
 * animation cache's use counts, the draw queue, and the pool that mesh links take their
 * simulations from.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/UVAnimationCache.h"
#include "render/MeshClothAttachment.h"
#include "render/Z_Cloth.h"
#include "render/Z_VertexFormat.h"
#include "tests/render/ClothTestSupport.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitCloth.h"

namespace {

using ClothDraw = ClothSystemTest;

// Positions, normals and two texture-coordinate sets of two floats.
const Z_VertexFormat& Description() {
  // Static, so the address handed to each cloth stays valid for as long as the cloth may use it.
  static const Z_VertexFormat format(0x002 | 0x010 | 0x200);
  return format;
}

bool LoadGrid(Z_Cloth& cloth, uint16_t w, uint16_t h, const kit::ClothDesc* override = nullptr) {
  // An override replaces the whole description, so w and h then have no effect.
  const kit::ClothDesc desc = override ? *override : kit::MakeClothGrid(w, h, 1.0f);
  const std::vector<uint8_t> bytes = kit::BuildClothFile(desc, 102);
  return cloth.LoadFromBytes(bytes.data(), bytes.size(), nullptr, &Description());
}

TEST_F(ClothDraw, TwoByTwoStripCoversBothFaces) {
  Z_Cloth cloth;
  ASSERT_TRUE(LoadGrid(cloth, 2, 2));
  cloth.Draw();
  // Vertices 0 to 3 are the front and 4 to 7 the back. The repeated 3s and 4s join the two strips
  // through triangles without area. The front begins 0, 2, 1 and the back 4, 5, 6, which is the
  // opposite winding, so each side faces outwards.
  EXPECT_EQ(cloth.Buffers().indices, (std::vector<uint16_t>{0, 2, 1, 3, 3, 3, 4, 4, 4, 5, 6, 7}));
  EXPECT_FALSE(cloth.IndicesNeedRebuild());
}

TEST_F(ClothDraw, StripSizesAndEveryIndexInRange) {
  struct Case {
    uint16_t w, h;
    uint32_t vertices, indices;
  };
  // The index count is 2 × (vertices + columns + rows - 6), where vertices already counts both
  // faces: for 9 × 9, 2 × (162 + 18 - 6) = 348.
  for (const Case& c : {Case{9, 9, 162, 348}, Case{4, 3, 24, 2 * (24 + 4 + 3 - 6)}, Case{2, 5, 20, 2 * (20 + 7 - 6)}}) {
    Z_Cloth cloth;
    ASSERT_TRUE(LoadGrid(cloth, c.w, c.h));
    cloth.Draw();
    EXPECT_EQ(cloth.VertexCount(), c.vertices);
    ASSERT_EQ(cloth.Buffers().indices.size(), c.indices);
    std::vector<int> used(c.vertices, 0);
    for (uint16_t i : cloth.Buffers().indices) {
      // Has to stop the test on failure, since the index is used to address the tally on the next
      // line.
      ASSERT_LT(i, c.vertices);
      ++used[i];
    }
    // A vertex left out of the strip would be a hole in the cloth that the index count alone might
    // not show.
    for (uint32_t v = 0; v < c.vertices; ++v) EXPECT_GT(used[v], 0) << c.w << "x" << c.h << " vertex " << v;
  }
}

TEST_F(ClothDraw, VerticesFollowGridNumbersWithBackNormalsReversed) {
  Z_Cloth cloth;
  ASSERT_TRUE(LoadGrid(cloth, 3, 2));
  cloth.UpdateNormals();
  cloth.Draw();
  const Z_ClothBuffers& b = cloth.Buffers();
  ASSERT_EQ(b.positions.size(), 12u * 3);
  ASSERT_EQ(b.normals.size(), 12u * 3);
  // Vertex k is grid number k: column k / 2, row k mod 2; vertex 6 + k its back.
  for (uint32_t k = 0; k < 6; ++k) {
    const float column = float(k / 2), row = float(k % 2);
    for (uint32_t v : {k, k + 6}) {
      EXPECT_EQ(b.positions[v * 3 + 0], column) << v;
      EXPECT_EQ(b.positions[v * 3 + 2], -row) << v;
    }
    // Rules out zero normals, for which the reversed comparison below would pass trivially.
    EXPECT_NE(b.normals[k * 3 + 1], 0.0f);
    EXPECT_EQ(b.normals[(k + 6) * 3 + 1], -b.normals[k * 3 + 1]);
  }
}

TEST_F(ClothDraw, TextureCoordinatesSpanTheStageRectangle) {
  // Without stage animations the whole texture spans the grid.
  Z_Cloth plain;
  ASSERT_TRUE(LoadGrid(plain, 3, 2));
  const std::vector<float>& uv = plain.Buffers().texCoords[0];
  ASSERT_EQ(uv.size(), 12u * 2);
  // Vertex 5 is column 2, row 1; vertex 11 its back.
  EXPECT_EQ(uv[5 * 2], 1.0f);
  EXPECT_EQ(uv[5 * 2 + 1], 1.0f);
  // Vertex 2 is column 1, row 0, so u = 1 / (3 - 1) = 0.5.
  EXPECT_EQ(uv[2 * 2], 0.5f);
  EXPECT_EQ(uv[11 * 2], 1.0f);

  // A stage animation gives its current frame's rectangle, by the cloth's clock:
  // two frames side by side, each half the texture wide and high.
  kit::UVAnimationDesc strip;
  strip.frameCount = 2;
  strip.framesPerRow = 2;
  strip.frameTime = 100;
  strip.frameWidth = strip.frameHeight = 0.5f;
  strip.playMode = 1;
  kit::QvxWriter writer;
  writer.Add(u"UVAs", u"Strip.uva", kit::BuildUVAnimation(strip), true);
  KitArchiveFile archive(writer);
  UVAnimationCache& cache = UVAnimationCache::Instance();
  // The cache has to be ready before the cloth loads, because loading acquires the stage
  // animation.
  cache.Init(4, archive.Get());
  kit::ClothDesc desc = kit::MakeClothGrid(3, 2, 1.0f);
  desc.stageAnimations[0] = 0;
  Z_Cloth animated;
  ASSERT_TRUE(LoadGrid(animated, 3, 2, &desc));
  const uint32_t handle = cache.Acquire(0);  // the cloth's own use plus this one
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(cache.GetUseCount(0), 2u);
  // Gives back the test's own use, so that the count of 0 after Reset shows the cloth released its
  // own.
  cache.Release(handle);
  const std::vector<float>& t = animated.Buffers().texCoords[0];
  // Vertex 5 is the far corner (1, 1) of the grid, which the first frame scales by 0.5.
  EXPECT_EQ(t[5 * 2], 0.5f);
  EXPECT_EQ(t[5 * 2 + 1], 0.5f);
  // At 100 ms a frame, 150 ms falls in the second frame, which starts at u = 0.5. Vertex 0 moves
  // there and vertex 5 to 0.5 + 0.5 = 1.0. The reference t sees the new values because drawing
  // rewrites the same buffer.
  animated.Step(150, true);
  animated.Draw();  // drawing takes the frame at the cloth's clock
  EXPECT_EQ(t[0], 0.5f);
  EXPECT_EQ(t[5 * 2], 1.0f);
  Z_ClothSystem::RefreshAll();  // not in the active list: nothing happens to it
  animated.Reset();
  EXPECT_EQ(cache.GetUseCount(0), 0u);
  cache.Free();
}

TEST_F(ClothDraw, QueuedClothsAreDrawnOnceOrDroppedWhenDisabled) {
  const std::vector<uint8_t> bytes = kit::BuildClothFile(kit::MakeClothGrid(2, 2, 1.0f), 102);
  Z_Cloth* cloth = Z_ClothSystem::CreateFromBytes(bytes.data(), bytes.size(), &Description());
  ASSERT_NE(cloth, nullptr);
  Z_ClothSystem::QueueForDrawing(cloth);
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 1u);
  Z_ClothSystem::DrawQueued();
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 0u);
  EXPECT_FALSE(cloth->IndicesNeedRebuild());

  // This cloth came from the system and is in its active list, so the refresh marks its indices
  // for rebuilding. That mark then tells whether a later draw took place.
  Z_ClothSystem::RefreshAll();
  EXPECT_TRUE(cloth->IndicesNeedRebuild());
  Z_ClothSystem::QueueForDrawing(cloth);
  Z_ClothSystem::enabled = 0;
  Z_ClothSystem::DrawQueued();
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 0u);
  EXPECT_TRUE(cloth->IndicesNeedRebuild());  // dropped without drawing
  // While the system is disabled, queueing is refused outright, so nothing piles up for when it is
  // enabled again.
  Z_ClothSystem::QueueForDrawing(cloth);
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 0u);
}

TEST_F(ClothDraw, MeshClothLinksTakeSimulationsFromThePool) {
  std::vector<Z_Cloth*> cloths;
  while (Z_Cloth* c = MeshClothAttachment::CreateSimulation()) cloths.push_back(c);
  EXPECT_EQ(cloths.size(), Z_ClothSystem::kPoolSize);
  // Only one simulation goes back, so the first one is still in use for the link below.
  MeshClothAttachment::ReleaseSimulation(cloths.back());
  cloths.pop_back();
  EXPECT_EQ(Z_ClothSystem::FreeCount(), 1u);

  EXPECT_EQ(MeshClothAttachment::CreateLink(nullptr, nullptr, nullptr), nullptr);
  int owner = 0;
  MeshClothAttachment::Link* link = MeshClothAttachment::CreateLink(cloths[0], &owner, nullptr);
  ASSERT_NE(link, nullptr);
  MeshClothAttachment::SetScale(link, 1.0f);  // unchanged
  MeshClothAttachment::SetPosition(link, Z_Vector{0.0f, 0.0f, 0.0f, 1.0f});
  MeshClothAttachment::SetRotation(link, Z_Quaternion{});
  // Setting a value the link already holds is not counted as a change.
  EXPECT_EQ(link->changes, 0u);
  MeshClothAttachment::SetScale(link, 2.0f);
  MeshClothAttachment::SetPosition(link, Z_Vector{1.0f, 0.0f, 0.0f, 1.0f});
  // The new scale and the new position count once each, and the scale is also passed on to the
  // linked cloth.
  EXPECT_EQ(link->changes, 2u);
  EXPECT_EQ(cloths[0]->Scale(), 2.0f);
  EXPECT_EQ(MeshClothAttachment::LinkCount(), 1u);
  MeshClothAttachment::RemoveLink(link);
  EXPECT_EQ(MeshClothAttachment::LinkCount(), 0u);
}

}  // namespace
