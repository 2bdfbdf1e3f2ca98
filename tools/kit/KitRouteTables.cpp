/*
 * Computes, for each movement class, which edge to leave a triangle by to reach any other, and
 * writes the results as a "WSRT" file. SurfaceNeighbours finds adjacency from positions,
 * ComputeRouteTable searches over it once per goal and packs two bits per pair, and
 * WriteRouteTables stores the tables in the order given.
 */
#include "tools/kit/KitRouteTables.h"

#include <cmath>
#include <algorithm>
#include <deque>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"

namespace kit {
namespace {

constexpr float kTolerance = 0.01f;

bool SamePoint(const SurfaceMeshDesc& m, uint32_t a, uint32_t b) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(m.positions[3ull * a + k] - m.positions[3ull * b + k]) > kTolerance) return false;
  return true;
}

bool Accepts(uint32_t triangleMask, int32_t movementMask) {
  // The modulo keeps the shift within 0 to 31, also for negative masks (-1 becomes 31). As only
  // one bit survives, a class is accepted only if its mask mod 32 is 7 or 9 and the triangle has
  // that same bit.
  const uint32_t t = (1u << (static_cast<uint32_t>(movementMask) % 32u)) & triangleMask;
  return (t & ((1u << 7) | (1u << 9))) != 0;
}

}  // namespace

std::vector<int32_t> SurfaceNeighbours(const SurfaceMeshDesc& m) {
  const uint32_t n = uint32_t(m.corners.size() / 3);
  std::vector<int32_t> out(3ull * n, -1);
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t b = a + 1; b < n; ++b)
      for (int ea = 0; ea < 3; ++ea)
        for (int eb = 0; eb < 3; ++eb) {
          const uint32_t p = m.corners[3 * a + ea], q = m.corners[3 * a + (ea + 1) % 3];
          const uint32_t r = m.corners[3 * b + eb], s = m.corners[3 * b + (eb + 1) % 3];
          // The edge is tried in both directions, so triangles match whatever their winding.
          // Comparing positions instead of indices also joins triangles that have duplicated
          // vertices.
          if ((SamePoint(m, p, r) && SamePoint(m, q, s)) || (SamePoint(m, p, s) && SamePoint(m, q, r))) {
            out[3 * a + ea] = int32_t(b);
            out[3 * b + eb] = int32_t(a);
          }
        }
  return out;
}

RouteTableDesc ComputeRouteTable(const SurfaceMeshDesc& m, int32_t movementMask) {
  const uint32_t n = uint32_t(m.corners.size() / 3);
  const std::vector<int32_t> next = SurfaceNeighbours(m);
  RouteTableDesc table;
  table.triangleCount = n;
  // Two bits per ordered pair, rounded up to whole words: 10 triangles need 200 bits, hence 7
  // words.
  table.wordCount = uint32_t((2ull * n * n + 31) / 32);
  table.words.assign(table.wordCount, 0xFFFFFFFFu);  // every pair unreachable
  auto put = [&](uint32_t from, uint32_t to, uint32_t edge) {
    // The offset is always even, so an entry never straddles two words. With 10 triangles, from 3
    // to 2 is bit 46: word 1, bits 14 and 15.
    const uint64_t bit = 2ull * (uint64_t(from) + uint64_t(to) * n);
    uint32_t& w = table.words[bit >> 5];
    w = (w & ~(3u << (bit & 31))) | (edge << (bit & 31));
  };
  // A triangle without a mask entry counts as mask 0 and is refused.
  auto accepts = [&](uint32_t t) { return Accepts(t < m.masks.size() ? m.masks[t] : 0, movementMask); };
  std::vector<int32_t> distance(n);
  // Searching outward from the goal gives the distances of all starting triangles in one pass. A
  // refused goal keeps its 3s.
  for (uint32_t goal = 0; goal < n; ++goal) {
    if (!accepts(goal)) continue;
    std::fill(distance.begin(), distance.end(), -1);
    distance[goal] = 0;
    std::deque<uint32_t> open{goal};
    while (!open.empty()) {
      const uint32_t t = open.front();
      open.pop_front();
      for (int e = 0; e < 3; ++e) {
        const int32_t o = next[3 * t + e];
        if (o < 0 || distance[o] >= 0 || !accepts(uint32_t(o))) continue;
        distance[o] = distance[t] + 1;
        open.push_back(uint32_t(o));
      }
    }
    // The goal's own entry becomes edge 0, since 3 would read as unreachable.
    put(goal, goal, 0);
    for (uint32_t from = 0; from < n; ++from) {
      if (from == goal || distance[from] < 0) continue;
      for (int e = 0; e < 3; ++e) {
        const int32_t o = next[3 * from + e];
        // An unreached neighbour holds -1 and cannot match, because from is at least one step
        // away. Stopping at the first match keeps the lowest edge.
        if (o >= 0 && distance[o] == distance[from] - 1) {
          put(from, goal, uint32_t(e));
          break;
        }
      }
    }
  }
  return table;
}

std::vector<uint8_t> WriteRouteTables(const std::vector<RouteTableDesc>& tables) {
  Z_ByteWriter w;
  WriteFileHeader(w, "WSRT", 1.0f);
  w.WriteU32(uint32_t(tables.size()));
  for (const RouteTableDesc& t : tables) {
    w.WriteU32(t.dropped);
    w.WriteU32(t.keptA);
    w.WriteU32(t.triangleCount);
    w.WriteU32(t.wordCount);
    w.WriteU32(t.keptB);
    for (uint32_t word : t.words) w.WriteU32(word);
  }
  return w.Bytes();
}

std::vector<uint8_t> WriteRouteTablesFor(const SurfaceMeshDesc& mesh, const std::vector<int32_t>& classMasks) {
  std::vector<RouteTableDesc> tables;
  for (int32_t mask : classMasks) tables.push_back(ComputeRouteTable(mesh, mask));
  return WriteRouteTables(tables);
}

}  // namespace kit
