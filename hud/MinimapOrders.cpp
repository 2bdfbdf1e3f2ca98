/*
 * Routes the HUD's mouse events to camera moves and to order hooks, which are tested for null
 * before a call. In the alternate layout the left press decides whether the release is to be an
 * order; if so, that press neither moves the camera nor starts a drag. In the default layout
 * orders come from the right button alone. MapPoint gives camera and orders their world point, and
 * GameMouse's mode number picks the order. Between events only the drag flag, the last mapped
 * point and the last right click are kept.
 */
#include "hud/MinimapOrders.h"

#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Vector.h"
#include "hud/HudPanelServices.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "ui/UIWidget.h"

MinimapOrders::Services MinimapOrders::services;
// Set by a left press that moved the camera and cleared by any left release, so OnMouseMove acts
// only in between.
uint8_t MinimapOrders::minimapDrag = 0;
float MinimapOrders::lastMinimapPoint[3] = {};
uint32_t MinimapOrders::lastClickTime = 0;
float MinimapOrders::lastClickX = 0.0f, MinimapOrders::lastClickY = 0.0f;
bool MinimapOrders::haveLastClick = false;

namespace {

constexpr int32_t kMinimap = 29;
constexpr uint32_t kFlashOwnerMs = 500;
constexpr float kFlashStrength = 0.6f;

MinimapOrders::Services& M() { return MinimapOrders::services; }
GameMouse::Orders& O() { return GameMouse::orders; }
int32_t LocalOf() { return MainHud::services.localPlayer ? MainHud::services.localPlayer() : -1; }
// The cast keeps the low eight bits only: 0x104 from the hook becomes 0x04.
uint8_t Keys() { return uint8_t(M().modifiers ? M().modifiers() : 0); }
bool Alternate() { return M().alternateButtons && M().alternateButtons(); }
bool Latched() { return GameMouse::CommandLatched(); }
void ClearLatches() { GameMouse::ClearCommandLatches(); }
uint32_t Now() { return M().tickCount ? M().tickCount() : 0; }

// Read out only after a true result; with no handle or no hook it is left as the caller made it.
bool UnitFacts(ObjectHandle h, HudPanelServices::UnitFacts& out) {
  return h != object_handle::kNone && SelectionInfoPanel::services.unit && SelectionInfoPanel::services.unit(h, out);
}

// LocalOf is -1 when its hook is missing, and a unit with owner -1 would then match it; the owner
// >= 0 test rules that out.
bool FirstSelectedIsLocal() {
  HudPanelServices::UnitFacts u;
  return UnitFacts(SelectionManager::SelectedUnit(0), u) && u.owner == LocalOf() && u.owner >= 0;
}

bool UnitsKind() {
  const SelectionKind k = SelectionManager::GetSelectionKind();
  return k == SelectionKind::kOneUnit || k == SelectionKind::kUnits;
}

bool CatapultSelected() {
  HudPanelServices::BuildingFacts b;
  const ObjectHandle h = SelectionManager::SelectedBuilding();
  return h != object_handle::kNone && SelectionInfoPanel::services.building &&
         SelectionInfoPanel::services.building(h, b) && b.catapult;
}

// With no sight hook every point counts as in sight, so a catapult shot is not held back.
bool InSight(const Z_Vector& p) { return !GameMouse::world.pointInSight || GameMouse::world.pointInSight(p); }

// haveLastClick keeps the zeros left by Reset from passing as a real click at 0, 0.
bool IsDouble(float x, float y) {
  return MinimapOrders::haveLastClick &&
         GameMouse::IsDoubleClick(MinimapOrders::lastClickTime, MinimapOrders::lastClickX, MinimapOrders::lastClickY,
                                  Now(), x, y);
}

// Call this after the click has been handled: stored earlier, the click would be compared with
// itself in IsDouble.
void Remember(float x, float y) {
  MinimapOrders::lastClickTime = Now();
  MinimapOrders::lastClickX = x;
  MinimapOrders::lastClickY = y;
  MinimapOrders::haveLastClick = true;
}

// A mark order: on the selected living building, else at the command target.
void MarkOrder(uint8_t keys) {
  HudPanelServices::BuildingFacts b;
  const ObjectHandle h = SelectionManager::SelectedBuilding();
  // The && order matters, as b is filled by the hook just before its state is read. A building in
  // state 0 counts as none, and the order goes to the command target.
  const bool living = h != object_handle::kNone && SelectionInfoPanel::services.building &&
                      SelectionInfoPanel::services.building(h, b) && b.state != 0;
  if (living) {
    if (O().markOrder) O().markOrder(keys, h);
    return;
  }
  GameMouse::ShowCommandTarget();
  if (O().markOrder) O().markOrder(keys, object_handle::kNone);
}

// Guard on a grid unit of the local player (it flashes in its owner's colour),
// else a target order on it.
void GuardOrTarget(ObjectHandle unit, bool guard) {
  HudPanelServices::UnitFacts u;
  // Asking for a guard is not enough: a dead unit, another player's, or one without facts falls
  // through to the target order.
  const bool own = UnitFacts(unit, u) && u.owner == LocalOf() && !u.dead;
  const uint8_t keys = Keys();
  if (guard && own) {
    if (GameMouse::feedback.flash && GameMouse::world.localColour)
      GameMouse::feedback.flash(unit, GameMouse::world.localColour(), kFlashOwnerMs, 1, kFlashStrength);
    GameMouse::AcknowledgeCommand(unit);
    if (O().guardObject) O().guardObject(keys, unit);
    return;
  }
  // The handle names the target here; the position passed with it is just the zero point with w =
  // 1.
  if (O().unitTarget) O().unitTarget(keys, unit, Z_Vector{0.0f, 0.0f, 0.0f, 1.0f});
}

}  // namespace

