#pragma once
#include <cstdint>
#include <vector>

// Route tables of walkable surfaces: computed from a triangle mesh and
// written as the engine file "WSRT" (version 1) that the surface loader
// reads beside a model with a walkable mesh.
namespace kit {

struct SurfaceMeshDesc {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> corners; // three per triangle
  std::vector<uint32_t> masks;   // one per triangle
};

// One stored table; every field is written as it stands, so a fixture can
// carry a wrong count or too few words.
struct RouteTableDesc {
  uint32_t dropped = 0;
  uint32_t keptA = 0;
  uint32_t triangleCount = 0;
  uint32_t wordCount = 0;
  uint32_t keptB = 0;
  std::vector<uint32_t> words;
};

// Neighbours across edges whose ends match within 0.01 on every axis:
// per triangle, per edge (v0-v1, v1-v2, v2-v0), the other triangle or -1.
std::vector<int32_t> SurfaceNeighbours(const SurfaceMeshDesc& mesh);

// For one movement mask: from every triangle to every other that accepts the
// mask ((1 << (mask mod 32)) & triangle mask has bit 7 or 9), the first edge
// of a shortest walk over accepting triangles (breadth first, the lowest
// edge index among equals); 3 where no walk exists or an end refuses.
RouteTableDesc ComputeRouteTable(const SurfaceMeshDesc& mesh, int32_t movementMask);

// The header, the class count and the tables.
std::vector<uint8_t> WriteRouteTables(const std::vector<RouteTableDesc>& tables);
// One table per movement class, from each class's movement mask.
std::vector<uint8_t> WriteRouteTablesFor(const SurfaceMeshDesc& mesh, const std::vector<int32_t>& classMasks);

}  // namespace kit
