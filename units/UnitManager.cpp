/*
 * Owns the pool of unit slots and files each unit taken from it in several lists at once: live or
 * limbo, its player's list and one type or job chain, with the creature list on top for units that
 * are not ordinary. Init must succeed before CreateUnit can hand out a slot, and DestroyUnit takes
 * a unit out of those lists before its slot becomes free again. The rest of the game is reached
 * through optional callbacks, tested before they are called. List order feeds StateHash and the
 * searches, so it is simulation state.
 */
#include "units/UnitManager.h"

#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/PlacementRotation.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitChain.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"
#include "units/UnitServices.h"
#include "units/UnitViewServices.h"
#include "foundation/Fnv1a.h"

namespace {

constexpr int kManagerPlayers = UnitManager::kPlayerCount;
constexpr int kTypes = UnitManager::kUnitTypeCount;
constexpr int kJobs = UnitManager::kJobCount;
constexpr int kSlots = UnitManager::kSlotCount;
constexpr int kSnapshots = UnitManager::kSnapshotsPerPlayer;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// The movement animations whose speeds are measured per type; 87 is the
// typical speed's entry.
constexpr int32_t kRun = 87, kWalk = 96, kCarryHarvest = 81, kCarrySupplies = 86, kFast = 97, kMining = 82;

// A snapshot keeps each unit's handle beside it: a unit destroyed since (its
// slot free or reused) no longer matches and is never named by a mask.
struct Snapshot {
  // -1 marks a snapshot that holds no recording.
  int32_t key = -1;
  // Entry i here and entry i of the handles describe the same unit, and bit i of a selection mask
  // refers to both.
  std::vector<Unit*> units;
  std::vector<uint32_t> handles;
};

struct PlayerLists {
  Z_List<Unit> lists[kManagerPlayers];
  PlayerLists() {
    for (Z_List<Unit>& l : lists) l.Init(100, 50);
  }
};

// The player lists serve hand-placed units without a pool too, so they exist
// from the first call.
Z_List<Unit>* Players() {
  static PlayerLists p;
  return p.lists;
}

struct ManagerState {
  // The owned array of kSlots units; null before Init and after Shutdown. The lists hold plain
  // pointers into it.
  Unit* units = nullptr;
  bool initialised = false;
  // A slot belongs in one of live, free and limbo at a time. The creature list is an extra
  // membership that a unit keeps in limbo as well.
  Z_List<Unit> live, free, limbo, creatures;
  // Flat tables: the chain of a type is at player * kTypes + type, that of a worker job at player
  // * kJobs + job.
  UnitManager::ListHead typeLists[kManagerPlayers * kTypes];
  UnitManager::ListHead jobLists[kManagerPlayers * kJobs];
  Snapshot snapshots[kManagerPlayers][kSnapshots];
  // Indices into the player's snapshots. The used ones stand oldest first, which is how the one to
  // overwrite is found.
  std::vector<int> usedSnapshots[kManagerPlayers], freeSnapshots[kManagerPlayers];
  std::vector<UnitManager::VeterancyRecord> veterancy[kManagerPlayers];
  uint8_t heroLost[kManagerPlayers] = {};
  uint8_t silhouettes = 1;
  uint8_t reserved[4] = {};
  Z_BitArray enabledGlobal;
  Z_BitArray enabledPlayer[kManagerPlayers];
  UnitManager::TypeAverages averages;
  float typicalSpeed[kTypes] = {};  // also the measured speed of animation 87
  float walkSpeed[kTypes] = {}, harvestSpeed[kTypes] = {}, suppliesSpeed[kTypes] = {}, fastSpeed[kTypes] = {};
  float sixthSpeed[kTypes] = {};
  float miningLength[kTypes] = {};  // seconds of one swing of the mining animation (82)
  int32_t impact[UnitManager::kImpactRows * UnitManager::kImpactColumns];
  int32_t groundEffects[kTypes * UnitManager::kGroundKinds];
  uint32_t levelStartTime = 0;

  ManagerState() {
    live.Init(kSlots, kSlots);
    free.Init(kSlots, kSlots);
    limbo.Init(kSlots, kSlots);
    creatures.Init(100, 5);
    // The table holds record indices and 0 is a valid one, so -1 stands for no record.
    for (int32_t& v : impact) v = -1;
    for (int32_t& v : groundEffects) v = -1;
  }
};

ManagerState& ManagerS() {
  static ManagerState s;
  return s;
}

UnitManagerServices& ManagerServices() { return UnitManagerServices::Get(); }

bool ValidPlayer(int32_t p) { return p >= 0 && p < kManagerPlayers; }
bool ValidTypeNumber(int32_t t) { return t >= 0 && t < kTypes; }

// A number out of range, a missing record and one not marked present all answer null, so callers
// need a single test.
const UnitTypeRecord* ManagerTypeRecord(int32_t type) {
  if (!ValidTypeNumber(type)) return nullptr;
  const UnitTypeRecord* r = GetUnitTypeRecord(type);
  return r && r->present ? r : nullptr;
}

bool IsWorkerType(int32_t type) {
  const UnitTypeRecord* r = ManagerTypeRecord(type);
  return r && r->workerFlag;
}

// The slot of a unit of the pool, -1 for anything else.
int32_t SlotOf(const Unit* unit) {
  const ManagerState& s = ManagerS();
  // The range is tested before the subtraction, because the difference of two pointers is defined
  // only within one array.
  if (!unit || !s.units || unit < s.units || unit >= s.units + kSlots) return -1;
  return static_cast<int32_t>(unit - s.units);
}

// A unit of the pool that holds a unit (not a free slot).
bool IsPooledUnit(const Unit* unit) { return SlotOf(unit) >= 0 && !unit->IsFree(); }

// A job outside the table counts as job 0, so a worker with a valid owner and type always has a
// chain to be in.
int32_t JobOf(const Unit& u) { return u.workerJob >= 0 && u.workerJob < kJobs ? u.workerJob : 0; }

// The list a unit belongs in: its job list when it is a worker, else its type list.
UnitManager::ListHead* HeadFor(const Unit& u) {
  if (!ValidPlayer(u.owner) || !ValidTypeNumber(u.typeId)) return nullptr;
  if (u.IsWorker()) return &ManagerS().jobLists[u.owner * kJobs + JobOf(u)];
  return &ManagerS().typeLists[u.owner * kTypes + u.typeId];
}

void LinkIntoTypeList(Unit* u, bool clearSight) {
  if (clearSight) u->sightContribution = 0;
  if (UnitManager::ListHead* head = HeadFor(*u)) UnitChain::Append(u, *head);
}

// The chain is worked out from the unit's present owner, type and job. This has to run before any
// of them changes, or the unit would be looked for in a chain it was never in.
void UnlinkFromTypeList(Unit* u) {
  if (UnitManager::ListHead* head = HeadFor(*u)) UnitChain::Remove(*head, u);
}

void ClearHead(UnitManager::ListHead& h) { h = UnitManager::ListHead{}; }

// The population a unit of the type takes and the housing it gives; the
// database stores both as plain integers beside the costs.
int32_t PopulationCost(const UnitTypeRecord& r) { return r.populationCost; }
int32_t Housing(const UnitTypeRecord& r) { return r.housing; }

void AddPopulation(int32_t player, int32_t amount) {
  if (amount != 0 && ManagerServices().addPopulation) ManagerServices().addPopulation(player, amount);
}
void AddHousing(int32_t player, int32_t amount) {
  if (amount != 0 && ManagerServices().addHousing) ManagerServices().addHousing(player, amount);
}

// The old owner gives back, or the new owner takes, a type's population cost and housing.
void MovePopulation(int32_t player, const UnitTypeRecord* type, int32_t sign) {
  // With sign -1 a type that costs 3 and gives no housing calls addPopulation with -3 and leaves
  // addHousing alone, since zero amounts are not passed on.
  if (!type || !ValidPlayer(player)) return;
  AddPopulation(player, sign * PopulationCost(*type));
  AddHousing(player, sign * Housing(*type));
}

// An average of zero answers the largest float instead of infinity.
float Reciprocal(float average) { return average == 0.0f ? kLargestFloat : 1.0f / average; }

template <class Accessor>
void ForEachRecord(Accessor get, auto&& visit) {
  // A null record ends the table. A record that is not present is only skipped, so the index given
  // to the visitor stays the database index.
  for (int32_t i = 0;; ++i) {
    const auto* r = get(i);
    if (!r) return;
    if (r->present) visit(i, *r);
  }
}

// The three passes that let the most specific record win: a row (or type) of
// -1 fills its column everywhere, a column of -1 its whole row, both given
// the one cell. Values outside the table, other than -1, are skipped.
void ApplyThreePasses(int32_t* table, int rows, int columns, const std::vector<std::array<int32_t, 3>>& records) {
  // Starting from -1 with 2 rows and 3 columns, the records {0, -1, 1}, {1, 0, -1} and {2, 0, 1}
  // first put 0 down column 1, then 1 across row 0, then 2 in cell (0, 1). The rows end as 1 2 1
  // and -1 0 -1. Within one pass the later record wins.
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& [index, row, column] : records) {
      // A record with -1 in both fields meets none of the three conditions and changes nothing.
      const bool rowOk = row >= 0 && row < rows, columnOk = column >= 0 && column < columns;
      if (pass == 0 && row == -1 && columnOk) {
        for (int r = 0; r < rows; ++r) table[r * columns + column] = index;
      } else if (pass == 1 && column == -1 && rowOk) {
        for (int c = 0; c < columns; ++c) table[row * columns + c] = index;
      } else if (pass == 2 && rowOk && columnOk) {
        table[row * columns + column] = index;
      }
    }
  }
}

