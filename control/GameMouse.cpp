#include "control/GameMouse.h"

#include "foundation/Z_Vector.h"

int32_t GameMouse::mode = 0;
uint8_t GameMouse::placing = 0;
int32_t GameMouse::placementType = -1;
GameMouse::PlacementHooks GameMouse::placementHooks;

void GameMouse::BeginPlacement(int32_t type, int32_t siteObjectType, const Z_Quaternion& rotation) {
  if (placing) EndPlacement();
  placing = 1;
  placementType = type;
  if (placementHooks.showTerritoryCircles) placementHooks.showTerritoryCircles(true);
  if (siteObjectType != -1 && placementHooks.placeSiteGhosts)
    placementHooks.placeSiteGhosts(type, siteObjectType, rotation);
}

void GameMouse::EndPlacement() {
  if (!placing) return;
  placing = 0;
  placementType = -1;
  if (placementHooks.showTerritoryCircles) placementHooks.showTerritoryCircles(false);
  if (placementHooks.removeSiteGhosts) placementHooks.removeSiteGhosts();
}

bool GameMouse::TestPlacement(Z_Vector& at, float& angle, const Z_Vector& from) {
  if (!placing || !placementHooks.testPlacement) return false;
  return placementHooks.testPlacement(placementType, at, angle, from);
}

void GameMouse::PlacementCommanded(const Z_Vector& at, const Z_Quaternion& rotation) {
  if (!placing) return;
  const int32_t type = placementType;
  EndPlacement();
  if (placementHooks.constructionOrdered) placementHooks.constructionOrdered(type, at, rotation);
}

namespace {
Z_Vector g_groundPoint{0.0f, 0.0f, 0.0f, 1.0f};
bool g_hasGroundPoint = false;
}  // namespace

bool GameMouse::GroundPoint(Z_Vector& out) {
  if (g_hasGroundPoint) out = g_groundPoint;
  return g_hasGroundPoint;
}

void GameMouse::SetGroundPoint(const Z_Vector& at) {
  g_groundPoint = at;
  g_hasGroundPoint = true;
}

void GameMouse::ClearGroundPoint() { g_hasGroundPoint = false; }

// ---- the mouse over the battle ----

ObjectHandle GameMouse::unitUnderCursor = object_handle::kNone;
uint8_t GameMouse::cursorBlocked = 0;

namespace {
struct MouseState {
  bool known = false;
  int32_t x = 0, y = 0;
  bool pressed = false, dragging = false;
  int32_t pressX = 0, pressY = 0;
  bool released = false;
  GameMouse::Release release;
};
MouseState g_mouse;
}  // namespace

void GameMouse::MouseMoved(int32_t x, int32_t y) {
  g_mouse.known = true;
  g_mouse.x = x;
  g_mouse.y = y;
  if (g_mouse.pressed && !g_mouse.dragging) {
    const int64_t dx = int64_t(x) - g_mouse.pressX, dy = int64_t(y) - g_mouse.pressY;
    g_mouse.dragging = dx > kDragPixels || dx < -kDragPixels || dy > kDragPixels || dy < -kDragPixels;
  }
}

void GameMouse::LeftButton(bool down, int32_t x, int32_t y, uint32_t modifiers, bool overInterface) {
  MouseMoved(x, y);
  if (down) {
    g_mouse.pressed = !overInterface;
    g_mouse.dragging = false;
    g_mouse.pressX = x;
    g_mouse.pressY = y;
    return;
  }
  if (!g_mouse.pressed) return;
  g_mouse.pressed = false;
  Release& r = g_mouse.release;
  r.box = g_mouse.dragging;
  r.x0 = float(r.box ? g_mouse.pressX : x);
  r.y0 = float(r.box ? g_mouse.pressY : y);
  r.x1 = float(x);
  r.y1 = float(y);
  r.modifiers = modifiers;
  g_mouse.dragging = false;
  g_mouse.released = true;
}

bool GameMouse::MousePosition(int32_t& x, int32_t& y) {
  if (!g_mouse.known) return false;
  x = g_mouse.x;
  y = g_mouse.y;
  return true;
}

bool GameMouse::DragBox(float& x0, float& y0, float& x1, float& y1) {
  if (!g_mouse.pressed || !g_mouse.dragging) return false;
  x0 = float(g_mouse.pressX);
  y0 = float(g_mouse.pressY);
  x1 = float(g_mouse.x);
  y1 = float(g_mouse.y);
  return true;
}

bool GameMouse::TakeRelease(Release& out) {
  if (!g_mouse.released) return false;
  g_mouse.released = false;
  out = g_mouse.release;
  return true;
}

void GameMouse::ResetWorldCursor() {
  g_mouse.known = g_mouse.pressed = g_mouse.dragging = g_mouse.released = false;
  unitUnderCursor = object_handle::kNone;
  cursorBlocked = 0;
  ClearGroundPoint();
}