// Forgets the drag and the remembered click but leaves the installed services in place.
void MinimapOrders::Reset() {
  minimapDrag = 0;
  for (float& v : lastMinimapPoint) v = 0.0f;
  lastClickTime = 0;
  lastClickX = lastClickY = 0.0f;
  haveLastClick = false;
}

// Needs a control of positive size, since both sizes are divisors below. On false the caller must
// not use the outputs, which may not have been written.
bool MinimapOrders::MapPoint(MainHud& hud, float x, float y, float& wx, float& wy, float& wz) {
  UIWidget* map = hud.Control(kMinimap);
  if (!map || !map->HitTest(x, y) || map->width <= 0.0f || map->height <= 0.0f || !M().minimapToWorld) return false;
  // The screen point becomes a fraction of the control: with position.x 0.8 and width 0.2, x =
  // 0.85 gives 0.05 / 0.2 = 0.25.
  const float fx = (x - map->position.x) / map->width, fy = (y - map->position.y) / map->height;
  if (!M().minimapToWorld(fx, fy, wx, wy)) return false;
  // Without a height hook the point lies at height 0 and still counts as mapped.
  wz = M().terrainHeight ? M().terrainHeight(wx, wy) : 0.0f;
  return true;
}

// Disabled slots count here, unlike in GridSlotHit, while hidden ones are passed over.
int32_t MinimapOrders::GridSlotAt(MainHud& hud, float x, float y, ObjectHandle& unit) {
  unit = object_handle::kNone;
  for (int32_t slot = 0; slot < 16; ++slot) {
    UIWidget* w = hud.Control(103 + slot);
    if (!w || w->hidden || !w->HitTest(x, y)) continue;
    unit = SelectionInfoPanel::GetGridUnit(slot);
    // The first shown slot under the point settles the search; an empty one gives -1, so callers
    // go on to the minimap test.
    return unit == object_handle::kNone ? -1 : slot;
  }
  return -1;
}

// An empty slot is a hit here, so true does not mean that unit holds a handle.
bool MinimapOrders::GridSlotHit(MainHud& hud, float x, float y, ObjectHandle& unit) {
  unit = object_handle::kNone;
  for (int32_t slot = 0; slot < 16; ++slot) {
    const UIWidget* w = hud.Control(103 + slot);
    if (!w || w->hidden || w->disabled || !w->HitTest(x, y)) continue;
    unit = SelectionInfoPanel::GetGridUnit(slot);
    return true;
  }
  return false;
}

