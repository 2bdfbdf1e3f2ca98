#include "game/GameMouseServices.h"

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "control/Z_Input.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Rect.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "game/StartUp.h"
#include "game/World.h"
#include "hud/InGameInterface.h"
#include "net/GameCommands.h"
#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/WalkableSurfaceManager.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"

namespace {

constexpr ObjectHandle kNoObject = object_handle::kNone;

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

bool MouseSeesBuilding(const Building& b) {
  const BuildingServices& s = BuildingServices::Installed();
  return !s.seenByLocalPlayer || s.seenByLocalPlayer(b);
}

ObjectHandle MousePickBuilding(const GameMouse::Ray& ray) {
  Building* b = BuildingManager::FirstHitByRay(ray.origin, ray.direction, false);
  return b && !b->IsDeadOrRemoved() && MouseSeesBuilding(*b) ? ObjectHandle(b->GetHandle()) : kNoObject;
}

ObjectHandle MousePickObject(const GameMouse::Ray& ray) {
  Object* o = ObjectManager::Instance().FindSelectableUnderRay(ray.origin, ray.direction, false, true);
  return o ? ObjectHandle(o->GetHandle()) : kNoObject;
}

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

ObjectHandle MousePickBuildingVisual(const GameMouse::Ray& ray) {
  VisualBuilding* v = VisualBuildingManager::PickVisual(ray.origin, ray.direction);
  return v ? v->GetBuildingHandle() : kNoObject;
}

ObjectHandle MousePickObjectVisual(const GameMouse::Ray& ray) {
  VisualObject* v = VisualObjectManager::Instance().FindUnderRay(ray.origin, ray.direction, false, false);
  const Object* o = v ? v->GetObject() : nullptr;
  return o ? ObjectHandle(o->GetHandle()) : kNoObject;
}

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

bool MouseReachableFromBuilding(ObjectHandle building, const Z_Vector& point) {
  const Building* b = GetBuildingByHandle(building);
  if (!b) return false;
  PathFinder* finder = PathFinder::Global();
  return !finder || finder->IsReachable(b->position, point, PathRequest{});
}

void MouseClearUnitHover() {
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) n->value->highlighted = 0;
  SelectionManager::ClearHoveredUnits();
}

void InstallMouseServices() {
  GameMouse::Services& s = GameMouse::services;
  s.overInterface = &InGameInterface::IsPixelOverWindow;
  s.groundPoint = [](const GameMouse::Ray& ray, Z_Vector& out) {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain && terrain->IntersectRay(ray.origin, ray.direction, out, nullptr);
  };
  s.pickUnit = [](const GameMouse::Ray& ray, bool skipDead) {
    return MouseHandleOf(UnitManager::UnitUnderRay(MouseUnitRay(ray), skipDead));
  };
  s.pickBuilding = &MousePickBuilding;
  s.pickObject = &MousePickObject;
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
  s.terrainHeight = [](float x, float y) {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain ? terrain->GetHeight(x, y) : 0.0f;
  };
  s.reachableByUnit = &MouseReachableByUnit;
  s.reachableFromBuilding = &MouseReachableFromBuilding;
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
  s.selectionSpeech = [](ObjectHandle unit) {
    if (const Unit* u = GetUnitByHandle(unit)) GameAudio::PlaySpeechEvent(4, u->typeId, false, 1.0f);
  };
  s.unitOwner = [](ObjectHandle unit) {
    const Unit* u = GetUnitByHandle(unit);
    return u ? u->GetOwner() : -1;
  };
  s.localPlayer = &PlayerManager::GetLocalPlayerIndex;
  s.splashWater = [](const Z_Vector& at, float size, float strength, bool force) {
    World::Battle().SplashWater(at.x, at.y, size, strength, force);
  };
}

void InstallSelectionServices() {
  SelectionManager::Services& s = SelectionManager::services;
  s.unitInWorld = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u && u->limboReason == 0 && u->garrisonBuilding == object_handle::kNone;
  };
  s.unitOwner = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u ? u->GetOwner() : -1;
  };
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
  s.unitDeadOrDying = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return !u || u->IsDeadOrDying();
  };
  s.unitOrderLess = [](ObjectHandle a, ObjectHandle b) {
    const Unit* ua = GetUnitByHandle(a);
    const Unit* ub = GetUnitByHandle(b);
    if (!ua || !ub) return ua != nullptr && ub == nullptr;
    // Units of one type stand together, in the order they were picked.
    return ua->typeId < ub->typeId;
  };
  s.markPlayerSelected = [](ObjectHandle h, bool on) {
    if (Unit* u = GetUnitByHandle(h)) u->selectedByPlayer = on ? 1 : 0;
  };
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
  s.localKey = [](ObjectHandle h) {
    if (const Unit* u = GetUnitByHandle(h)) return u->localControlGroup;
    if (const Building* b = GetBuildingByHandle(h)) return b->localControlGroup;
    return -1;
  };
  s.setLocalKey = [](ObjectHandle h, int32_t key) {
    if (Unit* u = GetUnitByHandle(h)) u->localControlGroup = key;
    else if (Building* b = GetBuildingByHandle(h)) b->localControlGroup = key;
  };
  s.playerThings = [](int32_t player, bool buildings, ObjectHandle* out, uint32_t max) {
    uint32_t n = 0;
    if (buildings) {
      BuildingManager::Cursor c = nullptr;
      for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b && n < max;
           b = BuildingManager::NextBuildingOfPlayer(player, c))
        if (!b->IsDeadOrRemoved()) out[n++] = ObjectHandle(b->GetHandle());
    } else {
      UnitManager::Cursor c = nullptr;
      for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u && n < max; u = UnitManager::GetNextPlayerUnit(player, c))
        out[n++] = ObjectHandle(u->GetHandle());
    }
    return n;
  };
  SelectionManager::endModesForControlGroup = [] {
    GameMouse::EndPlacement();
    GameMouse::CancelSpellTargeting();
  };
  s.soundPlaying = &GameAudio::IsSoundPlaying;
  SelectionManager::endAbilityTargeting = &GameMouse::CancelAbilityTargeting;
}

}  // namespace

void GameMouseServices::Install() {
  InstallMouseServices();
  InstallSelectionServices();
}

void GameMouseServices::InitForBattle() {
  if (!GameMouse::Init()) ShowFatalMessageAndExit(u"Game Mouse could not be initialized.");
}
