#pragma once
#include <cstdint>
#include <vector>

// The vertices around a sight source, out to 30 vertices, sorted by
// increasing distance from the centre, so a disc of radius r walks only the
// entries up to r. Its bit offsets depend on the map's vertex width: it is
// rebuilt whenever the width or the vertex spacing changes.
class SightTemplate {
 public:
  static constexpr int32_t kRadius = 30;
  static constexpr int32_t kSide = 2 * kRadius + 1;

  struct Entry {
    float xOffset = 0.0f, yOffset = 0.0f;  // world units
    int32_t bitOffset = 0;                 // column offset + row offset x map width
    int16_t column = 0, row = 0;           // vertex offsets
  };

  // Builds the 61 x 61 square less its centre for a map of that vertex width.
  void Build(uint32_t mapVertsX, float spacing);
  void Free();
  bool IsBuilt() const { return !entries_.empty(); }
  bool IsBuiltFor(uint32_t mapVertsX, float spacing) const {
    return IsBuilt() && mapVertsX == mapVertsX_ && spacing == spacing_;
  }

  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  const Entry& GetEntry(uint32_t i) const { return entries_[i]; }
  const Entry* Entries() const { return entries_.data(); }
  // How many entries lie within r vertices of the centre (r clamped to 0..30).
  uint32_t EndOfRadius(int32_t r) const;
  // The widest column offset of the entries within r vertices on row offset
  // dy (r 0..30, |dy| <= r): the disc walk's rows.
  int32_t RowHalfWidth(int32_t r, int32_t dy) const { return rowHalfWidths_[r][dy + kRadius]; }
  // The same row as bits: bit k for column offset k - r (bits r - hw .. r + hw).
  uint64_t RowMask(int32_t r, int32_t dy) const { return rowMasks_[r][dy + kRadius]; }

 private:
  std::vector<Entry> entries_;
  uint32_t ends_[kRadius + 1] = {};
  int8_t rowHalfWidths_[kRadius + 1][kSide] = {};
  uint64_t rowMasks_[kRadius + 1][kSide] = {};
  uint32_t mapVertsX_ = 0;
  float spacing_ = 0.0f;
};
