/*
 * Answers what the workers' orders ask about buildings, resources, loads and player stocks, and
 * carries out the changes they request. Install puts the functions into two shared tables,
 * UnitEconomyServices and UnitOrderServices. Buildings and objects come in as handles and are
 * looked up afresh on each call, so one that has gone since the order was given yields false,
 * kNone or no action. Searches over buildings walk the pool in slot order, which settles ties the
 * same way each time.
 */
#include "game/GameEconomyServices.h"
#include "game/GamePlacementServices.h"

#include <cmath>
#include <cstdint>

#include "ai/AIManager.h"
#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/ConstructionRules.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/FogOfWar.h"
#include "game/GameSettings.h"
#include "game/GameUnitView.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitOrderServices.h"

namespace {

using Economy = UnitEconomyServices;
// Object type ids passed to FindNearestOfType, one per load and side. They must agree with the
// database's object types.
constexpr int32_t kFoodSackGood = 33, kFoodSackEvil = 34, kOrePileGood = 286, kOrePileEvil = 287;
constexpr int32_t kSupplyObject = 233;
constexpr int32_t kWarpostType = 1;
constexpr int32_t kSideGood = 1;

// Gives null both for a handle that finds no building and for a building that is dead or removed,
// so callers need one test.
Building* LiveBuilding(uint32_t handle) {
  Building* b = GetBuildingByHandle(handle);
  return b && !b->IsDeadOrRemoved() ? b : nullptr;
}

// The building standing on a deposit: the live one linked to it, the lowest
// slot first.
uint32_t MineOn(uint32_t deposit) {
  for (uint32_t i = 0; i < BuildingManager::kPoolSize; ++i) {
    const Building* b = BuildingManager::Slot(i);
    // A slot can hold a building object and still be free, so its state is tested before its link
    // counts.
    if (b && b->GetState() != Building::kFree && !b->IsDeadOrRemoved() && b->GetLinkedObject() == deposit)
      return b->GetHandle();
  }
  return Economy::kNone;
}

// On false the output is untouched. On true it is reset first, so nothing from an earlier query
// remains.
bool SiteOf(uint32_t handle, Economy::Site& out) {
  const Building* b = LiveBuilding(handle);
  if (!b) return false;
  const BuildingTypeRecord* t = b->GetTypeRecord();
  out = Economy::Site{};
  out.position = b->position;
  out.state = b->GetState();
  out.linkedObject = b->GetLinkedObject();
  // A building without a type record still gives a valid site; it just does not count as a farm or
  // mine.
  out.farmOrMine = t && (t->harvestFlag || t->mineFlag);
  out.insideCount = b->InsideCount();
  // One worker inside for each work slot of the building.
  out.insideMax = static_cast<uint32_t>(b->GetWorkSlotCount());
  return true;
}

// Unlike SiteOf, a dead object that its handle still finds returns true with destroyed set, so
// callers must read that flag as well as the result.
bool ResourceOf(uint32_t handle, Economy::Resource& out) {
  const Object* o = GetObjectByHandle(handle);
  if (!o) return false;
  out = Economy::Resource{};
  out.position = o->position;
  out.type = o->GetTypeId();
  out.amount = o->GetContainedResource();
  out.gatherRate = o->GetGatherRate();
  out.gatherCapacity = o->GetGatherCapacity();
  // This walks the building pool on each query, which makes ResourceOf dearer than its other plain
  // reads.
  out.mine = MineOn(handle);
  out.inactive = object_handle::IsInactive(o->GetHandle());
  out.destroyed = o->IsDead() || o->IsBeingRemoved();
  return true;
}

// A missing player gives 0, which is not kSideGood, so NearestLoad then searches for the evil
// side's types.
int32_t SideOf(const Unit& u) {
  const Player* p = PlayerManager::GetPlayer(u.owner);
  return p ? p->side : 0;
}

uint32_t NearestLoad(const Unit& u, bool food) {
  const bool good = SideOf(u) == kSideGood;
  // Food for the good side searches type 33, for example, and ore for any other side type 287.
  const int32_t type = food ? (good ? kFoodSackGood : kFoodSackEvil) : (good ? kOrePileGood : kOrePileEvil);
  const Object* o = ObjectManager::Instance().FindNearestOfType(type, u.position.x, u.position.y, nullptr);
  return o ? o->GetHandle() : Economy::kNone;
}

bool Accepts(const BuildingTypeRecord& t, int32_t kind) {
  switch (kind) {
    case Economy::kStore: return t.dropOffFlag != 0;
    case Economy::kHarvestDropOff: return t.harvestFlag != 0;
    case Economy::kSuppliesDropOff: return t.mineFlag != 0;
    default: return false;
  }
}

// The nearest allied drop-off of the kind in the ground plane; on a tie the
// lower slot. Stores count only once complete.
uint32_t NearestDropOff(const Unit& u, int32_t kind) {
  uint32_t best = Economy::kNone;
  float bestDistance = 0.0f;
  for (uint32_t i = 0; i < BuildingManager::kPoolSize; ++i) {
    const Building* b = BuildingManager::Slot(i);
    if (!b || b->GetState() == Building::kFree || b->IsDeadOrRemoved() || !b->GetTypeRecord()) continue;
    if (!Accepts(*b->GetTypeRecord(), kind) || !PlayerManager::AreAllied(b->GetOwner(), u.owner)) continue;
    // Farms and mines pass while still under construction; this test holds back stores alone.
    if (kind == Economy::kStore && b->GetState() != Building::kComplete) continue;
    const float dx = b->position.x - u.position.x, dy = b->position.y - u.position.y;
    // Squared distances sort like real ones and save the root: offsets (3, 4) give 25 and beat (6,
    // 0) with 36.
    const float d = dx * dx + dy * dy;
    // The kNone test accepts the first candidate, when bestDistance means nothing yet. The strict
    // comparison then keeps the earlier slot on a tie.
    if (best == Economy::kNone || d < bestDistance) {
      best = b->GetHandle();
      bestDistance = d;
    }
  }
  return best;
}

// On false, for a missing player or unknown kind, amount and capacity keep the caller's values.
bool Stock(int32_t player, int32_t kind, uint32_t& amount, uint32_t& capacity) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p) return false;
  switch (kind) {
    case Economy::kFood: amount = p->food; capacity = p->foodCap; return true;
    case Economy::kOre: amount = p->ore; capacity = p->oreCap; return true;
    // Power has no cap field here, so the largest 32-bit value stands in as its capacity.
    case Economy::kPower: amount = p->powerUnits; capacity = 0xFFFFFFFFu; return true;
    default: return false;
  }
}

