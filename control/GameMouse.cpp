/*
 * Turns mouse moves and button events into selections, orders, edge scrolling and cursor shapes.
 * Button handlers note where a press began and queue releases; Update, run once a frame, replays
 * the queued clicks and then refreshes the ground point, edge scroll, drag rectangle and hover in
 * that order, with early returns between them. Picking builds a ray from the camera and hands it
 * to function pointers in services, where an unset pointer counts as no hit. All state is static:
 * g_mouse holds pointer, buttons and queue, while mode says which targeting is on. Disable drops
 * held buttons, queued clicks and modes, and input stays ignored until Enable.
 */
#include "control/GameMouse.h"

#include <cmath>

#include "control/GameCamera.h"
#include "control/KeyBindings.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Rect.h"
#include "platform/Clock.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "ui/UIManager.h"

// Zero means no mode. The code here tells apart 2 (guard), 5 and 6 (ally signals), 9 (ability
// targeting) and 12 (spell targeting).
int32_t GameMouse::mode = 0;
GameMouse::Services GameMouse::services;
bool GameMouse::ready = false;
bool GameMouse::disabled = false;
bool GameMouse::dragging = false;
bool GameMouse::middleDragging = false;
bool GameMouse::lastDouble = false;
// In pixels. Zero stands for not worked out yet, and Update then computes it from the current
// view.
int32_t GameMouse::dragThreshold = 0;
const void* GameMouse::targetChecker = nullptr;
int32_t GameMouse::spellType = -1;
void (*GameMouse::clearGearPendingTarget)() = nullptr;
void (*GameMouse::releaseSavedDecal)(int32_t) = nullptr;
ObjectHandle GameMouse::liveUnitUnderCursor = object_handle::kNone;

