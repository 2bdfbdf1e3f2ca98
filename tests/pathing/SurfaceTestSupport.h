#pragma once
// Walkable surfaces for the pathing tests: meshes of quads described in
// world space, built into sets of the surface manager with route tables
// written and read through the kit's file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitRouteTables.h"
#include "tools/kit/KitTerrain.h"

namespace surface_test {

constexpr uint32_t kWalk = 1u << 9;  // ordinary movers (movement mask 9)
constexpr uint32_t kAlways = 1u << 7;

// Adds corners p0..p3 (counter-clockwise seen from above) as two triangles
// (p0 p1 p2) and (p0 p2 p3), each with its own vertices.
inline void AddQuad(kit::SurfaceMeshDesc& m, const Z_Vector& p0, const Z_Vector& p1, const Z_Vector& p2,
                    const Z_Vector& p3, uint32_t mask = kWalk) {
  const uint32_t base = uint32_t(m.positions.size() / 3);
  for (const Z_Vector* p : {&p0, &p1, &p2, &p3}) m.positions.insert(m.positions.end(), {p->x, p->y, p->z});
  m.corners.insert(m.corners.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  m.masks.insert(m.masks.end(), {mask, mask});
}

inline void AddTriangle(kit::SurfaceMeshDesc& m, const Z_Vector& a, const Z_Vector& b, const Z_Vector& c,
                        uint32_t mask = kWalk) {
  const uint32_t base = uint32_t(m.positions.size() / 3);
  for (const Z_Vector* p : {&a, &b, &c}) m.positions.insert(m.positions.end(), {p->x, p->y, p->z});
  m.corners.insert(m.corners.end(), {base, base + 1, base + 2});
  m.masks.push_back(mask);
}

// A strip of quads along x from x0, each `step` long, between y0 and y1, at
// the heights zs (one per quad edge, so zs.size() - 1 quads).
inline kit::SurfaceMeshDesc Strip(float x0, float step, float y0, float y1, const std::vector<float>& zs,
                                  uint32_t mask = kWalk) {
  kit::SurfaceMeshDesc m;
  for (size_t i = 0; i + 1 < zs.size(); ++i) {
    const float a = x0 + step * float(i), b = a + step;
    AddQuad(m, Z_Vector{a, y0, zs[i], 1}, Z_Vector{b, y0, zs[i + 1], 1}, Z_Vector{b, y1, zs[i + 1], 1},
            Z_Vector{a, y1, zs[i], 1}, mask);
  }
  return m;
}

// A set of the manager built from the mesh with one route table per class
// mask; null when the build fails.
inline WalkableSurfaceSet* MakeSet(const kit::SurfaceMeshDesc& m, const std::vector<int32_t>& classMasks = {9, 9}) {
  WalkableSurfaceSet* set = WalkableSurfaceManager::CreateSet();
  std::vector<Z_Vector> v;
  for (size_t i = 0; i + 2 < m.positions.size(); i += 3)
    v.push_back(Z_Vector{m.positions[i], m.positions[i + 1], m.positions[i + 2], 1.0f});
  Z_Matrix identity;
  identity.Identity();
  if (!set->Build(v.data(), uint32_t(v.size()), m.corners.data(), m.masks.data(), uint32_t(m.masks.size()),
                  identity)) {
    WalkableSurfaceManager::DiscardSet(set);
    return nullptr;
  }
  const std::vector<uint8_t> tables = kit::WriteRouteTablesFor(m, classMasks);
  set->LoadRouteTables(tables.data(), tables.size());
  return set;
}

// The demo valley's walkers' cells (as the demo map's pathing is made):
// ground at least 0.5 high whose cell rises at most 0.4.
inline std::vector<uint8_t> DemoValleyWalkCells(const kit::TerrainDesc& ground) {
  const uint32_t columns = ground.CellsX(), rows = ground.CellsY(), verts = ground.VertsX();
  std::vector<uint8_t> walk(uint64_t(columns) * rows);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      const float h[4] = {ground.heights[r * verts + c], ground.heights[r * verts + c + 1],
                          ground.heights[(r + 1) * verts + c], ground.heights[(r + 1) * verts + c + 1]};
      walk[uint64_t(r) * columns + c] =
          *std::min_element(h, h + 4) >= 0.5f && *std::max_element(h, h + 4) - *std::min_element(h, h + 4) <= 0.4f;
    }
  return walk;
}

// Walk cells as the rows of a test map: '#' where walkers cannot stand.
inline std::vector<std::string> WalkRows(const std::vector<uint8_t>& walk, uint32_t columns, uint32_t rows) {
  std::vector<std::string> out(rows, std::string(columns, '.'));
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c)
      if (!walk[uint64_t(r) * columns + c]) out[r][c] = '#';
  return out;
}

// The demo bridge standing at its place over the river, with its route
// tables; null when the deck does not build. Without a height it is lowered
// so that its banks' ends lie on flat ground at height 0; the demo map
// stands it at the terrain's height there.
inline WalkableSurfaceSet* PlaceDemoBridge(const float* height = nullptr) {
  const kit::SurfaceMeshDesc deck = kit::DemoBridgeDeck();
  std::vector<Z_Vector> v;
  for (size_t i = 0; i + 2 < deck.positions.size(); i += 3)
    v.push_back(Z_Vector{deck.positions[i], deck.positions[i + 1], deck.positions[i + 2], 1.0f});
  Z_Matrix place;
  place.Identity();
  place.m[3][0] = kit::kDemoBridgeX;
  place.m[3][1] = kit::kDemoBridgeY;
  place.m[3][2] = height ? *height : -v[0].z;
  WalkableSurfaceSet* set = WalkableSurfaceManager::CreateSet();
  if (!set || !set->Build(v.data(), uint32_t(v.size()), deck.corners.data(), deck.masks.data(), uint32_t(deck.masks.size()),
                  place))
    return nullptr;
  const auto tables = kit::ModelDemoRouteTables();
  set->LoadRouteTables(tables[0].second.data(), tables[0].second.size());
  return set;
}

}  // namespace surface_test
