/*
 * Sorts units and buildings into cells around the camera's focus point, so that a reader can look
 * up what presses on a spot by its cell alone. Build takes the focus from the installed source,
 * empties the grid, then enters units and after them buildings, each through Push into every cell
 * it reaches. The cells, source and focus are shared file-level state, so the focus must be set by
 * Clear before anything is added.
 */
#include "terrain/PushGrid.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "foundation/Z_Quaternion.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr int32_t kSide = PushGrid::kSide;
constexpr int32_t kPlayers = 10;

// Row i comes from x and column j from y, stored at i * kSide + j. A cell's entries are packed
// from slot 0 and end at the first clear used flag.
PushGrid::Entry gCells[kSide * kSide][PushGrid::kEntries];
PushGrid::Source gSource;
float gFocusX = 0.0f, gFocusY = 0.0f;

// Grid coordinate g of a world coordinate -> its cell, truncated towards
// zero; false when it falls outside the grid (or is not a number).
bool CellIndex(float g, int32_t& out) {
  // A point on the focus has g = 20, giving c = 9.5 and cell 9. Values of c between -1 and 0
  // truncate into cell 0.
  const float c = 0.5f * g - 0.5f;
  if (!(c > -1.0f && c < static_cast<float>(kSide))) return false;
  out = static_cast<int32_t>(c);
  return true;
}

// The first free slot of the cell; a full cell takes nothing more.
void Push(int32_t i, int32_t j, const PushGrid::Entry& e) {
  PushGrid::Entry* slots = gCells[i * kSide + j];
  int32_t k = 0;
  while (k < PushGrid::kEntries && slots[k].used) ++k;
  if (k == PushGrid::kEntries) return;
  slots[k] = e;
  slots[k].used = 1;
  // Clear resets just slot 0, so later slots may hold entries of an earlier build; the end mark
  // has to move along with each push.
  if (k + 1 < PushGrid::kEntries) slots[k + 1].used = 0;
}

}  // namespace

void PushGrid::SetSource(const Source& source) { gSource = source; }

// A huge or non-finite radius covers the grid instead of walking for ever.
void PushGrid::CellSpan(int32_t c, float radius, int32_t& lo, int32_t& hi) {
  // A radius of 3.5 reaches 4 cells, so around cell 2 the span is 0 to 6 after clamping. The range
  // test comes before the cast because converting a huge or NaN float to an integer is undefined.
  int32_t reach = kSide;
  if (radius >= 0.0f && radius < static_cast<float>(kSide)) reach = static_cast<int32_t>(radius) + 1;
  lo = c - reach < 0 ? 0 : c - reach;
  hi = c + reach > kSide - 1 ? kSide - 1 : c + reach;
}

float PushGrid::FocusX() { return gFocusX; }
float PushGrid::FocusY() { return gFocusY; }

void PushGrid::Clear(float focusX, float focusY) {
  gFocusX = focusX;
  gFocusY = focusY;
  // Clearing the first slot is enough to empty a cell, since readers stop at the first clear flag.
  for (auto& cell : gCells) cell[0].used = 0;
}

bool PushGrid::CellOf(float x, float y, int32_t& i, int32_t& j) {
  int32_t ci = 0, cj = 0;
  if (!CellIndex(20.0f - gFocusX + x, ci) || !CellIndex(20.0f - gFocusY + y, cj)) return false;
  i = ci;
  j = cj;
  return true;
}

int32_t PushGrid::CountAt(int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= kSide || j >= kSide) return 0;
  const Entry* slots = gCells[i * kSide + j];
  int32_t k = 0;
  while (k < kEntries && slots[k].used) ++k;
  return k;
}

const PushGrid::Entry* PushGrid::EntriesAt(int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= kSide || j >= kSide) return nullptr;
  return gCells[i * kSide + j];
}

