// One frame of grass over 100 grass patches at four tufts per cell, all near
// the eye, on the recording device (recording off): GroundCover::Draw against
// a plain loop that writes the same number of vertices into the same locked
// buffer. Tufts per frame are reported as a counter.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/GroundCover.h"
#include "terrain/GroundCoverHooks.h"
#include "terrain/PushGrid.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainPatch.h"
#include "terrain/Z_TerrainPatchTree.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/QvxWriter.h"

namespace {

constexpr uint32_t kDiscard = 0x2000;

// Holds the eye still, so each frame sees the same 100 patches from the same place and only the
// clock differs between frames.
class BenchHooks : public GroundCoverHooks {
 public:
  bool Camera(Z_Vector& eye, Z_Vector& right, float& fx, float& fy) override {
    eye = Z_Vector{20.0f, 20.0f, 10.0f, 0.0f};
    right = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
    fx = fy = 20.0f;
    return true;
  }
  // Time moves 16 on every call, not every frame: the first call returns 16, the second 32. A
  // frame that asked twice would therefore see two different times.
  uint32_t GameTime() override { return time += 16; }
  uint32_t time = 0;
};

// GroundCover is handed pointers to the terrain and the hooks, so one scene lives in a
// function-local static and both benchmarks share it.
struct Scene {
  Z_Terrain terrain;
  std::vector<Z_TerrainPatch*> patches;
  BenchHooks hooks;
  bool ok = false;
};

// 40 x 40 grass cells of one unit in 100 patches of 4 x 4 cells.
Scene& GetScene() {
  static Scene scene;
  // The lambda runs once, on the first call. A failed step is remembered and not tried again:
  // ready stays false and both benchmarks skip with an error.
  static const bool ready = [] {
    if (!StartBenchRasterizer(false)) return false;
    // mkdtemp writes the folder's final name over the X's, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/vorns-grass-bench-XXXXXX";
    const std::string folder = mkdtemp(name);
    std::string error;
    if (!kit::WriteDemoArchives(folder, error)) return false;
    const Z_Archive::Handle textures = Z_Archive::Open(Z_String((folder + "/Archives/Textures.QVX").c_str()), false);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures));
    const Z_Archive::Handle uvas = Z_Archive::Open(Z_String((folder + "/Archives/UVAs.QVX").c_str()), false);
    UVAnimationCache::Instance().Init(200, Z_Archive::FromHandle(uvas));
    kit::TerrainDesc d;
    d.cellSize = 1.0f;
    d.width = d.depth = 40.0f;
    d.patchCellsX = d.patchCellsY = 4;
    d.grids.resize(1);
    d.sets.resize(1);
    d.layers.resize(1);
    d.layers[0].stages = {{0, 0}};
    d.surfaceBlockW = d.surfaceBlockH = 4;
    // 40 cells in blocks of 4 make 10 blocks a side; the ids are laid out 11 x 11, one more each
    // way, 121 in all.
    d.surfaceIds.assign(11 * 11, 'G');
    const std::vector<uint8_t> block = kit::BuildTerrainBlock(d);
    Z_ByteReader in(block.data(), block.size());
    if (!scene.terrain.Load(in)) return false;
    Z_TerrainPatchTree& tree = scene.terrain.PatchTree();
    for (uint32_t i = 0; i < tree.PatchCount(); ++i) scene.patches.push_back(&tree.Patch(i));
    GroundCover::SetHooks(&scene.hooks);
    GroundCover::Settings s;
    s.uvAnimation = 1;
    s.gridSize = 4;
    GroundCover::Instance().LevelInit(&scene.terrain, s);
    PushGrid::Clear(20.0f, 20.0f);
    // 40 cells over 4 per patch is 10 patches a side, so any count but 100 means the terrain was
    // not cut as the figures assume.
    return scene.patches.size() == 100;
  }();
  scene.ok = ready;
  return scene;
}

void BM_GroundCoverDraw(benchmark::State& state) {
  Scene& scene = GetScene();
  if (!scene.ok) return state.SkipWithError("scene not set up");
  GroundCover& cover = GroundCover::Instance();
  for (auto _ : state) {
    cover.DrawPatches(scene.patches);
    benchmark::DoNotOptimize(cover.LastTriangleCount());
  }
  // Taken from the last frame alone, not summed over iterations. One triangle counts as one tuft.
  state.counters["tufts"] = double(cover.LastTriangleCount());
}
BENCHMARK(BM_GroundCoverDraw);

// The floor: the same vertices written into the same buffer in the same
// batches, every vertex a copy of one.
void BM_PlainVertexWrite(benchmark::State& state) {
  Scene& scene = GetScene();
  if (!scene.ok) return state.SkipWithError("scene not set up");
  GroundCover& cover = GroundCover::Instance();
  // Draws one frame before timing, so the triangle count exists even when a filter runs this
  // benchmark alone.
  cover.DrawPatches(scene.patches);
  const uint32_t total = 3 * cover.LastTriangleCount();
  const uint32_t capacity = cover.VertexCapacity();
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(cover.VertexBuffer());
  uint8_t vertex[GroundCover::kVertexSize] = {};
  for (auto _ : state) {
    for (uint32_t done = 0; done < total;) {
      // Full batches first, then the rest: a total of 10 with room for 4 goes out as 4, 4 and 2. A
      // total of 0 locks nothing.
      const uint32_t n = total - done < capacity ? total - done : capacity;
      uint8_t* out = static_cast<uint8_t*>(vb->Lock(kDiscard, 0, capacity));
      for (uint32_t i = 0; i < n; ++i) {
        vertex[0] = uint8_t(i);
        std::memcpy(out + size_t(i) * GroundCover::kVertexSize, vertex, sizeof vertex);
      }
      vb->Unlock();
      done += n;
    }
    // Makes the compiler treat the written memory as read, so it cannot drop the copies.
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = double(total);
}
BENCHMARK(BM_PlainVertexWrite);

}  // namespace
