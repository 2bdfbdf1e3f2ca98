/*
 * Fills the computer player's service table with callbacks that read the live battle. Installing
 * only stores them; the singletons and the battle world are looked up when a callback runs, so
 * nothing here is held from one battle to the next. The two object walks go over the object
 * manager's active list and hand the visitor one filled record at a time, stopping as soon as it
 * returns false. Objects go out as handles, and the callbacks that take a handle resolve it again
 * on every call.
 */
#include "game/GameAIServices.h"

#include "ai/AIServices.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/Trace.h"
#include "game/World.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"

namespace {

// Object types a building type stands on (its site object type).
bool IsSiteType(int32_t type) {
  // The first index without a record ends the search; a record that exists but is not present is
  // only skipped.
  for (int32_t b = 0;; ++b) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(b);
    if (!r) return false;
    if (r->present && r->siteObjectType == type) return true;
  }
}

// The map objects a building can stand on or workers gather from, in the
// object manager's list order: occupied once a building is made for them.
void ForEachSite(AIServices::SiteVisit visit, void* user) {
  ObjectManager& objects = ObjectManager::Instance();
  if (!objects.IsInitialised()) return;
  // The next link is read after the visitor returns, so the visitor must not take the current
  // object off the list.
  for (auto* n = objects.ActiveList().Head(); n; n = n->next) {
    const Object* o = n->value;
    // The type table scan comes last, so it runs only for objects of neither resource kind.
    if (!o || !(o->IsResourceKind0() || o->IsResourceKind1() || IsSiteType(o->GetTypeId()))) continue;
    AIServices::Site site;
    site.object = o->GetHandle();
    site.type = o->GetTypeId();
    site.occupied = o->owningBuilding != nullptr;
    site.amount = o->GetContainedResource();
    site.x = o->position.x;
    site.y = o->position.y;
    site.z = o->position.z;
    // Kind 0 wins if both tests hold; -1 marks an object listed only because a building type
    // stands on it.
    site.resourceKind = o->IsResourceKind0() ? 0 : o->IsResourceKind1() ? 1 : -1;
    if (const ObjectTypeRecord* type = GetObjectTypeRecord(o->GetTypeId())) site.fullAmount = type->initialOre;
    if (!visit(site, user)) return;
  }
}

// A player's map objects, for the computer player's gear triggers.
void ForEachPlayerObject(int32_t player, AIServices::PlayerObjectVisit visit, void* user) {
  ObjectManager& objects = ObjectManager::Instance();
  if (!objects.IsInitialised()) return;
  for (auto* n = objects.ActiveList().Head(); n; n = n->next) {
    const Object* o = n->value;
    // Dying objects are left out, in step with triggerObject, which refuses them.
    if (!o || o->GetOwner() != player || o->IsDying()) continue;
    AIServices::PlayerObject info;
    info.object = o->GetHandle();
    info.type = o->GetTypeId();
    const ObjectTypeRecord* type = GetObjectTypeRecord(o->GetTypeId());
    info.triggerFlag = type && type->triggerFlag != 0;
    info.triggered = o->IsUsed();
    info.creationTime = o->GetCreationTime();
    if (!visit(info, user)) return;
  }
}

void MapSize(float& width, float& height) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  // Without terrain both sizes are 0, so a caller must not divide by them unchecked. The height is
  // the terrain's depth, a horizontal extent, not an elevation.
  width = terrain ? terrain->Width() : 0.0f;
  height = terrain ? terrain->Depth() : 0.0f;
}

}  // namespace

void InstallGameAIServices() {
  AIServices& s = AIServices::Get();
  s.isPositionInLOS = [](int32_t player, float x, float y) {
    return FogOfWar::Instance().IsPositionInLOS(player, x, y);
  };
  s.isCellVisible = [](int32_t player, int32_t column, int32_t row) {
    return FogOfWar::Instance().IsCellVisible(player, column, row);
  };
  s.isUnitInLOS = [](int32_t player, const Unit& unit) { return FogOfWar::Instance().IsUnitInLOS(player, &unit); };
  s.isBuildingInLOS = [](int32_t player, const Building& building) {
    return FogOfWar::Instance().IsBuildingInLOS(player, &building);
  };
  // Reachability stays the path finder's (the services' default).
  s.isReachable = nullptr;
  s.forEachSite = ForEachSite;
  s.mapSize = MapSize;
  s.terrainHeight = [](float x, float y) {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain ? terrain->GetHeight(x, y) : 0.0f;
  };
  s.walkerPathingCategory = [] { return int32_t(0); };
  s.gameType = [] { return int32_t(GameSetup::Instance().gameType); };
  s.slotKind = [](int32_t slot) {
    // A slot out of range reads as kind 0 instead of indexing past the setup's slots.
    return slot >= 0 && slot < GameSetup::kSlotCount ? int32_t(GameSetup::Instance().slots[slot].kind) : 0;
  };
  s.gameTime = [] { return GameClock::Instance().gameTime; };
  s.timeLimitRemaining = [](uint32_t& ms) {
    const GameClock& clock = GameClock::Instance();
    // A negative remainder means no limit; cast to unsigned, -1 would read as 4294967295 ms. A
    // limit run down to 0 still returns true, with ms 0.
    if (!clock.timeLimitEnabled || clock.timeLimitRemaining < 0) return false;
    ms = uint32_t(clock.timeLimitRemaining);
    return true;
  };
  s.trace = [](const char* text) {
    if (trace::Enabled()) trace::Line("computer player", text);
  };
  s.forEachPlayerObject = ForEachPlayerObject;
  s.triggerObject = [](ObjectHandle object) {
    Object* o = GetObjectByHandle(object);
    if (!o || o->IsDying()) return false;
    o->TriggerUseGear();
    return true;
  };
  s.walkerRegions = []() -> const Regions* { return World::Battle().GetPathRegions(0); };
  s.resourceAmount = [](ObjectHandle object, float& amount) {
    const Object* o = GetObjectByHandle(object);
    // False leaves the amount untouched, so an object that is gone differs from an emptied one,
    // which gives true and 0.
    if (!o || o->IsDying()) return false;
    amount = o->GetContainedResource();
    return true;
  };
  // The database holds no place-of-power effect records yet: every effect
  // kind rates alike.
  s.placeOfPowerBonusKind = nullptr;
}
