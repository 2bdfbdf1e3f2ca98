// Texture palette, texture grids, coordinate sets, layers and the vertex format.
#include <gtest/gtest.h>

#include <algorithm>

#include "TerrainTestSupport.h"
#include "render/Z_TextureManager.h"
#include "terrain/Z_TerrainPaletteGrid.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "terrain/Z_TerrainTextureGrid.h"

using terrain_test::LoadDesc;
using terrain_test::SmallDesc;

// The first GetTexture on a slot takes one use of the texture it names; a second call returns the
// same handle without taking another, and Clear gives the use back. The counts of 1 and 0 need
// texture 1 to be unused when the test starts.
TEST(TerrainPalette, LookupsMissAsTheyShould) {
  Z_TerrainTexturePalette p;
  p.SetNumber(0, 2);
  p.SetNumber(3, 1);
  p.SetNumber(255, 0);  // slot 255 is never found
  EXPECT_EQ(p.FindByNumber(1), 3);
  // The 255 here is the answer for a miss, not the slot number, although slot 255 does hold number
  // 0.
  EXPECT_EQ(p.FindByNumber(0), 255) << "only slots 0..254 are searched";
  EXPECT_EQ(p.FindByNumber(9), 255);
  // An empty slot reads as number -1, yet a search for -1 must not return one.
  EXPECT_EQ(p.FindByNumber(-1), 255);
  EXPECT_EQ(p.GetTexture(1), 0u) << "an empty slot has no texture";
  const HZTEXTURE t3 = p.GetTexture(3);
  ASSERT_NE(t3, 0u);
  EXPECT_EQ(p.GetTexture(3), t3) << "cached";
  EXPECT_EQ(Z_TextureManager::GetUseCount(1), 1u);
  EXPECT_EQ(p.FindByTexture(t3), 3);
  EXPECT_EQ(p.FindByTexture(0), 255);
  EXPECT_EQ(p.FindByTexture(t3 + 1000), 0) << "a handle in no slot answers the first slot";
  p.Clear();
  EXPECT_EQ(Z_TextureManager::GetUseCount(1), 0u);
  EXPECT_EQ(p.GetNumber(3), -1);
}

TEST(TerrainTextureGrid, BlocksClampAndUseCountsFollowTheNumbers) {
  Z_Terrain t;
  kit::TerrainDesc d = SmallDesc();
  d.width = 72.0f;  // 9 cells: three blocks of 4 across, the last one partial
  // The numbers run row by row over 3 x 2 blocks: row 0 holds 0, none, 1 and row 1 holds none,
  // none, 2.
  d.grids[0].numbers = {0, -1, 1, -1, -1, 2};
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  Z_TerrainTextureGrid& g = *t.TextureGrid(0);
  EXPECT_EQ(g.GridWidth(), 3u);
  EXPECT_EQ(g.GridHeight(), 2u);
  // Positions are cells, divided by 4 to get the block: (8, 4) is block (2, 1), and (100, 100)
  // gives (25, 25), which is clamped to the same block.
  EXPECT_EQ(t.GetTextureAt(0, 100, 100), t.GetTextureAt(0, 8, 4)) << "past the last block: the last block";
  EXPECT_NE(t.GetTextureAt(0, 100, 100), 0u);
  EXPECT_EQ(t.GetTextureAt(0, 4, 0), 0u);
  EXPECT_EQ(t.GetTextureAt(5, 0, 0), 0u) << "no such grid";

  const uint32_t uses0 = Z_TextureManager::GetUseCount(0);
  t.SetGridTextureAt(0, 5, 1, 0);  // block (1, 0) takes texture 0
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), uses0 + 1);
  t.SetGridTextureAt(0, 5, 1, 0);  // unchanged: nothing taken
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), uses0 + 1);
  t.SetGridTextureAt(0, 0, 0, -1);  // block (0, 0) gives texture 0 back
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), uses0);
  EXPECT_EQ(g.GetNumber(0, 0), -1);
  // Block (1, 0) still holds texture 0 here, and blocks (2, 0) and (2, 1) hold 1 and 2. Free has
  // to give all three uses back while the terrain object is still alive.
  t.Free();
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(1), 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(2), 0u);
}

