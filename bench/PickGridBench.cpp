/*
 * Times MeshTriangleGrid over a generated 20,000-triangle field, once for the volume layout and
 * once for the ground layout. The two pick benchmarks borrow a shared Scene that holds a posed
 * grid and 100,000 queries drawn in mesh space and then moved into world space, so that random
 * draws and setup stay outside the timed loops. The build benchmark makes its own copy of the
 * field and fills a fresh grid in each iteration. Fixed seeds give both layouts the same triangles
 * and the same queries, which makes their times comparable.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/MeshTriangleGrid.h"
#include "render/SurfaceTriangle.h"
#include "render/Z_Mesh.h"
#include "tools/kit/KitModelFiles.h"

namespace {

constexpr uint32_t kQuads = 100;  // 100 x 100 quads: 20,000 triangles
constexpr int kPicks = 100000;

// A rolling height field of unit quads, loaded through the mesh reader.
std::unique_ptr<Z_Mesh> MakeField() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> bump(0.0f, 0.5f);
  kit::MeshDesc d;
  // Blocks of 10 x 10 vertices stand at a base height of 0, 1 or 2, and the bump adds less than
  // 0.5. The vertex at x 25, y 10 has base (2 + 1) % 3 = 0, so its height lies below 0.5.
  for (uint32_t y = 0; y <= kQuads; ++y)
    for (uint32_t x = 0; x <= kQuads; ++x) d.values.positions.push_back({float(x), float(y), bump(rng) + float((x / 10 + y / 10) % 3), 1});
  d.vertexCount = uint32_t(d.values.positions.size());
  for (uint32_t i = 0; i < d.vertexCount; ++i) d.vertexIndex[0].push_back(i);
  for (uint32_t y = 0; y < kQuads; ++y)
    for (uint32_t x = 0; x < kQuads; ++x) {
      // Indices are 16 bits wide, and 101 x 101 vertices end at index 10,200. A kQuads above 255
      // would wrap them. Quad x 2, y 1 has corners a 103, b 104, c 204 and e 205.
      const uint16_t a = uint16_t(y * (kQuads + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kQuads + 1),
                     e = uint16_t(c + 1);
      d.indices.insert(d.indices.end(), {a, b, c, b, e, c});
    }
  const std::vector<uint8_t> bytes = kit::WriteMesh(d);
  auto mesh = std::make_unique<Z_Mesh>();
  if (!mesh->LoadFromMemory(bytes.data(), bytes.size())) return nullptr;
  mesh->BuildTriangles();
  return mesh;
}

// The mesh is declared before the grid, so it is ready when the constructor body builds the grid
// and is destroyed after it.
struct Scene {
  std::unique_ptr<Z_Mesh> mesh;
  MeshTriangleGrid grid;
  Z_Vector position{500.0f, -200.0f, 10.0f, 1.0f};
  Z_Quaternion rotation;
  std::vector<Z_LineSegment> segments;
  std::vector<Z_Vector> centres;

  explicit Scene(uint32_t layout) : mesh(MakeField()) {
    Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 1.0f}, rotation, 0.6f);
    grid.Build(*mesh, layout, layout == MeshTriangleGrid::kLayoutVolume ? 8 : 4);
    grid.SetTransform(position, rotation);
    const Z_Matrix pose(position, rotation);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, float(kQuads));
    std::uniform_real_distribution<float> tilt(-3.0f, 3.0f);
    for (int i = 0; i < kPicks; ++i) {
      const float x = u(rng), y = u(rng);
      // Each segment falls from z 8 to z -2, through the field's whole height range, and drifts up
      // to 3 units sideways on each axis, so one near the border can leave the field and miss. The
      // sphere centres sit at 2.5, just over the highest possible ground.
      Z_Vector a{x, y, 8.0f, 1.0f}, b{x + tilt(rng), y + tilt(rng), -2.0f, 1.0f}, c{x, y, 2.5f, 1.0f};
      Z_Matrix::TransformPoint(pose, a);
      Z_Matrix::TransformPoint(pose, b);
      Z_Matrix::TransformPoint(pose, c);
      segments.emplace_back(a, b);
      centres.push_back(c);
    }
  }
};

// The first call builds both scenes, whichever layout it asks for, before its caller starts
// timing.
Scene& SceneFor(uint32_t layout) {
  static Scene volume(MeshTriangleGrid::kLayoutVolume);
  static Scene ground(MeshTriangleGrid::kLayoutGround);
  return layout == MeshTriangleGrid::kLayoutVolume ? volume : ground;
}

}  // namespace

// 100,000 segment picks per iteration, from above a 20,000-triangle field.
static void BM_PickSegment(benchmark::State& state) {
  Scene& s = SceneFor(uint32_t(state.range(0)));
  int found = 0;
  for (auto _ : state) {
    for (const Z_LineSegment& seg : s.segments) {
      Z_Vector hit;
      found += s.grid.PickSegment(seg, s.position, s.rotation, hit) != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPicks);
  // The count runs over all iterations, so it is divided by all picks made, not by those of one
  // iteration.
  state.counters["hit share"] = double(found) / double(int64_t(state.iterations()) * kPicks);
}
BENCHMARK(BM_PickSegment)->Arg(MeshTriangleGrid::kLayoutVolume)->Arg(MeshTriangleGrid::kLayoutGround)->Unit(benchmark::kMillisecond);

// 100,000 sphere picks of radius 1 per iteration.
static void BM_PickSphere(benchmark::State& state) {
  Scene& s = SceneFor(uint32_t(state.range(0)));
  int found = 0;
  for (auto _ : state) {
    for (const Z_Vector& c : s.centres) {
      Z_Vector closest;
      found += s.grid.PickSphere(c, 1.0f, s.position, s.rotation, closest) != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPicks);
}
BENCHMARK(BM_PickSphere)->Arg(MeshTriangleGrid::kLayoutVolume)->Arg(MeshTriangleGrid::kLayoutGround)->Unit(benchmark::kMillisecond);

// Building the grid once over the field (neighbour links, bounds, cell filling).
static void BM_BuildGrid(benchmark::State& state) {
  auto mesh = MakeField();
  for (auto _ : state) {
    // The grid lives inside the loop, so its construction and destruction are timed along with
    // Build.
    MeshTriangleGrid grid;
    grid.Build(*mesh, uint32_t(state.range(0)), state.range(0) == MeshTriangleGrid::kLayoutVolume ? 8 : 4);
    benchmark::DoNotOptimize(grid.GetCountX());
  }
}
BENCHMARK(BM_BuildGrid)->Arg(MeshTriangleGrid::kLayoutVolume)->Arg(MeshTriangleGrid::kLayoutGround)->Unit(benchmark::kMillisecond);
