// The click commands: what a click of the command button means for the
// current selection, ending in one game-command builder, with the local
// feedback of the clicking machine.
#include <cstdint>

#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "control/SelectionManager.h"

// Turns a click into an order for the current selection and plays the local answer to it.
// ContextCommand and ModeCommand choose a handler by selection kind; the handler checks that the
// selection may be commanded, picks what lies under the pointer and tries the candidates in a
// fixed order, where the first match wins. Facts come in through the world hooks, orders leave
// through the orders hooks, and flashes and speech go through feedback. Handlers share the mouse
// mode and often reset it, so a mode value that a command needs must be read before the reset.
// Group answers wait in a small queue until RunDeferredSpeech is called.
GameMouse::World GameMouse::world;
// Each builder is tested for null before its call. A builder that is not installed drops the
// order, while the flash, the speech and the mode change around it still take place.
GameMouse::Orders GameMouse::orders;
GameMouse::Feedback GameMouse::feedback;

namespace {

constexpr ObjectHandle kNoThing = object_handle::kNone;
constexpr uint32_t kFlashRed = 0xFF0000u, kFlashWhite = 0xFFFFFFu;
// Each mask covers two bits, so either bit counts as the key: modifiers 0x04, 0x08 and 0x0C all
// mean shift here.
constexpr uint32_t kControlMask = 0x03, kShiftMask = 0x0C;

// Speech the group acknowledgement put off: local, said in the frame at
// its game time, never in the simulation's deferred events.
struct DeferredSpeech {
  // Game time at which the line is due, on the same clock as the value passed to
  // RunDeferredSpeech.
  uint32_t time = 0;
  int32_t event = 0;
  ObjectHandle unit = kNoThing;
};
// Bound of the fixed queue below. When it is full, AcknowledgeCommand stops adding entries, so the
// remaining unit types give no answer.
constexpr uint32_t kDeferredSpeechMax = 32;
DeferredSpeech g_deferredSpeech[kDeferredSpeechMax];
// Entries 0 to count - 1 are the waiting ones; slots past the count hold stale data and must not
// be read.
uint32_t g_deferredSpeechCount = 0;
uint32_t g_ackRandom = 0x2545F491u;  // a local generator: the simulation's draws are untouched

uint32_t AckRandom() {
  // A 32-bit xorshift step. A nonzero state never becomes zero, but a zero state would stay zero
  // for good, so the seed must not be 0.
  g_ackRandom ^= g_ackRandom << 13;
  g_ackRandom ^= g_ackRandom >> 17;
  g_ackRandom ^= g_ackRandom << 5;
  return g_ackRandom;
}

const GameMouse::World& MouseWorld() { return GameMouse::world; }
const GameMouse::Orders& MouseOrders() { return GameMouse::orders; }

// Without the hook the local player is 0, and ownership tests then compare against that player.
int32_t OrdersLocalPlayer() { return GameMouse::services.localPlayer ? GameMouse::services.localPlayer() : 0; }
// Keeps the low six bits for the builders: modifiers 0x47 become 0x07. Code that needs a higher
// bit has to test the full mask itself.
uint8_t OrderKeys(uint32_t modifiers) { return uint8_t(modifiers & 0x3F); }

bool UnitOf(ObjectHandle h, GameMouse::UnitFacts& f) { return GameMouse::FactsOf(h, f); }
bool BuildingOf(ObjectHandle h, GameMouse::BuildingFacts& f) { return GameMouse::FactsOf(h, f); }
bool GhostOf(ObjectHandle h, GameMouse::GhostFacts& f) { return GameMouse::FactsOf(h, f); }
bool ObjectOf(ObjectHandle h, GameMouse::ObjectFacts& f) { return GameMouse::FactsOf(h, f); }
bool OrdersAllied(int32_t a, int32_t b) { return GameMouse::Allied(a, b); }
bool OrdersEnemies(int32_t a, int32_t b) { return GameMouse::Enemies(a, b); }
uint32_t LocalColour() { return MouseWorld().localColour ? MouseWorld().localColour() : kFlashWhite; }

void Flash(ObjectHandle target, uint32_t rgb, uint32_t ms, int32_t count) {
  // Callers may pass an empty handle, for example the building of a click that hit none; the flash
  // is then skipped.
  if (target != kNoThing && GameMouse::feedback.flash) GameMouse::feedback.flash(target, rgb, ms, count, 0.6f);
}
void GhostFlash(ObjectHandle ghost) {
  // For a ghost the count argument is a direction and not a number of flashes, hence the 0. The
  // strength is half of what Flash uses for other targets.
  if (ghost != kNoThing && GameMouse::feedback.flash) GameMouse::feedback.flash(ghost, LocalColour(), 500, 0, 0.3f);
}

ObjectHandle FirstSelected() {
  // The first unit stands for the whole selection in ownership, speech and ability tests. An empty
  // selection gives kNoThing, which FactsOf answers with false, so those tests fail without a
  // check of their own.
  return SelectionManager::SelectionCount() > 0 ? SelectionManager::SelectedUnit(0) : kNoThing;
}

// Speech of the first selected unit's type, only when that unit is own.
bool Speak(int32_t event) {
  const ObjectHandle first = FirstSelected();
  GameMouse::UnitFacts f;
  // UnitOf runs first because the owner is only meaningful once the facts were found. An empty
  // selection or another player's unit stays silent.
  if (!UnitOf(first, f) || f.owner != OrdersLocalPlayer() || !GameMouse::feedback.speech) return false;
  return GameMouse::feedback.speech(event, first);
}

void Marker(const Z_Vector& point) { GameMouse::Cursors().PlayClickMarker(point); }

// The common precondition of the unit handlers: the first selected unit is
// own and not passive.
bool UnitsMayCommand() {
  GameMouse::UnitFacts f;
  // Only the first unit is examined; the others are taken to follow it. With nothing selected
  // UnitOf fails and the click gives no order.
  return UnitOf(FirstSelected(), f) && f.owner == OrdersLocalPlayer() && !f.passive;
}

// The selected building the building handlers need: own.
bool OwnSelectedBuilding(ObjectHandle& h, GameMouse::BuildingFacts& f) {
  // The handle is written even when the test fails, so callers may use h and f only after a true
  // result.
  h = SelectionManager::SelectedBuilding();
  return BuildingOf(h, f) && f.owner == OrdersLocalPlayer();
}

// Everything a handler may look at under the pointer, picked once.
struct UnderCursor {
  // A handle here is either kNoThing or one whose facts were read successfully, so handlers need
  // to test only the handle before they use the matching facts.
  ObjectHandle unit = kNoThing, liveUnit = kNoThing, building = kNoThing, ghost = kNoThing, object = kNoThing;
  GameMouse::UnitFacts unitFacts, liveUnitFacts;
  GameMouse::BuildingFacts buildingFacts;
  GameMouse::GhostFacts ghostFacts;
  GameMouse::ObjectFacts objectFacts;
  // Meaningful only while hasPoint is true; a missed ray leaves the zero point, which is a real
  // map position.
  Z_Vector point{0.0f, 0.0f, 0.0f, 1.0f};
  bool hasPoint = false;
  bool walkable = false;

