/*
 * Hands out a fixed set of generator records by index and passes script operations on to them.
 * After Init each index is in one of two lists, free or active, and a record can be reached
 * through Get only while its index is active, which is how the script operations skip bad or freed
 * indices. Before Init both lists are empty, so Take and Create fail. List order is state too: it
 * decides which index the next Create gets and the order in which Update and StateHash visit the
 * records.
 */
#include "units/UnitGeneratorPool.h"

#include "foundation/Z_ValueList.h"
#include "units/UnitGenerator.h"

namespace {

struct GeneratorPoolState {
  UnitGenerator records[UnitGeneratorPool::kCount];
  Z_ValueList<int32_t> free;
  Z_ValueList<int32_t> active;
  bool initialised = false;
  GeneratorPoolState() {
    free.Init(UnitGeneratorPool::kCount, UnitGeneratorPool::kCount);
    active.Init(UnitGeneratorPool::kCount, UnitGeneratorPool::kCount);
  }
};

// Built on the first call, so it does not depend on the order in which other files' globals are
// constructed.
GeneratorPoolState& GeneratorPoolS() {
  static GeneratorPoolState s;
  return s;
}

}  // namespace

void UnitGeneratorPool::Init() {
  GeneratorPoolState& s = GeneratorPoolS();
  s.free.Clear();
  s.active.Clear();
  // Ascending order means the first Take after Init answers 0, the next 1, and so on.
  for (int32_t i = 0; i < kCount; ++i) {
    s.records[i].Reset();
    s.free.AddTail(i);
  }
  s.initialised = true;
}

void UnitGeneratorPool::Clear() {
  GeneratorPoolState& s = GeneratorPoolS();
  // The active list says which records need a reset, so this walk has to come before the lists are
  // emptied.
  for (auto* n = s.active.Head(); n; n = n->next) s.records[n->value].Reset();
  s.free.Clear();
  s.active.Clear();
  s.initialised = false;
}

bool UnitGeneratorPool::IsInitialised() { return GeneratorPoolS().initialised; }

void UnitGeneratorPool::Update(uint32_t now) {
  // The next link is read after the record's Update returns, so that update must not take its own
  // generator out of the active list.
  for (auto* n = GeneratorPoolS().active.Head(); n; n = n->next) GeneratorPoolS().records[n->value].Update(now);
}

int32_t UnitGeneratorPool::Take() {
  GeneratorPoolState& s = GeneratorPoolS();
  int32_t index = -1;
  if (!s.free.PopFront(index)) return -1;
  s.active.AddTail(index);
  return index;
}

uint32_t UnitGeneratorPool::Create(const Z_Vector& waypoint, uint32_t owner, uint32_t unitType, uint32_t extraValue,
                                   float seconds, uint32_t refillThreshold, uint32_t maxUnits) {
  const int32_t index = Take();
  if (index < 0) return kNone;
  GeneratorPoolS().records[index].Set(waypoint, owner, unitType, extraValue, seconds, refillThreshold, maxUnits);
  return static_cast<uint32_t>(index);
}

void UnitGeneratorPool::Delete(int32_t index) {
  // An index that is already free stops here; otherwise it would enter the free list twice and be
  // handed out to two generators.
  if (!Get(index)) return;
  GeneratorPoolState& s = GeneratorPoolS();
  s.active.RemoveValue(index);
  s.records[index].Reset();
  // A freed index goes behind the others and is reused last: with 5 to 31 free, deleting 2 makes
  // it available only after 31.
  s.free.AddTail(index);
}

void UnitGeneratorPool::DeleteAll() {
  int32_t index = -1;
  // The head is read anew each time because Delete removes that node.
  while (GeneratorPoolS().active.Head()) {
    index = GeneratorPoolS().active.Head()->value;
    Delete(index);
  }
}

UnitGenerator* UnitGeneratorPool::Get(int32_t index) {
  if (index < 0 || index >= kCount || !GeneratorPoolS().active.Find(index)) return nullptr;
  return &GeneratorPoolS().records[index];
}

uint32_t UnitGeneratorPool::ActiveCount() { return GeneratorPoolS().active.Count(); }

uint32_t UnitGeneratorPool::ActiveIndices(int32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = GeneratorPoolS().active.Head(); node && n < capacity; node = node->next) out[n++] = node->value;
  return n;
}

void UnitGeneratorPool::Start(int32_t index) {
  if (UnitGenerator* g = Get(index)) g->Start();
}

