// The command cursors: each frame the rule of the selection kind shows what
// a click of the command button would do at the pointer. They send nothing
// and play no feedback; a gear mode without gear ends, and the minimap takes
// the spell decal away.
#include <cstdint>

#include "control/GameMouse.h"
#include "control/SelectionManager.h"

namespace {

constexpr ObjectHandle kNoPick = object_handle::kNone;

const GameMouse::World& CursorWorld() { return GameMouse::world; }
int32_t CursorLocal() { return GameMouse::services.localPlayer ? GameMouse::services.localPlayer() : 0; }

void Shape(int32_t shape, bool valid = true) { GameMouse::Cursors().SetShape(shape, valid); }

bool CursorUnit(ObjectHandle h, GameMouse::UnitFacts& f) { return GameMouse::FactsOf(h, f); }
bool CursorBuilding(ObjectHandle h, GameMouse::BuildingFacts& f) { return GameMouse::FactsOf(h, f); }
bool CursorGhost(ObjectHandle h, GameMouse::GhostFacts& f) { return GameMouse::FactsOf(h, f); }
bool CursorObject(ObjectHandle h, GameMouse::ObjectFacts& f) { return GameMouse::FactsOf(h, f); }
bool CursorAllied(int32_t a, int32_t b) { return GameMouse::Allied(a, b); }
bool CursorEnemies(int32_t a, int32_t b) { return GameMouse::Enemies(a, b); }

ObjectHandle CursorFirst() {
  return SelectionManager::SelectionCount() > 0 ? SelectionManager::SelectedUnit(0) : kNoPick;
}

// A selected unit that is not dead or dying and whose handle is not being removed.
bool LiveAndActive(const GameMouse::UnitFacts& u) { return !u.deadOrDying && !u.removed; }

// 20 when a counted selected unit has a missile weapon, else 19.
int32_t AttackShape(bool liveOnly) {
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
    GameMouse::UnitFacts u;
    if (!CursorUnit(SelectionManager::SelectedUnit(i), u) || !u.validType) continue;
    if (liveOnly && !LiveAndActive(u)) continue;
    if (u.missileWeapon) return 20;
  }
  return 19;
}

// The move cursor by the queue bits the builders will write (what the
// order handlers queue on): 17 replaces the orders, 25 queues behind them;
// 32 where the first unit cannot go.
void MoveShape() {
  const uint32_t held = GameMouse::world.heldModifiers ? GameMouse::world.heldModifiers() : 0;
  const uint8_t keys = uint8_t(held & 0x3F);
  const bool queued = CursorWorld().peekModifier ? (CursorWorld().peekModifier(keys) & 0x0C) != 0 : (keys & 0x0C) != 0;
  if (!GameMouse::IsReachableByUnit(CursorFirst())) return Shape(32);
  Shape(queued ? 25 : 17);
}

bool OwnFreeGhost(ObjectHandle ghost) {
  GameMouse::GhostFacts g;
  return CursorGhost(ghost, g) && g.owner == CursorLocal() && g.state != 2 && g.state != 3 && !g.taken;
}

// Mode 9 (and the object's gear): 34 over what the checker accepts; false
// when a building visual without an accepted building leaves the shape.
void GearShape() {
  const void* checker = GameMouse::TargetChecker();
  const int32_t gear = CursorWorld().gearType ? CursorWorld().gearType(checker) : -1;
  if (gear == -1) {
    GameMouse::CancelAbilityTargeting();
    return;
  }
  auto accepts = [checker](ObjectHandle h) {
    return h != kNoPick && CursorWorld().gearAccepts && CursorWorld().gearAccepts(checker, h);
  };
  if (accepts(GameMouse::PickUnit(true)) || accepts(GameMouse::PickUnit(false))) return Shape(34, true);
  const ObjectHandle building = GameMouse::PickBuildingVisual();
  if (building != kNoPick) {
    if (accepts(building)) Shape(34, true);
    return;
  }
  if (accepts(GameMouse::PickObject())) return Shape(34, true);
  Z_Vector point;
  const bool ok = GameMouse::CommandPoint(point) && CursorWorld().gearAcceptsPoint &&
                  CursorWorld().gearAcceptsPoint(checker, point);
  Shape(34, ok);
}