UnitManager::VeterancyRecord VeterancyOf(const Unit& u) {
  UnitManager::VeterancyRecord r;
  r.typeNumber = u.typeId;
  r.experience = u.experience;
  r.level = u.level;
  r.levelStartExperience = u.levelStartExperience;
  r.nextLevelExperience = u.nextLevelExperience;
  r.killCount = u.killCount;
  r.levelBonus = static_cast<int32_t>(u.healthBonus);
  // Keeps the float's bits, not its value: 0.25 comes back exactly, where a converting cast would
  // store 0.
  r.levelValue = std::bit_cast<int32_t>(u.damageBonus);
  return r;
}

// The record's type number is not compared with the unit's, so the caller must have looked the
// record up for this type.
void RestoreVeterancy(Unit& u, const UnitManager::VeterancyRecord& r) {
  u.experience = r.experience;
  u.level = r.level;
  u.levelStartExperience = r.levelStartExperience;
  u.nextLevelExperience = r.nextLevelExperience;
  u.killCount = r.killCount;
  u.healthBonus = static_cast<uint32_t>(r.levelBonus);
  u.damageBonus = std::bit_cast<float>(r.levelValue);
}

// Replaces the record of the same type in place, so storing a hero again neither adds an entry nor
// changes the order. The player is used as an index unchecked; callers test it first.
void StoreVeterancyRecord(int32_t player, const UnitManager::VeterancyRecord& record) {
  for (UnitManager::VeterancyRecord& r : ManagerS().veterancy[player]) {
    if (r.typeNumber == record.typeNumber) {
      r = record;
      return;
    }
  }
  ManagerS().veterancy[player].push_back(record);
}

// The unit must be out of every other list by now, since the slot can be handed out again as soon
// as it is in the free list.
void ReleaseSlot(Unit* u) {
  u->Release();
  ManagerS().free.Add(u);
}

// The unit as the limbo and live lists hold it.
void TakeOutOfWorldLists(Unit* u) {
  ManagerState& s = ManagerS();
  // A unit found in limbo cannot be in the live list as well. Only then is dropFromBuilding
  // called, so that a building can let go of it.
  if (Z_List<Unit>::Node* n = s.limbo.FindNode(u)) {
    s.limbo.Remove(n);
    if (ManagerServices().dropFromBuilding) ManagerServices().dropFromBuilding(*u);
  } else {
    s.live.RemoveValue(u);
  }
}

const Z_List<Unit>* PlayerList(int32_t player) { return ValidPlayer(player) ? &Players()[player] : nullptr; }

// The type list for a query, or for a worker type its job list (0 for the
// first one); null outside the tables.
UnitManager::ListHead* QueryHead(int32_t player, int32_t type, bool worker) {
  if (!ValidPlayer(player)) return nullptr;
  // A worker query ignores the type and answers the chain of job 0 alone; workers with other jobs
  // are not in it.
  if (worker) return &ManagerS().jobLists[player * kJobs];
  if (!ValidTypeNumber(type)) return nullptr;
  return &ManagerS().typeLists[player * kTypes + type];
}

// Idle: standing idle at the front of the suborders; until the idle order
// pushes that step, a unit whose front order is idle-like with nothing to do.
bool IsIdleLiving(const Unit& u) {
  if (u.IsDeadOrDying()) return false;
  const UnitOrderController& c = u.orderController;
  const int32_t step = c.GetFrontSuborderType();
  // A front suborder type of -1 is not enough alone: the front order must be idle-like too, or a
  // unit between two steps of real work would pass as idle.
  return step == 0 || (step == -1 && UnitOrder::IsIdleLike(c.GetFrontOrderType()));
}

int32_t CostOf(int32_t player, int32_t type, int32_t which) {
  const UnitTypeRecord* r = ManagerTypeRecord(type);
  if (!r || !ValidPlayer(player)) return 0;
  const int32_t base = which == 0 ? r->cost1 : which == 1 ? r->cost2 : r->cost3;
  const int32_t adjust = ManagerServices().costAdjustment ? ManagerServices().costAdjustment(player, type, which) : 0;
  // Summed in 64 bits so that a large adjustment cannot overflow before the limits are applied. A
  // base of 50 with an adjustment of -80 gives -30 and so costs 0.
  const int64_t total = int64_t{base} + adjust;
  return total < 0 ? 0 : (total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total));
}

void Mix(uint64_t& h, uint32_t v) { Fnv1aMix32(h, v); }

void MixList(uint64_t& h, const Z_List<Unit>& list) {
  // The count goes in first to keep neighbouring lists apart: slots 1 and 2 in one list followed
  // by an empty one would otherwise hash like one slot in each.
  Mix(h, list.Count());
  // Slot numbers are hashed, not addresses, which differ from one run to the next. A unit outside
  // the pool enters as 0xFFFFFFFF.
  for (auto* n = list.Head(); n; n = n->next) Mix(h, static_cast<uint32_t>(SlotOf(n->value)));
}

// Rotations about x, then y, then z (radians), as every map placement turns.
void PlacementMatrix(const UnitManager::PlacedUnit& e, Z_Matrix& m) {
  PlacementRotation::Build(e.rotationX, e.rotationY, e.rotationZ, m);
  m.m[3][0] = e.x;
  m.m[3][1] = e.y;
  m.m[3][2] = e.z;
  m.m[3][3] = 1.0f;
}

}  // namespace

// ---- life ----

bool UnitManager::Init() {
  ManagerState& s = ManagerS();
  // A second call keeps the pool and everything in it and still reports success.
  if (s.initialised) return true;
  if (!UnitOrderPool::Create() || !UnitSuborderPool::Create()) return false;
  // The nothrow form answers null when memory runs out, so the failure is reported by the return
  // value and not by an exception.
  s.units = new (std::nothrow) Unit[kSlots];
  if (!s.units) return false;
  s.live.Clear();
  s.free.Clear();
  s.limbo.Clear();
  s.creatures.Clear();
  for (int i = 0; i < kSlots; ++i) {
    // The handle carries the slot number and the unit kind, so it has to be set before the array
    // is registered for lookups by handle.
    s.units[i].InitHandle(static_cast<uint32_t>(i), object_handle::kUnit);
    s.free.Add(&s.units[i]);
  }
  RegisterHandlePoolArray<Unit>(object_handle::kUnit, s.units, kSlots);
  s.enabledGlobal.Allocate(kTypes);
  for (Z_BitArray& b : s.enabledPlayer) b.Allocate(kTypes);
  ResetEnabledUnitTypes();
  ResetSnapshots();
  for (int p = 0; p < kManagerPlayers; ++p) {
    Players()[p].Clear();
    s.veterancy[p].clear();
    s.heroLost[p] = 0;
  }
  for (ListHead& h : s.typeLists) ClearHead(h);
  for (ListHead& h : s.jobLists) ClearHead(h);
  s.levelStartTime = UnitServices::Now();
  s.initialised = true;
  BuildUnitTypeTables();
  BuildTypeSpeeds();
  BuildImpactTables();
  BuildTechniqueBonusTable();
  return true;
}

void UnitManager::LevelInit() {
  ManagerState& s = ManagerS();
  if (!s.initialised) return;
  ResetDrawLists();
  // Units in limbo go back to the live list first, so that the loop below destroys all units in
  // one way.
  while (Unit* u = s.limbo.First()) {
    // Both loops end because each pass takes the head away. RestoreUnitFromLimbo and DestroyUnit
    // return at once for anything but a pooled unit, so such an entry has to be removed here or
    // its loop would never finish.
    if (IsPooledUnit(u)) RestoreUnitFromLimbo(u);
    else s.limbo.RemoveHead();
  }
  while (Unit* u = s.live.First()) {
    if (IsPooledUnit(u)) DestroyUnit(u);
    else s.live.RemoveHead();
  }
  UnitOrderPool::Reset();
  UnitSuborderPool::Reset();
  ResetTickState();
  // Rebuilt in slot order, so a new level hands out slots the same way whatever order the last
  // battle freed them in.
  s.free.Clear();
  for (int i = 0; i < kSlots; ++i) {
    Unit& u = s.units[i];
    u.InitHandle(static_cast<uint32_t>(i), object_handle::kUnit);
    u.ResetFields();
    s.free.Add(&u);
  }
  s.creatures.Clear();
  for (int p = 0; p < kManagerPlayers; ++p) {
    Players()[p].Clear();
    s.veterancy[p].clear();
    s.heroLost[p] = 0;
  }
  for (ListHead& h : s.typeLists) ClearHead(h);
  for (ListHead& h : s.jobLists) ClearHead(h);
  ResetSnapshots();
  s.levelStartTime = UnitServices::Now();
  ResetEnabledUnitTypes();
  // Puts the database speeds back over those that MeasureAnimationSpeeds wrote during the last
  // level.
  BuildTypeSpeeds();
}

