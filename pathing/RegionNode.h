#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

class Region;

// A neighbour of a runtime region and the border segment shared with it.
struct RegionNeighbour {
  uint32_t regionId = 0;
  Z_Vector start{0, 0, 0, 1};
  Z_Vector end{0, 0, 0, 1};
};

// A record that a connection set of walkable surfaces touches a region.
struct RegionAttachedItem {
  uint32_t kind = 1;  // 1: a connection set
  uint32_t key = 0;
  uint32_t piece = 0;
  uint32_t surfaceId = 0;
  uint32_t mask = 0;  // the piece's mask
  RegionAttachedItem* next = nullptr;
};

// A region of the runtime region map: ids, world box, the flags the path code
// and roadblocks change during a battle, and the neighbours with their borders.
class RegionNode {
 public:
  // Ids and value from the stored region; the box from its cell range.
  void InitFrom(const Region& region, float cellSize);

  // A mask of exactly 1 accepts every movement mask; any other accepts the
  // masks it shares a bit with.
  bool MatchesMask(uint32_t mask) const { return movementMask == 1 || (movementMask & mask) != 0; }
  // Not closed, the mask accepted, and no closed roadblock over it. Inline:
  // the searches ask it of every neighbour they look at.
  bool IsUsable(uint32_t mask) const { return closed == 0 && MatchesMask(mask) && (blocked & 1) == 0; }

  // The midpoint of the border with neighbour i (its start when the segment
  // is a point); (0, 0, 0, 1) for an index past the neighbours.
  Z_Vector BorderMidpoint(uint32_t i) const {
    if (i >= neighbours.size()) return Z_Vector{0, 0, 0, 1};
    const Z_Vector& s = neighbours[i].start;
    const Z_Vector& e = neighbours[i].end;
    if (s.x == e.x && s.y == e.y) return s;
    return Z_Vector{(s.x + e.x) * 0.5f, (s.y + e.y) * 0.5f, (s.z + e.z) * 0.5f, 1};
  }
  // Where the line from `from` to `to` crosses the border with neighbour i:
  // the start of a point segment; the midpoint when the two are parallel
  // (2-D cross product within 0.001 of 0); else the crossing clamped into
  // the segment's bounding box. (0, 0, 0, 1) for an index past the neighbours.
  Z_Vector BorderCrossing(uint32_t i, const Z_Vector& from, const Z_Vector& to) const;

  uint32_t id = 0xFFFF;
  uint32_t metaregionId = 0xFFFF;
  uint32_t value = 0;
  float minX = 0, maxY = 0, maxX = 0, minY = 0;
  uint8_t constructed = 1;
  uint8_t refine = 0;
  uint8_t closed = 0;
  uint16_t movementMask = 1;
  uint8_t blocked = 0;  // bit 0: a closed roadblock covers the region
  std::vector<RegionNeighbour> neighbours;
  uint32_t attachedCount = 0;
  RegionAttachedItem* attachedHead = nullptr;
};