bool MinimapOrders::OnMinimap(MainHud& hud, float x, float y) {
  const UIWidget* map = hud.Control(kMinimap);
  return map && !map->hidden && map->HitTest(x, y);
}

void MinimapOrders::OnLeftButtonDown(MainHud& hud, float x, float y) {
  // A press kept for an order returns before the camera moves and before the drag starts.
  if (Alternate() && OrderAtPress(hud, x, y)) return;
  float wx = 0, wy = 0, wz = 0;
  if (!MapPoint(hud, x, y, wx, wy, wz)) return;
  if (M().cameraTarget) M().cameraTarget(wx, wy);
  minimapDrag = 1;
  lastMinimapPoint[0] = wx, lastMinimapPoint[1] = wy, lastMinimapPoint[2] = wz;
}

void MinimapOrders::OnMouseMove(MainHud& hud, float x, float y) {
  if (!minimapDrag) return;
  float wx = 0, wy = 0, wz = 0;
  // Dragging off the minimap leaves the camera at its last point but keeps the drag alive, so it
  // resumes when the pointer comes back.
  if (!MapPoint(hud, x, y, wx, wy, wz)) return;
  if (M().cameraTarget) M().cameraTarget(wx, wy);
  lastMinimapPoint[0] = wx, lastMinimapPoint[1] = wy, lastMinimapPoint[2] = wz;
}

void MinimapOrders::OnLeftButtonUp(MainHud& hud, float x, float y) {
  // The drag ends wherever the button is released, on the minimap or not.
  minimapDrag = 0;
  if (Alternate()) OrderAtRelease(hud, x, y);
}

void MinimapOrders::OnRightButtonUp(MainHud& hud, float x, float y) {
  if (Alternate()) OrderRight(hud, x, y);
  else GridOrderClassic(hud, x, y);
}

// Gives no order itself; true only holds the press back from the camera so that OrderAtRelease can
// act.
bool MinimapOrders::OrderAtPress(MainHud& hud, float x, float y) {
  const int32_t mode = GameMouse::Mode();
  // Taken at any point, because the target may be a grid slot outside the minimap.
  if (UnitsKind() && mode == 9) return true;
  float wx = 0, wy = 0, wz = 0;
  const bool mapped = MapPoint(hud, x, y, wx, wy, wz);
  UIWidget* map = hud.Control(kMinimap);
  if (!map || !map->HitTest(x, y)) return false;
  // These modes claim the press even where the minimap maps to nothing; the latched command below
  // needs a mapped point as well.
  if (mode == 5 || mode == 6 || (mode == 7 && CatapultSelected())) return true;
  return Latched() && FirstSelectedIsLocal() && mapped;
}

void MinimapOrders::OrderAtRelease(MainHud& hud, float x, float y) {
  const int32_t mode = GameMouse::Mode();
  ObjectHandle unit = object_handle::kNone;
  // Targeting ends on a filled slot whether or not the checker accepts the unit, so a refused
  // target also cancels it.
  if (UnitsKind() && mode == 9 && GridSlotAt(hud, x, y, unit) >= 0) {
    const void* checker = GameMouse::TargetChecker();
    if (checker && GameMouse::world.gearAccepts && GameMouse::world.gearAccepts(checker, unit) && O().gearOnTarget)
      O().gearOnTarget(Keys(), checker, unit);
    GameMouse::CancelAbilityTargeting();
    return;
  }
  float wx = 0, wy = 0, wz = 0;
  if (!MapPoint(hud, x, y, wx, wy, wz)) return;
  const Z_Vector point{wx, wy, wz, 1.0f};
  if (mode == 5 || mode == 6) {
    // mode is a copy taken at the start, so the tests below still see the old value after the
    // reset.
    GameMouse::ResetMode();
    // Mode 5 goes with allySignal6 and mode 6 with allySignal5. MinimapOrderClassic uses the same
    // pairs, so change both together.
    if (mode == 5 && M().allySignal6) M().allySignal6(wx, wy);
    if (mode == 6 && M().allySignal5) M().allySignal5(wx, wy);
    return;
  }
  if (mode == 7 && CatapultSelected()) {
    // Sight is tested at the terrain height, but the shot itself is sent with z = 0. A point out
    // of sight fires nothing and still ends the mode.
    if (InSight(point) && O().catapultFire) O().catapultFire(Z_Vector{wx, wy, 0.0f, 1.0f});
    GameMouse::ResetMode();
    return;
  }
  // Only a selection whose first unit is the local player's may be moved from here.
  if ((Latched() || mode == 2 || mode == 3) && FirstSelectedIsLocal()) {
    GameMouse::AcknowledgeCommand(object_handle::kNone);
    if (O().moveTo) O().moveTo(Keys(), point);
    ClearLatches();
  }
}