  // Construction does all the picking, several ray tests in all, so handlers build one snapshot
  // after their cheap ownership checks and pass it on by reference. The snapshot also stays valid
  // when the mode is reset afterwards.
  UnderCursor() {
    unit = GameMouse::PickUnit(false);
    // A hit whose facts cannot be read is treated as no hit, which keeps the handle and its facts
    // in agreement. The picks below follow the same rule.
    if (!UnitOf(unit, unitFacts)) unit = kNoThing;
    liveUnit = GameMouse::PickUnit(true);
    if (!UnitOf(liveUnit, liveUnitFacts)) liveUnit = kNoThing;
    building = GameMouse::PickBuildingVisual();
    if (!BuildingOf(building, buildingFacts)) building = kNoThing;
    ghost = GameMouse::PickGhost();
    if (!GhostOf(ghost, ghostFacts)) ghost = kNoThing;
    object = GameMouse::PickObject();
    if (!ObjectOf(object, objectFacts)) object = kNoThing;
    hasPoint = GameMouse::CommandPoint(point);
    walkable = GameMouse::IsOverWalkableSurface();
  }
  // A ghost that no construction started on and no unit took.
  bool FreeGhost() const {
    // The owner is not part of this test, so an ally's planned building passes as well.
    return ghost != kNoThing && ghostFacts.state != 2 && ghostFacts.state != 3 && !ghostFacts.taken;
  }
  bool OwnFreeGhost() const { return FreeGhost() && ghostFacts.owner == OrdersLocalPlayer(); }
};

void ConstructAtGhost(const UnderCursor& at, uint32_t modifiers) {
  // Type, position and rotation come from the ghost and not from the pointer, so the building goes
  // exactly where it was planned even when the click hit the ghost's edge.
  if (MouseOrders().construct)
    MouseOrders().construct(OrderKeys(modifiers), (modifiers & kShiftMask) != 0, at.ghostFacts.type,
                            at.ghostFacts.position, at.ghostFacts.rotation);
  GhostFlash(at.ghost);
  Speak(1);
}

// Mode 2 for workers and units alike.
void GuardClick(const UnderCursor& at, uint32_t modifiers, bool marker) {
  // The mode ends whatever the click hits, so each guard request lasts for one click. The targets
  // were picked before this, so the reset does not affect them.
  GameMouse::ResetMode();
  const int32_t local = OrdersLocalPlayer();
  const uint8_t keys = OrderKeys(modifiers);
  if (at.unit != kNoThing && at.unitFacts.owner == local && !at.unitFacts.deadOrDying) {
    Flash(at.unit, LocalColour(), 500, 1);
    Speak(1);
    if (MouseOrders().guardObject) MouseOrders().guardObject(keys, at.unit);
    return;
  }
  const bool ownBuilding = at.building != kNoThing && at.buildingFacts.owner == local && !at.buildingFacts.destroyed;
  // A building counts only when no unit was hit. A foreign or dying unit in front of an own
  // building therefore leads to guarding the ground point, not the building.
  if (at.unit == kNoThing && ownBuilding) {
    Flash(at.building, LocalColour(), 500, 1);
    Speak(1);
    if (MouseOrders().guardObject) MouseOrders().guardObject(keys, at.building);
    return;
  }
  Speak(1);
  if (!at.hasPoint) return;  // a missed ray sends nobody to the map's corner
  if (marker) Marker(at.point);
  if (MouseOrders().guardLocation) MouseOrders().guardLocation(keys, at.point);
}

void PatrolClick(const UnderCursor& at, uint32_t modifiers, bool marker) {
  GameMouse::ResetMode();
  Speak(1);
  // The mode is over and the speech said even when the ray misses; only the marker and the order
  // are left out.
  if (!at.hasPoint) return;
  if (marker) Marker(at.point);
  if (MouseOrders().patrol) MouseOrders().patrol(OrderKeys(modifiers), at.point);
}

void AttackPositionAt(const UnderCursor& at, uint32_t modifiers, bool marker) {
  // Without a point there is nothing to attack, and the zero point must not be sent in its place.
  if (!at.hasPoint) return;
  if (marker) Marker(at.point);
  if (MouseOrders().attackPosition) MouseOrders().attackPosition(OrderKeys(modifiers), at.point);
}

// State 0 or a running upgrade refuses the garrison even when the building has one.
bool Garrisonable(const GameMouse::BuildingFacts& b) { return b.garrison && b.state != 0 && !b.upgrading; }

void Refuse() {
  Speak(9);
  if (MouseOrders().selectionAnimation) MouseOrders().selectionAnimation();
}

// Mode 1: a garrison that takes the selection, else the refusal; workers
// leave the mode either way, other units only when it took them.
void GarrisonClick(const UnderCursor& at, uint8_t keys, bool workers) {
  const bool taken = at.building != kNoThing && Garrisonable(at.buildingFacts);
  if (workers || taken) GameMouse::ResetMode();
  if (!taken) return Refuse();
  Speak(1);
  if (MouseOrders().garrison) MouseOrders().garrison(keys, at.building);
}

void MoveClick(const UnderCursor& at, uint32_t modifiers) {
  if (MouseOrders().moveTo) MouseOrders().moveTo(OrderKeys(modifiers), at.point);
  if (at.hasPoint) Marker(at.point);
  Speak(1);
}

// The enemy building of a click: flash, acknowledgement, the target command
// (a visual without a building moves), and the mode ends.
void EnemyBuildingClick(const UnderCursor& at, uint32_t modifiers) {
  // The mode is an argument of the target command, so ResetMode has to stay last; moved up, the
  // builder would be given mode 0.
  Flash(at.building, kFlashRed, 500, 1);
  GameMouse::AcknowledgeCommand(at.building);
  if (MouseOrders().buildingTarget)
    MouseOrders().buildingTarget(OrderKeys(modifiers), at.building, at.buildingFacts.position, GameMouse::Mode());
  GameMouse::ResetMode();
}

// Mode 9: the battle gear of the checker on what lies under the cursor.
void GearClick(const UnderCursor& at, uint32_t modifiers) {
  const void* checker = GameMouse::TargetChecker();
  const int32_t gear = MouseWorld().gearType ? MouseWorld().gearType(checker) : -1;
  // A checker that names no gear cannot be aimed, so the mode is left without an order or a
  // refusal.
  if (gear == -1) {
    GameMouse::CancelAbilityTargeting();
    return;
  }
  const uint8_t keys = OrderKeys(modifiers);
  auto accepts = [checker](ObjectHandle h) {
    return h != kNoThing && MouseWorld().gearAccepts && MouseWorld().gearAccepts(checker, h);
  };
  // Unit, building, object and then ground: the first one the checker accepts takes the gear. If
  // it rejects a unit but accepts the building behind it, the building is the target.
  if (accepts(at.unit)) {
    if (MouseOrders().gearOnTarget) MouseOrders().gearOnTarget(keys, checker, at.unit);
  } else if (accepts(at.building)) {
    if (MouseOrders().gearOnTarget) MouseOrders().gearOnTarget(keys, checker, at.building);
  } else if (accepts(at.object)) {
    if (MouseOrders().gearOnTarget) MouseOrders().gearOnTarget(keys, checker, at.object);
  } else if (at.hasPoint && MouseWorld().gearAcceptsPoint && MouseWorld().gearAcceptsPoint(checker, at.point)) {
    if (MouseOrders().gearOnLocation) MouseOrders().gearOnLocation(keys, checker, at.point);
  } else {
    // Nothing was accepted, so the refusal is shown. The mode still ends below, and the player has
    // to arm the gear again for another try.
    if (MouseOrders().gearRefused) MouseOrders().gearRefused(checker);
    if (MouseOrders().selectionAnimation) MouseOrders().selectionAnimation();
  }
  GameMouse::CancelAbilityTargeting();
}

// A unit the default unit rule aims at with the unit-target command (steps
// 2 to 4): 2 the special order states, 3 an attack target, 4 a healable ally.
int32_t UnitTargetStep(const UnderCursor& at) {
  if (at.unit == kNoThing) return 0;
  // This comes before any ownership test, so a unit in state 12 or 13 is targeted whoever owns it.
  if (at.unitFacts.orderState == 12 || at.unitFacts.orderState == 13) return 2;
  if (GameMouse::IsAttackTarget(at.unit)) return 3;
  GameMouse::UnitFacts first;
  // Only the first selected unit decides whether the group heals. A healer further back in the
  // selection does not turn the click into step 4.
  if (UnitOf(FirstSelected(), first) && first.healer && at.unitFacts.healable &&
      OrdersAllied(at.unitFacts.owner, first.owner))
    return 4;
  return 0;
}

// A building the workers' default rule works at (step 4).
bool WorkerBuildingStep(const GameMouse::BuildingFacts& b) {
  // Any state other than 1 is enough by itself. In state 1 one of the flags must be set; a state 1
  // building with none of them is no work target, and the click goes on to the later rules.
  return b.state != 1 || b.needsRepair || b.activeTimer || b.workA || b.workB || b.delivery;
}

bool EnemyBuilding(const UnderCursor& at) {
  return at.building != kNoThing && OrdersEnemies(at.buildingFacts.owner, OrdersLocalPlayer());
}

bool ResourceLike(const GameMouse::ObjectFacts& o) { return o.holdsResource || o.workSite || o.commandTarget; }

}  // namespace

