/*
 * Connects the mouse and the selection code to the game by filling their tables of function
 * pointers. Picks go from a screen ray or rectangle to a manager and come back as object handles;
 * a handle is then turned into a struct of facts, and a chosen order goes out as a GameCommands
 * call. Handles are resolved again on each call, so an entry answers with a neutral value when its
 * object is gone. Terrain, path finder, fog and players are also read at call time, so the tables
 * hold no battle state. GameMouseServices::Install fills the tables, and InitForBattle starts the
 * mouse itself.
 */
#include "game/GameMouseServices.h"

#include <algorithm>
#include <cfloat>

#include "audio/GameAudio.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "control/Z_Input.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Rect.h"
#include "effects/EffectManager.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_ColorFloat.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/HudGearHooks.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "game/StartUp.h"
#include "game/World.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "net/GameCommands.h"
#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/WalkableSurfaceManager.h"
#include "powers/GlobalSpellManager.h"
#include "units/UnitEconomyServices.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"

namespace {

constexpr ObjectHandle kNoObject = object_handle::kNone;

// Copies the ray field by field, because the unit manager has its own ray type; the length goes
// along, while the building and object picks pass on only origin and direction.
UnitPickRay MouseUnitRay(const GameMouse::Ray& r) {
  UnitPickRay u;
  u.ox = r.origin.x, u.oy = r.origin.y, u.oz = r.origin.z;
  u.dx = r.direction.x, u.dy = r.direction.y, u.dz = r.direction.z;
  u.length = r.length;
  return u;
}

UnitScreenRect MouseUnitRect(const GameMouse::Rect& r) {
  UnitScreenRect u;
  u.left = r.left, u.top = r.top, u.right = r.right, u.bottom = r.bottom;
  return u;
}

ObjectHandle MouseHandleOf(const Unit* u) { return u ? ObjectHandle(u->GetHandle()) : kNoObject; }

// The sight test is an optional hook of the building services. While it is not installed, every
// building counts as seen, so picking still works without it.
bool MouseSeesBuilding(const Building& b) {
  const BuildingServices& s = BuildingServices::Installed();
  return !s.seenByLocalPlayer || s.seenByLocalPlayer(b);
}

// Only the first building hit is tested. If that one is dead or unseen the answer is kNoObject,
// even when a valid building stands further along the ray.
ObjectHandle MousePickBuilding(const GameMouse::Ray& ray) {
  Building* b = BuildingManager::FirstHitByRay(ray.origin, ray.direction, false);
  return b && !b->IsDeadOrRemoved() && MouseSeesBuilding(*b) ? ObjectHandle(b->GetHandle()) : kNoObject;
}

ObjectHandle MousePickObject(const GameMouse::Ray& ray) {
  Object* o = ObjectManager::Instance().FindSelectableUnderRay(ray.origin, ray.direction, false, true);
  return o ? ObjectHandle(o->GetHandle()) : kNoObject;
}

// Null from the manager becomes kNoObject here, as in the other pick helpers, so callers compare
// handles and never hold a pointer.
ObjectHandle MouseLastBuildingInRect(const GameMouse::Rect& r) {
  Building* b = BuildingManager::LastSeenInScreenRect(Z_Rect(r.left, r.top, r.right, r.bottom));
  return b ? ObjectHandle(b->GetHandle()) : kNoObject;
}

ObjectHandle MouseLastObjectInRect(const GameMouse::Rect& r) {
  Object* o = ObjectManager::Instance().LastSelectableInScreenRect(Z_Rect(r.left, r.top, r.right, r.bottom));
  return o ? ObjectHandle(o->GetHandle()) : kNoObject;
}

ObjectHandle MousePickGhost(const GameMouse::Ray& ray) {
  GhostBuilding* g = GhostBuildingManager::PickGhost(ray.origin, ray.direction);
  return g ? ObjectHandle(g->GetHandle()) : kNoObject;
}

// Picks by the drawn visual but returns the handle of the building it belongs to, so the caller
// gets the same sort of handle as from MousePickBuilding. Unlike there, no dead or seen test is
// added.
ObjectHandle MousePickBuildingVisual(const GameMouse::Ray& ray) {
  VisualBuilding* v = VisualBuildingManager::PickVisual(ray.origin, ray.direction);
  return v ? v->GetBuildingHandle() : kNoObject;
}

// Two lookups can fail here: no visual under the ray, or a visual whose object is gone. Both end
// in kNoObject.
ObjectHandle MousePickObjectVisual(const GameMouse::Ray& ray) {
  VisualObject* v = VisualObjectManager::Instance().FindUnderRay(ray.origin, ray.direction, false, false);
  const Object* o = v ? v->GetObject() : nullptr;
  return o ? ObjectHandle(o->GetHandle()) : kNoObject;
}

// The returned surface pointer serves only as the yes or no; the point itself comes back through
// out, which callers should read only after true.
bool MouseSurfacePoint(const GameMouse::Ray& ray, Z_Vector& out) {
  return WalkableSurfaceManager::PickSurfacePoint(Z_LineSegment(ray.origin, ray.direction), out, 0) != nullptr;
}

// Without a path finder (no battle grids) every point counts as reachable,
// as the orders' own reach tests take it.
bool MouseReachableByUnit(ObjectHandle unit, const Z_Vector& point) {
  const Unit* u = GetUnitByHandle(unit);
  if (!u) return false;
  PathFinder* finder = PathFinder::Global();
  return !finder || finder->IsReachable(u->position, point, u->pathRequest);
}

// A building has no path request of its own, so a default one is used, where MouseReachableByUnit
// passes the request of the unit. A handle that no longer resolves is unreachable, even without a
// path finder.
bool MouseReachableFromBuilding(ObjectHandle building, const Z_Vector& point) {
  const Building* b = GetBuildingByHandle(building);
  if (!b) return false;
  PathFinder* finder = PathFinder::Global();
  return !finder || finder->IsReachable(b->position, point, PathRequest{});
}

// Hover is kept in two places, a mark on each unit and the list in SelectionManager. Both are
// cleared together; clearing one alone would leave units highlighted that the list no longer
// knows, or the reverse.
void MouseClearUnitHover() {
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) n->value->highlighted = 0;
  SelectionManager::ClearHoveredUnits();
}