void MinimapOrders::OrderRight(MainHud& hud, float x, float y) {
  const int32_t mode = GameMouse::Mode();
  ObjectHandle unit = object_handle::kNone;
  // Every grid branch ends in the return below, so a click on a filled slot is not remembered for
  // double clicks.
  if (UnitsKind() && GridSlotAt(hud, x, y, unit) >= 0) {
    if (mode == 9) {
      GameMouse::CancelAbilityTargeting();
    } else if (mode == 2) {
      GameMouse::ResetMode();
      HudPanelServices::UnitFacts u;
      // In mode 2 a unit that is not the player's own living one gets no order; GridOrderClassic
      // sends a target order in that case.
      if (UnitFacts(unit, u) && u.owner == LocalOf() && !u.dead) GuardOrTarget(unit, true);
    } else {
      GuardOrTarget(unit, false);
    }
    return;
  }
  UIWidget* map = hud.Control(kMinimap);
  if (map && map->HitTest(x, y)) {
    // On the minimap the right button first drops a pending mode, then a latched command, and
    // gives an order only when neither is set.
    if (mode == 5 || mode == 6 || mode == 7) {
      GameMouse::ResetMode();
      return;
    }
    if (Latched()) {
      ClearLatches();
      return;
    }
    float wx = 0, wy = 0, wz = 0;
    if (MapPoint(hud, x, y, wx, wy, wz)) {
      // This return skips Remember, so the earlier click stays the reference and a third quick
      // click is measured from the first.
      if (IsDouble(x, y)) {
        MarkOrder(Keys());
        return;
      }
      if (O().moveTo) O().moveTo(Keys(), Z_Vector{wx, wy, wz, 1.0f});
    }
  }
  Remember(x, y);
}

void MinimapOrders::GridOrderClassic(MainHud& hud, float x, float y) {
  ObjectHandle unit = object_handle::kNone;
  if (UnitsKind() && GridSlotAt(hud, x, y, unit) >= 0) {
    const int32_t mode = GameMouse::Mode();
    if (mode == 9) {
      const void* checker = GameMouse::TargetChecker();
      if (checker && GameMouse::world.gearAccepts && GameMouse::world.gearAccepts(checker, unit) && O().gearOnTarget)
        O().gearOnTarget(Keys(), checker, unit);
      GameMouse::CancelAbilityTargeting();
      return;
    }
    HudPanelServices::UnitFacts u;
    const bool ownLiving = UnitFacts(unit, u) && u.owner == LocalOf() && !u.dead;
    // The guard choice below uses the copied mode, so resetting first does not lose it.
    if (mode == 2) GameMouse::ResetMode();
    GuardOrTarget(unit, mode == 2 && ownLiving);
    return;
  }
  UIWidget* map = hud.Control(kMinimap);
  if (map && map->HitTest(x, y)) MinimapOrderClassic(hud, x, y);
  // Runs whatever the minimap order did, so the second click of a double is stored too and a third
  // is measured from it.
  Remember(x, y);
}

