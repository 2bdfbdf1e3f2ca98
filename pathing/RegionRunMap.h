#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/Z_Truncate.h"
#include "pathing/RegionGrid.h"

class Z_ByteReader;

// The region of every terrain cell, row by row, as runs of cells of one
// region: {16-bit region id, 16-bit run length - 1}; id 0xFFFF is no region.
// Beside the stored runs it keeps an index built once: per row the runs' ids
// (and a closing run without a region to the end of any row), and per
// 8-column chunk the run holding its first column and a bit for each column
// of the chunk where a new run begins. A lookup then reads three small tables
// without walking the row or branching on the runs; its answers are those of
// the walk.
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
    const uint32_t chunk = chunks_[uint64_t{row} * chunksPerRow_ + (column >> kChunkShift)];
    const uint32_t below = (2u << (column & ((1u << kChunkShift) - 1))) - 1;
    return ids_[rowFirst_[row] + row + (chunk >> 8) + kSetBits[chunk & below & 0xFE]];
  }

  uint32_t HeaderWord() const { return headerWord_; }
  uint32_t RowCount() const { return rowCount_; }
  const std::vector<uint32_t>& RowSizes() const { return rowSizes_; }
  // The stored runs of a row (low half id, high half length - 1).
  const uint32_t* RowRuns(uint32_t row, uint32_t& count) const;
  const RegionGrid& Grid() const { return grid_; }

 private:
  static constexpr uint32_t kChunkShift = 3;
  // Set bits of every byte, for counting the run starts before a column.
  static constexpr std::array<uint8_t, 256> kSetBits = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 1; i < 256; ++i) t[i] = static_cast<uint8_t>((i & 1) + t[i >> 1]);
    return t;
  }();
  void BuildIndex();

  RegionGrid grid_;
  uint32_t headerWord_ = 0;
  std::vector<uint32_t> rowSizes_;
  std::vector<uint32_t> runs_;      // every row's stored runs, one after the other
  std::vector<uint32_t> rowFirst_;  // rows + 1 offsets into runs_
  // Per row its run ids and the closing run; rowFirst_[row] + row is the row's first.
  std::vector<uint16_t> ids_;
  // Per row and chunk: (the run holding the chunk's first column, counted
  // from the row's first run) << 8 | bit j set where a run begins at column j.
  std::vector<uint32_t> chunks_;
  uint32_t chunksPerRow_ = 0;
  uint32_t rowCount_ = 0;
};