namespace {

constexpr uint32_t kDoubleClickMs = 350;
// The distance is in fractions of the screen, so it scales with resolution: at 1920x1080 it
// reaches about 29 pixels sideways but 16 up or down.
constexpr float kDoubleClickDistanceSq = 0.000225f;  // 0.015 squared
// A mask over the click's modifier bits; either bit alone is enough to turn a left click into a
// same-type selection.
constexpr uint32_t kControlKeys = 0x03;

// A release the frame acts on once the view it was made in is set again.
struct PendingClick {
  int32_t button = 0;  // 0 left, 2 right
  int32_t x = 0, y = 0;
  uint32_t modifiers = 0;
  bool isDouble = false;
};

// The previous release of a button, for the double-click test.
struct LastRelease {
  float x = 0, y = 0;  // normalised
  uint32_t time = 0;
  bool known = false;
};

// Everything here is wiped at once by ResetState, apart from the pointer position and its known
// flag.
struct MouseState {
  // False until the first move or button event gives a position; cursor rays are refused until
  // then, so nothing is picked at a made-up 0,0.
  bool known = false;
  int32_t x = 0, y = 0;
  bool leftDown = false, middleDown = false, rightDown = false;
  int32_t leftDownX = 0, leftDownY = 0, middleDownX = 0, middleDownY = 0, rightDownX = 0, rightDownY = 0;
  int32_t dragStartX = 0, dragStartY = 0;
  GameMouse::Rect drag;
  uint32_t frameTime = 0, lastUpdateTime = 0;
  bool haveUpdateTime = false;
  LastRelease lastLeft, lastRight;
  float middleUpX = 0, middleUpY = 0;
  uint32_t middleUpTime = 0;
  int32_t splashCellX = 0, splashCellY = 0;
  bool haveSplashCell = false;
  // Releases waiting for the next Update. When eight are queued, further ones before that frame
  // are dropped.
  PendingClick pending[8];
  uint32_t pendingCount = 0;
};
MouseState g_mouse;

// Ground hit stored by the last Update; the coordinates mean something only while g_hasGroundPoint
// is true.
Z_Vector g_groundPoint{0.0f, 0.0f, 0.0f, 1.0f};
bool g_hasGroundPoint = false;

// Built on first use, so it doesn't depend on the order in which static objects of other files are
// constructed.
CursorSet& TheCursors() {
  static CursorSet set;
  return set;
}

const GameMouse::Services& Mouse() { return GameMouse::services; }

uint32_t Now() { return Mouse().tickCount ? Mouse().tickCount() : platform::TickCountMs(); }

void ScreenSize(int& w, int& h) {
  w = h = 0;
  if (Mouse().screenSize) Mouse().screenSize(w, h);
  else Z_Rasterizer::GetScreenSize(w, h);
}

// Normalised position; false at a screen of no size (minimised).
bool Normalise(int32_t x, int32_t y, float& nx, float& ny) {
  int w = 0, h = 0;
  ScreenSize(w, h);
  if (w <= 0 || h <= 0) return false;
  nx = float(x) / float(w);
  ny = float(y) / float(h);
  return true;
}

bool OverInterface(int32_t x, int32_t y) {
  if (Mouse().overInterface) return Mouse().overInterface(x, y);
  return UIManager::ScreenAtPixel(x, y) != nullptr;
}

bool AlternateLayout() { return Mouse().alternateButtons && Mouse().alternateButtons(); }
bool SpellArmed() { return Mouse().globalSpellArmed && Mouse().globalSpellArmed(); }
void DisarmSpell() {
  if (Mouse().disarmGlobalSpell) Mouse().disarmGlobalSpell();
}

// Tries the camera's viewport, then the screen, then the rasterizer's viewport, and gives 0 if
// none has a width, which leaves the drag threshold at 0 to be computed later.
int32_t ViewportWidth() {
  int w = 0, h = 0;
  GameCamera::Instance().GetViewportSize(w, h);
  if (w <= 0) ScreenSize(w, h);
  if (w <= 0) {
    const Z_Viewport& v = Z_Rasterizer::GetViewport();
    w = int(v.width);
  }
  return w > 0 ? w : 0;
}

// One hundredth of the view's width, cut to whole pixels: 1920 gives 19.
int32_t ComputeDragThreshold() { return int32_t(float(ViewportWidth()) * 0.01f); }

// The band at the screen's bottom that the drag rectangle never enters.
int32_t BandLimit() {
  // Everything below 72 percent of the height belongs to the band: at 1080 lines the limit is 777.
  int w = 0, h = 0;
  ScreenSize(w, h);
  return int32_t(0.72f * float(h));
}

void SetShape(int32_t shape) { TheCursors().SetShape(shape, true); }

// Runs the double-click test against the button's previous release and
// makes this one the previous (a pair makes one double click: the release
// after it starts counting again). Nothing is normalised at a screen of no
// size: no double click then.
bool NoteRelease(LastRelease& last, int32_t x, int32_t y) {
  const uint32_t now = Now();
  float nx = 0, ny = 0;
  // Returning here leaves the previous release as it was, so a release at a minimised window
  // neither pairs nor replaces it.
  if (!Normalise(x, y, nx, ny)) return false;
  const bool isDouble = last.known && GameMouse::IsDoubleClick(last.time, last.x, last.y, now, nx, ny);
  // Storing known as false after a pair keeps three quick clicks from making two doubles: the
  // releases count as single, double, single, and a fourth would be double again.
  last = LastRelease{nx, ny, now, !isDouble};
  return isDouble;
}

// The drag rectangle from its start to the pointer, its bottom held at the
// HUD band's top.
void SetDragRect(int32_t x, int32_t y) {
  // Works for a drag in any direction by sorting the corners. With a height of 1080, a start at
  // 400,600 and the pointer at 300,900, the result is left 300, right 400, top 600, bottom 777.
  // The start itself lies within the limit because UpdateDragRectangle refuses presses below it.
  const int32_t limit = BandLimit();
  const int32_t by = y < limit ? y : limit;
  GameMouse::Rect& r = g_mouse.drag;
  r.left = float(g_mouse.dragStartX < x ? g_mouse.dragStartX : x);
  r.right = float(g_mouse.dragStartX > x ? g_mouse.dragStartX : x);
  r.top = float(g_mouse.dragStartY < by ? g_mouse.dragStartY : by);
  r.bottom = float(g_mouse.dragStartY > by ? g_mouse.dragStartY : by);
}

// Speech for the new selection when its first unit is the local player's.
void SelectionSpeech() {
  if (SelectionManager::SelectionCount() == 0 || !Mouse().selectionSpeech) return;
  const ObjectHandle first = SelectionManager::SelectedUnit(0);
  const int32_t local = Mouse().localPlayer ? Mouse().localPlayer() : 0;
  // Only the first unit's owner is compared, so the rest of the selection has no say in whether
  // speech plays. Without a localPlayer service the local player counts as 0.
  if (Mouse().unitOwner && Mouse().unitOwner(first) == local) Mouse().selectionSpeech(first);
}

}  // namespace

// ---- picking ----

bool GameMouse::GetRayAt(int32_t x, int32_t y, Ray& out) {
  // Fails on an empty viewport before any projection is attempted. The pixel is made relative to
  // the viewport's corner, as the rectangle passed to GetPickRay starts at 0,0.
  const Z_Viewport& v = Z_Rasterizer::GetViewport();
  if (v.width == 0 || v.height == 0) return false;
  const Z_Rect pixels(0.0f, 0.0f, float(v.width), float(v.height));
  Z_Vector target, up;
  Z_Rasterizer::GetViewParameters(out.origin, target, up);
  // Homogeneous convention: w is 1 for a position and 0 for a direction, so a translation moves
  // the origin but not the direction.
  out.origin.w = 1.0f;
  Z_Rasterizer::GetPickRay(pixels, int(int64_t(x) - int64_t(v.x)), int(int64_t(y) - int64_t(v.y)), out.direction);
  out.direction.w = 0.0f;
  // Anything the camera can draw can be picked.
  out.length = Z_Rasterizer::GetProjectionParameters().farPlane;
  // A degenerate view can give NaN or infinite components. The ray has already been written by
  // then, so callers have to go by the result and not by the contents of out.
  return std::isfinite(out.direction.x) && std::isfinite(out.direction.y) && std::isfinite(out.direction.z);
}

bool GameMouse::GetCursorRay(Ray& out) { return g_mouse.known && GetRayAt(g_mouse.x, g_mouse.y, out); }