void PushGrid::AddUnit(float x, float y, float z, float vx, float vy, float unitRadius) {
  Entry e;
  // The push is centred a tenth of the velocity ahead: at a speed of 10 that is 1 unit, with a
  // strength of 100.
  e.x = x + 0.1f * vx;
  e.y = y + 0.1f * vy;
  e.z = z;
  e.radius = 2.0f * unitRadius;
  e.strength = vx * vx + vy * vy;
  e.kind = kUnit;
  int32_t w = 0, h = 0;
  // The moved point decides: when it lies off the grid, the unit is entered nowhere.
  if (!CellOf(e.x, e.y, w, h)) return;
  int32_t i0, i1, j0, j1;
  // The plain radius is used here as a count of cells; as a cell is 2 units wide, this covers the
  // doubled radius stored in the entry.
  CellSpan(w, unitRadius, i0, i1);
  CellSpan(h, unitRadius, j0, j1);
  for (int32_t i = i0; i <= i1; ++i)
    for (int32_t j = j0; j <= j1; ++j) Push(i, j, e);
}

void PushGrid::AddBuilding(float x, float y, float cx, float cy, float cz, float hx, float hy, float hz, float e) {
  const float s = e * 6.0f;
  Entry entry;
  entry.x = x;
  entry.y = y;
  entry.radius = std::sqrt(hx * hx + hy * hy + hz * hz) * s;
  entry.kind = kBuilding;
  hx *= s;
  hy *= s;
  hz *= s;
  // The box centre is shifted into grid coordinates, while the entry keeps the building's world
  // position.
  const float gx = 20.0f - gFocusX + cx, gy = 20.0f - gFocusY + cy;
  for (int32_t i = 0; i < kSide; ++i) {
    const float dx = std::fabs((static_cast<float>(i) + 0.5f) * kCellSize - gx);
    // The extra 1 is half a cell. With gx = 20 and hx = 3, cell centres 17 to 23 pass, which are
    // cells 8 to 11.
    if (!(dx <= hx + 1.0f)) continue;
    for (int32_t j = 0; j < kSide; ++j) {
      const float dy = std::fabs((static_cast<float>(j) + 0.5f) * kCellSize - gy);
      if (dy <= hy + 1.0f && std::fabs(cz) <= hz + 1.0f) Push(i, j, entry);
    }
  }
}

// State 0 grows from 0 to 1 over 10000 ms, so 2500 ms gives 0.25; states 2 and 3 shrink at the
// same rate, and other states count as full size.
float PushGrid::Growth(int32_t state, uint32_t elapsedMs) {
  float e = 1.0f;
  if (state == 0) e = static_cast<float>(elapsedMs) * 0.0001f;
  else if (state == 2 || state == 3) e = 1.0f - static_cast<float>(elapsedMs) * 0.0001f;
  return e < 0.0f ? 0.0f : e > 1.0f ? 1.0f : e;
}

void PushGrid::Build() {
  float fx = 0.0f, fy = 0.0f;
  if (gSource.focus) gSource.focus(fx, fy);
  Clear(fx, fy);
  // With either visibility test absent the grid stays empty, though the focus has already been
  // updated.
  if (!gSource.unitSeen || !gSource.buildingSeen) return;
  for (int32_t p = 0; p < kPlayers; ++p) {
    UnitManager::Cursor cursor;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(p, cursor); u; u = UnitManager::GetNextPlayerUnit(p, cursor)) {
      if (u->IsDeadOrDying() || !gSource.unitSeen(*u)) continue;
      Z_Vector v = u->movement;
      Z_Quaternion::RotateVector(u->rotation, v);
      AddUnit(u->position.x, u->position.y, u->position.z, v.x, v.y, u->radius);
    }
  }
  const uint32_t now = gSource.gameTime ? gSource.gameTime() : 0;
  // Buildings come second, so in a crowded cell units have first claim on the ten slots.
  for (int32_t p = 0; p < kPlayers; ++p) {
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(p, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(p, cursor)) {
      if (!gSource.buildingSeen(*b)) continue;
      const float e = Growth(b->GetState(), now - b->GetStateTime());
      const Z_Vector& c = b->growthBoxCentre;
      const Z_Vector& h = b->growthBoxHalfExtents;
      AddBuilding(b->position.x, b->position.y, c.x, c.y, c.z, h.x, h.y, h.z, e);
    }
  }
}