void UnitManager::Shutdown() {
  ManagerState& s = ManagerS();
  if (!s.initialised) return;
  // Handles stop resolving before the slots are released, so no lookup by handle can reach a unit
  // that is being taken down.
  UnregisterHandlePool(object_handle::kUnit);
  for (int i = 0; i < kSlots; ++i) s.units[i].Release();
  // The lists and chains point into the array, so they are emptied before it is deleted.
  s.live.Clear();
  s.free.Clear();
  s.limbo.Clear();
  s.creatures.Clear();
  for (int p = 0; p < kManagerPlayers; ++p) Players()[p].Clear();
  for (ListHead& h : s.typeLists) ClearHead(h);
  for (ListHead& h : s.jobLists) ClearHead(h);
  delete[] s.units;
  s.units = nullptr;
  UnitOrderPool::Destroy();
  UnitSuborderPool::Destroy();
  s.initialised = false;
}

bool UnitManager::IsInitialised() { return ManagerS().initialised; }

// ---- slots ----

Unit* UnitManager::CreateUnit(const Z_Matrix& placement, int32_t owner, int32_t typeNumber, float scale,
                              int32_t slotHandle, bool countPopulation, bool countAsTrained) {
  ManagerState& s = ManagerS();
  const UnitTypeRecord* type = ManagerTypeRecord(typeNumber);
  if (!s.initialised || !type || !ValidPlayer(owner)) return nullptr;
  Unit* u = nullptr;
  if (slotHandle != kAnySlot) {
    // Only the slot bits of the given handle are used. The slot must be free, or nothing is
    // created; no other slot is tried in its place.
    const uint32_t slot = static_cast<uint32_t>(slotHandle) & object_handle::kSlotMask;
    if (slot >= static_cast<uint32_t>(kSlots)) return nullptr;
    Z_List<Unit>::Node* n = s.free.FindNode(&s.units[slot]);
    if (!n) return nullptr;
    s.free.Remove(n);
    u = &s.units[slot];
  } else {
    u = s.free.RemoveHead();
    if (!u) return nullptr;
  }
  if (!u->Init(placement, typeNumber, owner, scale)) {
    // A slot taken from the head returns to the head, so a failed creation does not change which
    // slot comes next. One asked for by handle moves to the front.
    s.free.PushFront(u);
    return nullptr;
  }
  // The techniques its player holds reach it before anything reads it.
  if (ManagerServices().unitCreated) ManagerServices().unitCreated(*u, 0);
  if (u->IsHero()) {
    VeterancyRecord r;
    // Runs after unitCreated, so a returning hero's stored experience, level and bonuses are the
    // last values written to those fields here.
    if (FindHeroVeterancy(owner, typeNumber, r)) RestoreVeterancy(*u, r);
  }
  s.live.Add(u);
  // From now on the unit index finds it: the target searches, the steering
  // and the placement tests look for units there.
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  // The entry test keeps a unit that is already in the index from being inserted twice.
  if (index.IsSetUp() && u->spatialIndexEntry == SceneObject::kNoIndexEntry)
    index.Insert(*u, object_handle::SlotOf(u->GetHandle()));
  if (!u->IsOrdinaryUnit()) s.creatures.Add(u);
  // Needs the owner, type and job, so it can only follow Init.
  LinkIntoTypeList(u, true);
  Players()[owner].Add(u);

  if (countPopulation) AddPopulation(owner, PopulationCost(*type));
  // Housing is given even when the caller asks for the population not to be counted.
  AddHousing(owner, Housing(*type));
  if (countAsTrained && ManagerServices().countTrained) {
    // Counter 0 is for workers and 1 for all other units. A hero adds to counter 2 as well, so a
    // hero that is no worker is counted twice.
    ManagerServices().countTrained(owner, u->IsWorker() ? 0 : 1);
    if (u->IsHero()) ManagerServices().countTrained(owner, 2);
  }
  return u;
}

void UnitManager::DestroyUnit(Unit* u) {
  if (!IsPooledUnit(u)) return;
  ManagerState& s = ManagerS();
  // This and the list removals below read the unit's type, owner and job, so ReleaseSlot has to
  // come last.
  StoreHeroVeterancy(u);
  TakeOutOfWorldLists(u);
  // By membership, not by type: a unit re-typed between a creature and an
  // ordinary type keeps its creature-list membership until it goes.
  s.creatures.RemoveValue(u);
  UnlinkFromTypeList(u);
  if (ValidPlayer(u->owner)) Players()[u->owner].RemoveValue(u);
  ReleaseSlot(u);
}

Unit* UnitManager::GetUnitSlot(int32_t index) {
  if (index < 0 || index >= kSlots || !ManagerS().units) return nullptr;
  return &ManagerS().units[index];
}

// Only takes the slot off the free list. It is in no other list until the loader has filled it and
// calls AppendLoadedUnit.
Unit* UnitManager::TakeSlotForLoad(int32_t handle) {
  ManagerState& s = ManagerS();
  const uint32_t slot = static_cast<uint32_t>(handle) & object_handle::kSlotMask;
  if (!s.units || slot >= static_cast<uint32_t>(kSlots)) return nullptr;
  Z_List<Unit>::Node* n = s.free.FindNode(&s.units[slot]);
  if (!n) return nullptr;
  s.free.Remove(n);
  return &s.units[slot];
}

// The unit leaves the live list only. It stays in its player's list, its chain and the creature
// list, so counts by player and type still include it.
void UnitManager::SendUnitToLimbo(Unit* u, int32_t reason) {
  ManagerState& s = ManagerS();
  if (!IsPooledUnit(u)) return;
  Z_List<Unit>::Node* n = s.live.FindNode(u);
  // A unit that is already in limbo is not in the live list, so a second call leaves its reason
  // and time as they were.
  if (!n) return;
  u->limboReason = reason;
  u->limboChangeTime = UnitServices::Now();
  s.live.Remove(n);
  s.limbo.Add(u);
  u->RemoveFromCuller();
  // Out of the world: no target search, steering or placement test finds it.
  if (u->spatialIndexEntry != SceneObject::kNoIndexEntry) {
    SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(*u);
    // Without this mark RestoreUnitFromLimbo would take the unit for indexed and not insert it
    // again.
    u->spatialIndexEntry = SceneObject::kNoIndexEntry;
  }
  if (ManagerServices().gearUnitToLimbo) ManagerServices().gearUnitToLimbo(*u);
}

void UnitManager::RestoreUnitFromLimbo(Unit* u) {
  ManagerState& s = ManagerS();
  if (!IsPooledUnit(u)) return;
  Z_List<Unit>::Node* n = s.limbo.FindNode(u);
  if (!n) return;
  // The place is set before the culler and the unit index take the unit in again, so neither meets
  // the old one.
  u->position = u->renderPosition;
  u->orientation = u->renderOrientation;
  u->limboReason = 0;
  u->limboChangeTime = UnitServices::Now();
  s.limbo.Remove(n);
  // The unit joins the end of the live list, not its former place, and is updated in that order
  // from then on.
  s.live.Add(u);
  u->AddToCuller();
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  if (index.IsSetUp() && u->spatialIndexEntry == SceneObject::kNoIndexEntry)
    index.Insert(*u, object_handle::SlotOf(u->GetHandle()));
}

bool UnitManager::IsInLimbo(const Unit* u) { return IsPooledUnit(u) && ManagerS().limbo.FindNode(u); }

Unit* UnitManager::ChangeUnitTypeOrOwner(Unit* u, int32_t typeNumber, int32_t owner, int32_t animationId,
                                         bool activateGear) {
  const UnitTypeRecord* type = ManagerTypeRecord(typeNumber);
  if (!IsPooledUnit(u) || u->IsDeadOrDying() || !type || !ValidPlayer(owner)) return nullptr;
  const int32_t oldOwner = u->owner;
  // Everything filed under the old owner and type is undone before Reinit overwrites those fields.
  // The type record of the old type is needed for the population as well.
  UnlinkFromTypeList(u);
  if (ValidPlayer(oldOwner)) Players()[oldOwner].RemoveValue(u);
  MovePopulation(oldOwner, u->unitType, -1);

  // Remembered here because the unit is deselected for the change and selected again only when it
  // is back in a chain.
  const bool selected = ManagerServices().isSelected && ManagerServices().isSelected(*u);
  if (selected && ManagerServices().deselect) ManagerServices().deselect(*u);
  if (ManagerServices().unitLeavingOwner) ManagerServices().unitLeavingOwner(*u);
  u->Reinit(typeNumber, owner, animationId, activateGear);
  if (ManagerServices().unitCreated) ManagerServices().unitCreated(*u, activateGear ? 1 : 0);
  LinkIntoTypeList(u, true);
  if (selected && ManagerServices().reselect) ManagerServices().reselect(*u);

  // Charged with the new type's record: going from a type that costs 2 to one that costs 3 gives
  // back 2 and then takes 3.
  MovePopulation(owner, type, +1);
  Players()[owner].Add(u);
  return u;
}