// The one use of texture 2 belongs to the test, taken by GetIndexedTexture and returned by
// ReleaseTexture. The grid only borrows the handle, so neither replacing blocks nor freeing the
// terrain may lower that count.
TEST(TerrainTextureGrid, AnOverlayIsNeverReleasedByTheGrid) {
  const HZTEXTURE overlay = Z_TextureManager::GetIndexedTexture(2);
  ASSERT_NE(overlay, 0u);
  {
    Z_Terrain t;
    kit::TerrainDesc d = SmallDesc();
    // Three of the 2 x 2 blocks name texture 1 and each takes its own use, hence the count of 3.
    d.grids[0].numbers = {1, 1, -1, 1};
    ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
    EXPECT_EQ(Z_TextureManager::GetUseCount(1), 3u);
    t.SetGridAllTextures(0, overlay);
    EXPECT_EQ(Z_TextureManager::GetUseCount(1), 0u) << "the numbered blocks gave theirs back";
    EXPECT_EQ(t.GetTextureAt(0, 7, 7), overlay);
    // An overlaid block keeps no number, so -1 does not mean that its lookup gives no texture.
    EXPECT_EQ(t.TextureGrid(0)->GetNumber(1, 1), -1);
    t.Free();
  }
  EXPECT_EQ(Z_TextureManager::GetUseCount(2), 1u) << "the overlay's own use is untouched";
  Z_TextureManager::ReleaseTexture(overlay);
  EXPECT_EQ(Z_TextureManager::GetUseCount(2), 0u);
}

// With gridKind 1 a block stores a palette slot instead of a texture number. A number or handle
// passed to the setters is looked up in the palette and the slot found is stored, or 255 when
// there is none.
TEST(TerrainPaletteGrid, SlotsFollowThePalette) {
  Z_Terrain t;
  kit::TerrainDesc d = SmallDesc();
  d.gridKind = 1;
  d.palette = {0, 1};
  d.grids[0].slots = {1, 255, 0, 0};
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  Z_TerrainPaletteGrid& g = *t.PaletteGrid(0);
  EXPECT_EQ(t.GetTextureAt(0, 4, 0), 0u) << "slot 255";
  t.SetGridTextureAt(0, 4, 0, 0);
  EXPECT_EQ(g.GetSlot(1, 0), 0);
  t.SetGridTextureAt(0, 4, 0, 42);  // in no slot
  EXPECT_EQ(g.GetSlot(1, 0), 255);
  // The handle comes from the terrain's own palette, so the lookup finds slot 1. Block (0, 1) held
  // slot 0 before, which shows the whole grid is rewritten.
  const HZTEXTURE tex1 = t.Palette().GetTexture(1);
  t.SetGridAllTextures(0, tex1);
  EXPECT_EQ(g.GetSlot(0, 1), 1);
  EXPECT_EQ(t.GetTextureAt(0, 100, 100), tex1);
  EXPECT_EQ(t.GetGridValue(0), 0);
}

TEST(TerrainCoordinateSet, InitRefusesAndGenerateFillsByComponents) {
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, SmallDesc())) << t.LoadError();
  Z_TerrainTextureCoordinateSet s;
  EXPECT_FALSE(s.Init(t, 0, 4, 2, false));
  EXPECT_FALSE(s.Init(t, 4, 0, 2, false));
  EXPECT_FALSE(s.Init(t, 4, 4, 0, false));
  EXPECT_FALSE(s.Init(t, 4, 4, 5, false));
  ASSERT_TRUE(s.Init(t, 3, 2, 2, true));
  // Entries sit on block corners: 3 x 2 blocks have 4 x 3 corners, indexed by row * 4 + column.
  // Index 3 ends the first row, 4 starts the second and 11 is the last corner.
  EXPECT_EQ(s.Count(), 12u);
  EXPECT_EQ(s.BlocksX(), 3u);
  EXPECT_EQ(s.BlockCount(), 12u);
  EXPECT_EQ(s.GetUOffset(11), 0.0f);
  s.Generate();
  EXPECT_EQ(s.GetComponent(0, 0), 0.0f);
  // The second component falls from 1 on the first row to 0 on the last, so index 4, on the middle
  // row, has 0.5.
  EXPECT_EQ(s.GetComponent(0, 1), 1.0f);
  // The reciprocal is rounded once, in the running rounding mode, then multiplied.
  volatile float three = 3.0f;
  const float third = 1.0f / three;
  EXPECT_EQ(s.GetComponent(1, 0), third);
  // Three times a reciprocal that was rounded up can land just above 1, so the product is limited
  // to 1.
  EXPECT_EQ(s.GetComponent(3, 0), std::min(1.0f, 3.0f * third));
  EXPECT_EQ(s.GetComponent(11, 1), 0.0f);
  EXPECT_EQ(s.GetComponent(4, 1), 0.5f);
  ASSERT_TRUE(s.Init(t, 2, 2, 1, false));
  s.Generate();
  EXPECT_EQ(s.GetComponent(4, 0), 0.5f);
  ASSERT_TRUE(s.Init(t, 2, 2, 3, false));
  s.Generate();
  // Index 8 is the last of 3 x 3 corners. A two-component set would have 1 in its first component
  // there; with three components the values sum to 0.
  EXPECT_EQ(s.GetComponent(8, 0) + s.GetComponent(8, 1) + s.GetComponent(8, 2), 0.0f);
}

