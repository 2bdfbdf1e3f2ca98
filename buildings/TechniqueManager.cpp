/*
 * Keeps the techniques granted to players as records from a fixed pool, which move between a free
 * and an active list in one shared state. A grant is applied at once to the units and buildings
 * its player has, and the creation hooks replay the active list for those that appear later. Init
 * must succeed before grants can be made, and Reset then starts a battle from the database's start
 * grants. List order decides which level of a technique a new unit receives, so saved games
 * restore both lists in order.
 */
#include "buildings/TechniqueManager.h"

#include <cmath>
#include <new>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_List.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// The technique's database record is kept here so that the creation hooks can read its level link
// without another lookup. A free record has -1 as technique and player after ReturnAll.
struct GrantRecord {
  int32_t technique = -1;
  const TechniqueTypeRecord* record = nullptr;
  int32_t poolIndex = -1;
  int32_t player = -1;
};

// Owns the pool; both lists only point into it. A record is on one list at a time, and its offset
// from pool is the index that saved games use.
struct State {
  GrantRecord* pool = nullptr;
  Z_List<GrantRecord> free;
  Z_List<GrantRecord> active;
  bool disabled[TechniqueManager::kTechniqueCount] = {};
  bool initialised = false;
};

State& S() {
  static State s;
  return s;
}

bool ValidTechnique(int32_t t) { return t >= 0 && t < TechniqueManager::kTechniqueCount; }
bool ValidPlayer(int32_t p) { return p >= 0 && p < TechniqueManager::kPlayerCount; }

void ClearDisabled() {
  for (bool& d : S().disabled) d = false;
}

// Every grant back on the free list, which then runs in pool-index order.
void ReturnAll() {
  State& s = S();
  s.active.Clear();
  s.free.Clear();
  // Without a pool, before Init or after Clear, emptying the lists is all there is to do.
  if (!s.pool) return;
  for (uint32_t i = 0; i < TechniqueManager::kPoolSize; ++i) {
    // Wipes the former grant, which also resets poolIndex, so the index is written again
    // afterwards.
    s.pool[i] = GrantRecord{};
    s.pool[i].poolIndex = int32_t(i);
    s.free.Add(&s.pool[i]);
  }
}

// A unit type's or building type's record (present), else null.
const UnitTypeRecord* UnitType(int32_t t) {
  const UnitTypeRecord* r = t >= 0 && t < UnitManager::kUnitTypeCount ? GetUnitTypeRecord(t) : nullptr;
  return r && r->present ? r : nullptr;
}

// A walk of the level links: next when later, else previous.
bool WalkMeets(int32_t technique, int32_t other, bool later) {
  if (!ValidTechnique(technique) || !ValidTechnique(other)) return false;
  // The starting technique itself is not compared. With next links 5 to 6 to 7, a later walk from
  // 5 meets 7 at the second step, but 5 does not meet itself unless the links form a cycle.
  int32_t t = technique;
  for (int32_t step = 0; step < TechniqueManager::kTechniqueCount; ++step) {
    const TechniqueTypeRecord* r = TechniqueRecord(t);
    if (!r) return false;
    t = later ? r->nextLevel : r->supersededTechnique;
    if (!ValidTechnique(t)) return false;
    if (t == other) return true;
  }
  return false;
}

// Reads what the unit holds at this moment, so during OnUnitCreated the answer changes as earlier
// grants in the list are added.
bool UnitHoldsHigherLevel(const Unit& unit, int32_t technique) {
  int32_t held[Unit::kMaxTechniques];
  const int32_t n = unit.TechniqueCount();
  for (int32_t i = 0; i < n; ++i) held[i] = unit.TechniqueAt(i);
  return HoldsHigherLevel(held, n, technique);
}

