#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Truncate.h"
#include "pathing/RegionGrid.h"

class Z_ByteReader;

// The region of every terrain cell, row by row, as runs of cells of one
// region: {16-bit region id, 16-bit run length - 1}; id 0xFFFF is no region.
// Beside the stored runs it keeps an index built once: per row the runs' ids
// (and a closing run without a region to the end of any row), and per
// 8-column chunk where the run holding its first column sits among those ids
// and, for each of its columns, how many runs begin after the first column up
// to it. A lookup then reads two small tables without walking the row or
// branching on the runs; its answers are those of the walk.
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
  // past the end of a short row. (Inline: path searches ask it per cell.)
  uint16_t RegionIdAt(float x, float y) const {
    // Points left of or below the map (and NaN) have no cell: truncation
    // alone would put -0.5 into column 0.
    if (!(x >= 0.0f && y >= 0.0f)) return kNone;
    const int32_t column = TruncateToInt(x * grid_.invCellSize);
    const int32_t row = TruncateToInt(y * grid_.invCellSize);
    if (column < 0 || row < 0) return kNone;
    return RegionIdOfCell(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
  }
  // The region id of a cell (column, row); 0xFFFF outside the grid.
  uint16_t RegionIdOfCell(uint32_t column, uint32_t row) const {
    if (column >= grid_.columns || row >= rowCount_) return kNone;
    const uint64_t chunk = chunks_[uint64_t{row} * chunksPerRow_ + (column >> kChunkShift)];
    const uint32_t within = column & ((1u << kChunkShift) - 1);
    return ids_[(chunk >> kFirstShift) + ((chunk >> (kOffsetBits * within)) & kOffsetMask)];
  }

  uint32_t HeaderWord() const { return headerWord_; }
  uint32_t RowCount() const { return rowCount_; }
  const std::vector<uint32_t>& RowSizes() const { return rowSizes_; }
  // The stored runs of a row (low half id, high half length - 1).
  const uint32_t* RowRuns(uint32_t row, uint32_t& count) const;
  const RegionGrid& Grid() const { return grid_; }

 private:
  static constexpr uint32_t kChunkShift = 3;
  // A chunk's column offsets: 3 bits each (at most 7 runs begin within a
  // chunk after its first column), the first run's place above them.
  static constexpr uint32_t kOffsetBits = 3;
  static constexpr uint64_t kOffsetMask = (1u << kOffsetBits) - 1;
  static constexpr uint32_t kFirstShift = kOffsetBits << kChunkShift;
  void BuildIndex();

  RegionGrid grid_;
  uint32_t headerWord_ = 0;
  std::vector<uint32_t> rowSizes_;
  std::vector<uint32_t> runs_;      // every row's stored runs, one after the other
  std::vector<uint32_t> rowFirst_;  // rows + 1 offsets into runs_
  // Per row its run ids and the closing run; rowFirst_[row] + row is the row's first.
  std::vector<uint16_t> ids_;
  // Per row and chunk: the place in ids_ of the run holding the chunk's first
  // column << kFirstShift | for each column j, the runs that begin in the
  // chunk's columns 1..j, in bits kOffsetBits * j.
  std::vector<uint64_t> chunks_;
  uint32_t chunksPerRow_ = 0;
  uint32_t rowCount_ = 0;
};
