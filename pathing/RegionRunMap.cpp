/*
 * Reads a stored run map, checks it against the terrain grid and builds the tables that let a
 * lookup find a cell's region without walking its row. Load fills the runs and row offsets first,
 * then sets the grid and row count that BuildIndex works from. Lookups test those two before
 * touching a table, so after a failed load they answer no region.
 */
#include "pathing/RegionRunMap.h"

#include <algorithm>

#include "foundation/Z_ByteReader.h"

bool RegionRunMap::Load(Z_ByteReader& in, const RegionGrid& grid, uint32_t regionCount, const char*& why) {
  Clear();
  why = "region set: the file ends inside the run map or a row size is too large";
  uint32_t rows = 0;
  if (!in.ReadU32(headerWord_) || !in.ReadU32(rows)) return false;
  if (grid.columns >= 0xFFFF) {
    why = "region set: the terrain is too wide for a run map";
    return false;
  }
  if (rows != grid.rows) {
    why = "region set: the run map's row count differs from the terrain's cell rows";
    return false;
  }
  if (!in.CanRead(rows, 4)) return false;
  rowSizes_.resize(rows);
  uint64_t total = 0;
  for (uint32_t& size : rowSizes_) {
    in.ReadU32(size);
    if (size % 4 != 0) {
      why = "region set: a run map row size is not a multiple of 4";
      return false;
    }
    total += size;
  }
  // A run takes 4 bytes, so the checked total sizes runs_ exactly: rows of 12 and 8 bytes give 5
  // runs, the second row starting at run 3.
  if (!in.Ok() || total > in.Remaining()) return false;
  runs_.resize(total / 4);
  rowFirst_.resize(uint64_t{rows} + 1);
  uint64_t next = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    rowFirst_[r] = static_cast<uint32_t>(next);
    uint64_t columns = 0;
    for (uint32_t k = 0; k < rowSizes_[r] / 4; ++k) {
      uint16_t id = 0, lengthLess1 = 0;
      in.ReadU16(id);
      in.ReadU16(lengthLess1);
      if (id != kNone && id >= regionCount) {
        why = "region set: a run names a region past the region count";
        return false;
      }
      // A row may end short of the grid's columns but not pass them, which keeps BuildIndex inside
      // its per-column scratch tables.
      columns += uint64_t{lengthLess1} + 1;
      if (columns > grid.columns) {
        why = "region set: a run map row runs past the terrain's cell columns";
        return false;
      }
      runs_[next++] = uint32_t{id} | uint32_t{lengthLess1} << 16;
    }
  }
  rowFirst_[rows] = static_cast<uint32_t>(next);
  if (!in.Ok()) return false;
  grid_ = grid;
  rowCount_ = rows;
  BuildIndex();
  return true;
}

void RegionRunMap::Clear() {
  grid_ = RegionGrid{};
  headerWord_ = 0;
  rowSizes_.clear();
  runs_.clear();
  rowFirst_.clear();
  ids_.clear();
  chunks_.clear();
  chunksPerRow_ = 0;
  rowCount_ = 0;
}

void RegionRunMap::CopyFrom(const RegionRunMap& other) {
  grid_ = other.grid_;
  headerWord_ = other.headerWord_;
  rowSizes_ = other.rowSizes_;
  runs_ = other.runs_;
  rowFirst_ = other.rowFirst_;
  ids_ = other.ids_;
  chunks_ = other.chunks_;
  chunksPerRow_ = other.chunksPerRow_;
  rowCount_ = other.rowCount_;
}

void RegionRunMap::BuildIndex() {
  const uint32_t rows = RowCount();
  constexpr uint32_t kChunk = 1u << kChunkShift;
  chunksPerRow_ = (grid_.columns + kChunk - 1) >> kChunkShift;
  ids_.assign(runs_.size() + rows, kNone);
  chunks_.assign(uint64_t{rows} * chunksPerRow_, 0);
  std::vector<uint8_t> starts(uint64_t{chunksPerRow_} * kChunk);
  std::vector<uint16_t> runOf(uint64_t{chunksPerRow_} * kChunk);
  for (uint32_t r = 0; r < rows; ++r) {
    // Each earlier row added one closing entry to ids_, hence the extra r. The closing entry keeps
    // the kNone that assign gave it.
    const uint32_t first = rowFirst_[r] + r, count = rowFirst_[r + 1] - rowFirst_[r];
    // Which run (from the row's first) holds each column, and where runs begin;
    // the columns past the row's runs belong to the closing run.
    std::fill(starts.begin(), starts.end(), 0);
    uint32_t column = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t run = runs_[rowFirst_[r] + k];
      ids_[first + k] = static_cast<uint16_t>(run & 0xFFFF);
      const uint32_t length = (run >> 16) + 1;
      starts[column] = 1;
      for (uint32_t i = 0; i < length; ++i) runOf[column + i] = static_cast<uint16_t>(k);
      column += length;
    }
    if (column < starts.size()) starts[column] = 1;
    for (uint32_t c = column; c < starts.size(); ++c) runOf[c] = static_cast<uint16_t>(count);
    for (uint32_t c = 0; c < chunksPerRow_; ++c) {
      // Bit 0 stays clear because the high part already counts the run at the chunk's first
      // column. With 10 columns and runs of 3 and 7, chunk 0 becomes 0 << 8 | 8 and chunk 1
      // becomes 1 << 8 | 4, the closing run starting at column 10. Column 5 then counts one start
      // and lands in run 1.
      uint32_t mask = 0;
      for (uint32_t j = 1; j < kChunk; ++j)
        if (starts[c * kChunk + j]) mask |= 1u << j;
      chunks_[uint64_t{r} * chunksPerRow_ + c] = uint32_t{runOf[c * kChunk]} << 8 | mask;
    }
  }
}

// The closing run exists only in the index, so a short row's count covers just its stored runs.
const uint32_t* RegionRunMap::RowRuns(uint32_t row, uint32_t& count) const {
  count = 0;
  if (row >= RowCount()) return nullptr;
  count = rowFirst_[row + 1] - rowFirst_[row];
  return runs_.data() + rowFirst_[row];
}