bool GameMouse::GetGroundPointAt(int32_t x, int32_t y, Z_Vector& out) {
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  Ray ray;
  if (!GetRayAt(x, y, ray) || !Mouse().groundPoint) return false;
  if (Mouse().groundPoint(ray, out)) return true;
  // The service may have written to out before it failed, so the origin is put back and a failed
  // call gives the same value whichever step refused.
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  return false;
}

ObjectHandle GameMouse::PickUnit(bool skipDead) {
  Ray ray;
  if (!GetCursorRay(ray) || !Mouse().pickUnit) return object_handle::kNone;
  return Mouse().pickUnit(ray, skipDead);
}

namespace {

// A pick along the cursor ray through one of the services.
ObjectHandle PickAtCursor(ObjectHandle (*pick)(const GameMouse::Ray&)) {
  // Tests the service first, so no ray is built when nothing could use it; a missing service and
  // an unknown pointer both read as no hit.
  GameMouse::Ray ray;
  if (!pick || !GameMouse::GetCursorRay(ray)) return object_handle::kNone;
  return pick(ray);
}

}  // namespace

ObjectHandle GameMouse::PickBuildingVisual() { return PickAtCursor(Mouse().pickBuildingVisual); }
ObjectHandle GameMouse::PickGhost() { return PickAtCursor(Mouse().pickGhost); }
ObjectHandle GameMouse::PickObject() {
  // Targeting prefers its own object pick and falls back to the general one. Click selection and
  // hovering call pickObject directly, so they can disagree with this result.
  return PickAtCursor(Mouse().pickTargetObject ? Mouse().pickTargetObject : Mouse().pickObject);
}
ObjectHandle GameMouse::PickObjectVisual() { return PickAtCursor(Mouse().pickObjectVisual); }

bool GameMouse::IsOverWalkableSurface() {
  Ray ray;
  return Mouse().overWalkableSurface && GetCursorRay(ray) && Mouse().overWalkableSurface(ray);
}

// Finds where an order given along the ray should go. Surface hits are tried before the ground and
// keep their own height; a ground hit has its height replaced by the simulation's.
bool GameMouse::CommandPointOnRay(const Ray& ray, Z_Vector& out) {
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  // The services write to a local point, so out still holds the origin if both fail.
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  if (Mouse().surfacePoint && Mouse().surfacePoint(ray, at)) {
    out = Z_Vector{at.x, at.y, at.z, 1.0f};
    return true;
  }
  if (!Mouse().groundPoint || !Mouse().groundPoint(ray, at)) return false;
  // The ray's hit lies on the drawn triangles; commands go to the height
  // the simulation walks on.
  if (Mouse().terrainHeight) at.z = Mouse().terrainHeight(at.x, at.y);
  out = Z_Vector{at.x, at.y, at.z, 1.0f};
  return true;
}

bool GameMouse::CommandPoint(Z_Vector& out) {
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  Ray ray;
  return GetCursorRay(ray) && CommandPointOnRay(ray, out);
}

bool GameMouse::IsReachableByUnit(ObjectHandle unit) {
  // The service is tested first and the command point is worked out second, so a missing service
  // costs no picking and reads as unreachable. The two tests below follow the same pattern.
  Z_Vector at;
  return Mouse().reachableByUnit && CommandPoint(at) && Mouse().reachableByUnit(unit, at);
}

bool GameMouse::IsReachableFromBuilding(ObjectHandle building) {
  Z_Vector at;
  return Mouse().reachableFromBuilding && CommandPoint(at) && Mouse().reachableFromBuilding(building, at);
}

bool GameMouse::IsCursorPointPassable() {
  Z_Vector at;
  return Mouse().pointPassable && CommandPoint(at) && Mouse().pointPassable(at);
}

// ---- lifecycle ----

bool GameMouse::Init() {
  // Set ahead of loading the cursors, so a threshold exists even if Load fails and Init stops
  // there.
  dragThreshold = ComputeDragThreshold();
  if (!TheCursors().Load()) return false;
  ResetState();
  // ResetState has just zeroed the threshold, so it is worked out a second time.
  dragThreshold = ComputeDragThreshold();
  ready = true;
  return true;
}

void GameMouse::ResetState() {
  const bool wasKnown = g_mouse.known;
  const int32_t x = g_mouse.x, y = g_mouse.y;
  // Replacing the whole state drops queued clicks, held buttons and double-click history. It also
  // forgets the last update time, so the next Update reports a frame time of 0.
  g_mouse = MouseState{};
  // The pointer stays where it is: only the next move would tell it again.
  g_mouse.known = wasKnown;
  g_mouse.x = x;
  g_mouse.y = y;
  dragging = middleDragging = lastDouble = false;
  disabled = false;
  mode = 0;
  targetChecker = nullptr;
  spellType = -1;
  // Worked out again from the view of the next frame (or Init).
  dragThreshold = 0;
  CancelBuildingPlacement();
  ClearDeferredSpeech();
  ready = true;
  liveUnitUnderCursor = object_handle::kNone;
  ClearGroundPoint();
  for (int32_t kind = 0; kind < kModeDecalCount; ++kind) ReleaseModeDecal(kind);
}

void GameMouse::Shutdown() {
  // ResetState sets ready to true, so ready has to be cleared after it; in the other order the
  // class would still count as ready once shut down.
  ResetState();
  ready = false;
  TheCursors().Unload();
}

