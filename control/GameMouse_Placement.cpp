// Building placement by mouse: the ordered building follows the cursor as a
// ghost over its footprint, turns by keys or by dragging the command button,
// snaps through the local player's validator, and a command click places it
// with a construct command.
#include <cstdint>

#include "control/GameMouse.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"

// Runs one building placement at a time, from choosing a type to the construct order or a cancel.
// Beginning loads the ghost and sizes its footprint; each update then moves the cursor, validates
// it, advances the turn and refreshes the site ghosts, and the draw calls read the result. All of
// them share g_place, which cancelling resets to its defaults. The engine side is reached through
// optional hooks, tested before each call.
GameMouse::PlacementHooks GameMouse::placementHooks;
uint8_t GameMouse::placing = 0;
int32_t GameMouse::placementType = -1;
bool GameMouse::placementValid = false;

namespace {

constexpr float kTwoPi = 6.283185307f;

// The total angle is keyAngle plus dragAngle, in radians; code that changes either part also
// recomputes the sum.
struct PlacementState {
  Z_Vector cursor{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector previous{0.0f, 0.0f, 0.0f, 1.0f};
  float halfSize = 0.0f, width = 0.0f, depth = 0.0f;
  float keyAngle = 0.0f, dragAngle = 0.0f, angle = 0.0f;
  bool rotating = false, rotateDirection = true;
  float rotateSpeed = 0.0f;  // degrees per second
  GameMouse::PlacementGrid grid;
};
PlacementState g_place;

const GameMouse::PlacementHooks& PlacementHooksOf() { return GameMouse::placementHooks; }

int32_t PlacementLocal() { return GameMouse::services.localPlayer ? GameMouse::services.localPlayer() : 0; }

// The first selected unit that is own, builds and can walk to the point.
bool HasBuilderFor(const Z_Vector& point) {
  const int32_t local = PlacementLocal();
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
    const ObjectHandle h = SelectionManager::SelectedUnit(i);
    GameMouse::UnitFacts u;
    if (!GameMouse::world.unit || !GameMouse::world.unit(h, u)) continue;
    if (u.owner != local || !u.canConstruct) continue;
    // A placement starts with its cursor at the origin, so that exact point counts as no ground
    // point yet.
    if (point.x == 0.0f && point.y == 0.0f) return false;
    // The first own builder settles the answer; units selected after it are not asked.
    return GameMouse::services.reachableByUnit && GameMouse::services.reachableByUnit(h, point);
  }
  return false;
}

}  // namespace

void GameMouse::BeginBuildingPlacement(int32_t type) {
  if (placing) CancelBuildingPlacement();
  ResetMode();
  placementType = type;
  float hx = 0.0f, hy = 0.0f;
  // If the ghost does not load, the type goes back to -1 and placing stays 0, so no half-begun
  // placement remains.
  if (!PlacementHooksOf().loadGhost || !PlacementHooksOf().loadGhost(type, hx, hy)) {
    placementType = -1;
    return;
  }
  // The footprint made square.
  g_place.halfSize = (hx > hy ? hx : hy) + 1.0f;
  g_place.width = g_place.depth = 2.0f * g_place.halfSize;
  placing = 1;
  placementValid = true;
  FinishRunningDrag();
  if (PlacementHooksOf().showAids) PlacementHooksOf().showAids(type, true);
}

void GameMouse::CancelBuildingPlacement() {
  if (!placing && placementType == -1) return;
  // Kept because the field is cleared before showAids needs the type to switch the aids off.
  const int32_t type = placementType;
  placementType = -1;
  placing = 0;
  placementValid = false;
  g_place = PlacementState{};
  g_place.rotateDirection = true;
  if (PlacementHooksOf().releaseGhost) PlacementHooksOf().releaseGhost();
  Cursors().SetShape(0, true);
  if (PlacementHooksOf().showAids) PlacementHooksOf().showAids(type, false);
  if (PlacementHooksOf().clearSiteGhosts) PlacementHooksOf().clearSiteGhosts();
}