bool BuildingHoldsHigherLevel(const Building& building, int32_t technique) {
  int32_t held[TechniqueManager::kTechniqueCount];
  int32_t n = 0;
  uint32_t cursor = 0;
  // FirstUpgrade and NextUpgrade share the cursor and end with -1; the bound on n keeps the copy
  // inside the array.
  for (int32_t t = building.FirstUpgrade(cursor); t != -1 && n < TechniqueManager::kTechniqueCount;
       t = building.NextUpgrade(cursor))
    held[n++] = t;
  return HoldsHigherLevel(held, n, technique);
}

}  // namespace

const TechniqueTypeRecord* TechniqueRecord(int32_t technique) {
  if (!ValidTechnique(technique)) return nullptr;
  const TechniqueTypeRecord* r = GetTechniqueTypeRecord(technique);
  return r && r->present ? r : nullptr;
}

bool TechniqueManager::Init() {
  // Frees an earlier pool and leaves initialised false, which is how it stays if the allocation
  // below fails.
  Clear();
  State& s = S();
  s.pool = new (std::nothrow) GrantRecord[kPoolSize];
  if (!s.pool) return false;
  s.free.Init(kPoolSize, 64);
  s.active.Init(kPoolSize, 64);
  // Needs the pool and both initialised lists, since it puts each record on the free list.
  ReturnAll();
  ClearDisabled();
  s.initialised = true;
  return true;
}

void TechniqueManager::Clear() {
  State& s = S();
  // Both lists point into the pool, so they are emptied before the array is deleted.
  s.active.FreeAll();
  s.free.FreeAll();
  delete[] s.pool;
  s.pool = nullptr;
  ClearDisabled();
  s.initialised = false;
}

bool TechniqueManager::IsInitialised() { return S().initialised; }

void TechniqueManager::Reset() {
  ReturnAll();
  // Technique outside, player inside: the active list begins with the lowest start technique for
  // players 0 to 9, then the next. 70 techniques for 10 players make 700 grants, exactly the pool,
  // so the start grants cannot exhaust it.
  for (int32_t t = 0; t < kTechniqueCount; ++t) {
    const TechniqueTypeRecord* r = TechniqueRecord(t);
    if (!r || r->grantedAtStart == 0) continue;
    for (int32_t p = 0; p < kPlayerCount; ++p) {
      Player* player = PlayerManager::GetPlayer(p);
      if (!player || !PlayerManager::IsPlayerActive(p)) continue;
      // The bit set may still be shorter than the technique count, and the bit set below must lie
      // inside it.
      if (player->researchedTechniques.BitCount() < Player::kTechniqueCount)
        player->researchedTechniques.Resize(Player::kTechniqueCount, false);
      player->researchedTechniques.Set(uint32_t(t), true);
      Grant(t, p);
    }
  }
  ClearDisabled();
}

void TechniqueManager::Grant(int32_t technique, int32_t player) {
  State& s = S();
  const TechniqueTypeRecord* r = TechniqueRecord(technique);
  // Checked before a record is taken, so a refused grant costs none. A technique the player
  // already holds is not refused and takes another record.
  if (!r || !ValidPlayer(player)) return;
  GrantRecord* g = s.free.RemoveHead();
  if (!g) return;  // 700 grants: the rest are dropped
  g->technique = technique;
  g->record = r;
  g->player = player;
  s.active.Add(g);

  // Level links are not looked at here: existing units and buildings get the technique whenever
  // their type matches. Just the creation hooks leave out lower levels.
  UnitManager::Cursor uc = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, uc); u; u = UnitManager::GetNextPlayerUnit(player, uc))
    if (TechniqueAppliesToUnitType(u->GetTypeId(), technique)) u->AddTechnique(technique, 0);
  BuildingManager::Cursor bc = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, bc); b;
       b = BuildingManager::NextBuildingOfPlayer(player, bc))
    if (TechniqueAppliesToBuildingType(b->GetType(), technique)) b->ApplyUpgrade(technique);
}

bool TechniqueManager::PlayerHasTechnique(int32_t technique, int32_t player) {
  if (!ValidTechnique(technique) || !ValidPlayer(player)) return false;
  for (auto* n = S().active.Head(); n; n = n->next)
    if (n->value->technique == technique && n->value->player == player) return true;
  return false;
}