// Fills GameMouse::services. Lambdas stand where arguments must be converted or a missing object
// handled; where the signature already fits, the function's address is stored and called afresh
// each time.
void InstallMouseServices() {
  GameMouse::Services& s = GameMouse::services;
  s.overInterface = &InGameInterface::IsPixelOverWindow;
  // The largest float stands for the ground point under the pointer.
  s.placeAllySignal = [](int32_t mode) {
    // Mode 6 has its own signal; every other mode value falls to SendAllySignal5.
    if (mode == 6) HudAlerts::Global().SendAllySignal6(FLT_MAX, FLT_MAX, false);
    else HudAlerts::Global().SendAllySignal5(FLT_MAX, FLT_MAX, false);
  };
  // Without a terrain this returns false and leaves out untouched, so the result must be checked
  // before the point is used.
  s.groundPoint = [](const GameMouse::Ray& ray, Z_Vector& out) {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain && terrain->IntersectRay(ray.origin, ray.direction, out, nullptr);
  };
  s.pickUnit = [](const GameMouse::Ray& ray, bool skipDead) {
    return MouseHandleOf(UnitManager::UnitUnderRay(MouseUnitRay(ray), skipDead));
  };
  s.pickBuilding = &MousePickBuilding;
  s.pickObject = &MousePickObject;
  // Goes through FindUnderRay, where pickObject goes through FindSelectableUnderRay, so one ray
  // can give different answers from the two. Keep them apart: this one serves targets, the other
  // selection.
  s.pickTargetObject = [](const GameMouse::Ray& ray) {
    Object* o = ObjectManager::Instance().FindUnderRay(ray.origin, ray.direction, false, true);
    return o ? ObjectHandle(o->GetHandle()) : kNoObject;
  };
  s.lastBuildingInRect = &MouseLastBuildingInRect;
  s.lastObjectInRect = &MouseLastObjectInRect;
  s.pickGhost = &MousePickGhost;
  s.pickBuildingVisual = &MousePickBuildingVisual;
  s.pickObjectVisual = &MousePickObjectVisual;
  s.surfacePoint = &MouseSurfacePoint;
  s.overWalkableSurface = [](const GameMouse::Ray& ray) {
    Z_Vector unused;
    return MouseSurfacePoint(ray, unused);
  };
  // Height 0 stands for a missing terrain, and the caller cannot tell it from ground that really
  // lies at 0.
  s.terrainHeight = [](float x, float y) {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain ? terrain->GetHeight(x, y) : 0.0f;
  };
  s.reachableByUnit = &MouseReachableByUnit;
  s.reachableFromBuilding = &MouseReachableFromBuilding;
  // Uses the movement mask of a default PathRequest, so the answer is about the point in general
  // and not about the unit that is selected.
  s.pointPassable = [](const Z_Vector& point) {
    return Passability::IsPointPassable(PathFinder::Global(), PathRequest{}.movementMask, point);
  };
  s.hoverUnitsAtRay = [](const GameMouse::Ray& ray) { UnitManager::HighlightUnitUnderCursor(MouseUnitRay(ray)); };
  s.hoverUnitsInRect = [](const GameMouse::Rect& r) { UnitManager::HighlightUnitsInRect(MouseUnitRect(r)); };
  s.hoverBuildingsInRect = [](const GameMouse::Rect& r) { BuildingManager::HoverByRect(r.left, r.top, r.right, r.bottom); };
  s.clearUnitHover = &MouseClearUnitHover;
  s.clickSelectUnits = [](const GameMouse::Ray& ray) { UnitManager::ClickSelect(MouseUnitRay(ray)); };
  s.selectSameKind = [](const GameMouse::Ray& ray) { UnitManager::SelectSameKind(MouseUnitRay(ray)); };
  s.boxSelectUnits = [](const GameMouse::Rect& r) { UnitManager::BoxSelect(MouseUnitRect(r), false); };
  // The type is read from the unit at the moment of the call; a handle that no longer resolves
  // plays nothing.
  s.selectionSpeech = [](ObjectHandle unit) {
    if (const Unit* u = GetUnitByHandle(unit)) GameAudio::PlaySpeechEvent(4, u->typeId, false, 1.0f);
  };
  // An unresolved handle gives -1, which is no player index, so it cannot match the local player
  // by accident as 0 could.
  s.unitOwner = [](ObjectHandle unit) {
    const Unit* u = GetUnitByHandle(unit);
    return u ? u->GetOwner() : -1;
  };
  s.localPlayer = &PlayerManager::GetLocalPlayerIndex;
  s.splashWater = [](const Z_Vector& at, float size, float strength, bool force) {
    World::Battle().SplashWater(at.x, at.y, size, strength, force);
  };
}