bool GameMouse::IsTurningGhostByDrag() {
  int32_t pressX = 0;
  return placing && placementValid && CommandButtonHeld(pressX);
}

void GameMouse::UpdatePlacement() {
  if (!placing) return;
  g_place.previous = g_place.cursor;
  int32_t pressX = 0;
  const bool turning = CommandButtonHeld(pressX);
  // While the command button is held the cursor stays put, so moving the mouse turns the ghost
  // instead of shifting it.
  if (!turning) GetGroundPoint(g_place.cursor);
  // Validated in its own statement so that the blocked grid is refreshed even when no builder can
  // reach the point. The angle used here is the one left by the previous update or setter.
  const bool valid = ValidatePlacement();
  placementValid = HasBuilderFor(g_place.cursor) && valid;
  const uint32_t frameTime = FrameTime();
  if (g_place.rotating && !turning) {
    if (g_place.rotateSpeed <= 180.0f) {
      // The speed gains about 0.1745 degrees per second for each millisecond, so from its start at
      // 1 it reaches the 180 limit after roughly one second.
      g_place.rotateSpeed += float(frameTime) * 0.17453292f;
      if (g_place.rotateSpeed > 180.0f) g_place.rotateSpeed = 180.0f;
      if (g_place.rotateSpeed < 0.0f) g_place.rotateSpeed = 0.0f;
    }
    // The factor is pi / 180 / 1000, turning degrees per second and milliseconds into radians: 180
    // over 16 ms gives about 0.05.
    const float step = g_place.rotateSpeed * float(frameTime) * 0.000017453292f;
    g_place.keyAngle += g_place.rotateDirection ? step : -step;
  }
  if (turning && !g_place.rotating) {
    const int32_t w = ViewWidth();
    // Dragging a third of the view width makes a full turn: 100 pixels in a 1200 wide view give a
    // quarter turn. The value is assigned, not added, so an earlier drag survives the next one
    // only if CommitDragTurn has folded it into keyAngle.
    int32_t x = 0, y = 0;
    // A minimised view (width 0) turns nothing.
    if (w > 0 && MousePosition(x, y)) g_place.dragAngle = float(x - pressX) * 3.0f * kTwoPi / float(w);
  }
  g_place.angle = g_place.keyAngle + g_place.dragAngle;
  const PlacementHooks& h = PlacementHooksOf();
  if (placementValid && h.terrainHeight) g_place.cursor.z = h.terrainHeight(g_place.cursor.x, g_place.cursor.y);
  if (h.updateSiteGhosts) h.updateSiteGhosts(placementType, g_place.cursor, g_place.angle);
}

bool GameMouse::ValidatePlacement() {
  if (!placing) return false;
  const PlacementHooks& h = PlacementHooksOf();
  const bool ok = h.validate && h.validate(placementType, g_place.cursor, g_place.angle, g_place.previous);
  // Cleared first, so cells from the previous position do not linger if the hook is unset.
  g_place.grid = PlacementGrid{};
  if (PlacementHooksOf().blockedCells) PlacementHooksOf().blockedCells(g_place.grid);
  return ok;
}

void GameMouse::PlaceBuilding(uint32_t modifiers) {
  if (!placing) return;
  // Checked again at the click because the angle may have changed since the last update's
  // validation. A refused click orders nothing but still ends the placement.
  if (ValidatePlacement()) {
    // Copied out before the cancel below wipes g_place.
    const Z_Vector at = g_place.cursor;
    Z_Quaternion rotation;
    Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, rotation, g_place.angle);
    const int32_t type = placementType;
    if (orders.construct) orders.construct(uint8_t(modifiers & 0x3F), (modifiers & 0x0C) != 0, type, at, rotation);
    const ObjectHandle first =
        SelectionManager::SelectionCount() > 0 ? SelectionManager::SelectedUnit(0) : object_handle::kNone;
    UnitFacts u;
    if (world.unit && world.unit(first, u) && u.owner == PlacementLocal() && feedback.speech) feedback.speech(1, first);
    if (PlacementHooksOf().constructionOrdered) PlacementHooksOf().constructionOrdered(type, at, rotation);
  }
  CancelBuildingPlacement();
}