void UnitManager::ChangeUnitOwner(Unit* u, int32_t owner) {
  if (!IsPooledUnit(u) || u->IsDeadOrDying() || !ValidPlayer(owner)) return;
  const int32_t oldOwner = u->owner;
  // Has to happen while the owner field still names the old player, since the chain is found
  // through it.
  UnlinkFromTypeList(u);
  if (ValidPlayer(oldOwner)) Players()[oldOwner].RemoveValue(u);
  MovePopulation(oldOwner, u->unitType, -1);
  MovePopulation(owner, u->unitType, +1);
  Players()[owner].Add(u);
  // Set between the unlink above and the link below: HeadFor must see the old owner for the first
  // and the new one for the second.
  u->owner = owner;
  // The type is unchanged, so the sight contribution is kept here, unlike on a change of type.
  LinkIntoTypeList(u, false);
  if (const UnitViewServices& v = UnitViewServices::Get(); v.teamColour) u->SetTeamColour(v.teamColour(owner));
  u->RemoveAllBattleGear();
  // Gear picked up under the old owner is gone; the unit starts again with the four pieces its
  // type names.
  if (const UnitTypeRecord* t = u->unitType)
    for (int32_t gear : {t->battleGear0, t->battleGear1, t->battleGear2, t->battleGear3}) u->AddBattleGear(gear, false);
  // Both players are affected: one loses what the unit saw and the other gains it.
  UnitServices::InvalidateLineOfSight(oldOwner);
  UnitServices::InvalidateLineOfSight(owner);
  if (ManagerServices().gearUnitChanged) ManagerServices().gearUnitChanged(*u);
}

void UnitManager::KillAllUnitsOfPlayer(int32_t player) {
  if (!ValidPlayer(player)) return;
  Z_List<Unit>& list = Players()[player];
  // A gibbed unit is destroyed at once and leaves this list: take the next
  // node before each kill.
  Z_List<Unit>::Node* n = list.Head();
  while (n) {
    Z_List<Unit>::Node* next = n->next;
    Unit* u = n->value;
    if (!u->IsDeadOrDying()) {
      // More than the unit has left whenever its base maximum is above zero: a base of 100 with 80
      // health left gives 180.
      const float amount = static_cast<float>(u->GetMaxHealthBase()) + u->health;
      if (ManagerServices().takeLethalDamage) ManagerServices().takeLethalDamage(*u, amount, 1000);
      else u->KillForDefeat();
    }
    n = next;
  }
}

// ---- heroes ----

void UnitManager::StoreHeroVeterancy(Unit* u) {
  if (!u || u->IsFree() || !ValidPlayer(u->owner)) return;
  ManagerState& s = ManagerS();
  // Either source is enough: the callback, or the game mode alone when no callback is set.
  const bool campaign = (ManagerServices().isCampaign && ManagerServices().isCampaign()) || UnitServices::GameMode() == 2;
  if (u->typeId == 11 && campaign) {
    // The flag lets the lost-hero step run once per player, so disableHeroCommands is not called
    // again when the unit passes here later.
    if (!s.heroLost[u->owner]) {
      s.heroLost[u->owner] = 1;
      // Without a callback the local player is taken to be player 0.
      const int32_t local = ManagerServices().localPlayer ? ManagerServices().localPlayer() : 0;
      if (u->owner == local && ManagerServices().disableHeroCommands) ManagerServices().disableHeroCommands();
    }
    StoreVeterancyRecord(u->owner, VeterancyOf(*u));
    return;
  }
  // Here the handle must still be active and the unit must be a hero. The campaign case above asks
  // for neither and goes by the type number.
  if (u->IsHero() && !object_handle::IsInactive(u->GetHandle())) StoreVeterancyRecord(u->owner, VeterancyOf(*u));
}

bool UnitManager::StoreCarriedHeroRecord(int32_t player, const uint32_t words[8]) {
  if (!ValidPlayer(player) || !words) return false;
  VeterancyRecord r;
  r.typeNumber = std::bit_cast<int32_t>(words[0]);
  r.experience = std::bit_cast<float>(words[1]);
  r.level = std::bit_cast<int32_t>(words[2]);
  r.levelStartExperience = std::bit_cast<float>(words[3]);
  r.nextLevelExperience = std::bit_cast<float>(words[4]);
  r.killCount = std::bit_cast<int32_t>(words[5]);
  r.levelBonus = std::bit_cast<int32_t>(words[6]);
  // Stays an integer that carries the bits of a float, just as VeterancyOf writes it and
  // RestoreVeterancy reads it.
  r.levelValue = std::bit_cast<int32_t>(words[7]);
  // Every check precedes the store, so a rejected record leaves the player's list as it was.
  if (!ValidTypeNumber(r.typeNumber)) return false;
  // The hero takes these into its experience and damage sums.
  for (float f : {r.experience, r.levelStartExperience, r.nextLevelExperience, std::bit_cast<float>(r.levelValue)})
    if (!std::isfinite(f)) return false;
  StoreVeterancyRecord(player, r);
  return true;
}

int32_t UnitManager::HeroRecordCount(int32_t player) {
  return ValidPlayer(player) ? static_cast<int32_t>(ManagerS().veterancy[player].size()) : 0;
}

// Writes the words in the order StoreCarriedHeroRecord reads them, bit for bit. The two must
// change together.
bool UnitManager::CarriedHeroRecordAt(int32_t player, int32_t index, uint32_t words[8]) {
  if (!ValidPlayer(player) || !words || index < 0 || size_t(index) >= ManagerS().veterancy[player].size()) return false;
  const VeterancyRecord& r = ManagerS().veterancy[player][size_t(index)];
  words[0] = std::bit_cast<uint32_t>(r.typeNumber);
  words[1] = std::bit_cast<uint32_t>(r.experience);
  words[2] = std::bit_cast<uint32_t>(r.level);
  words[3] = std::bit_cast<uint32_t>(r.levelStartExperience);
  words[4] = std::bit_cast<uint32_t>(r.nextLevelExperience);
  words[5] = std::bit_cast<uint32_t>(r.killCount);
  words[6] = std::bit_cast<uint32_t>(r.levelBonus);
  words[7] = std::bit_cast<uint32_t>(r.levelValue);
  return true;
}

bool UnitManager::FindHeroVeterancy(int32_t player, int32_t typeNumber, VeterancyRecord& out) {
  if (!ValidPlayer(player)) return false;
  for (const VeterancyRecord& r : ManagerS().veterancy[player]) {
    if (r.typeNumber == typeNumber) {
      out = r;
      return true;
    }
  }
  return false;
}

bool UnitManager::IsHeroLost(int32_t player) { return ValidPlayer(player) && ManagerS().heroLost[player]; }

// ---- lists ----

Z_List<Unit>& UnitManager::TickList(bool limbo) { return limbo ? ManagerS().limbo : ManagerS().live; }
const Z_List<Unit>& UnitManager::LiveUnits() { return ManagerS().live; }
const Z_List<Unit>& UnitManager::FreeUnits() { return ManagerS().free; }
const Z_List<Unit>& UnitManager::LimboUnits() { return ManagerS().limbo; }
const Z_List<Unit>& UnitManager::CreatureUnits() { return ManagerS().creatures; }

const UnitManager::ListHead* UnitManager::TypeList(int32_t player, int32_t typeNumber) {
  return ValidPlayer(player) && ValidTypeNumber(typeNumber) ? &ManagerS().typeLists[player * kTypes + typeNumber] : nullptr;
}

const UnitManager::ListHead* UnitManager::JobList(int32_t player, int32_t job) {
  return ValidPlayer(player) && job >= 0 && job < kJobs ? &ManagerS().jobLists[player * kJobs + job] : nullptr;
}

void UnitManager::AddToTypeList(Unit* unit) {
  if (IsPooledUnit(unit)) LinkIntoTypeList(unit, true);
}

// To change a worker's job, call this first, then set the job, then call AddToTypeList; the chain
// is found through the job the unit holds at the time.
void UnitManager::RemoveFromTypeList(Unit* unit) {
  if (IsPooledUnit(unit)) UnlinkFromTypeList(unit);
}

// ---- queries ----

Unit* UnitManager::GetFirstPlayerUnit(int32_t player, Cursor& cursor) {
  // Cleared before the player is tested, so a bad player leaves no stale cursor behind.
  cursor = nullptr;
  return ValidPlayer(player) ? Players()[player].FirstNode(cursor) : nullptr;
}

Unit* UnitManager::GetNextPlayerUnit(int32_t player, Cursor& cursor) {
  return ValidPlayer(player) ? Players()[player].NextNode(cursor) : nullptr;
}

int32_t UnitManager::PlayerUnitCount(int32_t player) {
  return ValidPlayer(player) ? static_cast<int32_t>(Players()[player].Count()) : 0;
}

Unit* UnitManager::GetFirstUnitOfType(int32_t player, int32_t typeNumber) {
  if (!ValidPlayer(player) || !ValidTypeNumber(typeNumber)) return nullptr;
  // Workers are filed by job and not by type, so every job chain of the player is searched and the
  // worker found may be of another worker type.
  if (IsWorkerType(typeNumber)) {
    for (int j = 0; j < kJobs; ++j)
      if (Unit* u = ManagerS().jobLists[player * kJobs + j].first) return u;
    return nullptr;
  }
  return ManagerS().typeLists[player * kTypes + typeNumber].first;
}