// ---- facts ----

bool GameMouse::FactsOf(ObjectHandle h, UnitFacts& f) {
  // The facts are reset before the lookup, so a caller that reuses the struct does not see values
  // of an earlier thing. The empty handle never reaches the hook. The other overloads work the
  // same way.
  f = UnitFacts{};
  return h != kNoThing && world.unit && world.unit(h, f);
}
bool GameMouse::FactsOf(ObjectHandle h, BuildingFacts& f) {
  f = BuildingFacts{};
  return h != kNoThing && world.building && world.building(h, f);
}
bool GameMouse::FactsOf(ObjectHandle h, GhostFacts& f) {
  f = GhostFacts{};
  return h != kNoThing && world.ghost && world.ghost(h, f);
}
bool GameMouse::FactsOf(ObjectHandle h, ObjectFacts& f) {
  f = ObjectFacts{};
  return h != kNoThing && world.object && world.object(h, f);
}
// Equal ids count as allied only from 0 up: Allied(2, 2) is true without a hook, while Allied(-1,
// -1), two things without an owner, is left to the hook.
bool GameMouse::Allied(int32_t a, int32_t b) { return (a == b && a >= 0) || (world.allied && world.allied(a, b)); }
// Without the hook nobody is an enemy, so no attack target is found and enemy buildings are not
// recognised.
bool GameMouse::Enemies(int32_t a, int32_t b) { return world.enemies && world.enemies(a, b); }