void GameMouse::CommitDragTurn() {
  g_place.keyAngle += g_place.dragAngle;
  g_place.dragAngle = 0.0f;
  g_place.angle = g_place.keyAngle;
}

void GameMouse::SetRotateKey(bool held, bool direction) {
  // Only a change of the held state restarts the ramp; repeated calls with the key down, or a new
  // direction, keep the speed reached.
  if (g_place.rotating != held) g_place.rotateSpeed = 1.0f;
  g_place.rotating = held;
  g_place.rotateDirection = direction;
}

float GameMouse::PlacementAngle() { return g_place.angle; }
float GameMouse::PlacementKeyAngle() { return g_place.keyAngle; }
float GameMouse::PlacementDragAngle() { return g_place.dragAngle; }

void GameMouse::SetPlacementAngles(float keyAngle, float dragAngle) {
  if (!placing) return;
  g_place.keyAngle = keyAngle;
  g_place.dragAngle = dragAngle;
  g_place.angle = keyAngle + dragAngle;
}
Z_Vector GameMouse::PlacementPoint() { return g_place.cursor; }
float GameMouse::FootprintWidth() { return g_place.width; }

bool GameMouse::DecalCellBlocked(const PlacementGrid& grid, int32_t column, int32_t row) {
  if (grid.allBlocked) return true;
  // Widened to 64 bits so that a column far from the origin does not wrap in the subtraction.
  const int64_t c = int64_t(column) - grid.originX, r = int64_t(row) - grid.originY;
  // Cells outside the grid on any side are free.
  if (c < 0 || r < 0 || c >= grid.width || (grid.height > 0 && r >= grid.height) || !grid.bits) return false;
  // Cells lie row by row, lowest bit first: with width 40, column 5 of row 2 is cell 85, bit 21 of
  // word 2. A height of 0 sets no row limit, which leaves bitCount as the bound on the read.
  const uint64_t i = uint64_t(r) * uint64_t(grid.width) + uint64_t(c);
  if (i >= grid.bitCount) return false;
  return (grid.bits[i >> 5] >> (i & 31)) & 1u;
}

bool GameMouse::DecalCellBlocked(int32_t column, int32_t row) { return DecalCellBlocked(g_place.grid, column, row); }

const GameMouse::PlacementGrid& GameMouse::BlockedGrid() { return g_place.grid; }

void GameMouse::DrawGhost() {
  if (!placing || !placementValid || ScriptCamera::Instance().enabled) return;
  if (g_place.cursor.x == 0.0f || g_place.cursor.y == 0.0f) return;
  if (PlacementHooksOf().drawGhost) PlacementHooksOf().drawGhost(g_place.cursor, g_place.angle, 0.5f);
  DrawCornerMarkers();
}

void GameMouse::DrawCornerMarkers() {
  if (!placing || !PlacementHooksOf().drawCornerMarkers) return;
  PlacementHooksOf().drawCornerMarkers(placementType, g_place.cursor, g_place.angle, g_place.width, g_place.depth);
}

void GameMouse::DrawFootprintDecal() {
  // Unlike the ghost, the footprint is drawn at an invalid spot too.
  if (!placing || ScriptCamera::Instance().enabled) return;
  if (g_place.cursor.x == 0.0f || g_place.cursor.y == 0.0f) return;
  const PlacementHooks& h = PlacementHooksOf();
  if (h.drawFootprint) h.drawFootprint(g_place.cursor, g_place.angle, g_place.width, g_place.depth);
}