uint32_t TechniqueManager::ActiveGrantCount() { return S().active.Count(); }

std::vector<TechniqueManager::GrantView> TechniqueManager::ActiveGrants() {
  std::vector<GrantView> out;
  for (auto* n = S().active.Head(); n; n = n->next)
    out.push_back({n->value->poolIndex, n->value->technique, n->value->player});
  return out;
}

void TechniqueManager::ReturnAllGrants() { ReturnAll(); }

uint32_t TechniqueManager::ActiveOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  // The distance from the start of the pool is the record's index. Output stops at capacity, so a
  // result equal to capacity may be cut short.
  if (S().pool)
    for (auto* node = S().active.Head(); node && n < capacity; node = node->next)
      out[n++] = uint32_t(node->value - S().pool);
  return n;
}

uint32_t TechniqueManager::FreeOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  if (S().pool)
    for (auto* node = S().free.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value - S().pool);
  return n;
}

bool TechniqueManager::OrderFree(const uint32_t* order, uint32_t count) {
  State& s = S();
  if (!s.pool || count != s.free.Count()) return false;
  // Marks 1 for free and 2 for free and already named. Equal counts, free indices and no repeats
  // together prove a permutation: with 3 and 4 free, the order 4, 4 fails at its second entry,
  // which finds 2.
  std::vector<uint8_t> isFree(kPoolSize, 0);
  for (auto* node = s.free.Head(); node; node = node->next) isFree[size_t(node->value - s.pool)] = 1;
  for (uint32_t k = 0; k < count; ++k) {
    if (order[k] >= kPoolSize || isFree[order[k]] != 1) return false;
    isFree[order[k]] = 2;
  }
  // Reached after the whole order has passed, so a refused order leaves the list as it was.
  s.free.RemoveAll();
  for (uint32_t k = 0; k < count; ++k) s.free.Add(&s.pool[order[k]]);
  return true;
}

bool TechniqueManager::TakeGrantAtIndex(int32_t index, int32_t technique, int32_t player) {
  State& s = S();
  const TechniqueTypeRecord* r = TechniqueRecord(technique);
  if (!s.pool || index < 0 || index >= int32_t(kPoolSize) || !r || !ValidPlayer(player)) return false;
  GrantRecord* g = &s.pool[index];
  // A record in use is not on the free list, so a taken index fails here, before anything has
  // changed.
  auto* node = s.free.FindNode(g);
  if (!node) return false;
  s.free.Remove(node);
  g->technique = technique;
  g->record = r;
  g->player = player;
  // Appended to the active list, so the caller rebuilds the saved order by calling in that order.
  s.active.Add(g);
  return true;
}

void TechniqueManager::OnUnitCreated(Unit& unit, int32_t flag) {
  // Empties what the unit held before the replay, so a re-typed unit does not keep techniques that
  // no longer apply.
  unit.InitTechniques();
  const int32_t type = unit.GetTypeId();
  for (auto* n = S().active.Head(); n; n = n->next) {
    const GrantRecord& g = *n->value;
    // Grants of the present owner and of the first owner both count; where they are the same
    // player, a grant is still considered once.
    if (g.player != unit.GetOwner() && g.player != unit.firstOwner) continue;
    if (!TechniqueAppliesToUnitType(type, g.technique)) continue;
    // Matters when a higher level was granted first. With level 2 before level 1 in the list,
    // level 1 is left out unless keptFlag is set; in the usual order both are added. A technique
    // with nextLevel -1 has no higher level to look for.
    if (g.record->nextLevel == -1 || g.record->keptFlag != 0 || !UnitHoldsHigherLevel(unit, g.technique))
      unit.AddTechnique(g.technique, flag);
  }
}

void TechniqueManager::OnBuildingCreated(Building& building) {
  building.ClearUpgrades();
  const int32_t type = building.GetType();
  for (auto* n = S().active.Head(); n; n = n->next) {
    const GrantRecord& g = *n->value;
    if (g.player != building.GetOwner() && g.player != building.GetFirstOwner()) continue;
    if (!TechniqueAppliesToBuildingType(type, g.technique)) continue;
    // As for units, but keptFlag makes no exception here.
    if (g.record->nextLevel == -1 || !BuildingHoldsHigherLevel(building, g.technique))
      building.ApplyUpgrade(g.technique);
  }
}