// ---- target tests ----

bool GameMouse::IsAttackTarget(ObjectHandle unit) {
  UnitFacts u;
  // The facts must be read before the rest is tested. A unit that is dying, out of sight or not
  // revealed is no target, so a click on it falls through to the later rules.
  if (!UnitOf(unit, u) || u.deadOrDying || !u.inSight || !u.revealed) return false;
  if (!OrdersEnemies(u.owner, OrdersLocalPlayer())) return false;
  if (u.orderState == 10 || u.orderState == 5) return false;
  // The type 12 exception holds only for a lone unit. One type 12 unit may not target another, but
  // two selected ones may, since the count is then 2.
  if (SelectionManager::SelectionCount() == 1) {
    UnitFacts only;
    if (UnitOf(FirstSelected(), only) && only.type == 12 && u.type == 12) return false;
  }
  return true;
}

bool GameMouse::IsWorkTarget(ObjectHandle object) {
  ObjectFacts o;
  if (!ObjectOf(object, o) || !o.known || !o.inSight || !MouseWorld().canWorkAt) return false;
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i)
    if (MouseWorld().canWorkAt(object, SelectionManager::SelectedUnit(i))) return true;
  return false;
}

// ---- kind 1: a building ----

void GameMouse::BuildingCommand(uint32_t modifiers) {
  ObjectHandle selected;
  BuildingFacts b;
  if (!OwnSelectedBuilding(selected, b)) return;
  // A mode click is complete in itself and must not also set a rally point or start a default
  // attack.
  if (BuildingModeCommand(modifiers)) return;
  const UnderCursor at;
  const uint8_t keys = OrderKeys(modifiers);
  // Without the weapon hook nothing is targetable, so a click with an armed building then does
  // nothing.
  auto targetable = [selected](ObjectHandle h) {
    return h != kNoThing && MouseWorld().weaponCanTarget && MouseWorld().weaponCanTarget(selected, h);
  };
  if (b.armed) {
    if (targetable(at.unit)) {
      if (MouseOrders().buildingAttackUnit) MouseOrders().buildingAttackUnit(at.unit);
      Flash(at.unit, kFlashRed, 600, 1);
    } else if (targetable(at.building)) {
      if (MouseOrders().buildingAttackBuilding) MouseOrders().buildingAttackBuilding(at.building);
      Flash(at.building, kFlashRed, 600, 1);
    }
    // An armed building uses its click for attacks only. This return keeps a miss from moving its
    // rally point.
    return;
  }
  const int32_t local = OrdersLocalPlayer();
  if (at.building != kNoThing && at.buildingFacts.owner == local) {
    Flash(at.building, kFlashWhite, 500, 2);
    // The last argument is the selected building whose rally point is set; the clicked building
    // contributes only its position.
    if (MouseOrders().rallyOnBuilding) MouseOrders().rallyOnBuilding(keys, at.buildingFacts.position, selected);
    return;
  }
  const ObjectHandle visual = PickObjectVisual();
  ObjectFacts vo;
  if (ObjectOf(visual, vo) && vo.selectable) {
    // An attackable object flashes red once for 600 ms, another one white twice for 500 ms.
    Flash(visual, vo.attackable ? kFlashRed : kFlashWhite, vo.attackable ? 600 : 500, vo.attackable ? 1 : 2);
    if (at.hasPoint && MouseOrders().rallyOnBuilding) MouseOrders().rallyOnBuilding(keys, at.point, selected);
    return;
  }
  if (at.unit != kNoThing) {
    if (OrdersAllied(at.unitFacts.owner, local)) {
      Flash(at.unit, kFlashWhite, 500, 2);
      if (MouseOrders().setRally) MouseOrders().setRally(keys, at.unit, selected);
    }
    // A unit that is not allied uses up the click without an order, so the rally point does not
    // land on the ground beneath it.
    return;
  }
  // IsReachableFromBuilding is false for a missed pick, which also keeps the zero point from
  // becoming the rally point.
  if (b.rally && IsReachableFromBuilding(selected) && MouseOrders().rallyOnBuilding)
    MouseOrders().rallyOnBuilding(keys, at.point, selected);
}