bool UnitManager::HasPlayerUnitOfType(int32_t player, int32_t typeNumber) {
  return GetFirstUnitOfType(player, typeNumber) != nullptr;
}

int32_t UnitManager::CountUnitsOfType(int32_t player, int32_t typeNumber) {
  if (!ValidPlayer(player) || !ValidTypeNumber(typeNumber)) return 0;
  if (IsWorkerType(typeNumber)) {
    int32_t n = 0;
    // The total over all jobs: 4 workers in the first chain and 3 in the second give 7.
    for (int j = 0; j < kJobs; ++j) n += ManagerS().jobLists[player * kJobs + j].count;
    return n;
  }
  return ManagerS().typeLists[player * kTypes + typeNumber].count;
}

int32_t UnitManager::GetWorkerJobCount(int32_t player, int32_t job) {
  const ListHead* h = JobList(player, job);
  return h ? h->count : 0;
}

Unit* UnitManager::GetFirstWorkerOfJob(int32_t player, int32_t job) {
  const ListHead* h = JobList(player, job);
  return h ? h->first : nullptr;
}

// Answers the first idle unit of the chain on every call and keeps no place; NextIdleUnitOfType is
// the one that moves on.
Unit* UnitManager::FindIdleUnitOfType(int32_t player, int32_t typeNumber, bool worker) {
  const ListHead* h = QueryHead(player, typeNumber, worker);
  if (!h) return nullptr;
  for (Unit* u = h->first; u; u = u->chainNext)
    if (IsIdleLiving(*u)) return u;
  return nullptr;
}

Unit* UnitManager::FirstIdleUnit(int32_t player) {
  Cursor cursor = nullptr;
  for (Unit* u = GetFirstPlayerUnit(player, cursor); u; u = GetNextPlayerUnit(player, cursor))
    if (IsIdleLiving(*u)) return u;
  return nullptr;
}

Unit* UnitManager::NextIdleUnit(int32_t player) {
  // Where the last walk stopped, by handle: the list may change between calls.
  static ObjectHandle last = object_handle::kNone;
  // The first idle unit of the walk, kept for starting over when nothing idle follows the last
  // one.
  Unit* first = nullptr;
  bool passedLast = last == object_handle::kNone;
  Cursor cursor = nullptr;
  for (Unit* u = GetFirstPlayerUnit(player, cursor); u; u = GetNextPlayerUnit(player, cursor)) {
    const ObjectHandle h = ObjectHandle(u->GetHandle());
    if (!IsIdleLiving(*u)) {
      // The last unit may be busy by now, but its place in the list still marks where to go on.
      if (h == last) passedLast = true;
      continue;
    }
    if (!first) first = u;
    // With A, B and C idle and B answered last, A is only remembered, B marks the place and C is
    // returned. The next call finds nothing behind C and starts over with A.
    if (passedLast && h != last) {
      last = h;
      return u;
    }
    if (h == last) passedLast = true;
  }
  // Also reached when the last unit has left the list. The one stored handle serves all players,
  // so a call for a different player does not find it there and begins with that player's first
  // idle unit.
  last = first ? ObjectHandle(first->GetHandle()) : object_handle::kNone;
  return first;
}

Unit* UnitManager::NextIdleUnitOfType(int32_t player, int32_t typeNumber, bool worker) {
  ListHead* h = QueryHead(player, typeNumber, worker);
  if (!h) return nullptr;
  // A cursor at or past the count (units removed since) starts again at 0.
  int32_t start = h->cursor + 1;
  // Moving on from the last position starts at 0 once the end is passed.
  if (start >= h->count || start < 0) start = 0;
  int32_t i = 0;
  // Goes from the start to the end of the chain; the second loop covers what lies before it. With
  // 5 units and the cursor at 2, the positions tried are 3, 4, 0, 1, 2.
  for (Unit* u = h->first; u; u = u->chainNext, ++i) {
    if (i >= start && IsIdleLiving(*u)) {
      h->cursor = i;
      return u;
    }
  }
  i = 0;
  // When the start was put back to 0 this loop does nothing, since the first one has already seen
  // the whole chain.
  for (Unit* u = h->first; u && i < start && i <= h->cursor; u = u->chainNext, ++i) {
    if (IsIdleLiving(*u)) {
      h->cursor = i;
      return u;
    }
  }
  // The next search then begins at position 1 of a longer chain and comes to 0 last.
  h->cursor = 0;
  return nullptr;
}

int32_t UnitManager::CountLivingUnits(const Z_List<Unit>& list) {
  int32_t n = 0;
  // Units that are dead or dying stay in the lists until they are destroyed, so the list's own
  // count can be higher.
  for (auto* node = list.Head(); node; node = node->next) n += node->value->IsDeadOrDying() ? 0 : 1;
  return n;
}

int32_t UnitManager::GetPopulationUsed(int32_t player) {
  if (!ValidPlayer(player) || !ManagerServices().populationUsed) return 0;
  return ManagerServices().populationUsed(player);
}

// Compares squared distances in x and y, ignoring height, and takes the root only for the winner:
// an offset of (3, 4) compares as 25 and is reported as 5. Of two units equally far the earlier in
// the list wins. The distance is not written when nothing is found.
Unit* UnitManager::FindNearestAttackableUnit(int32_t player, const Z_Vector& point, const Unit* attacker,
                                             float* outDistance) {
  const Z_List<Unit>* list = PlayerList(player);
  if (!list) return nullptr;
  Unit* best = nullptr;
  float bestSquared = 0.0f;
  for (auto* n = list->Head(); n; n = n->next) {
    Unit* u = n->value;
    if (u->IsDeadOrDying()) continue;
    // With no attacker or no callback, every living unit of the player qualifies.
    if (attacker && ManagerServices().mayAttack && !ManagerServices().mayAttack(*attacker, *u)) continue;
    const float dx = u->position.x - point.x, dy = u->position.y - point.y;
    const float d = dx * dx + dy * dy;
    if (!best || d < bestSquared) {
      best = u;
      bestSquared = d;
    }
  }
  if (best && outDistance) *outDistance = std::sqrt(bestSquared);
  return best;
}

bool UnitManager::IsUnitTypeEnabled(int32_t player, int32_t typeNumber) {
  // A bad player borrows entry 0 only to give the reference something to refer to; the test below
  // still answers false.
  const Z_BitArray& b = ManagerS().enabledPlayer[ValidPlayer(player) ? player : 0];
  return ValidPlayer(player) && ValidTypeNumber(typeNumber) && b.BitCount() == kTypes &&
         b.Test(static_cast<uint32_t>(typeNumber));
}

void UnitManager::SetUnitTypeEnabled(int32_t player, int32_t typeNumber, bool enabled) {
  if (!ValidPlayer(player) || !ValidTypeNumber(typeNumber)) return;
  Z_BitArray& b = ManagerS().enabledPlayer[player];
  // Until Init has allocated the bits there is nothing to set and the call does nothing.
  if (b.BitCount() == kTypes) b.Set(static_cast<uint32_t>(typeNumber), enabled);
}

void UnitManager::SetUnitTypeEnabledGlobally(int32_t typeNumber, bool enabled) {
  Z_BitArray& b = ManagerS().enabledGlobal;
  if (ValidTypeNumber(typeNumber) && b.BitCount() == kTypes) b.Set(static_cast<uint32_t>(typeNumber), enabled);
}

// The global bits and a player's bits are kept apart: neither query looks at the other, so a
// caller that needs both must ask both.
bool UnitManager::IsUnitTypeEnabledGlobally(int32_t typeNumber) {
  const Z_BitArray& b = ManagerS().enabledGlobal;
  return ValidTypeNumber(typeNumber) && b.BitCount() == kTypes && b.Test(static_cast<uint32_t>(typeNumber));
}

int32_t UnitManager::GetFoodCost(int32_t player, int32_t typeNumber) { return CostOf(player, typeNumber, 0); }
int32_t UnitManager::GetOreCost(int32_t player, int32_t typeNumber) { return CostOf(player, typeNumber, 1); }
int32_t UnitManager::GetThirdCost(int32_t player, int32_t typeNumber) { return CostOf(player, typeNumber, 2); }

// ---- per-type tables ----

