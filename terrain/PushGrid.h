#pragma once
// Where units and buildings press on the vegetation around the camera, in a
// fixed grid the grass reads instead of searching the object lists. Rebuilt
// once per full battle frame, presentation only.
//
// The grid, its cells and the way pushers are entered are here; gathering the
// visible units and buildings is the installed source's job (the game's,
// which has the unit and building lists). Without a source the grid stays
// empty.
#include <cstdint>

struct PushEntry {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float radius = 0.0f;
  float strength = 0.0f;
  uint32_t kind = 0;  // 0 unit, 1 building
  uint8_t used = 0;
};

class PushGrid {
 public:
  static constexpr uint32_t kSide = 40;
  static constexpr uint32_t kEntries = 10;
  static constexpr float kCellSize = 2.0f;
  static constexpr uint32_t kKindUnit = 0, kKindBuilding = 1;

  // Fills the grid after it was cleared (the game's units and buildings).
  using Source = void (*)(PushGrid& grid, void* context);

  static PushGrid& Instance();

  void SetSource(Source source, void* context);
  // Clears every cell, keeps the focus point and lets the source enter the pushers.
  void Build(float focusX, float focusY);
  void Clear();

  // A pusher's cell for a world point: trunc(0.5 g - 0.5) of its grid
  // coordinate g = 20 - focus + point; false outside 0..39.
  bool CellOf(float x, float y, int32_t& i, int32_t& j) const;
  // A moving unit at p (already moved ahead by its velocity), pressing on the
  // cells around it; strength is its squared horizontal speed.
  void AddUnit(float x, float y, float z, float radius, float strength);
  // A building's box in grid coordinates (centre and half extents, already
  // grown by its construction state); every cell whose own box overlaps it
  // gets the building at world (x, y) with the given radius.
  void AddBuilding(float x, float y, float radius, const float centre[3], const float halfExtents[3]);

  // Cell (i, j), its entries from the first; a cell's list ends at the first
  // entry whose used flag is clear.
  const PushEntry* Cell(uint32_t i, uint32_t j) const { return cells_[i * kSide + j]; }
  float FocusX() const { return focusX_; }
  float FocusY() const { return focusY_; }

 private:
  // The first free slot of a cell; a full cell is skipped.
  void Enter(uint32_t i, uint32_t j, const PushEntry& e);

  PushEntry cells_[kSide * kSide][kEntries];
  float focusX_ = 0.0f, focusY_ = 0.0f;
  Source source_ = nullptr;
  void* context_ = nullptr;
};