// The counted flag reaches food and ore but not power, whose AddPower call takes the amount alone.
// An unknown kind adds nothing.
void Add(int32_t player, int32_t kind, uint32_t amount, bool counted) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p) return;
  if (kind == Economy::kFood) p->AddFood(amount, counted);
  else if (kind == Economy::kOre) p->AddOre(amount, counted);
  else if (kind == Economy::kPower) p->AddPower(amount);
}

// Nothing here compares the amount with the stock; a caller that needs to know whether the player
// can pay asks Stock first.
void Spend(int32_t player, int32_t kind, uint32_t amount) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p) return;
  if (kind == Economy::kFood) p->SpendFood(amount);
  else if (kind == Economy::kOre) p->SpendOre(amount);
  else if (kind == Economy::kPower) p->SpendPower(amount);
}

bool WarpostCosts(uint32_t& food, uint32_t& ore, uint32_t& power) {
  const BuildingTypeRecord* t = GetBuildingTypeRecord(kWarpostType);
  if (!t || !t->present) return false;
  // A negative cost becomes 0 before the cast, which would otherwise turn -1 into 4294967295.
  auto cost = [](int32_t c) { return c > 0 ? static_cast<uint32_t>(c) : 0u; };
  food = cost(t->cost1);
  ore = cost(t->cost2);
  power = cost(t->cost3);
  return true;
}

// Until buildings place by their models' collision boxes, the warpost's
// site is the square inside its type's bounding circle.
bool WarpostHalfExtents(float& x, float& y, float& z) {
  const BuildingTypeRecord* t = GetBuildingTypeRecord(kWarpostType);
  if (!t || !t->present) return false;
  const float r = t->boundingRadius > 0.0f ? t->boundingRadius : 0.0f;
  // A square inside a circle of radius r has half sides of r divided by the root of 2: a radius of
  // 10 gives about 7.07 each way. The height keeps the full radius.
  x = y = r * 0.70710677f;
  z = r;
  return true;
}

// The owner's validator on the warpost's footprint, as the builder's arrival sees the world.
bool WarpostPlacementValid(int32_t owner, const Z_Vector& at, float heading, float halfXY, float halfZ) {
  return ValidateBuildingPlacement(uint32_t(kWarpostType), owner, at, heading, Z_Vector{halfXY, halfXY, halfZ, 0.0f});
}

void AttachToObjectSlot(Unit& u, uint32_t object, uint32_t slot) {
  Object* o = GetObjectByHandle(object);
  if (!o) return;
  // Giving back the unit's slots on this object first keeps it from holding two when it changes
  // slot. Slots on other objects are left to ReleaseObjectSlot.
  o->ReleaseWorkSlotsOf(&u);
  // The whole object (slot -1) is claimed by its first slot.
  o->SetWorkSlotOccupant(slot == Economy::kNone ? 0u : slot, &u);
}

