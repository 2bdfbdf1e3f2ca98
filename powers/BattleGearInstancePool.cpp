/*
 * Hands out gear instances from one fixed array, moving their indices between a free list and an
 * in-use list. CreateInstance takes the front of the free list and ReleaseInstance puts an index
 * back at its end, so the order of calls decides which slot comes next. Ticks and battle events
 * reach the instances through one shared walk over the in-use list. The state is global to the
 * process and exists between Init and Shutdown; outside that span creation gives null and the
 * walks do nothing. The chain runner and the recorded calls are kept apart and outlive a Shutdown.
 */
#include "powers/BattleGearInstancePool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "powers/BattleGearInstance.h"
#include "powers/BattleGearWorld.h"
#include "foundation/Fnv1a.h"

namespace {

// An index sits on one of the two lists, or on neither while ReleaseInstance is ending it. The
// listed bytes mirror inUse so that membership can be tested without a search; code that changes
// one must change the other.
struct PoolState {
  std::unique_ptr<BattleGearInstance[]> instances;
  std::unique_ptr<uint8_t[]> listed;  // on the in-use list
  std::vector<int32_t> inUse;
  std::vector<int32_t> free;
  bool initialised = false;
};

PoolState g_pool;
BattleGearInstancePool::ChainRunner g_runner = nullptr;
bool g_recording = false;
std::vector<BattleGearInstancePool::ChainCall> g_calls;

// The null test on the array makes each index invalid before Init and after Shutdown, so callers
// need no separate check.
bool ValidIndex(int32_t index) {
  return g_pool.instances && index >= 0 && index < BattleGearInstancePool::kInstanceCount;
}

// Every notice walks a copy of the in-use list with each instance's use
// number: an instance released or taken again during the walk is skipped,
// and one taken during it is not visited.
template <class Visit>
void ForEachInUse(Visit visit) {
  if (!g_pool.initialised) return;
  // The listed flags keep an index from entering the in-use list twice, so n cannot pass
  // kInstanceCount and these stack arrays are large enough.
  int32_t indices[BattleGearInstancePool::kInstanceCount];
  uint32_t uses[BattleGearInstancePool::kInstanceCount];
  const size_t n = g_pool.inUse.size();
  for (size_t k = 0; k < n; ++k) {
    indices[k] = g_pool.inUse[k];
    uses[k] = g_pool.instances[indices[k]].useNumber;
  }
  for (size_t k = 0; k < n; ++k) {
    const int32_t i = indices[k];
    BattleGearInstance& instance = g_pool.instances[i];
    // Both tests are needed: listed catches an instance that was released, and the use number
    // catches one released and taken again, whose listed byte is 1 once more.
    if (!g_pool.listed[i] || instance.useNumber != uses[k]) continue;
    visit(instance);
  }
}

// Erases in place instead of swapping with the last entry, because the order of the in-use list
// decides the order of notices and feeds StateHash.
void Unlist(int32_t index) {
  auto it = std::find(g_pool.inUse.begin(), g_pool.inUse.end(), index);
  if (it != g_pool.inUse.end()) g_pool.inUse.erase(it);
  g_pool.listed[index] = 0;
}

}  // namespace

// Starts with Shutdown, so a second Init destroys the old instances without calling End on them.
// Pointers taken before it are then dangling.
bool BattleGearInstancePool::Init() {
  Shutdown();
  g_pool.instances.reset(new BattleGearInstance[kInstanceCount]);
  g_pool.listed.reset(new uint8_t[kInstanceCount]());
  g_pool.inUse.reserve(kInstanceCount);
  g_pool.free.reserve(kInstanceCount);
  for (int32_t i = 0; i < kInstanceCount; ++i) {
    BattleGearInstance& instance = g_pool.instances[i];
    instance.index = i;
    instance.Reset();
    g_pool.free.push_back(i);
  }
  g_pool.initialised = true;
  return true;
}