// The two tests every unit rule begins with; true when one decided.
bool ForeignFirst() {
  GameMouse::UnitFacts first;
  if (CursorUnit(CursorFirst(), first) && first.owner == CursorLocal()) return false;
  Shape(0, true);
  return true;
}
bool PlacementShape() {
  if (!GameMouse::IsPlacing()) return false;
  GameMouse::UpdatePlacement();
  Shape(GameMouse::PlacementValid() ? 15 : 32);
  return true;
}

// Modes 1 to 4 shared by workers and other units; true when one decided.
bool UnitModeShape(bool workers) {
  const int32_t local = CursorLocal();
  switch (GameMouse::Mode()) {
    case 1: {
      GameMouse::BuildingFacts b;
      if (CursorBuilding(GameMouse::PickBuildingVisual(), b) && b.inSight) {
        if (workers) Shape(b.garrison ? 16 : 32);
        else Shape(b.garrison && b.state != 0 ? 16 : 32);
      } else {
        Shape(16, workers);
      }
      return true;
    }
    case 2: Shape(GameMouse::IsReachableByUnit(CursorFirst()) ? 24 : 32); return true;
    case 3: Shape(26); return true;
    case 4: {
      GameMouse::ObjectFacts o;
      GameMouse::BuildingFacts b;
      GameMouse::UnitFacts u;
      const ObjectHandle unit = GameMouse::PickUnit(true);
      const ObjectHandle building = GameMouse::PickBuildingVisual();
      if (CursorObject(GameMouse::PickObject(), o)) return Shape(o.attackable ? 19 : 32), true;
      if (CursorBuilding(building, b)) {
        const bool foreign = workers ? b.owner != local : !CursorAllied(b.owner, local);
        return Shape(foreign ? 19 : 32), true;
      }
      if (CursorUnit(unit, u)) {
        if (workers) return Shape(u.owner != local ? 19 : 32), true;
        if (u.subUnitType) return Shape(23), true;
        return Shape(CursorAllied(u.owner, local) ? 32 : 19), true;
      }
      Shape(23);
      return true;
    }
    default: return false;
  }
}

}  // namespace

void GameMouse::UpdateCommandCursor() {
  switch (SelectionManager::GetSelectionKind()) {
    case SelectionKind::kBuilding: UpdateBuildingCursor(); break;
    case SelectionKind::kWorkers: UpdateWorkerCursor(); break;
    case SelectionKind::kOneUnit:
    case SelectionKind::kUnits: UpdateUnitCursor(); break;
    case SelectionKind::kGlobalSpell: UpdateSpellCursor(); break;
    case SelectionKind::kObject: UpdateObjectCursor(); break;
    default: Shape(0); break;
  }
}

void GameMouse::UpdateBuildingCursor() {
  const ObjectHandle selected = SelectionManager::SelectedBuilding();
  BuildingFacts b;
  if (!CursorBuilding(selected, b)) return Shape(12);
  auto targetable = [selected](ObjectHandle h) {
    return h != kNoPick && CursorWorld().weaponCanTarget && CursorWorld().weaponCanTarget(selected, h);
  };
  if (mode == 7 && b.hasCatapult) {
    Z_Vector ground;
    const bool hit = GetGroundPoint(ground);
    const float dx = ground.x - b.position.x, dy = ground.y - b.position.y;
    const bool inSight = !CursorWorld().pointInSight || CursorWorld().pointInSight(ground);
    return Shape(38, hit && b.catapultReady && inSight && dx * dx + dy * dy >= 2025.0f);
  }
  if (b.armed) {
    const ObjectHandle unit = PickUnit(true);
    const bool target = targetable(unit) || targetable(PickBuildingVisual());
    if (mode == 8) return Shape(39, target);
    return Shape(target ? 39 : 12);
  }
  Shape(IsReachableFromBuilding(selected) ? 12 : 32);
}