void UnitGeneratorPool::Stop(int32_t index) {
  if (UnitGenerator* g = Get(index)) g->Stop();
}

void UnitGeneratorPool::SetModeMoveWaypoint(int32_t index, const Z_Vector& waypoint, uint8_t flagB, uint8_t flagA,
                                            bool append) {
  if (UnitGenerator* g = Get(index)) g->SetModeMoveWaypoint(waypoint, flagB, flagA, append);
}

void UnitGeneratorPool::SetModeAttackPlayerUnit(int32_t index, int32_t player, uint8_t flagB, uint8_t flagA) {
  if (UnitGenerator* g = Get(index)) g->SetModeAttack(UnitGenerator::kAttackPlayerUnits, player, flagB, flagA);
}

void UnitGeneratorPool::SetModeAttackPlayerBuilding(int32_t index, int32_t player, uint8_t flagB, uint8_t flagA) {
  if (UnitGenerator* g = Get(index)) g->SetModeAttack(UnitGenerator::kAttackPlayerBuildings, player, flagB, flagA);
}

void UnitGeneratorPool::SetModeAttackPlayer(int32_t index, int32_t player, uint8_t flagB, uint8_t flagA) {
  if (UnitGenerator* g = Get(index)) g->SetModeAttack(UnitGenerator::kAttackPlayer, player, flagB, flagA);
}

void UnitGeneratorPool::SetModeDefendWaypoint(int32_t index, const Z_Vector& waypoint, float radius, uint8_t flagB,
                                              uint8_t flagA) {
  if (UnitGenerator* g = Get(index)) g->SetModeDefendWaypoint(waypoint, radius, flagB, flagA);
}

void UnitGeneratorPool::ClearMode(int32_t index) {
  if (UnitGenerator* g = Get(index)) g->ClearMode();
}

int32_t UnitGeneratorPool::TakeIndex(int32_t index) {
  GeneratorPoolState& s = GeneratorPoolS();
  if (index < 0 || index >= kCount || !s.free.Find(index)) return -1;
  s.free.RemoveValue(index);
  // The order of the calls becomes the active order, so a load must take the indices in the order
  // they were saved.
  s.active.AddTail(index);
  return index;
}

uint32_t UnitGeneratorPool::FreeIndices(int32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = GeneratorPoolS().free.Head(); node && n < capacity; node = node->next) out[n++] = node->value;
  return n;
}

bool UnitGeneratorPool::OrderFreeList(const uint32_t* order, uint32_t count) {
  GeneratorPoolState& s = GeneratorPoolS();
  // All checks come before the list is touched. Equal counts, no duplicates and every index free
  // together prove a permutation: with 3 and 5 free, the order 5, 5 has the right count but fails
  // on the second 5.
  if (count != s.free.Count()) return false;
  bool seen[kCount] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = order[i];
    if (index >= uint32_t(kCount) || seen[index] || !s.free.Find(int32_t(index))) return false;
    seen[index] = true;
  }
  s.free.Clear();
  for (uint32_t i = 0; i < count; ++i) s.free.AddTail(int32_t(order[i]));
  return true;
}

uint64_t UnitGeneratorPool::StateHash() {
  uint64_t h = 0xCBF29CE484222325ull;
  // The FNV-1a step, xor then multiply, taken over whole 64-bit words instead of bytes.
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 0x100000001B3ull;
  };
  for (auto* n = GeneratorPoolS().active.Head(); n; n = n->next) {
    const UnitGenerator& g = GeneratorPoolS().records[n->value];
    mix(uint64_t(uint32_t(n->value)));
    mix(uint64_t(g.owner) << 32 | g.unitType);
    // The parts share one word without overlapping: both flags at 1 and a clock of 5 give
    // 0x0000010100000005.
    mix(uint64_t(g.active) << 40 | uint64_t(g.spawning) << 32 | g.spawnClock);
    mix(uint64_t(g.interval) << 32 | g.maxUnits);
    // The casts to uint32_t stop sign extension: mode 2 with target -1 gives 0x00000002FFFFFFFF,
    // while a sign-extended -1 would set the upper half and hide the mode.
    mix(uint64_t(uint32_t(g.mode)) << 32 | uint32_t(g.targetPlayer));
    mix(g.units.Count());
    for (auto* u = g.units.Head(); u; u = u->next) mix(u->value);
    mix(g.waypoints.Count());
  }
  return h;
}
