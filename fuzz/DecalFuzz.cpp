// Any bytes given to the decal readers load or fail cleanly, and a loaded
// decal updates and draws over a small terrain within the terrain and the batch.
#include <cstddef>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "game/GroundDecalPool.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_DecalBatch.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"

namespace {
int g_window;
Z_Terrain* g_terrain = nullptr;
Z_DecalBatch* g_batch = nullptr;
bool Water(float x, float y) { return x < y; }
float Depth(float x, float) { return x * 0.01f; }

void Exercise(Z_Decal& d) {
  d.terrain = g_terrain;
  for (uint32_t t : {0u, 500u, 5000u}) {
    d.Update(t);
    d.Draw(*g_batch);
  }
  g_batch->Flush();
}
}  // namespace

// The batch's buffers come from the device pools: a recording device provides them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  Z_Rasterizer::Init(s, &g_window);
  Z_Rasterizer::SetShowErrorMessages(false);
  // Millions of runs: keep no record of the device calls.
  static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice())->SetRecording(false);
  kit::TerrainDesc desc;
  desc.grids.resize(1);
  desc.sets.resize(1);
  desc.layers.resize(1);
  desc.layers[0].stages = {{0, 0}};
  const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(desc);
  Z_ByteReader in(bytes.data(), bytes.size());
  g_terrain = new Z_Terrain();
  g_terrain->Load(in);
  g_terrain->SetVisibleWindow(1, 0, 6, 7);
  g_batch = new Z_DecalBatch();
  g_batch->Init(64, 4, 722, false);
  Z_Decal::SetWaterFunctions(Water, Depth);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GroundDecalPool pool;
  if (!pool.IsInitialised()) pool.Init(1, 722, 64, Water, Depth, 0);
  {
    Z_Decal decal;
    Z_ByteReader in(data, size);
    if (decal.Load(in)) {
      decal.SetTexCoordGenerator(Z_Decal::PlanarTexCoords, 0, 0);
      decal.SetTexCoordGenerator(Z_Decal::TerrainTexCoords, 1, 0);
      Exercise(decal);
    }
  }
  GroundDecal* g = pool.ClaimByIndex(0);
  if (!g) return 0;
  Z_ByteReader in(data, size);
  if (g->Load(in)) Exercise(*g);
  pool.ReleaseAll();
  return 0;
}