// Fills SelectionManager::services and two hooks that sit on SelectionManager itself. Queries
// answer for a missing object with a fixed value, and the mark setters then do nothing, so a
// selection may still hold handles of things that have gone.
void InstallSelectionServices() {
  SelectionManager::Services& s = SelectionManager::services;
  // All three must hold: the unit exists, its limbo reason is 0, and it is in no garrison. A
  // garrisoned unit still resolves by its handle, so the lookup alone would not be enough.
  s.unitInWorld = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u && u->limboReason == 0 && u->garrisonBuilding == object_handle::kNone;
  };
  s.unitOwner = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u ? u->GetOwner() : -1;
  };
  // Gives -1 also when the unit exists but has no type record, so a caller that gets a type of 0
  // or more can rely on the record being there.
  s.unitType = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u && u->unitType ? u->typeId : -1;
  };
  s.unitIsWorker = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u && u->IsWorker();
  };
  s.unitIsHero = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u && u->unitType && u->unitType->heroFlag != 0;
  };
  // A unit that cannot be found counts as dead, which lets callers drop stale handles with the
  // same test as dead units.
  s.unitDeadOrDying = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return !u || u->IsDeadOrDying();
  };
  // The comparison for sorting a selection by unit type. Two units of type 7 compare as equal both
  // ways, so their picked order survives only if the caller sorts stably.
  s.unitOrderLess = [](ObjectHandle a, ObjectHandle b) {
    const Unit* ua = GetUnitByHandle(a);
    const Unit* ub = GetUnitByHandle(b);
    // Units that resolve come before those that do not. With a live and b gone, (a, b) is true and
    // (b, a) false; with both gone it is false both ways, as a sort's comparison needs.
    if (!ua || !ub) return ua != nullptr && ub == nullptr;
    // Units of one type stand together, in the order they were picked.
    return ua->typeId < ub->typeId;
  };
  s.markPlayerSelected = [](ObjectHandle h, bool on) {
    if (Unit* u = GetUnitByHandle(h)) u->selectedByPlayer = on ? 1 : 0;
  };
  // Seen is the default: a missing unit, a battle without fog and the local player's own units all
  // pass before the sight mark on the unit is read. The null test must stay first, since the later
  // terms use the unit.
  s.unitSeen = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return !u || !FogOfWar::Instance().IsSetUp() || u->GetOwner() == PlayerManager::GetLocalPlayerIndex() ||
           u->isInLineOfSight != 0;
  };
  s.buildingOwner = [](ObjectHandle h) {
    const Building* b = GetBuildingByHandle(h);
    return b ? b->GetOwner() : -1;
  };
  s.buildingType = [](ObjectHandle h) {
    const Building* b = GetBuildingByHandle(h);
    return b ? b->GetType() : -1;
  };
  s.buildingSeen = [](ObjectHandle h) {
    const Building* b = GetBuildingByHandle(h);
    return !b || MouseSeesBuilding(*b);
  };
  s.markBuildingSelected = [](ObjectHandle h, bool on) {
    if (Building* b = GetBuildingByHandle(h)) on ? b->Select() : b->Deselect();
  };
  s.markBuildingHovered = [](ObjectHandle h, bool on) {
    if (Building* b = GetBuildingByHandle(h)) on ? b->SetHovered(true) : b->Unhover();
  };
  s.objectSelectableBy = [](ObjectHandle h, int32_t player) {
    const Object* o = GetObjectByHandle(h);
    return o && o->IsSelectableBy(player);
  };
  s.markObjectSelected = [](ObjectHandle h, bool on) {
    if (Object* o = GetObjectByHandle(h)) on ? o->Select() : o->Deselect();
  };
  s.markObjectHovered = [](ObjectHandle h, bool on) {
    if (Object* o = GetObjectByHandle(h)) o->SetHovered(on);
  };
  s.localPlayer = &PlayerManager::GetLocalPlayerIndex;
  s.playerTeam = &PlayerManager::GetPlayerTeam;
  s.playerActive = &PlayerManager::IsPlayerActive;
  s.setAllied = [](int32_t a, int32_t b, bool allied) {
    if (Player* p = PlayerManager::GetPlayer(a)) allied ? p->SetAlliedWith(b) : p->SetNotAlliedWith(b);
  };
  s.modifiers = &Z_Input::GetModifierFlags;
  s.unitLimbo = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u ? u->limboReason : 0;
  };
  // Tries the handle as a unit and then as a building; -1 means it is neither. setLocalKey looks
  // in the same order, so a value written there is read back from the same object.
  s.localKey = [](ObjectHandle h) {
    if (const Unit* u = GetUnitByHandle(h)) return u->localControlGroup;
    if (const Building* b = GetBuildingByHandle(h)) return b->localControlGroup;
    return -1;
  };
  s.setLocalKey = [](ObjectHandle h, int32_t key) {
    if (Unit* u = GetUnitByHandle(h)) u->localControlGroup = key;
    else if (Building* b = GetBuildingByHandle(h)) b->localControlGroup = key;
  };
  // Writes into the caller's array, which must have room for max handles, and returns how many
  // were written. With max 2 and three live buildings it stores two and returns 2, so a full array
  // may mean that more exist.
  s.playerThings = [](int32_t player, bool buildings, ObjectHandle* out, uint32_t max) {
    uint32_t n = 0;
    if (buildings) {
      BuildingManager::Cursor c = nullptr;
      // The limit is tested against n, which grows only for buildings that are stored, so dead
      // ones passed over do not use up room.
      for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b && n < max;
           b = BuildingManager::NextBuildingOfPlayer(player, c))
        if (!b->IsDeadOrRemoved()) out[n++] = ObjectHandle(b->GetHandle());
    } else {
      // No dead test is made on this branch, unlike for buildings; the handles are whatever the
      // unit manager's walk yields, and a caller that wants living units must ask unitDeadOrDying.
      UnitManager::Cursor c = nullptr;
      for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u && n < max; u = UnitManager::GetNextPlayerUnit(player, c))
        out[n++] = ObjectHandle(u->GetHandle());
    }
    return n;
  };
  // Lets the selection code end a building placement or spell targeting that the mouse has under
  // way, without calling GameMouse directly. Ability targeting has a hook of its own below.
  SelectionManager::endModesForControlGroup = [] {
    GameMouse::CancelBuildingPlacement();
    GameMouse::CancelSpellTargeting();
  };
  s.soundPlaying = &GameAudio::IsSoundPlaying;
  SelectionManager::endAbilityTargeting = &GameMouse::CancelAbilityTargeting;
}

