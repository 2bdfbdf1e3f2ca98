// Shadow volumes: drawing still casters (volumes reused) against rebuilding
// every volume each frame, and the edge-table adjacency against the search
// over every triangle per edge.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchDevice.h"
#include "render/ShadowVolumes.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_ShadowCaster.h"
#include "render/Z_ShadowLight.h"
#include "render/Z_ShadowMesh.h"

namespace {

// A closed torus of rings x sides quads, two triangles each.
void Torus(uint32_t rings, uint32_t sides, std::vector<uint16_t>& corners, std::vector<Z_Vector>& positions) {
  corners.clear();
  positions.clear();
  for (uint32_t r = 0; r < rings; ++r)
    for (uint32_t s = 0; s < sides; ++s) {
      // a runs around the ring and b around the tube, so a point lies between 1.5 and 2.5 from the
      // axis.
      const float a = 6.2831853f * float(r) / float(rings), b = 6.2831853f * float(s) / float(sides);
      const float d = 2.0f + 0.5f * std::cos(b);
      positions.push_back({d * std::cos(a), d * std::sin(a), 0.5f * std::sin(b), 1.0f});
      // The modulo joins the last ring and side to the first, which closes the surface. With 25
      // rings of 10, at(25, 10) gives 0. Indices are 16-bit, so rings times sides must not exceed
      // 65,536.
      const auto at = [&](uint32_t rr, uint32_t ss) { return uint16_t((rr % rings) * sides + ss % sides); };
      const uint16_t q[4] = {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)};
      // Both triangles share the diagonal from q[0] to q[2] and run the same way round, so the
      // whole surface has one winding.
      const uint16_t two[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
      corners.insert(corners.end(), two, two + 6);
    }
}

void Draw(benchmark::State& state, bool rebuild) {
  // The rasterizer comes first, and ShadowVolumes::Init is not called if it fails.
  if (!StartBenchRasterizer(false) || !ShadowVolumes::Init()) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint16_t> corners;
  std::vector<Z_Vector> positions;
  Torus(25, 10, corners, positions);  // 500 triangles
  Z_ShadowMesh* mesh = ShadowVolumes::AcquireShadowMesh();
  mesh->Build(corners, positions);
  const HZLIGHT sun = Z_LightManager::CreateLight(Z_Light::kDirectional);
  Z_LightManager::GetLight(sun)->SetDirection({0.3f, 0.4f, -0.866f, 0});
  Z_LightManager::ActivateLight(sun);
  Z_ShadowLight* light = ShadowVolumes::CreateShadowLight(sun, 500);
  // A grid of 20 by 15 casters, all sharing one mesh. A torus is 5 across and the spacing is 6, so
  // neighbours do not overlap.
  for (int i = 0; i < 300; ++i) {
    Z_ShadowCaster* c = ShadowVolumes::AddShadowCaster(light, mesh, nullptr, nullptr);
    c->SetPosition({float(i % 20) * 6.0f, float(i / 20) * 6.0f, 0, 1});
    c->enabled = 1;
  }
  for (auto _ : state) {
    for (Z_ShadowCaster* c : light->casters) {
      c->visibleThisFrame = 1;
      // This call is the only difference between the two drawing benchmarks, so the gap in their
      // times is the cost of rebuilding.
      if (rebuild) c->Invalidate();
    }
    ShadowVolumes::UpdateShadowLight(light);
    ShadowVolumes::DrawShadowLight(light);
  }
  // Everything is torn down because the library may call the benchmark function several times, and
  // each call sets up from scratch. The volumes go before the light they were made for, and the
  // rasterizer goes last.
  ShadowVolumes::Shutdown();
  Z_LightManager::DeleteLight(sun);
  Z_Rasterizer::Kill();
}

void BM_DrawStillCasters(benchmark::State& state) { Draw(state, false); }
void BM_DrawRebuiltCasters(benchmark::State& state) { Draw(state, true); }

void Adjacency(benchmark::State& state, bool quadratic) {
  std::vector<uint16_t> corners;
  std::vector<Z_Vector> positions;
  Torus(50, 50, corners, positions);  // 5,000 triangles
  std::vector<Z_ShadowMesh::Triangle> tris(corners.size() / 3);
  // Only the corners are filled in, outside the timed loop; finding the neighbours is the work
  // measured.
  for (size_t t = 0; t < tris.size(); ++t)
    for (int c = 0; c < 3; ++c) tris[t].corners[c] = corners[t * 3 + c];
  for (auto _ : state) {
    if (quadratic)
      Z_ShadowMesh::FindNeighboursBySearch(tris);
    else
      Z_ShadowMesh::FindNeighbours(tris);
    benchmark::DoNotOptimize(tris.data());
  }
}

// Both benchmarks use the same 5,000 triangles. These have 15,000 triangle edges, so a search
// through every triangle for each would take up to 75 million steps.
void BM_AdjacencyEdgeTable(benchmark::State& state) { Adjacency(state, false); }
void BM_AdjacencySearch(benchmark::State& state) { Adjacency(state, true); }

}  // namespace

BENCHMARK(BM_DrawStillCasters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRebuiltCasters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjacencyEdgeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjacencySearch)->Unit(benchmark::kMillisecond);