CursorSet& GameMouse::Cursors() { return TheCursors(); }

void GameMouse::Enable() {
  TheCursors().Show();
  disabled = false;
}

void GameMouse::Disable() {
  TheCursors().Hide();
  // Forgetting held buttons and queued releases means that a press made before Disable can't turn
  // into a click or a drag after Enable.
  g_mouse.leftDown = g_mouse.middleDown = g_mouse.rightDown = false;
  g_mouse.pendingCount = 0;
  dragging = false;
  // The camera must be told here, because the release handler returns early while disabled and
  // would not end the camera's drag.
  if (middleDragging) GameCamera::Instance().SetMiddleDrag(false, g_mouse.x, g_mouse.y);
  middleDragging = false;
  // Both cancels act only while their own mode is set, so they come before ResetMode. Once mode is
  // 0 they would do nothing and leave targetChecker or the spell decal behind.
  CancelAbilityTargeting();
  CancelSpellTargeting();
  ResetMode();
  CancelBuildingPlacement();
  disabled = true;
}

void GameMouse::DrawCursor() {
  if (ScriptCamera::Instance().enabled) return;
  TheCursors().Draw();
}

// ---- pointer and buttons ----

void GameMouse::MouseMoved(int32_t x, int32_t y) {
  g_mouse.known = true;
  g_mouse.x = x;
  g_mouse.y = y;
  // The camera follows the pointer only during a middle drag.
  if (middleDragging) GameCamera::Instance().SetPointer(x, y);
}

bool GameMouse::MousePosition(int32_t& x, int32_t& y) {
  if (!g_mouse.known) return false;
  x = g_mouse.x;
  y = g_mouse.y;
  return true;
}

void GameMouse::OnButton(int32_t button, bool down, int32_t x, int32_t y, uint32_t modifiers, bool overInterface) {
  MouseMoved(x, y);
  // Only presses are withheld from the map when the interface is under them. Releases pass
  // through, so a drag begun on the map can still end over the interface.
  if (down && overInterface) return;
  switch (button) {
    case 0: down ? OnLeftButtonDown(x, y) : OnLeftButtonUp(x, y, modifiers); break;
    case 1: down ? OnMiddleButtonDown(x, y) : OnMiddleButtonUp(x, y); break;
    case 2: down ? OnRightButtonDown(x, y) : OnRightButtonUp(x, y, modifiers); break;
    default: break;
  }
}

void GameMouse::OnLeftButtonDown(int32_t x, int32_t y) {
  if (disabled) return;
  g_mouse.leftDown = true;
  g_mouse.leftDownX = x;
  g_mouse.leftDownY = y;
  // The default layout's left press ends the targeting modes at once.
  if (!AlternateLayout()) {
    // Each call does nothing outside its own mode. In the alternative layout the left release
    // gives the mode's command through ModeCommand, so there the mode has to outlive the press.
    CancelSpellTargeting();
    CancelAbilityTargeting();
  }
}

bool GameMouse::IsDoubleClick(uint32_t previousTime, float px, float py, uint32_t time, float x, float y) {
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to 0x40
  // is 320 ms, still within the 350 allowed. Both limits are inclusive.
  if (uint32_t(time - previousTime) > kDoubleClickMs) return false;
  const float dx = x - px, dy = y - py;
  return dx * dx + dy * dy <= kDoubleClickDistanceSq;
}

void GameMouse::OnLeftButtonUp(int32_t x, int32_t y, uint32_t modifiers) {
  // A release counts only if its press was accepted; one whose press went to the interface or came
  // while disabled is ignored.
  if (disabled || !g_mouse.leftDown) return;
  g_mouse.leftDown = false;
  const bool isDouble = NoteRelease(g_mouse.lastLeft, x, y);
  lastDouble = isDouble;
  // The rectangle ends where the button came up.
  if (dragging) SetDragRect(x, y);
  // The click is queued rather than run, and dragging stays true, so the frame can tell that this
  // release ends a rectangle.
  if (g_mouse.pendingCount < 8) g_mouse.pending[g_mouse.pendingCount++] = PendingClick{0, x, y, modifiers, isDouble};
}

void GameMouse::OnMiddleButtonDown(int32_t x, int32_t y) {
  if (disabled) return;
  g_mouse.middleDown = true;
  middleDragging = true;
  g_mouse.middleDownX = x;
  g_mouse.middleDownY = y;
  GameCamera::Instance().SetMiddleDrag(true, x, y);
}

// Gives the point where the middle button went down, not the present pointer, and leaves x and y
// untouched when no middle drag runs.
bool GameMouse::MiddleDragAnchor(int32_t& x, int32_t& y) {
  if (!middleDragging) return false;
  x = g_mouse.middleDownX;
  y = g_mouse.middleDownY;
  return true;
}

void GameMouse::OnMiddleButtonUp(int32_t x, int32_t y) {
  if (disabled) return;
  g_mouse.middleDown = false;
  middleDragging = false;
  GameCamera::Instance().SetMiddleDrag(false, x, y);
  float nx = 0, ny = 0;
  if (Normalise(x, y, nx, ny)) {
    g_mouse.middleUpX = nx;
    g_mouse.middleUpY = ny;
    g_mouse.middleUpTime = Now();
  }
}