// A unit holds at most one object slot, at a resource or at an object it
// attacks or uses: every live object gives it back.
void ReleaseObjectSlot(Unit& u) {
  // The next node is read after the release, so ReleaseWorkSlotsOf must not take its object off
  // the active list.
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) n->value->ReleaseWorkSlotsOf(&u);
}

// Another unit holds the slot (the walker gave its own back before asking).
bool ObjectSlotOccupied(uint32_t object, uint32_t slot) {
  const Object* o = GetObjectByHandle(object);
  return o && o->IsWorkSlotOccupied(slot);
}

}  // namespace

void GameEconomyServices::Install() {
  Economy& s = Economy::Get();
  s.building = SiteOf;
  s.workSlotsTakenByOthers = [](uint32_t building, const Unit& u) {
    const Building* b = LiveBuilding(building);
    // True when the building is full and this unit is not among the holders; a unit that already
    // has one of the slots is not turned away.
    return b && b->AreAllWorkSlotsOccupied() && b->FindWorkSlotOfUnit(&u) == -1;
  };
  s.addWorkerInside = [](uint32_t building, Unit& u) {
    if (Building* b = LiveBuilding(building)) b->AddInsideUnit(&u);
  };
  s.buildingOfTypeAt = [](int32_t type, float x, float y) {
    const Building* b = BuildingManager::BuildingAtPoint(x, y);
    return b && !b->IsDeadOrRemoved() && b->GetType() == type;
  };
  s.object = ResourceOf;
  s.pickUpLoad = [](uint32_t object) {
    // Picking up deletes the object, so its amount has to be read through the object query before
    // this call.
    if (Object* o = GetObjectByHandle(object)) ObjectManager::Instance().DeleteObject(o);
  };
  s.setResource = [](uint32_t object, float amount) {
    if (Object* o = GetObjectByHandle(object)) o->SetContainedResource(amount);
  };
  s.takeResource = [](uint32_t object, float amount) {
    if (Object* o = GetObjectByHandle(object)) o->RemoveResource(amount);
  };
  s.newResourceObjects = [] { return ObjectManager::Instance().ResourcesChangedLastTick(); };
  s.playerSeesObject = [](int32_t player, uint32_t object) {
    const Object* o = GetObjectByHandle(object);
    return o && FogOfWar::Instance().IsObjectInLOS(player, o);
  };
  s.unitCanWorkAt = [](const Unit& u, uint32_t object) {
    const Object* o = GetObjectByHandle(object);
    // Work needs a worker, an object of the worker's own player and one of the two work-site
    // types; an ally's object does not qualify.
    return o && u.IsWorker() && o->GetOwner() == u.owner && (o->IsWorkSiteTypeA() || o->IsWorkSiteTypeB());
  };
  s.nearestLoad = NearestLoad;
  s.nearestDropOff = NearestDropOff;
  s.nearestSupplyObject = [](const Unit& u) {
    // Both sides share one supply type, so no side lookup is needed as it is for loads.
    const Object* o = ObjectManager::Instance().FindNearestOfType(kSupplyObject, u.position.x, u.position.y, nullptr);
    return o ? o->GetHandle() : Economy::kNone;
  };
  s.stock = Stock;
  s.add = Add;
  s.spend = Spend;
  // The computer player's profile difficulty, the same on every machine (the
  // local difficulty option would scale one machine's income differently).
  s.computerDifficulty = [](int32_t player) {
    // A player not run by the computer gives -1, which keeps it apart from a difficulty of 0.
    return PlayerManager::IsComputerPlayer(player) ? AIManager::Difficulty(player) : -1;
  };
  // The game-wide costs switch: while off, the warpost and battle-gear uses are free.
  s.costsOn = [] { return ConstructionRules::CostsEnabled(); };
  s.localPlayer = [] { return PlayerManager::GetLocalPlayerIndex(); };
  s.playNarration = [](int32_t narration) { GameAudio::PlayNarration(narration, true, true); };
  // The load sub-models: the view model shows them (the simulation's copy
  // is never drawn).
  s.showSubModels = GameUnitView::ShowSubModels;
  s.warpostCosts = WarpostCosts;
  s.warpostHalfExtents = WarpostHalfExtents;
  s.warpostPlacementValid = WarpostPlacementValid;

  // The object slot calls belong to the order services, a separate table, so both must be filled
  // here before units take orders.
  UnitOrderServices& o = UnitOrderServices::Get();
  o.attachToObjectSlot = AttachToObjectSlot;
  o.releaseObjectSlot = ReleaseObjectSlot;
  o.objectWorkSlotOccupied = ObjectSlotOccupied;
}