bool GameMouse::BuildingModeCommand(uint32_t /*modifiers*/) {
  ObjectHandle selected;
  BuildingFacts b;
  if (!OwnSelectedBuilding(selected, b)) return false;
  if (mode == 7 && b.hasCatapult) {
    Z_Vector ground;
    Ray ray;
    // The catapult aims at the terrain itself and not through CommandPoint, so a walkable surface
    // above the ground does not shift the aim.
    const bool hit = GetCursorRay(ray) && services.groundPoint && services.groundPoint(ray, ground);
    // Without the sight hook each ground hit counts as visible. A miss or a point out of sight
    // still consumes the click but keeps mode 7, so the player can aim again.
    if (hit && (!MouseWorld().pointInSight || MouseWorld().pointInSight(ground))) {
      if (MouseOrders().catapultFire) MouseOrders().catapultFire(ground);
      ResetMode();
    }
    return true;
  }
  if (mode == 8 && b.armed) {
    auto targetable = [selected](ObjectHandle h) {
      return h != kNoThing && MouseWorld().weaponCanTarget && MouseWorld().weaponCanTarget(selected, h);
    };
    // Dead units are skipped here, so a body does not hide a living target or building behind it.
    const ObjectHandle unit = PickUnit(true);
    UnitFacts uf;
    const ObjectHandle building = PickBuildingVisual();
    BuildingFacts bf;
    if (UnitOf(unit, uf) && targetable(unit)) {
      if (MouseOrders().buildingAttackUnit) MouseOrders().buildingAttackUnit(unit);
      Flash(unit, kFlashRed, 600, 1);
    } else if (BuildingOf(building, bf) && targetable(building)) {
      if (MouseOrders().buildingAttackBuilding) MouseOrders().buildingAttackBuilding(building);
      Flash(building, kFlashRed, 600, 1);
    }
    // Mode 8 ends after one click even when nothing could be targeted, unlike mode 7 above.
    ResetMode();
    return true;
  }
  return false;
}

// ---- kind 2: workers ----

void GameMouse::WorkerCommand(uint32_t modifiers) {
  if (!UnitsMayCommand()) return;
  const UnderCursor at;
  const uint8_t keys = OrderKeys(modifiers);
  switch (mode) {
    case 2: GuardClick(at, modifiers, true); return;
    case 4:
      ResetMode();
      Speak(0);
      AttackPositionAt(at, modifiers, true);
      return;
    case 1: GarrisonClick(at, keys, true); return;
    case 3: PatrolClick(at, modifiers, true); return;
    case 5:
    case 6: ResetMode(); return;
    default: break;
  }
  // While a building is being placed, this click only cancels the placement; the return keeps it
  // from also sending the workers somewhere.
  if (IsPlacing()) {
    CancelBuildingPlacement();
    return;
  }
  if (at.unit != kNoThing && IsAttackTarget(at.unit)) {
    if (MouseOrders().unitTarget) MouseOrders().unitTarget(keys, at.unit, at.unitFacts.position);
    // A lone worker just speaks. From two on the target flashes, and AcknowledgeCommand picks who
    // answers.
    if (SelectionManager::SelectionCount() < 2) {
      Speak(0);
    } else {
      Flash(at.unit, kFlashRed, 600, 1);
      AcknowledgeCommand(at.unit);
    }
    return;
  }
  if (EnemyBuilding(at)) {
    EnemyBuildingClick(at, modifiers);
    return;
  }
  // Enemy buildings have returned above and the owner is not tested again, so an allied or
  // ownerless building can be worked at too.
  if (at.building != kNoThing && WorkerBuildingStep(at.buildingFacts)) {
    Flash(at.building, kFlashWhite, 500, 1);
    UnitFacts first;
    const bool goods = UnitOf(FirstSelected(), first) && first.carriesGoods;
    const BuildingFacts& b = at.buildingFacts;
    Speak(goods && (b.workA || b.workB || b.delivery) ? 19 : 1);
    // The command receives the current mode, so the reset must follow it.
    if (MouseOrders().buildingTarget) MouseOrders().buildingTarget(keys, at.building, at.point, mode);
    ResetMode();
    return;
  }
  if (at.FreeGhost()) {
    ConstructAtGhost(at, modifiers);
    return;
  }
  // Over a walkable surface the object is ignored and the click becomes a move, so workers can be
  // sent onto a surface that lies across an object.
  if (at.object != kNoThing && !at.walkable) {
    // Real work comes before the looser resource test. An object that no selected worker can work
    // at may still be a command target, with a white flash in place of the red one.
    if (IsWorkTarget(at.object)) {
      if (MouseOrders().objectTarget) MouseOrders().objectTarget(keys, at.object, at.point);
      Flash(at.object, kFlashRed, 600, 1);
      Speak(5);
      return;
    }
    if (ResourceLike(at.objectFacts)) {
      if (MouseOrders().objectTarget) MouseOrders().objectTarget(keys, at.object, at.point);
      Flash(at.object, kFlashWhite, 500, 2);
      UnitFacts first;
      const bool goods = UnitOf(FirstSelected(), first) && first.carriesGoods;
      Speak(goods && at.objectFacts.holdsResource ? 19 : 1);
      return;
    }
  }
  MoveClick(at, modifiers);
}

