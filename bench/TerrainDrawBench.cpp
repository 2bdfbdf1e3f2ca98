// One frame's submission of the demo terrain, wholly in view, on the recording
// device (recording off): the batch form against a plain loop that writes the
// same visible vertices and indices into one locked buffer and draws once,
// and the stream form against a plain loop that writes the visible patches'
// two colour streams. Draw calls per frame are reported as a counter.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainPatch.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/QvxWriter.h"

namespace {

// Passed by the plain loops, which write from offset 0 each time and need nothing of a buffer's
// old contents.
constexpr uint32_t kDiscard = 0x2000;

platform::GfxRecordingDevice& Device() {
  // The cast is unchecked: it holds only while the rasterizer runs on the recording device.
  // Terrain() starts that, so it has to be called first.
  return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
}

// The demo terrain on a recording device with the demo textures, in view.
Z_Terrain& Terrain() {
  // Kept apart from the ready flag so that the initialiser below can fill it in place; that
  // initialiser runs once, on the first call.
  static Z_Terrain terrain;
  static const bool ready = [] {
    if (!StartBenchRasterizer(true)) return false;
    // mkdtemp overwrites the X characters with a unique suffix, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/vorns-terrain-bench-XXXXXX";
    const std::string folder = mkdtemp(name);
    std::string error;
    if (!kit::WriteDemoArchives(folder, error)) return false;
    const Z_Archive::Handle textures = Z_Archive::Open(Z_String((folder + "/Archives/Textures.QVX").c_str()), false);
    // The texture archive is in place before the terrain loads, so textures asked for by its
    // layers can be found.
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures));
    const std::vector<uint8_t> block = kit::BuildTerrainBlock(kit::DemoTerrain());
    Z_ByteReader in(block.data(), block.size());
    if (!terrain.Load(in)) return false;
    // As the battle load leaves it: the shade applied once.
    terrain.ApplyShade();
    terrain.ClearShadePending();
    Z_ProjectionParameters p;
    p.farPlane = 5000.0f;
    Z_Rasterizer::SetProjectionMatrix(p);
    // The eye is 400 above the point (32, 32) and looks straight down z. The up vector must not be
    // parallel to that, hence y, and the far plane of 5000 lies well beyond the ground.
    Z_Rasterizer::SetViewMatrix({32, 32, 400, 1}, {32, 32, 0, 1}, {0, 1, 0, 1});
    return true;
  }();
  (void)ready;
  return terrain;
}

// The benchmarks share one terrain, so each picks its form before timing, whatever the one before
// it left. The offsets are set before the buffers are rebuilt because they decide the form, and
// the tiles are refreshed once the new buffers exist.
void UseForm(Z_Terrain& t, bool streams) {
  t.SetStreamOffsets(streams);
  t.RebuildBuffers();
  t.RefreshAllTiles();
  t.Reset();
}

// Draw calls of one frame, counted with recording on.
double DrawCalls(Z_Terrain& t) {
  // Recording is on for this one frame only. The record is cleared first so that setup calls are
  // not counted, and again after the count is read so that it does not stay in memory. Only
  // indexed draws count, not the locks made while refreshing colours.
  Device().SetRecording(true);
  Device().ClearCalls();
  t.RefreshDiffuseColors();
  t.Draw();
  const double n = Device().Count(platform::GfxCallKind::DrawIndexedPrimitive);
  Device().ClearCalls();
  Device().SetRecording(false);
  return n;
}

void BM_BatchForm(benchmark::State& state) {
  Z_Terrain& t = Terrain();
  UseForm(t, false);
  // Taken before the loop, so the cost of recording stays out of the timing.
  state.counters["draw_calls"] = DrawCalls(t);
  for (auto _ : state) t.Draw();
}
BENCHMARK(BM_BatchForm);

