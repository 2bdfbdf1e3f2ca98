#pragma once
#include <cstdint>
#include <vector>

#include "pathing/RegionGrid.h"

class Z_ByteReader;

// The region of every terrain cell, row by row, as runs of cells of one
// region: {16-bit region id, 16-bit run length - 1}; id 0xFFFF is no region.
// Beside the stored runs it keeps, per row, the run end columns and an index
// of the run that holds every 32nd column, so that a lookup looks at a run or
// two instead of walking the row; the answers are those of the walk.
class RegionRunMap {
 public:
  static constexpr uint16_t kNone = 0xFFFF;

  // Reads the stored run map of a set of regionCount regions over the grid:
  // its row count must be the grid's rows, each row size a multiple of 4,
  // every run id below regionCount or 0xFFFF, and no row may run past the
  // grid's columns. False (why set) otherwise or on a short read.
  bool Load(Z_ByteReader& in, const RegionGrid& grid, uint32_t regionCount, const char*& why);
  void Clear();
  // A deep copy.
  void CopyFrom(const RegionRunMap& other);

  // The region id at a world point; 0xFFFF outside the map, for NaN, and
  // past the end of a short row.
  uint16_t RegionIdAt(float x, float y) const;
  // The region id of a cell (column, row); 0xFFFF outside the grid.
  uint16_t RegionIdOfCell(uint32_t column, uint32_t row) const;

  uint32_t HeaderWord() const { return headerWord_; }
  uint32_t RowCount() const { return static_cast<uint32_t>(rowSizes_.size()); }
  const std::vector<uint32_t>& RowSizes() const { return rowSizes_; }
  // The stored runs of a row (low half id, high half length - 1).
  const uint32_t* RowRuns(uint32_t row, uint32_t& count) const;
  const RegionGrid& Grid() const { return grid_; }

 private:
  static constexpr uint32_t kChunkShift = 5;
  void BuildIndex();

  RegionGrid grid_;
  uint32_t headerWord_ = 0;
  std::vector<uint32_t> rowSizes_;
  std::vector<uint32_t> runs_;      // every row's stored runs, one after the other
  std::vector<uint32_t> rowFirst_;  // rows + 1 offsets into runs_
  // Per row its runs and a closing run to the end of any row, each
  // (end column << 16 | id); offsets by row are rowFirst_[row] + row.
  std::vector<uint32_t> ends_;
  std::vector<uint32_t> chunkRun_;  // per row and 32-column chunk: the run holding its first column
  uint32_t chunksPerRow_ = 0;
};
