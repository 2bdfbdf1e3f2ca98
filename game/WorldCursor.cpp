/*
 * Builds a pick ray from the mouse pixel and the current view, then feeds that one ray to the
 * terrain, unit and building queries. Update publishes the results in GameMouse and, for the
 * living unit, in g_liveUnderCursor, refreshes the hovering and lastly hands a pending release to
 * FinishClick. FinishClick casts its own ray from the release's pixel, since the cursor may have
 * moved on. The view must be set before Update, as PickRay reads it from the rasterizer.
 */
#include "game/WorldCursor.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "game/World.h"
#include "net/GameCommands.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "terrain/Z_Terrain.h"
#include "ui/UIManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"

namespace {

constexpr uint32_t kShiftKeys = 0x0C;  // left or right Shift
ObjectHandle g_liveUnderCursor = object_handle::kNone;

UnitPickRay ToUnitRay(const Z_Vector& origin, const Z_Vector& direction) {
  UnitPickRay r;
  r.ox = origin.x;
  r.oy = origin.y;
  r.oz = origin.z;
  r.dx = direction.x;
  r.dy = direction.y;
  r.dz = direction.z;
  // Anything the camera can draw can be picked.
  r.length = Z_Rasterizer::GetProjectionParameters().farPlane;
  return r;
}

// Sorts the two corners, so a box may be dragged in any direction: (300, 200) to (100, 50) gives
// left 100, top 50, right 300, bottom 200.
UnitScreenRect ToUnitRect(float x0, float y0, float x1, float y1) {
  UnitScreenRect r;
  r.left = std::fmin(x0, x1);
  r.top = std::fmin(y0, y1);
  r.right = std::fmax(x0, x1);
  r.bottom = std::fmax(y0, y1);
  return r;
}

// The game's selection follows the local one through a command.
void SelectedBuilding(const Building* b) {
  if (b) GameCommands::AddSelectBuildingCommand(b->GetHandle());
}

void FinishClick(const GameMouse::Release& r) {
  const bool shift = (r.modifiers & kShiftKeys) != 0;
  if (r.box) {
    const UnitScreenRect box = ToUnitRect(r.x0, r.y0, r.x1, r.y1);
    UnitManager::BoxSelect(box, false);
    // Units go first: the building manager is asked when the count is zero after the unit pass, so
    // the order of the two calls matters.
    if (SelectionManager::SelectionCount() == 0)
      SelectedBuilding(BuildingManager::SelectByRect(Z_Rect(box.left, box.top, box.right, box.bottom), shift));
    return;
  }
  Z_Vector origin, direction;
  if (!WorldCursor::PickRay(int32_t(r.x1), int32_t(r.y1), origin, direction)) return;
  UnitManager::ClickSelect(ToUnitRay(origin, direction));
  if (SelectionManager::SelectionCount() == 0) SelectedBuilding(BuildingManager::SelectByRay(origin, direction, shift));
}

}  // namespace

// The origin is a point (w = 1) and the direction a vector (w = 0). Both outputs may already be
// written when this returns false, so use them on true alone.
bool WorldCursor::PickRay(int32_t x, int32_t y, Z_Vector& origin, Z_Vector& direction) {
  const Z_Viewport& v = Z_Rasterizer::GetViewport();
  if (v.width == 0 || v.height == 0) return false;
  const Z_Rect pixels(0.0f, 0.0f, float(v.width), float(v.height));
  Z_Vector target, up;
  Z_Rasterizer::GetViewParameters(origin, target, up);
  origin.w = 1.0f;
  // GetPickRay takes pixels relative to the viewport's corner: x = 150 in a viewport starting at
  // 100 becomes 50. The subtraction runs in 64 bits so it cannot overflow.
  Z_Rasterizer::GetPickRay(pixels, int(int64_t(x) - int64_t(v.x)), int(int64_t(y) - int64_t(v.y)), direction);
  direction.w = 0.0f;
  return std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
}

uint32_t WorldCursor::LiveUnitUnderCursor() { return g_liveUnderCursor; }

void WorldCursor::Update() {
  int32_t x = 0, y = 0;
  Z_Vector origin, direction;
  // Until the mouse is heard from, the ground point stays as it was set.
  if (!GameMouse::MousePosition(x, y) || !PickRay(x, y, origin, direction)) {
    GameMouse::unitUnderCursor = g_liveUnderCursor = object_handle::kNone;
    return;
  }
  const bool blocked = UIManager::ScreenAtPixel(x, y) != nullptr;
  GameMouse::cursorBlocked = blocked ? 1 : 0;

  Z_Vector ground;
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  if (!blocked && terrain && terrain->IntersectRay(origin, direction, ground, nullptr))
    GameMouse::SetGroundPoint(ground);
  else
    GameMouse::ClearGroundPoint();

  const UnitPickRay ray = ToUnitRay(origin, direction);
  // Two queries, because a dead unit may lie in front of a living one; the two handles can then
  // differ.
  const Unit* any = blocked ? nullptr : UnitManager::UnitUnderRay(ray, false);
  const Unit* live = blocked ? nullptr : UnitManager::UnitUnderRay(ray, true);
  GameMouse::unitUnderCursor = any ? any->handle : object_handle::kNone;
  g_liveUnderCursor = live ? live->handle : object_handle::kNone;

  // The held box hovers what lies inside it; otherwise what the ray meets.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (GameMouse::DragBox(x0, y0, x1, y1)) {
    UnitManager::HighlightUnitsInRect(ToUnitRect(x0, y0, x1, y1));
    BuildingManager::HoverByRect(x0, y0, x1, y1);
  } else {
    if (blocked) SelectionManager::ClearHighlights();
    else UnitManager::HighlightUnitUnderCursor(ray);
    // Called even when the interface covers the pixel; the blocked flag is passed on for the
    // building manager to act on.
    BuildingManager::HoverByRay(origin, direction, blocked);
  }

  GameMouse::Release release;
  if (GameMouse::TakeRelease(release)) FinishClick(release);
}

void WorldCursor::Reset() {
  GameMouse::ResetWorldCursor();
  g_liveUnderCursor = object_handle::kNone;
}