// The same visible vertices and indices, written into one buffer and drawn once.
void BM_PlainBatchLoop(benchmark::State& state) {
  Z_Terrain& t = Terrain();
  UseForm(t, false);
  // The view is fixed, so the visible set is counted once and the buffers made from it fit every
  // iteration.
  const uint32_t vertices = uint32_t(t.VisibleTiles().size()) * t.VerticesPerTile();
  const uint32_t indices = uint32_t(t.VisibleTiles().size()) * t.IndicesPerTile();
  const Z_VertexFormat& f = t.VertexFormat();
  const HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(f.format, f.stride, vertices, true);
  const HZINDEXBUFFER ib = Z_IndexBufferManager::CreateIndexBuffer(indices, true);
  const uint32_t w = t.TileVerts();
  for (auto _ : state) {
    // Both buffers are locked over their full size and filled side by side: n counts vertices and
    // k indices, and both run on from tile to tile.
    char* v = static_cast<char*>(Z_VertexBufferManager::Get(vb)->Lock(kDiscard, 0, vertices));
    uint16_t* x = Z_IndexBufferManager::Get(ib)->Lock(kDiscard, 0, indices);
    uint32_t n = 0, k = 0;
    for (const Z_TerrainTile* tile : t.VisibleTiles()) {
      for (uint32_t r = 0; r < w; ++r)
        for (uint32_t c = 0; c < w; ++c, ++n) {
          // Tiles that reach past the last column or row repeat the edge vertex. With 65 vertices
          // across, a tile at cell 60 and c = 8 reads column min(68, 64) = 64, which keeps the
          // lookup in range and makes the surplus triangles flat.
          const uint32_t col = std::min(tile->GetCellX() + c, t.VertsX() - 1);
          const uint32_t row = std::min(tile->GetCellY() + r, t.VertsY() - 1);
          const Z_TerrainVertex& tv = t.Vertex(row * t.VertsX() + col);
          f.SetPosition(v, n, Z_Vector{float(col), float(row), tv.height, 1.0f});
          f.SetNormal(v, n, tv.normal);
          f.SetDiffuse(v, n, tv.color.argb);
          f.SetSpecular(v, n, tv.secondColor.argb);
          // Texture coordinates restart at 0 in each tile and are the same for all slots.
          const float uv[2] = {float(c), float(r)};
          for (uint32_t s = 0; s < t.SlotCount(); ++s) f.SetTexCoord(v, n, int(s), uv);
          // Each vertex that has a neighbour to the left and a row before it closes one cell with
          // two triangles. With w = 3, vertex 4 gives 0, 1, 3 and 1, 4, 3; a tile thus adds 6 * (w
          // - 1) * (w - 1) = 24 indices.
          if (r && c) {
            const uint16_t a = uint16_t(n % 65536);
            x[k++] = uint16_t(a - w - 1), x[k++] = uint16_t(a - w), x[k++] = uint16_t(a - 1);
            x[k++] = uint16_t(a - w), x[k++] = a, x[k++] = uint16_t(a - 1);
          }
        }
    }
    Z_VertexBufferManager::Get(vb)->Unlock();
    Z_IndexBufferManager::Get(ib)->Unlock();
    Z_Rasterizer::DrawTriangleListFromBuffers(vb, ib, 0, k / 3);
  }
  Z_VertexBufferManager::DeleteVertexBuffer(vb);
  Z_IndexBufferManager::DeleteIndexBuffer(ib);
}
BENCHMARK(BM_PlainBatchLoop);

void BM_StreamForm(benchmark::State& state) {
  Z_Terrain& t = Terrain();
  UseForm(t, true);
  state.counters["draw_calls"] = DrawCalls(t);
  for (auto _ : state) {
    // The refresh belongs to this form's frame and must come before the draw that uses the
    // colours.
    t.RefreshDiffuseColors();
    t.Draw();
  }
}
BENCHMARK(BM_StreamForm);

// The visible patches' two colour streams, written plainly.
void BM_PlainColourLoop(benchmark::State& state) {
  Z_Terrain& t = Terrain();
  UseForm(t, true);
  const uint32_t w = t.TileVerts();
  for (auto _ : state) {
    for (Z_TerrainPatch* p : t.VisiblePatches()) {
      for (Z_TerrainPatch::Stream s : {Z_TerrainPatch::kDiffuseStream, Z_TerrainPatch::kSpecularStream}) {
        // Each colour stream has a vertex buffer of its own, so a patch takes two locks.
        Z_VertexBuffer* b = Z_VertexBufferManager::Get(p->VertexBuffer(s));
        uint32_t* out = static_cast<uint32_t*>(b->Lock(kDiscard, 0, t.VerticesPerPatch()));
        uint32_t n = 0;
        // n runs on over the tiles, so tile i starts at i * w * w: with w = 3, tile 2 starts at
        // 18. This order ties a colour to its vertex in the patch's other streams.
        for (uint32_t i = 0; i < p->TileCount(); ++i) {
          const Z_TerrainTile& tile = p->Tile(i);
          for (uint32_t r = 0; r < w; ++r)
            for (uint32_t c = 0; c < w; ++c) {
              // The same clamping to the edge as in BM_PlainBatchLoop.
              const uint32_t col = std::min(tile.GetCellX() + c, t.VertsX() - 1);
              const uint32_t row = std::min(tile.GetCellY() + r, t.VertsY() - 1);
              const Z_TerrainVertex& tv = t.Vertex(row * t.VertsX() + col);
              out[n++] = s == Z_TerrainPatch::kDiffuseStream ? tv.color.argb : tv.secondColor.argb;
            }
        }
        b->Unlock();
      }
    }
    // Makes the compiler treat the colours as read, so it cannot drop the writes.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainColourLoop);

}  // namespace