void GameMouse::OnRightButtonDown(int32_t x, int32_t y) {
  if (disabled) return;
  g_mouse.rightDown = true;
  g_mouse.rightDownX = x;
  g_mouse.rightDownY = y;
}

void GameMouse::OnRightButtonUp(int32_t x, int32_t y, uint32_t modifiers) {
  if (disabled) return;
  g_mouse.rightDown = false;
  const bool isDouble = NoteRelease(g_mouse.lastRight, x, y);
  if (g_mouse.pendingCount < 8) g_mouse.pending[g_mouse.pendingCount++] = PendingClick{2, x, y, modifiers, isDouble};
}

// ---- clicks ----

void GameMouse::RunPendingClicks() {
  const uint32_t n = g_mouse.pendingCount;
  g_mouse.pendingCount = 0;
  // The click handlers pick through the shared pointer position, so it is moved to each click in
  // turn and restored afterwards; otherwise the cursor and hover work later in Update would use an
  // old click's place.
  const int32_t keepX = g_mouse.x, keepY = g_mouse.y;
  for (uint32_t i = 0; i < n; ++i) {
    const PendingClick c = g_mouse.pending[i];
    // The click acts where it was made.
    g_mouse.x = c.x;
    g_mouse.y = c.y;
    const bool over = OverInterface(c.x, c.y);
    if (c.button == 0) {
      if (AlternateLayout()) LeftClickAlternative(c.isDouble, c.modifiers, over);
      else LeftClickDefault(c.isDouble, c.modifiers, over);
    } else if (c.isDouble) {
      // The first release of the pair was queued as a plain right click and has already had its
      // effect; the second comes here in both layouts.
      RightDoubleClick(c.modifiers);
    } else if (AlternateLayout()) {
      RightClickAlternative(c.modifiers, over);
    } else {
      RightClickDefault(c.modifiers);
    }
  }
  g_mouse.x = keepX;
  g_mouse.y = keepY;
}

void GameMouse::RightDoubleClick(uint32_t modifiers) {
  const ObjectHandle building = SelectionManager::SelectedBuilding();
  BuildingFacts b;
  // The handle is checked before the world is asked, and b is read only once world.building has
  // filled it.
  const bool live = building != object_handle::kNone && !object_handle::IsInactive(building) && world.building &&
                    world.building(building, b) && !b.destroyed;
  if (!live) ShowCommandTarget();
  // Passes on the low six modifier bits, with the building if a live one is selected and no handle
  // otherwise.
  if (orders.markOrder) orders.markOrder(uint8_t(modifiers & 0x3F), live ? building : object_handle::kNone);
}

void GameMouse::LeftClickDefault(bool isDouble, uint32_t modifiers, bool overInterface) {
  if (dragging) {
    // A release that ends a drag is used up by it and selects nothing at the cursor. If the middle
    // button is dragging the view as well, the rectangle is dropped without selecting.
    if (!middleDragging) FinishDragSelection();
    dragging = false;
    return;
  }
  if ((isDouble || (modifiers & kControlKeys) != 0) && !overInterface) {
    SelectSameTypeAtCursor();
    return;
  }
  if (!IsPlacing() || overInterface) {
    ResetMode();
    // A click that disarms a spell does only that; selecting takes another click.
    if (SpellArmed()) DisarmSpell();
    else if (!overInterface && !middleDragging) SelectAtCursor();
    return;
  }
  // Reached by a plain left click on the map during placement, which in this layout calls the
  // placement off.
  CancelBuildingPlacement();
}

// Steps 1 and 2 of the default layout's right click, shared with the
// alternative layout's left click; true when one took the click.
bool GameMouse::PlacingOrSignalClick(uint32_t modifiers) {
  if (IsPlacing()) {
    // An invalid spot places nothing and goes to CommitDragTurn instead, yet the click still
    // counts as taken, so it can't fall through to an order or a selection.
    if (placementValid) PlaceBuilding(modifiers);
    else CommitDragTurn();
    return true;
  }
  if (mode == 6 || mode == 5) {
    // ResetMode zeroes mode, so the signal number is saved before it and handed on after.
    const int32_t signal = mode;
    ResetMode();
    if (Mouse().placeAllySignal) Mouse().placeAllySignal(signal);
    return true;
  }
  return false;
}

void GameMouse::LeftClickAlternative(bool isDouble, uint32_t modifiers, bool overInterface) {
  // Here the left button both commands and selects, so the order of tests decides: placement or
  // signal, then the end of a drag, then the active mode's command, and selection only if none of
  // them took the click.
  if (PlacingOrSignalClick(modifiers)) return;
  if (dragging) {
    if (!middleDragging) FinishDragSelection();
    dragging = false;
    return;
  }
  if (!overInterface && ModeCommand(modifiers)) return;
  if (overInterface) return;
  if (isDouble || (modifiers & kControlKeys) != 0) SelectSameTypeAtCursor();
  else if (!middleDragging) SelectAtCursor();
}

void GameMouse::RightClickDefault(uint32_t modifiers) {
  if (PlacingOrSignalClick(modifiers)) return;
  // A right click during a left-button drag gives no order and leaves the rectangle running.
  if (dragging) return;
  ContextCommand(modifiers);
}