void GameMouse::UpdateWorkerCursor() {
  if (PlacementShape()) return;
  if (ForeignFirst()) return;
  if (UnitModeShape(true)) return;
  const int32_t local = CursorLocal();
  if (mode == 10) {
    BuildingFacts b;
    ObjectFacts o;
    if (CursorBuilding(PickBuildingVisual(), b)) {
      if (b.workB) Shape(14);
      else if (b.workA) Shape(13);
    } else if (!CursorObject(PickObject(), o)) {
      Shape(32);
    } else if (o.holdsResourceKind0) {
      Shape(14);
    }
    return;
  }
  // 1. an own building in sight
  const ObjectHandle building = PickBuildingVisual();
  BuildingFacts b;
  const bool haveBuilding = CursorBuilding(building, b);
  if (haveBuilding && b.owner == local && b.inSight) {
    if (b.activeTimer) return Shape(29);
    if (b.hitPointFraction < 1.0f && b.repair) return Shape(27);
    if (b.delivery) {
      for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
        UnitFacts u;
        if (CursorUnit(SelectionManager::SelectedUnit(i), u) && u.worker && u.carriesGoods) return Shape(28);
      }
    }
    if (b.workA) return Shape(13);
    if (b.workSiteResourceKind0 && SelectionManager::CountSelectedWorkers() > 0) return Shape(14);
  }
  // 2. an attackable enemy building
  if (haveBuilding && b.attackable && CursorEnemies(b.owner, local)) return Shape(AttackShape(true));
  // 3. an own free ghost
  if (OwnFreeGhost(PickGhost())) return Shape(27);
  // 4. an object in sight
  const ObjectHandle object = PickObject();
  ObjectFacts o;
  if (CursorObject(object, o) && o.inSight) {
    for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
      const ObjectHandle h = SelectionManager::SelectedUnit(i);
      UnitFacts u;
      if (!CursorUnit(h, u)) continue;
      const bool works = CursorWorld().canWorkAt && CursorWorld().canWorkAt(object, h);
      if (u.worker && o.holdsResourceKind0) return Shape(14);
      if (u.worker && works && (o.workSiteA || o.workSiteB)) return Shape(o.workSiteA ? 13 : 14);
      if (works) return Shape(18);
    }
    if (o.commandTarget) return Shape(40);
  }
  // 5. an attack target
  if (IsAttackTarget(PickUnit(true))) return Shape(AttackShape(true));
  MoveShape();
}

void GameMouse::UpdateUnitCursor() {
  if (ForeignFirst()) return;
  if (PlacementShape()) return;
  if (UnitModeShape(false)) return;
  if (mode == 9) return GearShape();
  const int32_t local = CursorLocal();
  // 1. an attack target
  const ObjectHandle unit = PickUnit(true);
  if (IsAttackTarget(unit)) return Shape(AttackShape(false));
  // 2. a unit in sight: egg sac, loop animation, healing
  UnitFacts target;
  if (CursorUnit(unit, target) && target.inSight) {
    auto alliedHelper = [&]() {
      for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
        const ObjectHandle h = SelectionManager::SelectedUnit(i);
        UnitFacts u;
        if (h != unit && CursorUnit(h, u) && LiveAndActive(u) && CursorAllied(u.owner, target.owner)) return true;
      }
      return false;
    };
    if (target.orderState == 12 && target.orderSubState == 2 && alliedHelper()) return Shape(36);
    if (target.orderState == 13 && alliedHelper()) return Shape(37);
    UnitFacts first;
    const ObjectHandle firstHandle = CursorFirst();
    if (!target.deadOrDying && target.healthFraction < 1.0f && CursorUnit(firstHandle, first) && LiveAndActive(first) &&
        first.healer && CursorAllied(first.owner, target.owner) && firstHandle != unit)
      return Shape(33);
  }
  // 3. an attackable enemy building
  BuildingFacts b;
  const bool haveBuilding = CursorBuilding(PickBuildingVisual(), b);
  if (haveBuilding && b.attackable && CursorEnemies(b.owner, local)) return Shape(AttackShape(true));
  // 4. objects
  const ObjectHandle object = PickObject();
  if (IsWorkTarget(object)) return Shape(18);
  ObjectFacts o;
  if (CursorObject(object, o) && o.commandTarget) return Shape(40);
  // 5. an own free ghost, for builders
  if (OwnFreeGhost(PickGhost())) {
    for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
      UnitFacts u;
      if (CursorUnit(SelectionManager::SelectedUnit(i), u) && u.canConstruct) return Shape(27);
    }
  }
  // 6. an own garrison
  if (haveBuilding && b.owner == local && b.garrison && b.state != 0) {
    for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
      UnitFacts u;
      if (CursorUnit(SelectionManager::SelectedUnit(i), u) && u.mayGarrison) return Shape(16);
    }
  }
  MoveShape();
}

