#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

class Z_ByteReader;

// One region of a stored region set: a connected area of passable cells with
// its cell range, its neighbours and the border segment shared with each.
// Only the ids, the cell range, the roadblock id and the neighbour ids and
// borders mean anything to the path code; the rest is read and kept.
class Region {
 public:
  static constexpr uint32_t kVersion = 100;
  static constexpr uint32_t kNone = 0xFFFF;

  struct Neighbour {
    uint32_t regionId = 0;
    uint32_t word = 0;
    std::vector<uint16_t> values;
  };
  struct Border {
    uint32_t word = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  };

  // Reads one stored region. False on a short read, on counts the bytes left
  // cannot hold, or on a version other than 100; why names the fault.
  bool Load(Z_ByteReader& in, const char*& why);

  uint32_t version = kVersion;
  uint32_t id = kNone;
  uint32_t metaregionId = kNone;
  Z_Vector point{0, 0, 0, 1};
  uint32_t value = 0;
  uint32_t word = 0;
  uint32_t minColumn = 0, maxColumn = 0, minRow = 0, maxRow = 0;
  int32_t roadblockId = -1;
  std::vector<Neighbour> neighbours;
  std::vector<Border> borders;  // entry i: the segment shared with neighbour i
};
