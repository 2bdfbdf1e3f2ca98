#include "pathing/RegionRunMap.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Truncate.h"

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
  BuildIndex();
  return true;
}

void RegionRunMap::Clear() {
  grid_ = RegionGrid{};
  headerWord_ = 0;
  rowSizes_.clear();
  runs_.clear();
  rowFirst_.clear();
  ends_.clear();
  chunkRun_.clear();
  chunksPerRow_ = 0;
}

void RegionRunMap::CopyFrom(const RegionRunMap& other) {
  grid_ = other.grid_;
  headerWord_ = other.headerWord_;
  rowSizes_ = other.rowSizes_;
  runs_ = other.runs_;
  rowFirst_ = other.rowFirst_;
  ends_ = other.ends_;
  chunkRun_ = other.chunkRun_;
  chunksPerRow_ = other.chunksPerRow_;
}

void RegionRunMap::BuildIndex() {
  const uint32_t rows = RowCount();
  chunksPerRow_ = (grid_.columns + (1u << kChunkShift) - 1) >> kChunkShift;
  ends_.assign(runs_.size() + rows, 0);
  chunkRun_.assign(uint64_t{rows} * chunksPerRow_, 0);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t first = rowFirst_[r] + r, count = rowFirst_[r + 1] - rowFirst_[r];
    uint32_t end = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t run = runs_[rowFirst_[r] + k];
      end += (run >> 16) + 1;
      ends_[first + k] = end << 16 | (run & 0xFFFF);
    }
    // Columns ≤ 4096, so 0xFFFF closes any row: the rest of a short row has no region.
    ends_[first + count] = 0xFFFFu << 16 | kNone;
    uint32_t k = 0;
    for (uint32_t c = 0; c < chunksPerRow_; ++c) {
      const uint32_t column = c << kChunkShift;
      while ((ends_[first + k] >> 16) <= column) ++k;
      chunkRun_[uint64_t{r} * chunksPerRow_ + c] = first + k;
    }
  }
}

uint16_t RegionRunMap::RegionIdOfCell(uint32_t column, uint32_t row) const {
  if (column >= grid_.columns || row >= RowCount()) return kNone;
  uint32_t k = chunkRun_[uint64_t{row} * chunksPerRow_ + (column >> kChunkShift)];
  while ((ends_[k] >> 16) <= column) ++k;
  return static_cast<uint16_t>(ends_[k] & 0xFFFF);
}

uint16_t RegionRunMap::RegionIdAt(float x, float y) const {
  // Points left of or below the map (and NaN) have no cell: truncation alone
  // would put -0.5 into column 0.
  if (!(x >= 0.0f && y >= 0.0f)) return kNone;
  const int32_t column = TruncateToInt(x * grid_.invCellSize);
  const int32_t row = TruncateToInt(y * grid_.invCellSize);
  if (column < 0 || row < 0) return kNone;
  return RegionIdOfCell(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
}

const uint32_t* RegionRunMap::RowRuns(uint32_t row, uint32_t& count) const {
  count = 0;
  if (row >= RowCount()) return nullptr;
  count = rowFirst_[row + 1] - rowFirst_[row];
  return runs_.data() + rowFirst_[row];
}