// ---- kinds 3 and 4: units ----

void GameMouse::UnitCommand(uint32_t modifiers) {
  if (!UnitsMayCommand()) return;
  const UnderCursor at;
  const uint8_t keys = OrderKeys(modifiers);
  const int32_t local = OrdersLocalPlayer();
  switch (mode) {
    case 2: GuardClick(at, modifiers, true); return;
    case 4:
      ResetMode();
      Speak(0);
      // Empty ground, an allied unit and a sub-unit type all become an attack on the position.
      // Only another player's ordinary unit is attacked directly.
      if (at.unit == kNoThing || OrdersAllied(at.unitFacts.owner, local) || at.unitFacts.subUnitType) {
        AttackPositionAt(at, modifiers, true);
      } else if (MouseOrders().attackUnit) {
        MouseOrders().attackUnit(keys, at.unit);
      }
      return;
    case 1: GarrisonClick(at, keys, false); return;
    case 3: PatrolClick(at, modifiers, true); return;
    case 5:
    case 6: ResetMode(); return;
    case 9: GearClick(at, modifiers); return;
    default: break;
  }
  if (IsPlacing()) {
    CancelBuildingPlacement();
    return;
  }
  // Units come before buildings and objects, so a target standing in front of a building wins.
  // Steps 2 and 4 answer with fixed speech, while an attack goes through AcknowledgeCommand and
  // may set off the group answer.
  switch (UnitTargetStep(at)) {
    case 2:
    case 4:
      if (MouseOrders().unitTarget) MouseOrders().unitTarget(keys, at.unit, at.unitFacts.position);
      Flash(at.unit, kFlashRed, 600, 1);
      Speak(1);
      return;
    case 3:
      if (MouseOrders().unitTarget) MouseOrders().unitTarget(keys, at.unit, at.unitFacts.position);
      Flash(at.unit, kFlashRed, 600, 1);
      AcknowledgeCommand(at.unit);
      return;
    default: break;
  }
  if (EnemyBuilding(at)) {
    EnemyBuildingClick(at, modifiers);
    return;
  }
  // A taken or unpickable object is passed over, and the click goes on to the ghost, the garrison
  // and finally the move.
  if (at.object != kNoThing && !at.objectFacts.taken && !at.objectFacts.unpickable) {
    if (IsWorkTarget(at.object)) {
      if (MouseOrders().objectTarget) MouseOrders().objectTarget(keys, at.object, at.point);
      Flash(at.object, kFlashRed, 600, 1);
      AcknowledgeCommand(at.object);
      return;
    }
    if (at.objectFacts.commandTarget) {
      if (MouseOrders().objectTarget) MouseOrders().objectTarget(keys, at.object, at.point);
      Flash(at.object, kFlashWhite, 500, 2);
      Speak(1);
      return;
    }
  }
  if (at.FreeGhost()) {
    ConstructAtGhost(at, modifiers);
    return;
  }
  UnitFacts first;
  if (at.building != kNoThing && at.buildingFacts.garrison && at.buildingFacts.state != 0 &&
      UnitOf(FirstSelected(), first) && first.mayGarrison) {
    if (MouseOrders().garrison) MouseOrders().garrison(keys, at.building);
    Flash(at.building, LocalColour(), 500, 1);
    Speak(1);
    return;
  }
  MoveClick(at, modifiers);
}

// ---- the alternative layout's left click ----

bool GameMouse::WorkerModeCommand(uint32_t modifiers) { return UnitModeCommand(modifiers); }

bool GameMouse::UnitModeCommand(uint32_t modifiers) {
  // True means the click was used up and false that no mode wanted it. Workers arrive here too,
  // through WorkerModeCommand, and the selection kind read below separates the two.
  if (!UnitsMayCommand()) return false;
  const bool workers = SelectionManager::GetSelectionKind() == SelectionKind::kWorkers;
  const UnderCursor at;
  const uint8_t keys = OrderKeys(modifiers);
  const int32_t local = OrdersLocalPlayer();
  if (mode == 2) {
    GuardClick(at, modifiers, false);
    return true;
  }
  if (workers && mode == 10) {
    if (at.building != kNoThing) {
      ResetMode();
      if (MouseOrders().buildingTarget)
        MouseOrders().buildingTarget(keys, at.building, at.buildingFacts.position, 10);
      return true;
    }
    if (at.object != kNoThing) {
      if (MouseOrders().objectTarget) MouseOrders().objectTarget(keys, at.object, at.objectFacts.position);
      return true;
    }
  }
  // Modes 2 and 4 are handled before the Control test, so they win over a held Control key, while
  // Control in turn wins over modes 1, 3, 5, 6 and 9.
  if (mode == 4) {
    ResetMode();
    Speak(0);
    if (!workers && at.unit != kNoThing && !OrdersAllied(at.unitFacts.owner, local)) {
      if (MouseOrders().attackUnit) MouseOrders().attackUnit(keys, at.unit);
    } else {
      AttackPositionAt(at, modifiers, false);
    }
    return true;
  }
  KeyBindings& requests = KeyBindings::Active();
  if ((modifiers & kControlMask) != 0 || requests.controlRequest) {
    // The latched request serves one click. Left set, it would turn the next plain click into an
    // attack or a direct move as well.
    requests.controlRequest = 0;
    if (at.unit != kNoThing && !OrdersAllied(at.unitFacts.owner, local)) {
      if (MouseOrders().attackUnit) MouseOrders().attackUnit(keys, at.unit);
      Speak(0);
    } else {
      if (at.hasPoint && MouseOrders().directMove) MouseOrders().directMove(keys, at.point);
      if (!workers) Speak(0);
    }
    return true;
  }
  switch (mode) {
    case 1: GarrisonClick(at, keys, workers); return true;
    case 3: PatrolClick(at, modifiers, false); return true;
    case 5:
    case 6: ResetMode(); return true;
    default: break;
  }
  if (IsPlacing()) {
    CancelBuildingPlacement();
    return true;
  }
  if (!workers && mode == 9) {
    GearClick(at, modifiers);
    return true;
  }
  // No mode, modifier or placement applied, so the caller is free to treat the click in another
  // way.
  return false;
}

