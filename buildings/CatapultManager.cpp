/*
 * Hands out a fixed set of catapult records to buildings and takes them back. A record sits on
 * either the free list or the active list, and the active flags mirror that, so a lookup by index
 * needs no list walk. CreateForBuilding and TakeById move a record to the active list, and Remove
 * moves it back. Update, StateHash and NearestFiring walk the active list in its order, so that
 * order is part of the lockstep state. Create must run before a record can be taken.
 */
#include "buildings/CatapultManager.h"

#include <cstring>
#include <memory>

#include "buildings/Building.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultServices.h"
#include "foundation/Z_List.h"
#include "scene/SynchronisedRandoms.h"

namespace {

struct CatapultPool {
  std::unique_ptr<Catapult[]> records;
  uint8_t active[CatapultManager::kCatapultCount] = {};
  Z_List<Catapult> freeList;
  Z_List<Catapult> activeList;
  uint8_t cinematic = 0;
  uint8_t noWait = 0;
  uint8_t slowMotion = 0;
};

CatapultPool g_catapults;

int CatapultByIndex(const Catapult* a, const Catapult* b) {
  return a->index < b->index ? -1 : (a->index > b->index ? 1 : 0);
}

// The index is range-checked before it addresses the array, and the address must match too, so a
// copy of a record is refused.
bool IsPoolRecord(const Catapult* c) {
  return c && g_catapults.records && c->index >= 0 && c->index < CatapultManager::kCatapultCount &&
         &g_catapults.records[c->index] == c;
}

}  // namespace

bool CatapultManager::Create() {
  // A repeated Create drops the old pool first, because the lists point into the array that is
  // replaced below.
  Shutdown();
  g_catapults.records.reset(new Catapult[kCatapultCount]);
  g_catapults.freeList.Init(kCatapultCount, kCatapultCount);
  g_catapults.activeList.Init(kCatapultCount, kCatapultCount);
  g_catapults.freeList.SetCompare(&CatapultByIndex);
  for (int32_t i = 0; i < kCatapultCount; ++i) {
    g_catapults.records[i].index = i;
    // CreateForBuilding also clears a record and then uses its index, so Clear must leave the
    // index alone.
    g_catapults.records[i].Clear();
    g_catapults.freeList.Add(&g_catapults.records[i]);
  }
  return true;
}

void CatapultManager::Shutdown() {
  g_catapults.activeList.FreeAll();
  g_catapults.freeList.FreeAll();
  g_catapults.records.reset();
  for (uint8_t& a : g_catapults.active) a = 0;
  g_catapults.cinematic = g_catapults.noWait = g_catapults.slowMotion = 0;
}

void CatapultManager::Reset() {
  // Each Remove takes the head off the active list, so the loop ends with every record free.
  if (!g_catapults.records) return;
  while (!g_catapults.activeList.IsEmpty()) Remove(g_catapults.activeList.Head()->value);
  // No catapult holds a slow motion now: the clock runs at full speed.
  if (g_catapults.slowMotion) {
    const CatapultServices& s = CatapultServices::Installed();
    if (s.setGameSpeed) s.setGameSpeed(100);
  }
  g_catapults.cinematic = g_catapults.noWait = g_catapults.slowMotion = 0;
  // A saved game takes its records back by index.
  g_catapults.freeList.Sort(true);
}

bool CatapultManager::IsCreated() { return g_catapults.records != nullptr; }

Catapult* CatapultManager::CreateForBuilding(const Building& building, uint32_t now) {
  if (!g_catapults.records) return nullptr;
  Catapult* c = g_catapults.freeList.RemoveHead();
  if (!c) return nullptr;
  c->Clear();
  c->building = building.GetHandle();
  const CatapultServices& s = CatapultServices::Installed();
  if (s.createMarker) c->marker = s.createMarker();
  // Without the gameType hook the test is false and the catapult starts reloading.
  c->readiness = s.gameType && s.gameType() == 4 ? Catapult::kLocked : Catapult::kReloading;
  c->readinessStart = now;
  g_catapults.activeList.Add(c);
  g_catapults.active[c->index] = 1;
  return c;
}

void CatapultManager::Remove(Catapult* catapult) {
  // A null, foreign or already free record is ignored; a second Remove would otherwise put the
  // same record on the free list twice.
  if (!IsPoolRecord(catapult) || !g_catapults.active[catapult->index]) return;
  catapult->Release();
  g_catapults.activeList.RemoveValue(catapult);
  g_catapults.active[catapult->index] = 0;
  g_catapults.freeList.Add(catapult);
}

// Unlike CreateForBuilding this neither clears the record nor sets a field, so the caller fills it
// in.
Catapult* CatapultManager::TakeById(int32_t index) {
  if (!g_catapults.records || index < 0 || index >= kCatapultCount || g_catapults.active[index]) return nullptr;
  Catapult* c = &g_catapults.records[index];
  g_catapults.freeList.RemoveValue(c);
  g_catapults.activeList.Add(c);
  g_catapults.active[index] = 1;
  return c;
}

uint32_t CatapultManager::ActiveOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = g_catapults.activeList.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value->index);
  return n;
}

uint32_t CatapultManager::FreeOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = g_catapults.freeList.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value->index);
  return n;
}