void BattleGearInstancePool::Clear() {
  if (!g_pool.initialised) return;
  // Works on a copy because ReleaseInstance erases from inUse. The listed test skips an instance
  // that went away while an earlier one was being ended.
  const std::vector<int32_t> held = g_pool.inUse;
  for (int32_t i : held)
    if (g_pool.listed[i]) ReleaseInstance(&g_pool.instances[i]);
  // A saved game takes its records back by index: the free list starts in
  // index order again.
  std::sort(g_pool.free.begin(), g_pool.free.end());
}

void BattleGearInstancePool::Shutdown() {
  g_pool.inUse.clear();
  g_pool.free.clear();
  g_pool.instances.reset();
  g_pool.listed.reset();
  g_pool.initialised = false;
}

bool BattleGearInstancePool::IsInitialised() { return g_pool.initialised; }

BattleGearInstance* BattleGearInstancePool::CreateInstance(int32_t definition) {
  if (!g_pool.initialised || g_pool.free.empty()) return nullptr;
  // The index stays at the front of the free list until Init succeeds, so a definition that fails
  // to initialise uses up no slot.
  const int32_t i = g_pool.free.front();
  BattleGearInstance& instance = g_pool.instances[i];
  if (!instance.Init(definition)) return nullptr;
  g_pool.free.erase(g_pool.free.begin());
  g_pool.inUse.push_back(i);
  g_pool.listed[i] = 1;
  return &instance;
}

void BattleGearInstancePool::ReleaseInstance(BattleGearInstance* instance) {
  // The address comparison rejects an instance that carries a valid index but is not the pool's
  // own element, such as a copy.
  if (!instance || !ValidIndex(instance->index) || &g_pool.instances[instance->index] != instance) return;
  const int32_t i = instance->index;
  if (!g_pool.listed[i]) return;
  // Unlisted before End and put on the free list after it. A second release raised inside End
  // therefore returns at the listed test, and the slot cannot be handed out while it is still
  // being ended. The trace line comes before End can change the owner or definition it prints.
  Unlist(i);
  Trace("release", *instance);
  instance->End();
  g_pool.free.push_back(i);
}

void BattleGearInstancePool::ReleaseOwnedInstance(int32_t index, ObjectHandle owner) {
  BattleGearInstance* instance = GetInstance(index);
  // A list left over from an earlier battle may name an instance that now
  // belongs to someone else.
  if (!instance || !g_pool.listed[index] || owner == object_handle::kNone || instance->GetOwnerHandle() != owner)
    return;
  if (BattleGearInstance* parent = GetInstance(instance->parent); parent && parent->InUse()) {
    // The use number is noted before the aura call, since afterwards the same slot may be in use
    // again for something else.
    const uint32_t use = instance->useNumber;
    parent->RemoveFromAura(instance->ownerUnit);
    // The parent's empty-aura chain may have released this one already.
    if (!g_pool.listed[index] || instance->useNumber != use) return;
  }
  ReleaseInstance(instance);
}

void BattleGearInstancePool::Update(uint32_t now) {
  ForEachInUse([now](BattleGearInstance& instance) { instance.Tick(now); });
}

BattleGearInstance* BattleGearInstancePool::GetInstance(int32_t index) {
  return ValidIndex(index) ? &g_pool.instances[index] : nullptr;
}

// Answers how many indices were written, not how many are free; room for kInstanceCount entries
// holds the list at its longest.
uint32_t BattleGearInstancePool::FreeOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (int32_t i : g_pool.free)
    if (n < capacity) out[n++] = uint32_t(i);
  return n;
}