// ---- kind 5: an armed spell ----

void GameMouse::CastArmedSpell() { CastArmedSpellOnLeft(); }

bool GameMouse::CastArmedSpellOnLeft() {
  if (spellType == -1) return false;
  Z_Vector point;
  // From here on the click belongs to the spell, so a miss or a refused target returns true
  // without a cast and the spell stays armed.
  if (!CommandPoint(point)) return true;
  // A missing hook counts as a refusal in both tests, so nothing is cast unless both are installed
  // and agree.
  const bool valid = MouseWorld().spellValidTarget && MouseWorld().spellValidTarget(spellType, point);
  const bool castable = MouseWorld().canCastSpell && MouseWorld().canCastSpell(spellType);
  if (!valid || !castable) return true;
  if (MouseOrders().castSpell) MouseOrders().castSpell(spellType, point, PickUnit(true));
  // Reached only after both tests passed; this ends the targeting, so one click casts one spell.
  CancelSpellTargeting();
  return true;
}

// ---- kind 6: an object ----

void GameMouse::ObjectCommand(uint32_t modifiers) { ObjectModeCommand(modifiers); }

bool GameMouse::ObjectModeCommand(uint32_t modifiers) {
  ObjectFacts selected;
  if (!ObjectOf(SelectionManager::SelectedObject(), selected) || selected.gearType == -1) return false;
  // An object without an occupant has owner -1 and may be used by the local player. One occupied
  // by another player may not.
  if (selected.occupantOwner != -1 && selected.occupantOwner != OrdersLocalPlayer()) return false;
  if (mode != 9) return false;
  const UnderCursor at;
  const void* checker = targetChecker;
  auto accepts = [checker](ObjectHandle h) {
    return h != kNoThing && MouseWorld().gearAccepts && MouseWorld().gearAccepts(checker, h);
  };
  if (!accepts(at.unit) && !accepts(at.building) && !accepts(at.object)) {
    if (at.hasPoint && MouseWorld().gearAcceptsPoint && MouseWorld().gearAcceptsPoint(checker, at.point)) {
      if (MouseOrders().objectGearOnLocation)
        MouseOrders().objectGearOnLocation(OrderKeys(modifiers), selected.gearType, at.point);
    } else if (MouseOrders().selectionAnimation) {
      MouseOrders().selectionAnimation();
    }
  }
  CancelAbilityTargeting();
  return true;
}

// ---- dispatch ----

void GameMouse::ContextCommand(uint32_t modifiers) {
  // A single unit and a group share one handler, which tells them apart by the selection count
  // where it matters. An empty selection does nothing.
  switch (SelectionManager::GetSelectionKind()) {
    case SelectionKind::kBuilding: BuildingCommand(modifiers); break;
    case SelectionKind::kWorkers: WorkerCommand(modifiers); break;
    case SelectionKind::kOneUnit:
    case SelectionKind::kUnits: UnitCommand(modifiers); break;
    case SelectionKind::kGlobalSpell: CastArmedSpell(); break;
    case SelectionKind::kObject: ObjectCommand(modifiers); break;
    default: break;
  }
}

bool GameMouse::ModeCommand(uint32_t modifiers) {
  // The result tells whether a mode used up the click; kinds without modes, and an empty
  // selection, give false.
  switch (SelectionManager::GetSelectionKind()) {
    case SelectionKind::kBuilding: return BuildingModeCommand(modifiers);
    case SelectionKind::kWorkers: return WorkerModeCommand(modifiers);
    case SelectionKind::kOneUnit:
    case SelectionKind::kUnits: return UnitModeCommand(modifiers);
    case SelectionKind::kGlobalSpell: return CastArmedSpellOnLeft();
    case SelectionKind::kObject: return ObjectModeCommand(modifiers);
    default: return false;
  }
}

// ---- feedback ----