void GameMouse::RightClickAlternative(uint32_t modifiers, bool overInterface) {
  // The right button first backs out of whatever is active, and each of these branches returns, so
  // cancelling never also sends the units off. An order is given only when nothing was left to
  // cancel.
  if (IsPlacing() && !overInterface) {
    CancelBuildingPlacement();
    ResetMode();
    return;
  }
  if (SpellArmed()) {
    DisarmSpell();
    CancelSpellTargeting();
    ResetMode();
    return;
  }
  if (mode >= 1 && mode <= 12) {
    // The cancels run before ResetMode because they look at mode; only the one that matches has
    // any effect, and the others return at once.
    CancelAbilityTargeting();
    CancelSpellTargeting();
    CancelBuildingPlacement();
    ResetMode();
    return;
  }
  ResetMode();
  if (!dragging) ContextCommand(modifiers);
}

void GameMouse::SelectAtCursor() {
  // Selects by priority: units, then a building, then an object.
  if (dragging) return;
  Ray ray;
  if (!GetCursorRay(ray)) return;
  if (Mouse().clickSelectUnits) Mouse().clickSelectUnits(ray);
  // clickSelectUnits returns nothing that is used here, so its success is read from the selection
  // count.
  if (SelectionManager::SelectionCount() > 0) {
    SelectionSpeech();
    return;
  }
  const ObjectHandle building = Mouse().pickBuilding ? Mouse().pickBuilding(ray) : object_handle::kNone;
  if (building != object_handle::kNone) SelectionManager::SelectBuilding(building);
  // Asks the manager rather than the pick, so a building that is already selected also keeps an
  // object from being chosen.
  if (SelectionManager::SelectedBuilding() != object_handle::kNone) return;
  const ObjectHandle object = Mouse().pickObject ? Mouse().pickObject(ray) : object_handle::kNone;
  if (object != object_handle::kNone) SelectionManager::SelectObject(object);
}

void GameMouse::SelectSameTypeAtCursor() {
  Ray ray;
  if (GetCursorRay(ray) && Mouse().selectSameKind) Mouse().selectSameKind(ray);
}

void GameMouse::FinishRunningDrag() {
  if (dragging) FinishDragSelection();
  dragging = false;
}

// The command button is the left one in the alternative layout and the right one otherwise. pressX
// is written even when the button is up, so it then holds an earlier press.
bool GameMouse::CommandButtonHeld(int32_t& pressX) {
  if (AlternateLayout()) {
    pressX = g_mouse.leftDownX;
    return g_mouse.leftDown;
  }
  pressX = g_mouse.rightDownX;
  return g_mouse.rightDown;
}

uint32_t GameMouse::FrameTime() { return g_mouse.frameTime; }
int32_t GameMouse::ViewWidth() { return ViewportWidth(); }

// Casts a fresh ray at the present pointer, whereas GroundPoint returns what the last Update
// stored.
bool GameMouse::GetGroundPoint(Z_Vector& out) {
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  return g_mouse.known && GetGroundPointAt(g_mouse.x, g_mouse.y, out);
}

void GameMouse::FinishDragSelection() {
  // Uses the same priority as a single click: units in the box, else the last building, else the
  // last object. It leaves dragging set; the callers clear it.
  const Rect r = g_mouse.drag;
  if (Mouse().boxSelectUnits) Mouse().boxSelectUnits(r);
  if (SelectionManager::SelectionCount() > 0) {
    SelectionSpeech();
    return;
  }
  const ObjectHandle building = Mouse().lastBuildingInRect ? Mouse().lastBuildingInRect(r) : object_handle::kNone;
  if (building != object_handle::kNone) {
    SelectionManager::SelectBuilding(building);
    return;
  }
  const ObjectHandle object = Mouse().lastObjectInRect ? Mouse().lastObjectInRect(r) : object_handle::kNone;
  if (object != object_handle::kNone) SelectionManager::SelectObject(object);
}

// ---- modes ----

void GameMouse::SetMode(int32_t m) {
  // Starting a mode ends a running placement, so a click isn't claimed by both.
  CancelBuildingPlacement();
  mode = m;
}

void GameMouse::ResetMode() {
  // Clears the mode, the cursor shape and the latched requests, but not targetChecker, spellType
  // or the spell decal; those are left to the matching cancel calls.
  mode = 0;
  SetShape(0);
  ClearCommandLatches();
}

bool GameMouse::CommandLatched() {
  // Either latched request alone is enough.
  const KeyBindings& requests = KeyBindings::Active();
  return requests.controlRequest != 0 || requests.altRequest != 0;
}

void GameMouse::ClearCommandLatches() {
  KeyBindings& requests = KeyBindings::Active();
  requests.controlRequest = requests.altRequest = 0;
}

void GameMouse::BeginAbilityTargeting(const void* checker) {
  // SetMode comes first because it cancels placement; the checker and cursor shape are then set on
  // top of the new mode.
  SetMode(9);
  targetChecker = checker;
  SetShape(CursorSet::kShapeGearTarget);
}

void GameMouse::CancelAbilityTargeting() {
  // This test lets Disable and the click handlers call it without knowing which mode is on. The
  // pending gear target is cleared last, once mode is already 0.
  if (mode != 9) return;
  ResetMode();
  targetChecker = nullptr;
  if (clearGearPendingTarget) clearGearPendingTarget();
}