bool BattleGearInstancePool::OrderFree(const uint32_t* order, const uint32_t* useNumbers, uint32_t count) {
  if (!g_pool.initialised || count != g_pool.free.size()) return false;
  // Comparing sorted copies proves that the order is a rearrangement of the free set. With 2, 5, 7
  // free, the order 7, 2, 5 passes, while 7, 7, 2 sorts to 2, 7, 7 and is refused before anything
  // is written.
  std::vector<int32_t> stored(order, order + count), now = g_pool.free;
  std::sort(stored.begin(), stored.end());
  std::sort(now.begin(), now.end());
  if (stored != now) return false;
  for (uint32_t k = 0; k < count; ++k) {
    g_pool.free[k] = int32_t(order[k]);
    // Each use number goes with the index at the same place in order, not with slot k.
    g_pool.instances[order[k]].useNumber = useNumbers[k];
  }
  return true;
}

// Only moves the index between the lists: unlike CreateInstance it does not call Init, so the
// caller has to fill the instance. Repeated calls build the in-use list in call order.
BattleGearInstance* BattleGearInstancePool::TakeInstanceAtIndex(int32_t index) {
  if (!ValidIndex(index) || g_pool.listed[index]) return nullptr;
  auto it = std::find(g_pool.free.begin(), g_pool.free.end(), index);
  if (it == g_pool.free.end()) return nullptr;
  g_pool.free.erase(it);
  g_pool.inUse.push_back(index);
  g_pool.listed[index] = 1;
  return &g_pool.instances[index];
}

uint32_t BattleGearInstancePool::CountInstances(int32_t definition, int32_t player) {
  // An argument of -1 matches nothing, even if an instance holds -1 in that field itself.
  if (definition == -1 || player == -1) return 0;
  uint32_t n = 0;
  for (int32_t i : g_pool.inUse) {
    const BattleGearInstance& instance = g_pool.instances[i];
    if (instance.definitionIndex == definition && instance.ownerPlayer == player) ++n;
  }
  return n;
}

void BattleGearInstancePool::ReleaseOldest(int32_t definition, int32_t player) {
  if (definition == -1 || player == -1) return;
  BattleGearInstance* oldest = nullptr;
  for (int32_t i : g_pool.inUse) {
    BattleGearInstance& instance = g_pool.instances[i];
    if (instance.definitionIndex != definition || instance.ownerPlayer != player) continue;
    // The first found keeps a tie.
    if (!oldest || instance.activationTime < oldest->activationTime) oldest = &instance;
  }
  // Released after the loop, since a release erases from the list being walked. With activation
  // times 400, 250, 250 the second entry goes; when nothing matched, the null is ignored.
  ReleaseInstance(oldest);
}

uint32_t BattleGearInstancePool::InUseCount() { return uint32_t(g_pool.inUse.size()); }
const std::vector<int32_t>& BattleGearInstancePool::InUse() { return g_pool.inUse; }

// ---- notices ----

void BattleGearInstancePool::NotifyAnimationEvent(ObjectHandle unit, int32_t code) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnAnimationEvent(unit, code); });
}

void BattleGearInstancePool::NotifyProjectileHit(ObjectHandle shooter, int32_t projectileType, bool finished,
                                                 bool untargeted, ObjectHandle hit, bool landed) {
  // Notices flagged as finished stop here and reach no instance.
  if (finished) return;
  ForEachInUse([=](BattleGearInstance& g) { g.OnProjectileHit(shooter, projectileType, untargeted, hit, landed); });
}

void BattleGearInstancePool::NotifyUnitAttacks(ObjectHandle attacker, ObjectHandle victim) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnUnitAttacks(attacker, victim); });
}

void BattleGearInstancePool::NotifyUnitDamaged(ObjectHandle attacker, ObjectHandle victim) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnUnitDamaged(attacker, victim); });
}

void BattleGearInstancePool::NotifyUnitRemoved(ObjectHandle unit) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnUnitRemoved(unit); });
}

void BattleGearInstancePool::NotifyGarrisoned(ObjectHandle unit, ObjectHandle building) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnGarrisoned(unit, building); });
}

