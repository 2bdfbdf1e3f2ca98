#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "pathing/GridCell.h"

// The ground segment under one piece of a walkable surface, with the
// terrain cells its line crosses (each marked as a connection cell in the
// category's pathing grid) and the regions of those cells. Pieces come from
// the connection-set manager's pool of 100 (ids 1..100).
class ConnectionPiece {
 public:
  // Records the segment and walks its cells. Cells outside the grid and
  // cells without a region are skipped; false (the piece unusable) when no
  // region was met at all.
  bool Create(const Z_Vector& start, const Z_Vector& end, uint32_t mask, int32_t category);
  // Back to the pooled state (the id stays).
  void Clear();

  // Not disabled, and (1 << (m mod 32)) & mask has bit 7 or 9 set (the
  // remainder taken unsigned).
  bool AcceptsMask(int32_t movementMask) const;
  // The segment's midpoint, z the mean of the end heights.
  Z_Vector Centre() const;
  // The same point in x and y, as half the absolute sums.
  Z_Vector Midpoint() const;
  bool ContainsCell(const GridCell& cell) const;

  uint32_t metaregionId = 0xFFFF;
  std::vector<uint16_t> regions;  // region ids, in the order first met
  std::vector<GridCell> cells;    // in walk order
  Z_Vector start{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector end{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t mask = 0;
  uint32_t disabled = 0;
  uint32_t id = 0;
  int32_t category = 0;
};