// ---- what the click commands and cursors read ----

const Unit* MouseUnitRef(ObjectHandle h) {
  // The kind in the handle is checked before the lookup, so a building's or object's handle gives
  // null here. The facts functions lean on this: each returns false for a handle of another kind.
  return object_handle::KindOf(h) == object_handle::kUnit ? GetUnitByHandle(h) : nullptr;
}
const Building* MouseBuildingRef(ObjectHandle h) {
  return object_handle::KindOf(h) == object_handle::kBuilding ? GetBuildingByHandle(h) : nullptr;
}
const Object* MouseObjectRef(ObjectHandle h) {
  return object_handle::KindOf(h) == object_handle::kMapObject ? GetObjectByHandle(h) : nullptr;
}

// Copies what the mouse needs to know of a unit into f. False means no such unit and leaves f
// untouched; a dead unit still gives true, with deadOrDying set, so callers must look at that flag
// too.
bool MouseUnitFacts(ObjectHandle h, GameMouse::UnitFacts& f) {
  const Unit* u = MouseUnitRef(h);
  if (!u) return false;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const FogOfWar& fog = FogOfWar::Instance();
  f.owner = u->GetOwner();
  f.type = u->typeId;
  f.validType = u->unitType != nullptr;
  f.deadOrDying = u->IsDeadOrDying();
  f.removed = object_handle::IsInactive(u->GetHandle());
  f.passive = u->IsNonCombatant();
  f.worker = u->IsWorker();
  f.healer = u->IsHealer();
  f.healthFraction = u->GetHealthFraction();
  // Reads two fields set just above, so it must stay below them. A living unit at 0.99 is healable
  // and one at 1.0 is not; a dead unit at 0.0 is kept out by the first term.
  f.healable = !f.deadOrDying && f.healthFraction < 1.0f;
  f.hero = u->unitType && u->unitType->heroFlag != 0;
  f.canConstruct = u->CanConstructBuildings();
  f.mayGarrison = u->unitType && u->unitType->garrisonFlag != 0;
  f.missileWeapon = u->GetMissileWeaponType() != -1;
  f.carriesGoods = u->IsCarryingHarvest() || u->IsCarryingMinedSupplies();
  // Ownership settles this before the fog is asked, so the local player's own units are in sight
  // at all times. It uses f.owner, which must be filled by then.
  f.inSight = !fog.IsSetUp() || f.owner == local || fog.IsUnitInLOS(local, u);
  f.revealed = !u->IsHiddenFromPlayer(local);
  f.orderState = u->orderController.state;
  f.orderSubState = u->orderController.subState;
  f.idle = u->orderController.GetFrontSuborderType() == 0;
  f.position = u->position;
  return true;
}