void UnitManager::BuildUnitTypeTables() {
  TypeAverages& a = ManagerS().averages;
  // The three speed values belong to BuildTypeSpeeds and are carried over the reset, so the tables
  // can be rebuilt without losing them.
  const TypeAverages speeds{a};
  a = TypeAverages{};
  a.typicalSpeed = speeds.typicalSpeed;
  a.maxTypicalSpeed = speeds.maxTypicalSpeed;
  a.typicalSpeedReciprocal = speeds.typicalSpeedReciprocal;
  int32_t used = 0, withOwnWeapon = 0;
  float ownRange = 0.0f;
  for (int32_t t = 0; t < kTypes; ++t) {
    const UnitTypeRecord* r = ManagerTypeRecord(t);
    if (!r) continue;
    ++used;
    // The main weapon: the missile weapon of a ranged type, else the melee
    // weapon; a type without its own falls back on a stock weapon.
    const bool ranged = r->missileWeapon != -1;
    const int32_t own = ranged ? r->missileWeapon : r->meleeWeapon;
    const WeaponTypeRecord* w = own != -1 ? GetWeaponTypeRecord(own) : nullptr;
    if (w && !w->present) w = nullptr;
    if (w) {
      ++withOwnWeapon;
      ownRange += w->maxRange;
    } else {
      // A stock weapon counts toward the average range and damage but not toward ownWeaponRange.
      // With own ranges of 10 and 20 and a stock range of 6, the average range is 12 and the own
      // range 15.
      w = GetWeaponTypeRecord(ranged ? 4 : 13);
      if (w && !w->present) w = nullptr;
    }
    const float health = static_cast<float>(r->maxHealth);
    const float range = w ? w->maxRange : 0.0f, damage = w ? w->damage : 0.0f;
    a.health += health;
    a.speed += r->moveSpeed;
    a.foodCost += static_cast<float>(r->cost1);
    a.oreCost += static_cast<float>(r->cost2);
    // The net need for room, negative for a type that houses more than it takes: a cost of 1 and
    // housing of 10 add -9.
    a.population += static_cast<float>(PopulationCost(*r) - Housing(*r));
    a.thirdCost += static_cast<float>(r->cost3);
    // From thousandths to whole units: 25000 adds 25.
    a.buildTime += static_cast<float>(r->trainingTime) * 0.001f;
    a.range += range;
    a.damage += damage;
    if (health > a.maxHealth) a.maxHealth = health;
    if (r->moveSpeed > a.maxSpeed) a.maxSpeed = r->moveSpeed;
    if (range > a.maxRange) a.maxRange = range;
    if (damage > a.maxDamage) a.maxDamage = damage;
  }
  // With no type in use the sums stay 0 and the division is skipped.
  if (used > 0) {
    const float n = static_cast<float>(used);
    // Turns the sums into averages. The maxima are left out because they are final already.
    for (float* v : {&a.health, &a.speed, &a.foodCost, &a.oreCost, &a.population, &a.thirdCost, &a.buildTime,
                     &a.range, &a.damage})
      *v = *v / n;
  }
  // Divided by the types that have a weapon of their own, not by all types in use.
  if (withOwnWeapon > 0) a.ownWeaponRange = ownRange / static_cast<float>(withOwnWeapon);
  // Has to follow the division above, since the reciprocals are of the averages and not of the
  // sums.
  a.healthReciprocal = Reciprocal(a.health);
  a.speedReciprocal = Reciprocal(a.speed);
  a.foodCostReciprocal = Reciprocal(a.foodCost);
  a.oreCostReciprocal = Reciprocal(a.oreCost);
  a.populationReciprocal = Reciprocal(a.population);
  a.thirdCostReciprocal = Reciprocal(a.thirdCost);
  a.buildTimeReciprocal = Reciprocal(a.buildTime);
  a.rangeReciprocal = Reciprocal(a.range);
  a.damageReciprocal = Reciprocal(a.damage);
  a.ownWeaponRangeReciprocal = Reciprocal(a.ownWeaponRange);
}

void UnitManager::BuildTypeSpeeds() {
  ManagerState& s = ManagerS();
  int32_t used = 0;
  float sum = 0.0f, max = 0.0f;
  for (int32_t t = 0; t < kTypes; ++t) {
    const UnitTypeRecord* r = ManagerTypeRecord(t);
    // A type not in use gets 0 and is left out of both the average and the maximum.
    s.typicalSpeed[t] = r ? r->moveSpeed : 0.0f;
    if (!r) continue;
    ++used;
    sum += r->moveSpeed;
    if (r->moveSpeed > max) max = r->moveSpeed;
  }
  s.averages.typicalSpeed = used ? sum / static_cast<float>(used) : 0.0f;
  s.averages.maxTypicalSpeed = max;
  s.averages.typicalSpeedReciprocal = Reciprocal(s.averages.typicalSpeed);
}

void UnitManager::BuildImpactTables() {
  ManagerState& s = ManagerS();
  for (int r = 0; r < kImpactRows; ++r) {
    const ValueRecord* c = GetTable83Record(r);
    // Each row starts from its own default, or -1 without a record, and the passes below overwrite
    // only the cells that impact records name.
    const int32_t fill = c && c->present ? c->value1.Int() : -1;
    for (int col = 0; col < kImpactColumns; ++col) s.impact[r * kImpactColumns + col] = fill;
  }
  std::vector<std::array<int32_t, 3>> records;
  // The cell will hold the record's index, so the reader fetches the record itself from the
  // database.
  ForEachRecord(::GetImpactRecord, [&](int32_t i, const ImpactRecord& r) { records.push_back({i, r.field1, r.field2}); });
  ApplyThreePasses(s.impact, kImpactRows, kImpactColumns, records);

  // Ground effects have no default per row, so a cell that no record names stays -1.
  for (int32_t& v : s.groundEffects) v = -1;
  records.clear();
  ForEachRecord(GetGroundTypeEffectRecord,
                [&](int32_t i, const ElevenValueRecord& r) { records.push_back({i, r.field1, r.field2}); });
  ApplyThreePasses(s.groundEffects, kTypes, kGroundKinds, records);
}

void UnitManager::BuildTechniqueBonusTable() {
  // Emptied first, so a rebuild leaves no bonus from a record that is no longer there.
  Unit::ClearTechniqueBonuses();
  ForEachRecord(GetTable110Record, [](int32_t, const FourValueRecord& r) {
    const int32_t type = r.value1.Int(), technique = r.value2.Int();
    if (technique < 0 || technique >= kBonusTechniques) return;
    // Type -1 gives the bonus to every type. Records are applied in table order, without the
    // passes that ApplyThreePasses makes.
    if (type == -1) {
      for (int32_t t = 0; t < kTypes; ++t) Unit::SetTechniqueBonus(t, technique, r.value3.Float(), r.value4.Float());
    } else if (ValidTypeNumber(type)) {
      Unit::SetTechniqueBonus(type, technique, r.value3.Float(), r.value4.Float());
    }
  });
}

void UnitManager::ResetEnabledUnitTypes() {
  ManagerState& s = ManagerS();
  // Sized here when needed, so the reset does not depend on Init having allocated the bits.
  if (s.enabledGlobal.BitCount() != kTypes) s.enabledGlobal.Allocate(kTypes);
  s.enabledGlobal.SetAll();
  for (Z_BitArray& b : s.enabledPlayer) {
    if (b.BitCount() != kTypes) b.Allocate(kTypes);
    b.SetAll();
  }
  // The database keeps no enabled flag apart from the in-use flag, so every
  // type in use stays enabled.
  for (int32_t t = 0; t < kTypes; ++t)
    if (ManagerTypeRecord(t)) s.enabledGlobal.Set(static_cast<uint32_t>(t), true);
}

const UnitManager::TypeAverages& UnitManager::Averages() { return ManagerS().averages; }

float UnitManager::GetTypicalSpeed(int32_t typeNumber) {
  return ValidTypeNumber(typeNumber) ? ManagerS().typicalSpeed[typeNumber] : 0.0f;
}

float UnitManager::GetTypeAnimationSpeed(int32_t typeNumber, int32_t animationId) {
  if (!ValidTypeNumber(typeNumber)) return 0.0f;
  const ManagerState& s = ManagerS();
  switch (animationId) {
    case kRun: return s.typicalSpeed[typeNumber];
    case kWalk: return s.walkSpeed[typeNumber];
    case kCarryHarvest: return s.harvestSpeed[typeNumber];
    case kCarrySupplies: return s.suppliesSpeed[typeNumber];
    case kFast: return s.fastSpeed[typeNumber];
    default: return 0.0f;
  }
}

void UnitManager::MeasureAnimationSpeeds(const Unit& unit) {
  const int32_t t = unit.typeId;
  if (!ValidTypeNumber(t)) return;
  ManagerState& s = ManagerS();
  // Distance over duration of one animation cycle: 6 covered in 1.5 gives 4. A missing callback or
  // one that reports failure gives 0.
  auto measure = [&unit](int32_t id) {
    float distance = 0.0f, duration = 0.0f;
    if (!ManagerServices().animationCycle || !ManagerServices().animationCycle(unit, id, distance, duration)) return 0.0f;
    // A cycle of no length has no speed.
    return duration == 0.0f ? 0.0f : distance / duration;
  };
  // Replaces the database speed of this type until the next BuildTypeSpeeds. The averages over all
  // types are not recomputed.
  s.typicalSpeed[t] = measure(kRun);
  s.walkSpeed[t] = measure(kWalk);
  s.harvestSpeed[t] = measure(kCarryHarvest);
  s.suppliesSpeed[t] = measure(kCarrySupplies);
  // Nothing is measured for these two, so GetTypeAnimationSpeed answers 0 for kFast.
  s.fastSpeed[t] = 0.0f;
  s.sixthSpeed[t] = 0.0f;
  float distance = 0.0f, duration = 0.0f;
  const bool mines = ManagerServices().animationCycle && ManagerServices().animationCycle(unit, kMining, distance, duration);
  // The cycle's duration itself is wanted here, not a speed; a failed query or a length that is
  // not positive gives 0.
  s.miningLength[t] = mines && duration > 0.0f ? duration : 0.0f;
}

