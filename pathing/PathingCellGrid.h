#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One cell of a pathing grid: two reserved bytes about the flags. Any of the
// blocking flags makes the cell impassable; the connection flag marks a cell
// covered by a connection set of walkable object surfaces.
struct PathingCell {
  static constexpr uint8_t kConnection = 0x01;
  static constexpr uint8_t kBlockingMask = 0x1a;

  uint8_t reserved0 = 0;
  uint8_t flags = 0;
  uint8_t reserved1 = 0;

  bool IsBlocked() const { return (flags & kBlockingMask) != 0; }
};

// The per-category grid of pathing cells, one per terrain cell, addressed by
// terrain column and row (a GridCell's column and row minus one). There are
// two, one per pathing category, filled at battle load. The debug view's
// drawing buffers are left out: nothing draws them.
class PathingCellGrid {
 public:
  // The grid of category 0 or 1; null for any other.
  static PathingCellGrid* Global(uint32_t category);

  // All cells zero; 0 x 0 allocates nothing and still succeeds.
  bool Init(uint32_t width, uint32_t height);
  void Free();

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // Null outside the grid.
  PathingCell* At(int32_t column, int32_t row) {
    return InGrid(column, row) ? &cells_[static_cast<size_t>(column) * height_ + static_cast<uint32_t>(row)] : nullptr;
  }
  const PathingCell* At(int32_t column, int32_t row) const {
    return InGrid(column, row) ? &cells_[static_cast<size_t>(column) * height_ + static_cast<uint32_t>(row)] : nullptr;
  }
  // The cells, column after column (column × Height() + row).
  const PathingCell* Cells() const { return cells_.data(); }
  bool InGrid(int32_t column, int32_t row) const {
    return column >= 0 && row >= 0 && static_cast<uint32_t>(column) < width_ && static_cast<uint32_t>(row) < height_;
  }

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<PathingCell> cells_;  // column after column
};