void MinimapOrders::MinimapOrderClassic(MainHud& hud, float x, float y) {
  float wx = 0, wy = 0, wz = 0;
  if (!MapPoint(hud, x, y, wx, wy, wz)) return;
  float surface = 0.0f;
  // A walkable object surface replaces the terrain height, so orders land on top of it and not on
  // the ground beneath.
  if (M().walkableSurfaceUnder && M().walkableSurfaceUnder(wx, wy, surface)) wz = surface;
  const Z_Vector point{wx, wy, wz, 1.0f};
  const uint8_t keys = Keys();
  const int32_t mode = GameMouse::Mode();
  switch (mode) {
    case 1:
      GameMouse::ResetMode();
      if (O().selectionAnimation) O().selectionAnimation();
      return;
    case 2:
      GameMouse::ResetMode();
      GameMouse::AcknowledgeCommand(object_handle::kNone);
      if (O().guardLocation) O().guardLocation(keys, point);
      return;
    case 3:
      GameMouse::ResetMode();
      GameMouse::AcknowledgeCommand(object_handle::kNone);
      if (O().patrol) O().patrol(keys, point);
      return;
    case 4:
      GameMouse::ResetMode();
      if (O().attackPosition) O().attackPosition(keys, point);
      return;
    case 5:
      GameMouse::ResetMode();
      if (M().allySignal6) M().allySignal6(wx, wy);
      return;
    case 6:
      GameMouse::ResetMode();
      if (M().allySignal5) M().allySignal5(wx, wy);
      return;
    default: break;
  }
  // Reached only when the switch did not return, so modes 1 to 6 take precedence over a placement.
  if (GameMouse::IsPlacing()) {
    GameMouse::ResetMode();
    GameMouse::CancelBuildingPlacement();
    return;
  }
  if (mode == 9) {
    const void* checker = GameMouse::TargetChecker();
    if (!checker) {
      GameMouse::CancelAbilityTargeting();
      return;
    }
    // A missing hook counts as a refusal here, unlike the spell hooks below, where a missing one
    // counts as consent.
    if (!(GameMouse::world.gearAcceptsPoint && GameMouse::world.gearAcceptsPoint(checker, point))) {
      if (O().selectionAnimation) O().selectionAnimation();
      GameMouse::CancelAbilityTargeting();
      return;
    }
    // Selected units and a selected object are served in turn, so one click may send both orders.
    if (SelectionManager::SelectionCount() > 0 && O().gearOnLocation) O().gearOnLocation(keys, checker, point);
    const ObjectHandle object = SelectionManager::SelectedObject();
    if (object == object_handle::kNone) {
      GameMouse::CancelAbilityTargeting();
      return;
    }
    GameMouse::ObjectFacts of;
    // An object held by another player gets no order and targeting stays on. A negative
    // occupantOwner, or no facts at all, does not block it.
    if (GameMouse::FactsOf(object, of) && of.occupantOwner >= 0 && of.occupantOwner != LocalOf()) return;
    if (O().objectGearOnLocation && GameMouse::world.gearType)
      O().objectGearOnLocation(keys, GameMouse::world.gearType(checker), point);
    GameMouse::CancelAbilityTargeting();
    return;
  }
  if (mode == 12) {
    const int32_t spell = GameMouse::SpellType();
    if (spell < 0) return;
    // A refused point or spell returns without cancelling, so the player can click again with the
    // same spell.
    if (GameMouse::world.spellValidTarget && !GameMouse::world.spellValidTarget(spell, point)) return;
    if (GameMouse::world.canCastSpell && !GameMouse::world.canCastSpell(spell)) return;
    if (O().castSpell) O().castSpell(spell, point, object_handle::kNone);
    GameMouse::CancelSpellTargeting();
  } else if (mode == 7 && CatapultSelected()) {
    if (InSight(point) && O().catapultFire) O().catapultFire(Z_Vector{wx, wy, 0.0f, 1.0f});
    GameMouse::ResetMode();
    return;
  }
  // Tested before the move so that a second quick click marks instead; GridOrderClassic stores
  // this click only after the return.
  if (IsDouble(x, y)) {
    MarkOrder(keys);
    return;
  }
  if (O().moveTo) O().moveTo(keys, point);
  HudPanelServices::UnitFacts first;
  if (UnitFacts(SelectionManager::SelectedUnit(0), first)) GameMouse::AcknowledgeCommand(object_handle::kNone);
}