void TechniqueManager::EnableTechnique(int32_t technique, bool enable) {
  // Blocks research queries only: Grant does not read this flag, so a disabled technique can still
  // be granted.
  if (ValidTechnique(technique)) S().disabled[technique] = !enable;
}

bool TechniqueManager::IsResearchDisabled(int32_t technique) {
  return ValidTechnique(technique) && S().disabled[technique];
}

bool TechniqueAppliesToUnitType(int32_t unitType, int32_t technique) {
  const TechniqueTypeRecord* t = TechniqueRecord(technique);
  const UnitTypeRecord* u = UnitType(unitType);
  if (!t || !u) return false;
  // The broad groups come first and one match is enough; the explicit list is searched when none
  // of them fits.
  if (t->allUnits) return true;
  if (t->experiencedUnits && u->heroFlag) return true;
  if (t->workers && u->workerFlag) return true;
  if (t->rangedUnits && u->missileWeapon != -1) return true;
  for (int32_t listed : t->appliesToUnitTypes)
    if (listed == unitType) return true;
  return false;
}

bool TechniqueAppliesToBuildingType(int32_t buildingType, int32_t technique) {
  const TechniqueTypeRecord* t = TechniqueRecord(technique);
  if (!t || buildingType < 0 || buildingType >= Building::kTypeCount) return false;
  if (t->allBuildings) return true;
  for (int32_t listed : t->appliesToBuildingTypes)
    if (listed == buildingType) return true;
  return false;
}

bool TechniqueHasLaterLevel(int32_t technique, int32_t other) { return WalkMeets(technique, other, true); }
bool TechniqueHasEarlierLevel(int32_t technique, int32_t other) { return WalkMeets(technique, other, false); }

bool HoldsHigherLevel(const int32_t* held, int32_t count, int32_t technique) {
  // The first related technique decides and unrelated ones are passed over. For technique 5 in a
  // chain 5, 6, 7, holding 7 gives true; for 7, holding 5 gives false without looking at the rest.
  for (int32_t i = 0; i < count; ++i) {
    if (TechniqueHasEarlierLevel(held[i], technique)) return true;
    if (TechniqueHasEarlierLevel(technique, held[i])) return false;
  }
  return false;
}

uint32_t ScaledTechniqueCost(int32_t cost, float factor) {
  const float v = float(cost) * factor;
  // A negative, NaN or infinite product would be undefined as an unsigned.
  if (!(v > 0.0f)) return 0;
  // UINT32_MAX has no exact float, so the test uses 2 to the power 32, the first float out of
  // range. Below it the cast truncates: 150 times 0.75 is 112.5 and costs 112.
  if (v >= 4294967296.0f) return UINT32_MAX;
  return uint32_t(v);
}

namespace {

// The three cost getters differ just in the field they pass, so the factor and the clamp are the
// same for food, ore and power.
uint32_t Cost(int32_t technique, int32_t player, int32_t TechniqueTypeRecord::*field) {
  const TechniqueTypeRecord* r = TechniqueRecord(technique);
  if (!r) return 0;
  return ScaledTechniqueCost(r->*field, PlaceOfPowerManager::QueryEffect(PlaceOfPowerManager::kResearchCost, player));
}

}  // namespace

uint32_t GetTechniqueFoodCost(int32_t technique, int32_t player) {
  return Cost(technique, player, &TechniqueTypeRecord::foodCost);
}
uint32_t GetTechniqueOreCost(int32_t technique, int32_t player) {
  return Cost(technique, player, &TechniqueTypeRecord::oreCost);
}
uint32_t GetTechniquePowerCost(int32_t technique, int32_t player) {
  return Cost(technique, player, &TechniqueTypeRecord::powerCost);
}