float UnitManager::GetTypeMiningLength(int32_t typeNumber) {
  return ValidTypeNumber(typeNumber) ? ManagerS().miningLength[typeNumber] : 0.0f;
}

float UnitManager::GetAnimationSpeed(const Unit& unit, bool walking) {
  switch (unit.currentAnimation) {
    // Animations 71 and 72 each count for one way of moving: 71 has the run speed unless the unit
    // walks, 72 the walk speed only if it does. The other combinations answer 0.
    case 71: return walking ? 0.0f : GetTypeAnimationSpeed(unit.typeId, kRun);
    case 72: return walking ? GetTypeAnimationSpeed(unit.typeId, kWalk) : 0.0f;
    case kRun:
    case kWalk:
    case kCarryHarvest:
    case kCarrySupplies:
    case kFast: return GetTypeAnimationSpeed(unit.typeId, unit.currentAnimation);
    default: return 0.0f;
  }
}

int32_t UnitManager::GetImpactRecord(int32_t row, int32_t column) {
  if (row < 0 || row >= kImpactRows || column < 0 || column >= kImpactColumns) return -1;
  return ManagerS().impact[row * kImpactColumns + column];
}

int32_t UnitManager::GetGroundEffectRecord(int32_t typeNumber, int32_t groundKind) {
  if (!ValidTypeNumber(typeNumber) || groundKind < 0 || groundKind >= kGroundKinds) return -1;
  return ManagerS().groundEffects[typeNumber * kGroundKinds + groundKind];
}

// ---- bulk operations ----

void UnitManager::DisengageAllUnits() {
  for (auto* n = ManagerS().live.Head(); n; n = n->next) n->value->CallForHelp(nullptr, 0);
}

void UnitManager::IssueIdleToAllUnits() {
  for (auto* n = ManagerS().live.Head(); n; n = n->next)
    UnitOrderPool::IssueIdle(n->value);
}

void UnitManager::ClearRecentDamageStamps() {
  for (auto* n = ManagerS().live.Head(); n; n = n->next) n->value->recentDamageTime = 0;
}

void UnitManager::ResetUnitTimers() {
  const uint32_t now = UnitServices::Now();
  // Units in limbo get the same start time, so they do not come back with a timer from before the
  // reset.
  for (const Z_List<Unit>* list : {&ManagerS().live, &ManagerS().limbo})
    for (auto* n = list->Head(); n; n = n->next) n->value->effectTimerStart = now;
}

void UnitManager::ClearArea(const Z_Vector& point, float radius, int32_t player, float /*maxDistance*/) {
  constexpr uint32_t kSearchFlags = 47;
  constexpr float kSearchDistance = 35.0f;
  if (!ManagerServices().findFreePosition) return;
  for (auto* n = ManagerS().live.Head(); n; n = n->next) {
    Unit* u = n->value;
    // Player -1 stands for the units of all players.
    if (u->IsDeadOrDying() || (player != -1 && u->owner != player)) continue;
    // The area is a square, not a circle: with radius 10 a unit at an offset of (9, 9) is inside,
    // although it is about 12.7 away.
    if (std::fabs(u->position.x - point.x) > radius || std::fabs(u->position.y - point.y) > radius) continue;
    const int32_t category = u->unitType ? u->unitType->pathingCategory : 0;
    Z_Vector spot{};
    // A unit for which no free spot is found gets no order and stays where it is.
    if (ManagerServices().findFreePosition(u->position, u->footprintRadius, category, kSearchFlags, kSearchDistance, spot))
      UnitOrderPool::IssueMove(u, spot, 0, 0, 1, 0);
  }
}

namespace {

void PutBackOnGround(Unit& u) {
  u.onWalkableSurface = 0;
  u.walkableSurface = object_handle::kNone;
  u.groundFollow = 1;
}

}  // namespace

void UnitManager::DropUnitsFromSurface(uint32_t surface) {
  for (auto* n = ManagerS().live.Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (u.IsDeadOrDying() || u.walkableSurface != surface) continue;
    // The link to the surface is cut before the fall begins, so the falling unit no longer counts
    // as standing on it.
    PutBackOnGround(u);
    u.orderController.BeginFalling();
  }
}

void UnitManager::DropUnitsNearPoint(uint32_t surface, const Z_Vector& point, float radius) {
  for (auto* n = ManagerS().live.Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (u.IsDeadOrDying() || u.walkableSurface != surface) continue;
    const float dx = u.position.x - point.x, dy = u.position.y - point.y;
    // Compared as squares to spare the root; a unit exactly on the radius is included. Unlike
    // DropUnitsFromSurface, this starts no fall.
    if (dx * dx + dy * dy <= radius * radius) PutBackOnGround(u);
  }
}

// ---- level set-up ----

int32_t UnitManager::CreateLevelPlacedUnits(const PlacedUnit* entries, uint32_t count) {
  if (!entries) return 0;
  int32_t created = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const PlacedUnit& e = entries[i];
    Z_Matrix m;
    PlacementMatrix(e, m);
    // Scale 1, any free slot, population counted, but not counted as trained, since nobody trained
    // a unit the map placed.
    Unit* u = CreateUnit(m, e.owner, e.type, 1.0f, kAnySlot, true, false);
    // An entry with a bad type or owner, or with no slot left, is passed over, so the result can
    // be smaller than the count given.
    if (!u) continue;
    ++created;
    if (e.scriptName && !e.scriptName->IsEmpty() && ManagerServices().registerScriptName)
      ManagerServices().registerScriptName(*e.scriptName, u->GetHandle());
  }
  return created;
}

// ---- snapshots ----

void UnitManager::ResetSnapshots() {
  ManagerState& s = ManagerS();
  for (int p = 0; p < kManagerPlayers; ++p) {
    s.usedSnapshots[p].clear();
    s.freeSnapshots[p].clear();
    for (int i = 0; i < kSnapshots; ++i) {
      // The old units are forgotten here too, so a key from an earlier battle can no longer match.
      s.snapshots[p][i].key = -1;
      s.snapshots[p][i].units.clear();
      s.snapshots[p][i].handles.clear();
      s.freeSnapshots[p].push_back(i);
    }
  }
}

void UnitManager::RecordUnitListSnapshots(int32_t key) {
  ManagerState& s = ManagerS();
  for (int p = 0; p < kManagerPlayers; ++p) {
    std::vector<int>& freeList = s.freeSnapshots[p];
    std::vector<int>& used = s.usedSnapshots[p];
    int index;
    if (!freeList.empty()) {
      index = freeList.front();
      freeList.erase(freeList.begin());
    } else {
      // The free list is empty only when every snapshot is in use, so there is an oldest one at
      // the front to overwrite.
      index = used.front();
      used.erase(used.begin());
    }
    Snapshot& snap = s.snapshots[p][index];
    snap.key = key;
    snap.units.clear();
    snap.handles.clear();
    // The player list's order fixes which unit each bit of a later mask means, so all peers must
    // have the same order when they record.
    for (auto* n = Players()[p].Head(); n; n = n->next) {
      snap.units.push_back(n->value);
      snap.handles.push_back(static_cast<uint32_t>(n->value->GetHandle()));
    }
    // Goes behind the others as the newest, which keeps the used list sorted by age.
    used.push_back(index);
  }
}

void UnitManager::BuildSelectionMask(int32_t player, int32_t typeNumber, Z_BitArray& out) {
  BuildSelectionMask(player, typeNumber, out, ManagerServices().isSelected);
}

void UnitManager::ResolveUnitMask(int32_t player, int32_t key, const Z_BitArray& mask, Z_List<Unit>& out) {
  if (!ValidPlayer(player)) return;
  ManagerState& s = ManagerS();
  const Snapshot* snap = nullptr;
  // Runs on to the end, from oldest to newest, so when a key was recorded twice the newer snapshot
  // is used.
  for (int index : s.usedSnapshots[player])
    if (s.snapshots[player][index].key == key) snap = &s.snapshots[player][index];
  // With no such snapshot the output list is left as it was. Past this point it is emptied, even
  // when no unit ends up selected.
  if (!snap) return;
  out.Clear();
  // A peer's mask of another size names other units: nothing is selected.
  if (snap->units.size() != mask.BitCount()) return;
  for (uint32_t i = 0; i < mask.BitCount(); ++i) {
    if (!mask.Test(i)) continue;
    Unit* u = snap->units[i];
    // A slot that was freed and filled again holds a unit with a different handle, so the mask
    // cannot pick the newcomer by mistake.
    if (static_cast<uint32_t>(u->GetHandle()) != snap->handles[i] || u->IsFree() || u->IsDeadOrDying()) continue;
    out.Add(u);
  }
}