bool CatapultManager::OrderFree(const uint32_t* indices, uint32_t count) {
  // Equal counts, no repeats and no active index together prove a permutation: with 3 records
  // active, 7 different inactive indices can only be the 7 free ones. The list is rebuilt only
  // after every index has passed.
  if (!g_catapults.records || count != g_catapults.freeList.Count()) return false;
  bool seen[kCatapultCount] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (indices[i] >= uint32_t(kCatapultCount) || seen[indices[i]] || g_catapults.active[indices[i]]) return false;
    seen[indices[i]] = true;
  }
  g_catapults.freeList.Clear();
  for (uint32_t i = 0; i < count; ++i) g_catapults.freeList.Add(&g_catapults.records[indices[i]]);
  return true;
}

Catapult* CatapultManager::ForBuilding(ObjectHandle building) {
  // Without this test kNone could match an active record that has no building.
  if (building == object_handle::kNone) return nullptr;
  for (auto* n = g_catapults.activeList.Head(); n; n = n->next)
    if (n->value->building == building) return n->value;
  return nullptr;
}

Catapult* CatapultManager::Get(int32_t index) {
  return g_catapults.records && index >= 0 && index < kCatapultCount && g_catapults.active[index]
             ? &g_catapults.records[index]
             : nullptr;
}

uint32_t CatapultManager::ActiveCount() { return g_catapults.activeList.Count(); }

void CatapultManager::Update(uint32_t now) {
  auto* node = g_catapults.activeList.Head();
  while (node) {
    // The next node is read first, so the walk can go on if this catapult leaves the list during
    // its own Update.
    auto* next = node->next;
    node->value->Update(now);
    node = next;
  }
}

void CatapultManager::UpdateCountdown(uint32_t now) {
  const CatapultServices& s = CatapultServices::Installed();
  if (!s.setCountdown || !s.gameType || s.gameType() != 4) return;
  if (auto* n = g_catapults.activeList.Head()) s.setCountdown(n->value->CountdownMs(now));
}

uint64_t CatapultManager::StateHash() {
  uint64_t h = 1469598103934665603ull;
  // Mixes a value byte by byte from the low end, using shifts, so the result doesn't depend on the
  // machine's byte order.
  auto mix = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFFu;
      h *= 1099511628211ull;
    }
  };
  for (auto* n = g_catapults.activeList.Head(); n; n = n->next) {
    const Catapult& c = *n->value;
    uint32_t x, y;
    // The coordinates are hashed by bit pattern, so even the smallest difference between two
    // machines shows.
    std::memcpy(&x, &c.target.x, 4);
    std::memcpy(&y, &c.target.y, 4);
    mix((uint64_t(uint32_t(c.index)) << 32) | c.building);
    mix((uint64_t(uint32_t(c.readiness)) << 32) | c.readinessStart);
    mix((uint64_t(uint32_t(c.phase)) << 32) | uint32_t(c.shootingPlayer));
    mix((uint64_t(uint32_t(c.mediumFired)) << 32) | uint32_t(c.lightFired));
    mix((uint64_t(x) << 32) | y);
    mix((uint64_t(uint32_t(c.heavyFired)) << 32) | c.aimHash);
    mix((uint64_t(c.phase2Start) << 32) | c.visibleShot);
    mix((uint64_t(c.cueRunning) << 40) | (uint64_t(c.waitingForAnimation) << 32) | c.cueStart);
    // The times and flags the tick schedules the flight and the spread by.
    mix((uint64_t(c.fireTime) << 32) | c.phase1Start);
    mix((uint64_t(c.flightWaitStart) << 32) | c.lastMediumShot);
    mix((uint64_t(c.cueSwapped) << 48) | (uint64_t(c.flightWaiting) << 40) | (uint64_t(c.incomingStarted) << 32) |
        c.lastLightShot);
  }
  // Mixed outside the loop, so it counts even when no catapult is active.
  mix(g_catapults.slowMotion);
  return h;
}

void CatapultManager::SetCinematicMode(bool on) { g_catapults.cinematic = on ? 1 : 0; }
void CatapultManager::SetNoWaitMode(bool on) { g_catapults.noWait = on ? 1 : 0; }
bool CatapultManager::CinematicMode() { return g_catapults.cinematic != 0; }
bool CatapultManager::NoWaitMode() { return g_catapults.noWait != 0; }
bool CatapultManager::SlowMotion() { return g_catapults.slowMotion != 0; }
// Sets only the flag; the clock's speed is a separate call, which Reset makes when it finds the
// flag set.
void CatapultManager::SetSlowMotion(bool on) { g_catapults.slowMotion = on ? 1 : 0; }

Catapult* CatapultManager::NearestFiring(int32_t player, const Z_Vector& at) {
  Catapult* best = nullptr;
  float bestSquared = 0.0f;
  for (auto* n = g_catapults.activeList.Head(); n; n = n->next) {
    Catapult* c = n->value;
    if (c->shootingPlayer != player || (c->phase != Catapult::kBombardment && c->phase != Catapult::kWindDown))
      continue;
    const float dx = c->target.x - at.x, dy = c->target.y - at.y, dz = c->target.z - at.z;
    // Squared distances order the same way as distances, so no root is needed: offsets 3, 4, 0
    // give 25.
    const float d = dx * dx + dy * dy + dz * dz;
    // The first in list order wins a tie.
    if (!best || d < bestSquared) {
      best = c;
      bestSquared = d;
    }
  }
  return best;
}
// The pointer is dereferenced unchecked, so the synchronised generators must exist before the
// first call.
Z_Random& CatapultManager::Scatter() { return *SynchronisedRandoms::PurposeAt(kScatterGenerator); }
