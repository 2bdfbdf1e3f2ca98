// One frame's draw of 500 visible decals over 4 materials on the recording
// device (recording off), against a plain loop that writes the same vertices
// and indices into one locked buffer and draws once. Draw calls per frame are
// reported as a counter; the batch should need one per material.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchDevice.h"
#include "foundation/Z_ByteReader.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexFormat.h"
#include "terrain/Z_DecalBatch.h"
#include "terrain/Z_DecalPool.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"

namespace {

constexpr uint32_t kDiscard = 0x2000, kFvf = 722, kDecals = 500, kMaterials = 4;

// The cast holds once the scene has started the bench rasterizer, so TheScene must have been
// called before this.
platform::GfxRecordingDevice& Device() {
  return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
}

// 64 x 64 cells of one unit, all drawn; 500 decals of 2 x 2 cells over it.
struct Scene {
  Scene() {
    StartBenchRasterizer(false);
    kit::TerrainDesc d;
    d.cellSize = 1.0f;
    d.width = d.depth = 64.0f;
    d.grids.resize(1);
    d.sets.resize(1);
    d.layers.resize(1);
    d.layers[0].stages = {{0, 0}};
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    terrain.Load(in);
    terrain.SetVisibleWindow(0, 0, 63, 63);
    for (uint32_t m = 0; m < kMaterials; ++m) {
      materials[m] = Z_MaterialManager::CreateMaterial();
      Z_MaterialManager::GetMaterial(materials[m])->diffuse = {float(m) / kMaterials, 0, 0, 1};
    }
    pool.Init(true, kDecals, kFvf, 10000, nullptr, nullptr, false);
    for (uint32_t i = 0; i < kDecals; ++i) {
      // Allocate returns a handle, which GetDecal turns into the pointer used for the set-up.
      Z_Decal* decal = pool.GetDecal(pool.Allocate(0));
      decal->terrain = &terrain;
      // Thirty to a row: decal 499 has column 19 and row 16, so y ends at 2 + 56 = 58, and x
      // reaches 60 at column 29. Both stay inside the 64-unit terrain.
      decal->SetPosition(Z_Vector{2.0f + float(i % 30) * 2.0f, 2.0f + float(i / 30) * 3.5f, 0, 1});
      decal->SetBaseSize(Z_Vector{1.5f, 1.5f, 1, 1});
      decal->SetStartScaleX(1, 0);
      decal->SetStartScaleY(1, 0);
      decal->SetEndScaleX(1, 0);
      decal->SetEndScaleY(1, 0);
      decal->SetAlpha(1, 0);
      // Neighbouring decals get different materials, 125 decals to each, so one draw per material
      // is reached by grouping and not by the order of creation.
      decal->SetMaterial(materials[i % kMaterials]);
      decal->SetTexCoordGenerator(Z_Decal::PlanarTexCoords, 0, 0);
      decal->Update(0);
      // The grid is read after Update. A 2 x 2 grid adds 3 x 3 = 9 vertices and 2 x 2 x 6 = 24
      // indices, so 500 such decals come to 4,500 and 12,000.
      vertices += (decal->grid.columns + 1) * (decal->grid.rows + 1);
      indices += decal->grid.columns * decal->grid.rows * 6;
    }
    // Sized from the totals above, so the plain loop fits everything in one buffer pair. Its
    // indices are 16 bits wide, which limits the total to 65,536 vertices.
    plainVertices = Z_VertexBufferManager::CreateDynamic(kFvf, pool.Batch()->Format().stride, vertices, true);
    plainIndices = Z_IndexBufferManager::CreateIndexBuffer(indices, true);
  }
  void MarkAll() {
    // The list keeps its own cursor between First and Next, so a second walk of it inside this
    // loop would disturb the first.
    for (Z_Decal* d = pool.ActiveList().First(); d; d = pool.ActiveList().Next()) d->visibleThisFrame = 1;
  }
  Z_Terrain terrain;
  HZMATERIAL materials[kMaterials] = {};
  Z_DecalPool pool;
  uint32_t vertices = 0, indices = 0;
  HZVERTEXBUFFER plainVertices = 0;
  HZINDEXBUFFER plainIndices = 0;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Runs one frame with recording on and counts the indexed draws among the calls added since.
// Fetching the scene first matters, as that creates the device. Recording is off again on return,
// so the timed loops do not pay for it.
size_t CountDraws(void (*frame)(Scene&)) {
  Scene& s = TheScene();
  Device().SetRecording(true);
  const size_t before = Device().Calls().size();
  frame(s);
  size_t draws = 0;
  for (size_t i = before; i < Device().Calls().size(); ++i)
    draws += Device().Calls()[i].kind == platform::GfxCallKind::DrawIndexedPrimitive;
  Device().SetRecording(false);
  return draws;
}

void PoolFrame(Scene& s) {
  s.MarkAll();
  s.pool.Draw();
}

// The same vertices (position, normal, colours, one coordinate set) and
// indices written straight into one buffer pair and drawn once.
void PlainFrame(Scene& s) {
  // Uses the batch's own vertex format, so both benchmarks write the same layout.
  const Z_VertexFormat& f = s.pool.Batch()->Format();
  void* v = Z_VertexBufferManager::Get(s.plainVertices)->Lock(kDiscard, 0, s.vertices);
  uint16_t* out = Z_IndexBufferManager::Get(s.plainIndices)->Lock(kDiscard, 0, s.indices);
  if (!v || !out) return;
  uint32_t base = 0;
  for (Z_Decal* d = s.pool.ActiveList().First(); d; d = s.pool.ActiveList().Next()) {
    const uint32_t cols = uint32_t(d->grid.columns), rows = uint32_t(d->grid.rows);
    for (uint32_t i = 0; i <= cols; ++i)
      for (uint32_t j = 0; j <= rows; ++j) {
        // Vertices are numbered down each column of the grid: with base 9 and 2 rows, i = 1 and j
        // = 2 give 9 + 3 + 2 = 14. Cells are one unit wide, so c and r serve as positions as well
        // as terrain indexes.
        const uint32_t n = base + i * (rows + 1) + j, c = uint32_t(d->grid.firstColumn) + i,
                       r = uint32_t(d->grid.firstRow) + j;
        // The 0.01 lifts the decal just above the ground it follows.
        f.SetPosition(v, n, Z_Vector{float(c), float(r), s.terrain.GetVertexHeightAt(c, r) + 0.01f, 1});
        f.SetNormal(v, n, s.terrain.Vertex(r * s.terrain.VertsX() + c).normal);
        f.SetDiffuse(v, n, s.terrain.GetColorAt(c, r).argb);
        f.SetSpecular(v, n, s.terrain.GetSecondColorAt(c, r).argb);
        f.SetTexCoordU(v, n, 0, float(i) / float(cols));
        f.SetTexCoordV(v, n, 0, float(j) / float(rows));
      }
    for (uint32_t i = 0; i < cols; ++i)
      for (uint32_t j = 0; j < rows; ++j) {
        // Here b is the vertex beside a in the next column. With 2 rows the first cell has a = 0
        // and b = 3, which gives the triangles 0, 3, 1 and 1, 3, 4.
        const uint16_t a = uint16_t(base + i * (rows + 1) + j), b = uint16_t(a + rows + 1);
        *out++ = a, *out++ = b, *out++ = uint16_t(a + 1);
        *out++ = uint16_t(a + 1), *out++ = b, *out++ = uint16_t(b + 1);
      }
    // Moves past this decal's vertices, since all decals share one index range.
    base += (cols + 1) * (rows + 1);
  }
  Z_VertexBufferManager::Get(s.plainVertices)->Unlock();
  Z_IndexBufferManager::Get(s.plainIndices)->Unlock();
  // Takes a triangle count, hence the division: 12,000 indices make 4,000 triangles.
  Z_Rasterizer::DrawTriangleListFromBuffers(s.plainVertices, s.plainIndices, 0, s.indices / 3);
}

void BM_DecalPoolDraw(benchmark::State& state) {
  // Counted before the timed loop, which also builds the scene outside the timing.
  state.counters["draws"] = double(CountDraws(PoolFrame));
  Scene& s = TheScene();
  for (auto _ : state) PoolFrame(s);
  state.counters["vertices"] = s.vertices;
}
BENCHMARK(BM_DecalPoolDraw);

void BM_PlainLockedLoop(benchmark::State& state) {
  state.counters["draws"] = double(CountDraws(PlainFrame));
  Scene& s = TheScene();
  for (auto _ : state) PlainFrame(s);
  state.counters["vertices"] = s.vertices;
}
BENCHMARK(BM_PlainLockedLoop);

}  // namespace
