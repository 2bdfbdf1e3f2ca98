// The demo's ground: textures, terrain set and the demo map's terrain.
#include <algorithm>
#include <cmath>

#include "tools/kit/KitTerrain.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

constexpr float kCellSize = 0.5f;
// The river runs north along x = 32, the road east along y = 32 (in units).
constexpr float kRiverX = 32.0f, kRoadY = 32.0f;
constexpr uint32_t kRoadBlock = 4;  // cells per road-grid block
// Player 0 starts at (16, 32); grass ground grows around it.
constexpr float kMeadowX = 16.0f, kMeadowRadius = 14.0f;
constexpr uint8_t kMeadow = 'G';

// A 16 x 16 24-bit texture of a base colour with a little deterministic grain.
std::vector<uint8_t> GroundTga(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> texels;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const int grain = int((x * 7 + y * 13 + x * y) % 17) - 8;
      auto c = [&](uint8_t v) { return uint8_t(std::min(255, std::max(0, int(v) + grain))); };
      texels.insert(texels.end(), {c(b), c(g), c(r)});
    }
  return BuildTga(16, 16, 24, texels);
}

float HeightAt(float x, float y) {
  // Rolling hills, a basin along the river and a flat bed under the road.
  float h = 2.0f + 1.5f * std::sin(x * 0.15f) * std::cos(y * 0.11f) + 0.8f * std::sin((x + y) * 0.07f);
  const float river = std::fabs(x - kRiverX);
  if (river < 6.0f) h -= (6.0f - river) * 0.6f;
  const float road = std::fabs(y - kRoadY);
  if (road < 1.5f) h = h * 0.3f + 0.7f * 1.0f;
  return h;
}

MaterialDesc LayerMaterial(bool blended) {
  MaterialDesc m;
  // Stage 0: the ground texture modulated by the vertex colour.
  m.stages[0] = {4, blended ? 2u : 4u, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[1].colorOp = 1;
  m.samplers[0].addressU = m.samplers[0].addressV = 1;  // wrap
  return m;
}

}  // namespace

void AddDemoGroundTextures(QvxWriter& writer) {
  writer.Add(u"Textures", u"Grass.tga", GroundTga(70, 130, 50), true);
  writer.Add(u"Textures", u"Rock.tga", GroundTga(120, 115, 105), true);
  writer.Add(u"Textures", u"Road.tga", GroundTga(140, 110, 70), true);
}

TerrainSetDesc DemoTerrainSet() {
  TerrainSetDesc s;
  s.name = u"Demo";
  s.surfaces = {{u"Grass", 1, u"Grass", 1, 0}, {u"Rock", 2, u"Rock", 2, 0}, {u"Road", 3, u"Road", 3, 1},
                {u"Meadow", kMeadow, u"Grass", 1, 0}};
  return s;
}

float DemoTerrainHeight(float x, float y) { return HeightAt(x, y); }

TerrainDesc DemoTerrain(uint32_t cells) {
  TerrainDesc d;
  d.version = 104;
  d.cellSize = kCellSize;
  d.width = d.depth = cells * kCellSize;
  d.terrainSetName = u"Demo";
  d.terrainSetEntry = 0;
  d.shadeColor = 0xFF303848u;
  const uint32_t verts = cells + 1;
  for (uint32_t r = 0; r < verts; ++r)
    for (uint32_t c = 0; c < verts; ++c) {
      const float x = float(c) * kCellSize, y = float(r) * kCellSize;
      const float h = HeightAt(x, y);
      d.heights.push_back(h);
      // Lower ground a little darker; the river bed shaded.
      const uint8_t tint = uint8_t(std::min(255.0f, 200.0f + h * 15.0f));
      d.colors.push_back(0xFF000000u | uint32_t(tint) << 16 | uint32_t(tint) << 8 | tint);
      d.flags.push_back(h < 0.5f ? 24u << 16 : 0u);
    }

  // Grid 0: grass (rock on the high ground) in blocks of 16 cells. Grid 1 is
  // the weather's: the battle lays the wet overlay over all of it (until then
  // it shows the overlay's grey source). Grid 2 carries the detail textures the
  // world scatters over the ground; grid 3 the road texture only in the blocks
  // the road crosses.
  d.gridKind = 0;
  d.spareValue = 0;
  TerrainDesc::Grid ground;
  ground.blockW = ground.blockH = 16;
  ground.value = 1;
  for (uint32_t by = 0; by < cells / 16; ++by)
    for (uint32_t bx = 0; bx < cells / 16; ++bx) {
      const float h = HeightAt((float(bx) + 0.5f) * 16 * kCellSize, (float(by) + 0.5f) * 16 * kCellSize);
      ground.numbers.push_back(kDemoGroundTextureBase + (h > 3.5f ? 1 : 0));
    }
  TerrainDesc::Grid wet;
  wet.blockW = wet.blockH = 32;
  wet.numbers.assign((cells / 32) * (cells / 32), int32_t(kDemoWetnessTexture));
  TerrainDesc::Grid detail;
  detail.blockW = detail.blockH = 32;
  for (uint32_t i = 0; i < (cells / 32) * (cells / 32); ++i)
    detail.numbers.push_back(int32_t(kDemoDetailTextures[i % 3]));
  TerrainDesc::Grid road;
  road.blockW = road.blockH = kRoadBlock;
  const uint32_t roadRow = uint32_t(kRoadY / kCellSize) / kRoadBlock;
  for (uint32_t by = 0; by < cells / kRoadBlock; ++by)
    for (uint32_t bx = 0; bx < cells / kRoadBlock; ++bx)
      road.numbers.push_back(by == roadRow ? kDemoGroundTextureBase + 2 : -1);
  d.grids = {ground, wet, detail, road};

  // Set 0 repeats over 8 x 8 cells; set 1 stretches the road texture along the road.
  TerrainDesc::Set wide;
  wide.tileW = wide.tileH = 8;
  TerrainDesc::Set along;
  along.tileW = 16;
  along.tileH = kRoadBlock;
  d.sets = {wide, along};

  d.surfaceBlockW = d.surfaceBlockH = 8;
  const uint32_t sw = (verts + 7) / 8;
  for (uint32_t by = 0; by < sw; ++by)
    for (uint32_t bx = 0; bx < sw; ++bx) {
      const float x = float(bx * 8) * kCellSize, y = float(by * 8) * kCellSize;
      const bool onRoad = std::fabs(y - kRoadY) < 2.0f;
      // Meadow ('G', where the ground cover grows) around player 0's start.
      const float dx = x - kMeadowX, dy = y - kRoadY;
      const bool meadow = dx * dx + dy * dy < kMeadowRadius * kMeadowRadius;
      d.surfaceIds.push_back(onRoad ? 3 : (HeightAt(x, y) > 3.5f ? 2 : (meadow ? kMeadow : 1)));
    }
  d.blockValueW = d.blockValueH = 32;
  d.patchCellsX = d.patchCellsY = 16;

  // The ground layer names the four stages of the world's blended shading
  // (ground, detail, ground again, the weather's grid); its own material draws
  // the ground only.
  TerrainDesc::Layer grass;
  grass.stages = {{0, 0}, {2, 0}, {0, 0}, {1, 1}};
  grass.material = LayerMaterial(false);
  TerrainDesc::Layer roadLayer;
  roadLayer.stages = {{3, 1}};
  roadLayer.material = LayerMaterial(true);
  d.layers = {grass, roadLayer};
  return d;
}

}  // namespace kit