void GameMouse::UpdateSpellCursor() {
  if (spellType == -1) return Shape(0);
  Z_Vector point;
  const bool valid =
      CommandPoint(point) && CursorWorld().spellValidTarget && CursorWorld().spellValidTarget(spellType, point);
  Shape(valid ? 35 : 32);
}

void GameMouse::UpdateInterfaceCursor(int32_t x, int32_t y) {
  const GameMouse::Services& s = GameMouse::services;
  const void* checker = TargetChecker();
  const auto gearAccepts = [checker](ObjectHandle h) {
    return CursorWorld().gearAccepts && CursorWorld().gearAccepts(checker, h);
  };
  // A grid slot: in mode 9 an accepted unit takes the gear cursor, in mode 2
  // a unit the guard cursor; an empty slot leaves the cursor as it is.
  ObjectHandle unit = kNoPick;
  if (s.gridSlotAt && s.gridSlotAt(x, y, unit) && (mode == 9 || mode == 2)) {
    if (unit == kNoPick) return;
    if (mode == 2) return Shape(24);
    if (gearAccepts(unit)) return Shape(34);
  }
  // A hero portrait: the gear's target as on the grid; a spell on a hero.
  int32_t type = -1;
  unit = kNoPick;
  if (s.heroPortraitAt && s.heroPortraitAt(x, y, type, unit)) {
    if (mode == 9) {
      if (unit == kNoPick) return;
      if (gearAccepts(unit)) return Shape(34);
    } else if (mode == 12) {
      return Shape(CursorWorld().spellOnHero && CursorWorld().spellOnHero(spellType, type) ? 35 : 32);
    }
  }
  bool mapped = false;
  Z_Vector point{0.0f, 0.0f, 0.0f, 1.0f};
  if (s.minimapAt && s.minimapAt(x, y, mapped, point)) return UpdateMinimapCursor(mapped, point);
  Shape(0);
}

void GameMouse::UpdateMinimapCursor(bool mapped, const Z_Vector& point) {
  switch (mode) {
    case 2: return Shape(24);
    case 3: return Shape(26);
    case 5: return Shape(31);
    case 6: return Shape(30);
    case 7: return Shape(38);
    case 9: {
      const void* checker = TargetChecker();
      if (!CursorWorld().gearType || CursorWorld().gearType(checker) == -1) return CancelAbilityTargeting();
      return Shape(mapped && CursorWorld().gearAcceptsPoint && CursorWorld().gearAcceptsPoint(checker, point) ? 34 : 32);
    }
    case 12:
      // Over the minimap the aim is the map's: the ground decal goes.
      ReleaseModeDecal(kSpellDecal);
      return Shape(mapped && CursorWorld().spellValidTarget && CursorWorld().spellValidTarget(spellType, point) ? 35 : 32);
    default: break;
  }
  // Orders by the minimap: the waypoint cursor when the click would queue.
  bool orders = SelectionManager::SelectionCount() > 0;
  BuildingFacts b;
  if (!orders && CursorBuilding(SelectionManager::SelectedBuilding(), b)) orders = b.trainsUnits || b.garrison;
  if (!orders) return Shape(0);
  const uint32_t held = CursorWorld().heldModifiers ? CursorWorld().heldModifiers() : 0;
  const uint8_t keys = uint8_t(held & 0x3F);
  const bool queued = CursorWorld().peekModifier ? (CursorWorld().peekModifier(keys) & 0x0C) != 0 : (keys & 0x0C) != 0;
  Shape(queued ? 25 : 0);
}

void GameMouse::UpdateObjectCursor() {
  ObjectFacts o;
  const bool have = CursorObject(SelectionManager::SelectedObject(), o);
  if (mode == 9 && have && (o.occupantOwner == -1 || o.occupantOwner == CursorLocal())) return GearShape();
  Shape(0, true);
}