// Fills f for a building, dead ones included. Fields that depend on the type record or on a
// catapult are written only when there is one, so the caller must hand in a freshly made struct or
// old values stay in them.
bool MouseBuildingFacts(ObjectHandle h, GameMouse::BuildingFacts& f) {
  const Building* b = MouseBuildingRef(h);
  if (!b) return false;
  const BuildingTypeRecord* t = b->GetTypeRecord();
  f.owner = b->GetOwner();
  f.type = b->GetType();
  f.state = b->GetState();
  f.destroyed = b->IsDeadOrRemoved();
  f.inSight = MouseSeesBuilding(*b);
  if (t) {
    f.attackable = t->attackable != 0;
    f.garrison = t->garrisonFlag != 0;
    f.repair = true;
    f.delivery = t->dropOffFlag != 0;
    f.rally = t->rallyPointFlag != 0;
    f.workA = t->harvestFlag != 0;
    f.workB = t->mineFlag != 0;
    // One trainable slot holding 0 or more is enough; a negative number marks an empty slot. For
    // -1, -1, 12, -1, -1, -1 the flag turns true at the third slot and stays so.
    for (int32_t u : {t->trainable0, t->trainable1, t->trainable2, t->trainable3, t->trainable4, t->trainable5})
      f.trainsUnits = f.trainsUnits || u >= 0;
  }
  f.upgrading = b->IsUpgrading();
  f.needsRepair = b->NeedsRepair();
  f.hitPointFraction = b->GetHitPointFraction();
  f.armed = b->IsArmed();
  // The catapult is a separate object found by the building's handle. Both fields keep their
  // initial values for a building without one, so hasCatapult should be read before catapultReady.
  if (const Catapult* c = CatapultManager::ForBuilding(h)) {
    f.hasCatapult = true;
    f.catapultReady = c->IsReadyToFire();
  }
  // The linked object may be absent, and then the result is false. Its resource kind counts only
  // while it still holds a resource, the same rule as holdsResourceKind0 in MouseObjectFacts.
  const Object* site = GetObjectByHandle(b->GetLinkedObject());
  f.workSiteResourceKind0 = site && site->HoldsResource() && site->IsResourceKind0();
  f.position = b->position;
  return true;
}