void BattleGearInstancePool::NotifyOrderFinished(ObjectHandle unit) {
  // Order, missile shot and shield notices share OnOwnerEvent and differ only in the category
  // passed.
  ForEachInUse([=](BattleGearInstance& g) { g.OnOwnerEvent(gear_category::kOrderFinished, unit); });
}

void BattleGearInstancePool::NotifyMissileShotStart(ObjectHandle unit) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnOwnerEvent(gear_category::kMissileShotStart, unit); });
}

void BattleGearInstancePool::NotifyMissileShotEnd(ObjectHandle unit) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnOwnerEvent(gear_category::kMissileShotEnd, unit); });
}

void BattleGearInstancePool::NotifyUnitToLimbo(ObjectHandle unit) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnUnitToLimbo(unit); });
}

void BattleGearInstancePool::NotifyDamageShieldSpent(ObjectHandle unit) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnOwnerEvent(gear_category::kShieldSpent, unit); });
}

void BattleGearInstancePool::NotifyAnimationFinished(int32_t animation) {
  ForEachInUse([=](BattleGearInstance& g) { g.OnAnimationFinished(animation); });
}

// ---- effect chains ----

void BattleGearInstancePool::SetChainRunner(ChainRunner runner) { g_runner = runner; }
void BattleGearInstancePool::SetChainRecording(bool on) { g_recording = on; }

bool BattleGearInstancePool::RunChain(BattleGearInstance& instance, int32_t entry) {
  // The call is noted before the runner starts, so the recorded target is the one held at the
  // start of the chain. Past kMaxRecordedCalls chains still run but are no longer noted.
  if (g_recording && g_calls.size() < kMaxRecordedCalls) {
    if (g_calls.capacity() == 0) g_calls.reserve(256);
    g_calls.push_back(ChainCall{instance.index, entry, instance.GetTargetHandle()});
  }
  if (!g_runner) return false;
  g_runner(instance, entry);
  return true;
}

const std::vector<BattleGearInstancePool::ChainCall>& BattleGearInstancePool::RecordedCalls() { return g_calls; }
void BattleGearInstancePool::ClearRecordedCalls() { g_calls.clear(); }

// Entries are mixed in list order, so two pools with equal instances listed in a different order
// give different hashes.
uint64_t BattleGearInstancePool::StateHash() {
  uint64_t h = kFnv1aOffset;
  auto mix = [&h](uint64_t v) { Fnv1aMix64(h, v); };
  for (int32_t i : g_pool.inUse) {
    const BattleGearInstance& g = g_pool.instances[i];
    uint32_t progress;
    // Hashes the raw bits of the progress, so even the smallest difference shows.
    std::memcpy(&progress, &g.rechargeProgress, sizeof progress);
    // The cast to uint32_t comes before widening so that a definition of -1 fills only the upper
    // half. Index 3 with definition 7 gives 0x0000000700000003.
    mix(uint64_t(uint32_t(i)) | uint64_t(uint32_t(g.definitionIndex)) << 32);
    mix(g.GetOwnerHandle());
    mix(uint64_t(g.active) | uint64_t(g.ready) << 8 | uint64_t(g.recharging) << 16);
    mix(progress);
    for (const BattleGearInstance::Timer& t : g.timers)
      mix(uint64_t(t.start) | uint64_t(t.duration) << 32 | (t.running ? 1ull << 63 : 0));
    mix(g.aura.size());
  }
  return h;
}

void BattleGearInstancePool::Trace(const char* what, const BattleGearInstance& instance) {
  const BattleGearWorld& w = BattleGearWorld::Current();
  // Without a trace callback nothing is formatted; an overlong line is cut to fit the buffer.
  if (!w.trace) return;
  char text[128];
  std::snprintf(text, sizeof text, "%s instance %d definition %d owner %08x", what, int(instance.index),
                int(instance.definitionIndex), unsigned(instance.GetOwnerHandle()));
  w.trace("gear", text);
}
