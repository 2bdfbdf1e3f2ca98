/*
 * Fills the table of callbacks through which buildings reach the rest of the game: clock, fog,
 * ground height, path finder, map objects, effects, sound and HUD. Install writes the entries into
 * the shared BuildingServices instance, pointing to a helper where the work takes several steps
 * and to a small lambda where it is brief. The helpers keep no state between calls; they look up
 * the current world, manager or object when called. Map objects come in as handles, and a handle
 * that finds no object gives false or no action. LinkObjectAt and UnlinkObject work as a pair over
 * the object's owningBuilding field, which marks who holds it.
 */
#include "game/BuildingServiceHooks.h"

#include <cmath>
#include <cstdio>

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "effects/EffectManager.h"
#include "game/BattleLoader.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/GameRenderContexts.h"
#include "game/MapBuildings.h"
#include "game/MinimapHooks.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/PlayerFactors.h"
#include "game/Trace.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "game/World.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/PlacementSearch.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

// Goes through every player index, not just the owner's, so no player's fog data is skipped. The
// fog is given the building's address, so this has to run while the building still exists.
void BuildingGone(Building& building) {
  FogOfWar& fog = FogOfWar::Instance();
  for (int32_t p = 0; p < Building::kPlayerCount; ++p) fog.RemovePlayerBuilding(p, &building);
  fog.BuildingDisableLOS(&building);
}

// Asks the battle world for its terrain on each call instead of keeping a pointer, so a change of
// map needs no new install. Without terrain the ground counts as height 0.
float TerrainHeight(float x, float y) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  return terrain ? terrain->GetHeight(x, y) : 0.0f;
}

// The map's size as the players' services give it.
void MapSize(float& width, float& height) {
  // With no mapSize service installed both outputs stay as they were, so the caller must set them
  // beforehand.
  if (PlayerServices::Get().mapSize) PlayerServices::Get().mapSize(width, height);
}

// ---- occupants ----

bool FindFreeSpot(const Unit& unit, const Z_Vector& centre, float minRadius, float maxRadius, Z_Vector& out) {
  // The unit's own radius is the size that has to fit, and the search runs between minRadius and
  // maxRadius around the centre.
  return PlacementSearch::FindFreePositionInCircles(centre, unit.radius, out, minRadius, maxRadius, false,
                                                    PathRequest{}.movementMask, &unit, nullptr, 0, false, false,
                                                    nullptr, false);
}

bool Reachable(const Unit& unit, const Z_Vector& point) {
  PathFinder* finder = PathFinder::Global();
  // Without a path finder every point counts as reachable.
  if (!finder) return true;
  PathRequest request;
  const UnitTypeRecord* type = unit.typeId >= 0 ? GetUnitTypeRecord(unit.typeId) : nullptr;
  // Only the category is taken from the unit's type; a unit without a usable type record is tested
  // with the request's defaults.
  if (type && type->present) request.pathingCategory = type->pathingCategory;
  return finder->IsReachable(unit.position, point, request);
}

bool GatherSource(ObjectHandle handle, BuildingServices::GatherSource& out) {
  const Object* o = GetObjectByHandle(handle);
  if (!o) return false;
  // An object of neither resource kind gets -1 and the call still returns true, so callers must
  // check kind as well as the result.
  out.kind = o->IsResourceKind0() ? 0 : o->IsResourceKind1() ? 1 : -1;
  out.capacity = o->GetGatherCapacity();
  out.rate = o->GetGatherRate();
  out.contained = o->GetContainedResource();
  return true;
}

bool LinkedSupply(ObjectHandle handle, float& supply) {
  const Object* o = GetObjectByHandle(handle);
  if (!o) return false;
  supply = o->GetContainedResource();
  return true;
}

SceneObject* ResourceObjectAt(const Z_Vector& at, int32_t kind) {
  Object* o = ObjectManager::Instance().FindFreeAt(at.x, at.y);
  // A used-up resource counts as no resource.
  if (!o || o->GetContainedResource() <= 0.0f) return nullptr;
  // Any kind other than 0 is tested as kind 1.
  return (kind == 0 ? o->IsResourceKind0() : o->IsResourceKind1()) ? o : nullptr;
}

// Each finished production entry is one trace line.
void TraceProduction(const Building& b, int32_t kind, int32_t id) {
  if (!trace::Enabled()) return;
  static const char* const kKinds[] = {"none", "unit", "technique", "upgrade"};
  char text[128];
  // A unit entry reads like "player 1 building 12 unit 40"; a kind outside 0 to 3 is printed as
  // "entry".
  std::snprintf(text, sizeof text, "player %d building %u %s %d", b.GetOwner(), object_handle::SlotOf(b.GetHandle()),
                kind >= 0 && kind <= 3 ? kKinds[kind] : "entry", id);
  trace::Line("production", text);
}

}  // namespace

namespace {

// The local player's finished building: a flash at it on the minimap, and
// the trace's line.
void FinishedNotice(const Z_Vector& at) {
  // The buildings a load places come complete on the loader's thread while
  // the main thread runs the interface's loading frames: nobody finished
  // them, and the interface is not the loader's to touch.
  if (!BattleLoader::loading.load()) MinimapHooks::FlashAt(MinimapHooks::kFinishedFlash, at);
  // The trace line is also written during a load; only the flash is held back then.
  if (!trace::Enabled()) return;
  char text[64];
  std::snprintf(text, sizeof text, "at %.1f, %.1f", double(at.x), double(at.y));
  trace::Line("building finished", text);
}

}  // namespace