// The kind check comes first, so GhostBuildingManager is asked only about ghost handles.
bool MouseGhostFacts(ObjectHandle h, GameMouse::GhostFacts& f) {
  const GhostBuilding* g =
      object_handle::KindOf(h) == object_handle::kGhostBuilding ? GhostBuildingManager::Get(h) : nullptr;
  if (!g) return false;
  f.owner = g->GetPlayer();
  f.type = g->GetType();
  f.state = g->GetState();
  f.taken = g->IsSiteGhost();
  f.rotation = g->rotation;
  f.position = g->position;
  return true;
}

// A dead object returns false here, whereas units and buildings return true and report death in a
// field. The part under the type record keeps its initial values when the record is missing.
bool MouseObjectFacts(ObjectHandle h, GameMouse::ObjectFacts& f) {
  const Object* o = MouseObjectRef(h);
  if (!o || o->IsDead()) return false;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const ObjectTypeRecord* t = GetObjectTypeRecord(o->GetTypeId());
  const FogOfWar& fog = FogOfWar::Instance();
  f.type = o->GetTypeId();
  if (t) {
    f.attackable = t->destroyableByAnyone != 0;
    // Gear numbers start at 0, so a negative useGear means the type has none and cannot be the
    // target of such a command.
    f.commandTarget = t->useGear >= 0;
    f.unpickable = t->pickSkip != 0;
    // Types without the knowledge gate are known to all; only for gated ones is the local player's
    // knowledge asked.
    f.known = t->knowledgeGated == 0 || o->IsKnownToPlayer(local);
  }
  f.gearType = HudGearHooks::ObjectGearType(*o);
  f.occupantOwner = HudGearHooks::OccupantOwner(*o);
  f.holdsResource = o->HoldsResource();
  f.holdsResourceKind0 = f.holdsResource && o->IsResourceKind0();
  f.workSiteA = o->IsWorkSiteTypeA();
  f.workSiteB = o->IsWorkSiteTypeB();
  f.workSite = f.workSiteA || f.workSiteB;
  f.inSight = !fog.IsSetUp() || fog.IsObjectInLOS(local, o);
  f.selectable = o->IsSelectableBy(local);
  f.position = o->position;
  return true;
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and sets alpha to 1. For
// 0xFF8000 that gives 1.0, 128 / 255 = about 0.502, and 0.0.
Z_ColorFloat MouseColour(uint32_t rgb) {
  return Z_ColorFloat(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                      1.0f);
}

// A flash on whatever the handle names: a unit, a building's visual, an
// object's visual or a ghost (count: its direction).
void MouseFlash(ObjectHandle h, uint32_t rgb, uint32_t ms, int32_t count, float strength) {
  // Read once for the three kinds that take the start time as an argument; Unit::Flash is given
  // none.
  const uint32_t now = GameClock::Instance().gameTime;
  const Z_ColorFloat c = MouseColour(rgb);
  switch (object_handle::KindOf(h)) {
    case object_handle::kUnit:
      if (Unit* u = GetUnitByHandle(h)) u->Flash(c, ms, count, strength);
      break;
    case object_handle::kBuilding:
      if (Building* b = GetBuildingByHandle(h))
        if (VisualBuilding* v = VisualBuildingManager::Get(b->visual)) v->Flash(Z_Color(c.r, c.g, c.b), ms, count, strength, now);
      break;
    case object_handle::kMapObject:
      if (Object* o = GetObjectByHandle(h))
        if (VisualObject* v = o->GetVisual()) v->StartFlash(Z_Color(c.r, c.g, c.b), ms, uint32_t(count), strength, now);
      break;
    case object_handle::kGhostBuilding:
      // The ghost's flash takes count before ms, the other way round from the unit, building and
      // object calls. Both are plain integers, so a swap would compile without complaint.
      if (GhostBuilding* g = GhostBuildingManager::Get(h)) g->StartFlash(Z_Color(c.r, c.g, c.b), count, ms, strength, now);
      break;
    default: break;
  }
}

// The mask drops the top byte, leaving the 24 bits that MouseColour reads: 0xFF2040C0 becomes
// 0x2040C0. White stands in when there is no local player.
uint32_t MouseLocalColour() {
  const Player* p = PlayerManager::GetPlayer(PlayerManager::GetLocalPlayerIndex());
  return p ? (p->colour & 0xFFFFFFu) : 0xFFFFFFu;
}

// Fills the three remaining tables of GameMouse: world for what clicks and cursors read, orders
// for the commands they issue, and feedback for flashes and speech; the cursor effect hook is set
// last.
void InstallMouseOrders() {
  GameMouse::World& w = GameMouse::world;
  w.unit = &MouseUnitFacts;
  w.building = &MouseBuildingFacts;
  w.ghost = &MouseGhostFacts;
  w.object = &MouseObjectFacts;
  // The target may be a unit or a building; a handle of another kind leaves t null and gives
  // false. One weapon able to hit is enough, and a building without weapons gives false.
  w.weaponCanTarget = [](ObjectHandle building, ObjectHandle target) {
    const Building* b = MouseBuildingRef(building);
    const SceneObject* t = MouseUnitRef(target) ? static_cast<const SceneObject*>(MouseUnitRef(target))
                                                 : static_cast<const SceneObject*>(MouseBuildingRef(target));
    if (!b || !t) return false;
    for (auto* n = b->Weapons().Head(); n; n = n->next)
      if (n->value->CanTarget(t)) return true;
    return false;
  };
  // The work test belongs to the unit economy and may not be installed; until it is, no unit can
  // work anywhere.
  w.canWorkAt = [](ObjectHandle object, ObjectHandle unit) {
    const Unit* u = MouseUnitRef(unit);
    const UnitEconomyServices& e = UnitEconomyServices::Get();
    return u && e.unitCanWorkAt && e.unitCanWorkAt(*u, object);
  };
  w.allied = &PlayerManager::AreAllied;
  w.enemies = &PlayerManager::AreEnemies;
  w.pointInSight = [](const Z_Vector& p) {
    const FogOfWar& fog = FogOfWar::Instance();
    return !fog.IsSetUp() || fog.IsPositionInLOS(PlayerManager::GetLocalPlayerIndex(), p.x, p.y);
  };
  w.localColour = &MouseLocalColour;
  w.spellValidTarget = [](int32_t spell, const Z_Vector& p) {
    return GlobalSpellManager::IsValidTargetPoint(p, spell, PlayerManager::GetLocalPlayerIndex());
  };
  w.peekModifier = &GameCommands::PeekModifier;
  w.heldModifiers = &Z_Input::GetModifierFlags;
  w.gameTime = [] { return GameClock::Instance().gameTime; };
  // The local player's side decides when a large group with a hero answers
  // type by type, and how long each type waits; a side without a threshold
  // never answers so.
  w.ackParams = [](ObjectHandle) {
    // A default AckParams is returned as it stands when the side has no usable record, so the
    // defaults in that struct are what switch the type-by-type answers off.
    GameMouse::AckParams p;
    const Player* local = PlayerManager::GetLocalPlayer();
    const PlayerSideRecord* side = local ? GetPlayerSideRecord(local->side) : nullptr;
    if (!side || !side->present || side->groupAckThreshold <= 0) return p;
    p.groupThreshold = uint32_t(side->groupAckThreshold);
    // Negative record values are raised to 0 before the cast. Without that, -1 would turn into
    // 4294967295 as an unsigned number and become a huge threshold or delay.
    p.countThreshold = uint32_t(std::max(side->typeAckThreshold, 0));
    p.delayRange = uint32_t(std::max(side->ackDelayRange, 0));
    p.baseDelay = uint32_t(std::max(side->ackBaseDelay, 0));
    return p;
  };

  // The lambdas below only reorder and narrow arguments for GameCommands; no check of owner or
  // target is made here, so that has to be done before an order is called.
  GameMouse::Orders& o = GameMouse::orders;
  o.moveTo = [](uint8_t k, const Z_Vector& p) { GameCommands::AddMoveToPositionCommand(k, p.x, p.y, p.z); };
  o.unitTarget = [](uint8_t k, ObjectHandle u, const Z_Vector& p) { GameCommands::AddUnitTargetCommand(k, p.x, p.y, u); };
  o.attackUnit = &GameCommands::AddAttackUnitCommand;
  o.attackPosition = [](uint8_t k, const Z_Vector& p) { GameCommands::AddAttackPositionCommand(k, p.x, p.y, p.z); };
  o.guardObject = &GameCommands::AddGuardObjectCommand;
  o.guardLocation = [](uint8_t k, const Z_Vector& p) { GameCommands::AddGuardLocationCommand(k, p.x, p.y, p.z); };
  o.patrol = [](uint8_t k, const Z_Vector& p) { GameCommands::AddPatrolCommand(k, p.x, p.y); };
  o.directMove = [](uint8_t k, const Z_Vector& p) { GameCommands::AddDirectMoveCommand(k, p); };
  o.garrison = &GameCommands::AddGarrisonCommand;
  // The mode is narrowed to 16 bits, so it must lie in 0 to 65535; -1 would be sent as 65535. The
  // building type, spell and gear numbers further down are narrowed the same way.
  o.buildingTarget = [](uint8_t k, ObjectHandle b, const Z_Vector& p, int32_t mode) {
    GameCommands::AddBuildingTargetCommand(k, uint16_t(mode), p.x, p.y, p.z, b);
  };
  o.objectTarget = [](uint8_t k, ObjectHandle obj, const Z_Vector& p) {
    GameCommands::AddObjectTargetCommand(k, p.x, p.y, p.z, obj);
  };
  o.construct = [](uint8_t k, bool shift, int32_t type, const Z_Vector& p, const Z_Quaternion& q) {
    GameCommands::AddConstructBuildingCommand(k, shift, uint16_t(type), p.x, p.y, q);
  };
  o.rallyOnBuilding = [](uint8_t k, const Z_Vector& p, ObjectHandle b) {
    GameCommands::AddRallyPointOnBuildingCommand(k, p.x, p.y, p.z, b);
  };
  o.setRally = &GameCommands::AddSetRallyPointCommand;
  o.catapultFire = [](const Z_Vector& p) { GameCommands::AddCatapultFireCommand(false, p.x, p.y, p.z); };
  o.buildingAttackUnit = &GameCommands::AddBuildingAttackUnitCommand;
  o.buildingAttackBuilding = &GameCommands::AddBuildingAttackBuildingCommand;
  o.selectionAnimation = &GameCommands::AddSelectionAnimationCommand;
  o.markOrder = &GameCommands::AddSetOrderFlagBCommand;
  // The caster is always the local player, looked up when the order is given and not when the
  // table is filled.
  o.castSpell = [](int32_t spell, const Z_Vector& p, ObjectHandle unit) {
    GameCommands::AddCastGlobalSpellCommand(PlayerManager::GetLocalPlayerIndex(), uint16_t(spell), unit, p);
  };
  // The first argument is accepted to fit the table's signature but is not passed on, since this
  // command call takes none.
  o.objectGearOnLocation = [](uint8_t, int32_t gear, const Z_Vector& p) {
    GameCommands::AddObjectGearOnLocationCommand(uint16_t(gear), p.x, p.y, p.z);
  };

  GameMouse::Feedback& f = GameMouse::feedback;
  f.flash = &MouseFlash;
  // Returns whether a sound was started, not just whether the unit was found: a result of 0 from
  // PlaySpeechEvent counts as no speech.
  f.speech = [](int32_t event, ObjectHandle unit) {
    const Unit* u = MouseUnitRef(unit);
    return u && GameAudio::PlaySpeechEvent(event, u->typeId, false, 1.0f) != 0;
  };
  CursorSet::playEffect = [](int32_t effect, const Z_Vector& at) { EffectManager::PlayEffectAtPosition(uint32_t(effect), at); };
}

}  // namespace

// The three calls write to separate tables and none reads what another has set, so their order
// does not matter. Calling this again just stores the same pointers once more.
void GameMouseServices::Install() {
  InstallMouseServices();
  InstallSelectionServices();
  InstallMouseOrders();
}

// Failure is not reported to the caller: if GameMouse::Init returns false, the game stops with a
// fatal message.
void GameMouseServices::InitForBattle() {
  if (!GameMouse::Init()) ShowFatalMessageAndExit(u"Game Mouse could not be initialized.");
}