void GameMouse::BeginSpellTargeting(int32_t spell) {
  SetMode(12);
  spellType = spell;
  SetShape(CursorSet::kShapeSpellTarget);
  BeginSpellDecal(spell);
}

void GameMouse::CancelSpellTargeting() {
  if (mode != 12) return;
  ResetMode();
  spellType = -1;
  // BeginSpellTargeting started this decal, and ResetMode doesn't release it.
  ReleaseModeDecal(kSpellDecal);
}

// ---- the frame ----

bool GameMouse::IsFreeForEdgeScroll() { return !dragging && !IsTurningGhostByDrag(); }

GameMouse::Rect GameMouse::DragRect() { return g_mouse.drag; }

// Shapes run clockwise from 1 at the top left to 8 on the left edge, and callers read 0 as no
// edge. The corners reach 13 percent down the sides and 10 percent along the top and bottom. At
// 1920x1080 the point 0,100 gives shape 1, scrolling forward and left, while 0,500 gives shape 8,
// left alone.
GameMouse::EdgeScroll GameMouse::EdgeAt(int32_t x, int32_t y, int32_t w, int32_t h) {
  EdgeScroll e;
  if (w <= 0 || h <= 0) return e;
  const float nx = float(x) / float(w), ny = float(y) / float(h);
  auto set = [&e](int32_t shape, bool f, bool b, bool l, bool r) {
    e.shape = shape;
    e.forward = f, e.back = b, e.left = l, e.right = r;
  };
  // The side edges are tested first, so an exact corner pixel is settled by its height.
  if (x <= 0) {
    if (ny <= 0.13f) set(1, true, false, true, false);
    else if (ny >= 0.87f) set(7, false, true, true, false);
    else set(8, false, false, true, false);
  } else if (x >= w - 1) {
    if (ny <= 0.13f) set(3, true, false, false, true);
    else if (ny >= 0.87f) set(5, false, true, false, true);
    else set(4, false, false, false, true);
  } else if (y <= 0) {
    if (nx <= 0.1f) set(1, true, false, true, false);
    else if (nx >= 0.9f) set(3, true, false, false, true);
    else set(2, true, false, false, false);
  } else if (y >= h - 1) {
    if (nx <= 0.1f) set(7, false, true, true, false);
    else if (nx >= 0.9f) set(5, false, true, false, true);
    else set(6, false, true, false, false);
  }
  return e;
}

bool GameMouse::UpdateEdgeScroll() {
  if (!ready || dragging || IsTurningGhostByDrag()) return false;
  int w = 0, h = 0;
  ScreenSize(w, h);
  const EdgeScroll e = EdgeAt(g_mouse.x, g_mouse.y, w, h);
  // False lets Update carry on with the drag rectangle and hovering; true ends its frame early.
  if (e.shape == 0) return false;
  GameCamera::Instance().SetEdgeFlags(e.forward, e.back, e.left, e.right);
  SetShape(e.shape);
  return true;
}

void GameMouse::UpdateDragRectangle() {
  if (IsPlacing()) return;
  // With a mode on, this layout's left button gives that mode's command, so moving while it is
  // held must not start a box.
  if (AlternateLayout() && mode != 0) return;
  if (ScriptCamera::Instance().enabled) {
    dragging = false;
    return;
  }
  int w = 0, h = 0;
  ScreenSize(w, h);
  if (w <= 0 || h <= 0) return;
  const int32_t limit = BandLimit();
  const int32_t x = g_mouse.x, y = g_mouse.y;
  if (!dragging) {
    // A press inside the bottom band starts no rectangle, however far the pointer then moves.
    if (!g_mouse.leftDown || g_mouse.leftDownY > limit) return;
    // The differences are taken in 64 bits so that extreme coordinates can't overflow. Moving past
    // the threshold on either axis starts the drag: with 19, a move of 19 pixels is still a click
    // and 20 begins a box.
    const int64_t dx = int64_t(x) - g_mouse.leftDownX, dy = int64_t(y) - g_mouse.leftDownY;
    const int64_t t = dragThreshold;
    if (dx <= t && dx >= -t && dy <= t && dy >= -t) return;
    dragging = true;
    // The box starts at the press and not where the threshold was crossed, so the first pixels of
    // the move aren't lost.
    g_mouse.dragStartX = g_mouse.leftDownX;
    g_mouse.dragStartY = g_mouse.leftDownY;
  }
  if (!g_mouse.leftDown) return;  // released: the click finishes it
  SetShape(CursorSet::kShapeDragBox);
  SetDragRect(x, y);
  const Rect& r = g_mouse.drag;
  if (Mouse().hoverUnitsInRect) Mouse().hoverUnitsInRect(r);
  if (Mouse().hoverBuildingsInRect) Mouse().hoverBuildingsInRect(r);
  const ObjectHandle object = Mouse().lastObjectInRect ? Mouse().lastObjectInRect(r) : object_handle::kNone;
  if (object != object_handle::kNone) SelectionManager::SetHoveredObject(object);
  else SelectionManager::ClearHoveredObject();
}