// Takes the first living, unowned object of the type that stands at the building's x and y, and
// marks it as owned so that a second building cannot take it too. Returns kNone when there is
// none.
ObjectHandle BuildingServiceHooks::LinkObjectAt(Building& b, int32_t objectType) {
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
    Object& o = *n->value;
    if (o.GetTypeId() != objectType || o.IsDead() || o.owningBuilding) continue;
    // The tolerance amounts to equality: near 100 neighbouring floats lie about 0.0000076 apart,
    // so the building must stand on exactly the object's coordinates. Height is not compared.
    if (std::fabs(o.position.x - b.position.x) > 1e-8f || std::fabs(o.position.y - b.position.y) > 1e-8f) continue;
    o.owningBuilding = &b;
    return o.handle;
  }
  return object_handle::kNone;
}

void BuildingServiceHooks::UnlinkObject(ObjectHandle handle, const Building& b) {
  // Lets go only if this building is still the owner, so a late call cannot take the object from
  // another building.
  if (Object* o = GetObjectByHandle(handle); o && o->owningBuilding == &b) o->owningBuilding = nullptr;
}

void BuildingServiceHooks::Install() {
  BuildingServices& s = BuildingServices::Installed();
  s.now = [] { return GameClock::Instance().gameTime; };
  s.renderContext = [] { return &GameRenderContexts::Main(); };
  s.terrainHeight = &TerrainHeight;
  s.mapSize = &MapSize;
  s.invalidateBuildingSight = [](int32_t p) { FogOfWar::Instance().InvalidatePlayerBuildingLOS(p); };
  s.buildingGone = &BuildingGone;
  // The rotation is ignored; the effect is started from its position alone.
  s.playEffect = [](int32_t effect, const Z_Vector& at, const Z_Quaternion&) {
    EffectManager::PlayEffectAtPosition(uint32_t(effect), at);
  };
  // Each placed building stands in an obstacle group of its own.
  s.registerObstacle = [](Building& b) { DynamicObstacleManager::PlaceBuilding(b); };
  s.releaseObstacle = [](Building& b) { DynamicObstacleManager::RemoveBuilding(b); };
  // The three factors multiply, all taken for the unit's owner: 1.5, 1.0 and 1.2 give 1.8.
  s.unitDamageFactor = [](const Unit& u) {
    return GetDifficultyFactorFor(u.GetOwner()) * GetPlayerSlotLevelFactor(u.GetOwner()) *
           PlaceOfPowerManager::QueryEffect(PlaceOfPowerManager::kDamageToBuildings, u.GetOwner(), u);
  };
  s.clearObjectsUnder = &MapBuildings::ClearObjectsUnder;
  s.forgetUnitSelection = [](Unit& u) { SelectionManager::RemoveFromPlayerSelection(u.GetOwner(), u.GetHandle()); };
  s.findFreeSpot = &FindFreeSpot;
  s.reachable = &Reachable;
  s.gatherSource = &GatherSource;
  s.linkedSupply = &LinkedSupply;
  s.setContainedResource = [](ObjectHandle h, float amount) {
    if (Object* o = GetObjectByHandle(h)) o->SetContainedResource(amount);
  };
  s.resourceObjectAt = &ResourceObjectAt;
  s.linkObjectAt = &BuildingServiceHooks::LinkObjectAt;
  s.unlinkObject = &BuildingServiceHooks::UnlinkObject;
  s.playInterfaceSound = [](int32_t sound) { GameAudio::PlaySound(sound, 1.0f, 0.0f); };
  s.playNarration = [](int32_t narration) { GameAudio::PlayNarration(narration, true, true); };
  s.playSpeechEvent = [](int32_t event, int32_t unitType) { GameAudio::PlaySpeechEvent(event, unitType, false, 1.0f); };
  s.productionFinished = &TraceProduction;
  s.buildingFinishedNotice = &FinishedNotice;
  // Destruction, damage-level, impact and looped sounds stand at the building,
  // heard as the other world sounds are (their own level unless one is given).
  s.playSoundAt = [](int32_t sound, const Z_Vector& at, float volume) {
    return GameAudio::PlaySoundAtPosition(sound, at, 0.0f, volume, 20.0f, 40.0f);
  };
  s.isSoundPlaying = &GameAudio::IsSoundPlaying;
  s.setSoundVolume = &GameAudio::SetSoundVolume;
  // A building of the local player or an ally under attack: the HUD's attack alert.
  s.alert = [](int32_t kind, const Z_Vector& at, ObjectHandle) {
    HudAlerts::Global().AddAttackAlert({at.x, at.y, at.z}, kind);
  };
  // A hero below its top level learns from the damage it deals a building,
  // by its type's gain factor.
  s.heroDamageGain = [](Unit& u, float damage) {
    // Only the type record is tested here; damage 50 at a factor of 0.2 passes on 10 experience.
    if (u.unitType) u.GainExperience(damage * u.unitType->experienceFactor);
  };
}