uint64_t UnitManager::StateHash() {
  ManagerState& s = ManagerS();
  uint64_t h = 1469598103934665603ull;
  MixList(h, s.live);
  MixList(h, s.free);
  MixList(h, s.limbo);
  MixList(h, s.creatures);
  for (int p = 0; p < kManagerPlayers; ++p) MixList(h, Players()[p]);
  // The chains enter by their counts alone; the order within a chain and its cursor do not change
  // the hash.
  for (const ListHead& head : s.typeLists) Mix(h, static_cast<uint32_t>(head.count));
  for (const ListHead& head : s.jobLists) Mix(h, static_cast<uint32_t>(head.count));
  // Free slots are left out of the digests; only their order, mixed in above, counts.
  for (const Z_List<Unit>* list : {&s.live, &s.limbo}) {
    for (auto* n = list->Head(); n; n = n->next) {
      const uint64_t d = n->value->StateDigest();
      // The mixing step takes 32 bits, so each 64-bit digest goes in as its low half and then its
      // high half.
      Mix(h, static_cast<uint32_t>(d));
      Mix(h, static_cast<uint32_t>(d >> 32));
      const uint64_t q = n->value->orderController.QueueDigest();
      Mix(h, static_cast<uint32_t>(q));
      Mix(h, static_cast<uint32_t>(q >> 32));
    }
  }
  return h;
}

// ---- saved-game loading ----

void UnitManager::AppendLoadedUnit(Unit* u, bool limbo) {
  ManagerState& s = ManagerS();
  // The loader must have filled the slot first: one that still counts as free is refused and lands
  // in no list.
  if (!IsPooledUnit(u)) return;
  if (limbo) s.limbo.Add(u);
  else s.live.Add(u);
  // A creature sent to limbo keeps its place in the creature list while the
  // battle runs (its area counts it, and so does not respawn it); one loaded
  // in limbo must too, or the loaded battle respawns what the saved one did not.
  if (!u->IsOrdinaryUnit()) s.creatures.Add(u);
  // The record's job is kept: the type list's own bookkeeping is not.
  LinkIntoTypeList(u, false);
  if (ValidPlayer(u->owner)) Players()[u->owner].Add(u);
}

namespace {

// The list in the given order; units of the list not given keep their order
// behind them, units not in the list are ignored.
void ReorderList(Z_List<Unit>& list, Unit* const* units, uint32_t count) {
  // A list A B C D with C, A given becomes C A B D.
  std::vector<Unit*> order;
  for (uint32_t i = 0; i < count; ++i)
    if (list.FindNode(units[i])) {
      // Taken out at once, so a unit given twice is not found the second time and is not added
      // twice.
      list.RemoveValue(units[i]);
      order.push_back(units[i]);
    }
  std::vector<Unit*> rest;
  while (Unit* u = list.First()) {
    list.RemoveHead();
    rest.push_back(u);
  }
  for (Unit* u : order) list.Add(u);
  for (Unit* u : rest) list.Add(u);
}

}  // namespace

void UnitManager::ReorderPlayerUnits(int32_t player, Unit* const* units, uint32_t count) {
  if (ValidPlayer(player)) ReorderList(Players()[player], units, count);
}

void UnitManager::ReorderCreatureUnits(Unit* const* units, uint32_t count) { ReorderList(ManagerS().creatures, units, count); }

namespace {

// One numbering for all chains: the type chains come first, then the job chains, so job j of
// player p is at kTypeChains + p * kJobs + j. An index past both answers null.
UnitManager::ListHead* ChainHead(uint32_t index) {
  ManagerState& s = ManagerS();
  constexpr uint32_t kTypeChains = kManagerPlayers * kTypes;
  if (index < kTypeChains) return &s.typeLists[index];
  if (index < UnitManager::kChainCount) return &s.jobLists[index - kTypeChains];
  return nullptr;
}

}  // namespace

const UnitManager::ListHead* UnitManager::Chain(uint32_t index) { return ChainHead(index); }

void UnitManager::ClearChains() {
  ManagerState& s = ManagerS();
  for (ListHead& h : s.typeLists) ClearHead(h);
  for (ListHead& h : s.jobLists) ClearHead(h);
  if (!s.units) return;
  // The units' own links go as well. A link left over from the old chain would lead a walk of the
  // new one into units that are not in it.
  for (int i = 0; i < kSlots; ++i) s.units[i].chainNext = s.units[i].chainPrev = nullptr;
}

// The caller names the chain; it is not worked out from the unit's owner, type or job. Call
// ClearChains first, since a unit has one pair of links and can be in only one chain.
bool UnitManager::AppendToChain(uint32_t index, Unit* unit) {
  ListHead* head = ChainHead(index);
  if (!head || !IsPooledUnit(unit)) return false;
  UnitChain::Append(unit, *head);
  return true;
}

bool UnitManager::SetChainCursor(uint32_t index, int32_t cursor) {
  ListHead* head = ChainHead(index);
  if (!head) return false;
  // Stored without a check against the count; NextIdleUnitOfType starts from 0 when the position
  // no longer exists.
  head->cursor = cursor;
  return true;
}

// Stops at the capacity, so a smaller buffer gets only the front of the list, while OrderFreeSlots
// needs every free slot.
uint32_t UnitManager::FreeSlotOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = ManagerS().free.Head(); node && n < capacity; node = node->next)
    out[n++] = static_cast<uint32_t>(SlotOf(node->value));
  return n;
}

bool UnitManager::OrderFreeSlots(const uint32_t* slots, const uint32_t* words, uint32_t count) {
  ManagerState& s = ManagerS();
  // A full count, no repeats and each slot found free together show that the input is a reordering
  // of the free list. Everything is checked before the list is cleared, so a refusal changes
  // nothing.
  if (!s.units || count != s.free.Count()) return false;
  std::vector<uint8_t> seen(kSlots, 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (slots[i] >= static_cast<uint32_t>(kSlots) || seen[slots[i]]) return false;
    seen[slots[i]] = 1;
    if (!s.free.FindNode(&s.units[slots[i]])) return false;
    const ObjectHandle w = words[i];
    // The handle word must name the very slot it is given for, be of the unit kind and have a
    // generation within range; otherwise later handles of this slot would be wrong.
    if (object_handle::SlotOf(w) != slots[i] || object_handle::KindOf(w) != object_handle::kUnit ||
        object_handle::GenerationOf(w) >= object_handle::kGenerationCount)
      return false;
  }
  s.free.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    Unit& u = s.units[slots[i]];
    // Brings back the slot's generation along with its place. The inactive bit is set whatever the
    // input says, because the slot holds no unit.
    u.handle = words[i] | object_handle::kInactiveBit;
    s.free.Add(&u);
  }
  return true;
}

Z_BitArray* UnitManager::EnabledTypes(int32_t player) {
  // Player -1 selects the global bits; any other number outside the table answers null.
  if (player == -1) return &ManagerS().enabledGlobal;
  return ValidPlayer(player) ? &ManagerS().enabledPlayer[player] : nullptr;
}

uint32_t UnitManager::VeterancyCount(int32_t player) {
  return ValidPlayer(player) ? static_cast<uint32_t>(ManagerS().veterancy[player].size()) : 0;
}

const UnitManager::VeterancyRecord* UnitManager::VeterancyAt(int32_t player, uint32_t i) {
  if (!ValidPlayer(player) || i >= ManagerS().veterancy[player].size()) return nullptr;
  return &ManagerS().veterancy[player][i];
}

void UnitManager::ClearVeterancy(int32_t player) {
  if (ValidPlayer(player)) ManagerS().veterancy[player].clear();
}

void UnitManager::AppendVeterancy(int32_t player, const VeterancyRecord& record) {
  // Adds without looking for a record of the same type, and FindHeroVeterancy takes the first
  // match, so clear the player's records before appending loaded ones.
  if (ValidPlayer(player)) ManagerS().veterancy[player].push_back(record);
}

uint8_t UnitManager::HeroLostByte(int32_t player) { return ValidPlayer(player) ? ManagerS().heroLost[player] : 0; }
void UnitManager::SetHeroLostByte(int32_t player, uint8_t value) {
  if (ValidPlayer(player)) ManagerS().heroLost[player] = value;
}
bool UnitManager::SilhouettesEnabled() { return ManagerS().silhouettes != 0; }
void UnitManager::SetSilhouettesEnabled(bool on) { ManagerS().silhouettes = on ? 1 : 0; }
// The bytes live in the static state, so the pointer stays valid and writing through it changes
// that state directly.
uint8_t* UnitManager::ReservedBytes() { return ManagerS().reserved; }

// ---- lists without the pool ----

void UnitManager::AddPlayerUnit(Unit* u) {
  if (!u || !ValidPlayer(u->owner)) return;
  Z_List<Unit>& l = Players()[u->owner];
  // The membership test makes a repeated call harmless to the counts: the unit is listed once.
  if (!l.FindNode(u)) l.Add(u);
}

void UnitManager::RemovePlayerUnit(Unit* u) {
  if (!u) return;
  // Searches every player's list, because the owner may have changed since the unit was added.
  for (int p = 0; p < kManagerPlayers; ++p) Players()[p].RemoveValue(u);
}

void UnitManager::ClearPlayerLists() {
  // Empties the player lists only; the live and limbo lists and the chains keep their units.
  for (int p = 0; p < kManagerPlayers; ++p) Players()[p].Clear();
}