void GameMouse::Update(uint32_t now) {
  if (disabled) return;
  // The first update after a reset has no earlier time to compare with and reports 0; the unsigned
  // difference survives a wrap of the clock.
  g_mouse.frameTime = g_mouse.haveUpdateTime ? uint32_t(now - g_mouse.lastUpdateTime) : 0;
  g_mouse.lastUpdateTime = now;
  g_mouse.haveUpdateTime = true;
  if (dragThreshold == 0) dragThreshold = ComputeDragThreshold();  // the window was minimised at load
  if (world.gameTime) RunDeferredSpeech(world.gameTime());
  // Clicks run before the picks below, so hover and cursor reflect the selection and mode they
  // leave behind.
  RunPendingClicks();
  TheCursors().Update(now, g_mouse.x, g_mouse.y);
  if (!g_mouse.known) return;

  Ray ray;
  const bool haveRay = GetCursorRay(ray);
  const bool over = OverInterface(g_mouse.x, g_mouse.y);
  // The ground point and the first living unit under the pointer.
  Z_Vector ground{0.0f, 0.0f, 0.0f, 1.0f};
  // Over the interface nothing on the map is picked, and the stored ground point is cleared rather
  // than kept from the last frame.
  const bool hitGround = haveRay && !over && Mouse().groundPoint && Mouse().groundPoint(ray, ground);
  if (hitGround) SetGroundPoint(ground);
  else ClearGroundPoint();
  liveUnitUnderCursor = haveRay && !over && Mouse().pickUnit ? Mouse().pickUnit(ray, true) : object_handle::kNone;

  // The water splashes under the cursor, at once in a new half-unit cell.
  if (hitGround && Mouse().splashWater && !(Mouse().overWalkableSurface && Mouse().overWalkableSurface(ray))) {
    // Doubling before the cut to whole numbers gives cells half a unit wide: x of 10.3 falls in
    // cell 20 and 10.6 in cell 21, which forces a splash.
    const int32_t cx = int32_t(ground.x * 2.0f), cy = int32_t(ground.y * 2.0f);
    // The flag is needed for the first splash, because 0,0 is itself a valid cell and would look
    // unchanged.
    const bool force = !g_mouse.haveSplashCell || cx != g_mouse.splashCellX || cy != g_mouse.splashCellY;
    g_mouse.splashCellX = cx, g_mouse.splashCellY = cy, g_mouse.haveSplashCell = true;
    Mouse().splashWater(ground, 1.0f, 0.5f, force);
  }

  if (UpdateEdgeScroll()) {
    // The view scrolls under a placement started at the screen's edge: the
    // ghost keeps to the ground under the pointer (the scroll cursor stays),
    // else it would stand unplaced until the pointer left the band.
    if (IsPlacing() && !over) UpdatePlacement();
    return;
  }
  UpdateDragRectangle();
  // The rectangle does its own hovering, so the single-target hover below must not overwrite it.
  if (dragging) return;
  if (middleDragging) return;

  // Guard orders act on the local player's lockstep selection: with nothing
  // there a guard click would move nobody, so guard mode ends.
  if (mode == 2) {
    const int32_t local = Mouse().localPlayer ? Mouse().localPlayer() : 0;
    if (SelectionManager::GetPlayerSelectionCount(local) == 0) ResetMode();
  }
  UpdateModeDecals(over);

  if (over) {
    // Map hover is cleared here, else the last unit, building or object would stay highlighted
    // while the pointer is on the interface.
    UpdateInterfaceCursor(g_mouse.x, g_mouse.y);
    if (Mouse().clearUnitHover) Mouse().clearUnitHover();
    SelectionManager::ClearHoveredBuilding();
    SelectionManager::ClearHoveredObject();
    return;
  }
  UpdateCommandCursor();
  if (!haveRay) return;
  if (Mouse().hoverUnitsAtRay) Mouse().hoverUnitsAtRay(ray);
  // One kind is hovered at a time: a unit rules out buildings and objects, and a building rules
  // out objects. The lower picks are skipped, and their old hover is cleared.
  const bool unitHovered = SelectionManager::HoveredUnitCount() > 0;
  const ObjectHandle building = !unitHovered && Mouse().pickBuilding ? Mouse().pickBuilding(ray) : object_handle::kNone;
  if (building != object_handle::kNone) SelectionManager::SetHoveredBuilding(building);
  else SelectionManager::ClearHoveredBuilding();
  const ObjectHandle object =
      !unitHovered && building == object_handle::kNone && Mouse().pickObject ? Mouse().pickObject(ray) : object_handle::kNone;
  if (object != object_handle::kNone) SelectionManager::SetHoveredObject(object);
  else SelectionManager::ClearHoveredObject();
}

bool GameMouse::GroundPoint(Z_Vector& out) {
  // When there is no point, out is left as the caller had it, unlike GetGroundPoint, which resets
  // it.
  if (g_hasGroundPoint) out = g_groundPoint;
  return g_hasGroundPoint;
}

void GameMouse::SetGroundPoint(const Z_Vector& at) {
  g_groundPoint = at;
  g_hasGroundPoint = true;
}

// Lowers the flag only; the old coordinates remain but GroundPoint no longer hands them out.
void GameMouse::ClearGroundPoint() { g_hasGroundPoint = false; }