namespace {

// A terrain with n sets of the given component counts (cycling) and two layers.
kit::TerrainDesc WithSets(uint32_t n) {
  kit::TerrainDesc d = SmallDesc();
  d.sets.resize(n);
  // Sets 0 to 3 get 1, 2, 3 and 4 components, and set 4 starts again at 1.
  for (uint32_t i = 0; i < n; ++i) d.sets[i].components = 1 + i % 4;
  d.layers.resize(2);
  return d;
}

}  // namespace

// Slots are handed out at a set's first use, going through the layers and their stages in order:
// 2, then 0, then 3. The second use of set 0 finds its slot, and set 1 gets none.
TEST(TerrainLayers, SharedSetsShareASlotAndTheFormatFollowsTheComponents) {
  kit::TerrainDesc d = WithSets(4);
  d.layers[0].stages = {{0, 2}, {0, 0}};
  d.layers[1].stages = {{0, 0}, {0, 3}};  // set 0 again; set 1 unused
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  ASSERT_EQ(t.SlotCount(), 3u);
  EXPECT_EQ(t.SlotSet(0), 2);
  EXPECT_EQ(t.SlotSet(1), 0);
  EXPECT_EQ(t.SlotSet(2), 3);
  EXPECT_EQ(t.SlotSet(3), -1);
  EXPECT_EQ(t.CoordinateSet(3)->Slot(), 2u);
  // Sets 2, 0 and 3 have 3, 1 and 4 components: size codes 1, 3 and 2.
  const uint32_t tex = 3u << 8 | 1u << 16 | 3u << 18 | 2u << 20;
  EXPECT_EQ(t.VertexFormat().format, 0x0D2u | tex);
  EXPECT_EQ(t.StreamFormat(0), 0x012u);
  EXPECT_EQ(t.StreamFormat(1), 0x040u);
  EXPECT_EQ(t.StreamFormat(2), 0x080u);
  EXPECT_EQ(t.StreamFormat(3), tex);
  // The last three terms are the slots in order, 3, 1 and 4 floats of 4 bytes each, which brings
  // the stride to 64.
  EXPECT_EQ(t.VertexFormat().stride, 12u + 12 + 4 + 4 + 12 + 4 + 16);
  EXPECT_EQ(t.TexCoordFormat().texCoordFloats[2], 4);
}

TEST(TerrainLayers, SettersRefuseOutOfRangeAndANinthSlot) {
  kit::TerrainDesc d = WithSets(9);
  // Layer 0 already has the stage from SmallDesc, so it ends with five stages over sets 0 to 3.
  // Layer 1 gets sets 4 to 7 in stages 0 to 3, leaving its stage 4 without a set.
  for (uint32_t s = 0; s < 8; ++s) d.layers[s / 4].stages.push_back({0, s});
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.SlotCount(), 8u);
  t.SetLayerTextureCoordinateSet(1, 4, 8);
  EXPECT_EQ(t.Layer(1).setIndex[4], -1) << "a ninth set in use is refused";
  t.SetLayerTextureCoordinateSet(1, 0, 8);  // replaces set 4: still eight in use
  EXPECT_EQ(t.Layer(1).setIndex[0], 8);
  t.SetLayerTextureCoordinateSet(1, 4, 9);
  EXPECT_EQ(t.Layer(1).setIndex[4], -1) << "no set 9";

  t.SetLayerStageCount(0, 16);
  EXPECT_EQ(t.Layer(0).stageCount, 5u);
  t.SetLayerStageCount(0, 15);
  EXPECT_EQ(t.Layer(0).stageCount, 15u);
  t.SetLayerStageCount(2, 1);
  EXPECT_EQ(t.Layer(2).stageCount, 0u) << "past the layer count";
  t.SetLayerTextureGrid(0, 3, 1);
  EXPECT_EQ(t.Layer(0).gridIndex[3], 0) << "no grid 1";
  t.SetLayerTextureGrid(0, 16, 0);
  t.SetLayerTextureGrid(0, 3, 0);
  EXPECT_EQ(t.Layer(0).gridIndex[3], 0);

  t.SetLayerCount(11);
  EXPECT_EQ(t.LayerCount(), 2u);
  t.SetLayerCount(1);
  // Layer 0 uses sets 0 to 3 only, so the sets of layer 1 lose their slots. The extra stages
  // counted in layer 0 above add none.
  t.BuildVertexFormat();
  EXPECT_EQ(t.SlotCount(), 4u) << "only the layers in use give slots";
}

TEST(TerrainLayers, NoLayersLeaveEveryMaterialEmptyAndNoSlots) {
  kit::TerrainDesc d = SmallDesc();
  d.layers.clear();
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.LayerCount(), 0u);
  EXPECT_EQ(t.GetLayerMaterial(0), 0u);
  EXPECT_EQ(t.SlotCount(), 0u);
  EXPECT_EQ(t.VertexFormat().format, 0x0D2u);
}