void GameMouse::AcknowledgeCommand(ObjectHandle target) {
  const ObjectHandle firstHandle = FirstSelected();
  UnitFacts first;
  if (!UnitOf(firstHandle, first) || first.owner != OrdersLocalPlayer()) return;
  // The default threshold is the largest 32-bit value, which no count exceeds, so without the hook
  // the group answer is switched off.
  const AckParams p = MouseWorld().ackParams ? MouseWorld().ackParams(firstHandle) : AckParams{};
  const uint32_t count = SelectionManager::SelectionCount();
  if (count > p.groupThreshold && SelectionManager::CountSelectedHeroes() > 0 && first.idle && feedback.speech &&
      feedback.speech(15, firstHandle)) {
    const uint32_t now = MouseWorld().gameTime ? MouseWorld().gameTime() : 0;
    // Holds one entry for each distinct type, so it suffices as long as the selection stays within
    // kMaxSelected.
    int32_t seen[SelectionManager::kMaxSelected];
    uint32_t seenCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const ObjectHandle h = SelectionManager::SelectedUnit(i);
      UnitFacts u;
      if (!UnitOf(h, u) || u.deadOrDying) continue;
      bool known = false;
      for (uint32_t k = 0; k < seenCount && !known; ++k) known = seen[k] == u.type;
      // Each type answers once, through its first living unit. With types 3, 3, 7, 3 selected, the
      // first and third units are queued.
      if (known) continue;
      seen[seenCount++] = u.type;
      uint32_t ofType = 0;
      for (uint32_t j = 0; j < count; ++j) {
        UnitFacts v;
        if (UnitOf(SelectionManager::SelectedUnit(j), v) && v.type == u.type) ++ofType;
      }
      // The count includes lines still waiting from earlier orders, so a fast run of orders can
      // fill the queue.
      if (g_deferredSpeechCount >= kDeferredSpeechMax) break;
      // With baseDelay 200 and delayRange 300 the delay lies between 200 and 500, both ends
      // included. The random part spreads the answers so that the types do not all speak at once.
      const uint32_t delay = p.baseDelay + (p.delayRange ? AckRandom() % (p.delayRange + 1) : 0);
      g_deferredSpeech[g_deferredSpeechCount++] = DeferredSpeech{now + delay, ofType < p.countThreshold ? 14 : 11, h};
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const ObjectHandle h = SelectionManager::SelectedUnit(i);
    UnitFacts u;
    if (!UnitOf(h, u) || u.deadOrDying) continue;
    if (feedback.speech) feedback.speech(object_handle::KindOf(target) != object_handle::kUnit ? 5 : 0, h);
    return;
  }
}

void GameMouse::RunDeferredSpeech(uint32_t gameTime) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < g_deferredSpeechCount; ++i) {
    // Copied out first, because waiting entries are moved down within the same array. kept never
    // passes i, so no unread entry is overwritten and the order stays the same.
    const DeferredSpeech d = g_deferredSpeech[i];
    // The signed difference keeps working when the clock wraps: at time 5 an entry due at
    // 0xFFFFFFFB gives 10 and is said, while at time 100 one due at 150 gives -50 and waits.
    if (int32_t(gameTime - d.time) >= 0) {
      UnitFacts u;
      // A unit that is gone by now makes its line drop silently; the entry is removed either way.
      if (feedback.speech && UnitOf(d.unit, u)) feedback.speech(d.event, d.unit);
    } else {
      g_deferredSpeech[kept++] = d;
    }
  }
  g_deferredSpeechCount = kept;
}

uint32_t GameMouse::DeferredSpeechCount() { return g_deferredSpeechCount; }
// Resetting the count is enough, since entries past it are never read.
void GameMouse::ClearDeferredSpeech() { g_deferredSpeechCount = 0; }

void GameMouse::ShowCommandTarget() {
  // Gives the visual answer only: flashes and the ground marker, without an order, speech or a
  // mode change.
  if (!UnitsMayCommand()) return;
  const UnderCursor at;
  const bool workers = SelectionManager::GetSelectionKind() == SelectionKind::kWorkers;
  if (workers) {
    if (EnemyBuilding(at)) return Flash(at.building, kFlashRed, 500, 1);
    if (at.building != kNoThing && WorkerBuildingStep(at.buildingFacts)) return Flash(at.building, kFlashWhite, 500, 1);
    if (at.FreeGhost()) return GhostFlash(at.ghost);
    if (at.object != kNoThing && !at.walkable) {
      if (IsWorkTarget(at.object)) return Flash(at.object, kFlashRed, 600, 1);
      if (ResourceLike(at.objectFacts)) return Flash(at.object, kFlashWhite, 500, 2);
      return;
    }
    if (at.hasPoint) Marker(at.point);
    return;
  }
  // The tests for units run in the same order as in UnitCommand. A rule added or moved there has
  // to be changed here too, or the flash would point at something other than the order's target.
  if (UnitTargetStep(at) != 0) return Flash(at.unit, kFlashRed, 600, 1);
  if (EnemyBuilding(at)) return Flash(at.building, kFlashRed, 500, 1);
  if (at.object != kNoThing && !at.objectFacts.taken && !at.objectFacts.unpickable) {
    if (IsWorkTarget(at.object)) return Flash(at.object, kFlashRed, 600, 1);
    if (at.objectFacts.commandTarget) return Flash(at.object, kFlashWhite, 500, 2);
  }
  if (at.FreeGhost()) return GhostFlash(at.ghost);
  UnitFacts first;
  if (at.building != kNoThing && at.buildingFacts.garrison && at.buildingFacts.state != 0 &&
      UnitOf(FirstSelected(), first) && first.mayGarrison)
    return Flash(at.building, LocalColour(), 500, 1);
  if (at.hasPoint) Marker(at.point);
}
