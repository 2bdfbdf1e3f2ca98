/*
 * Runs one computer player's war parties out of a fixed pool whose entries move between a free
 * list and an active list. Create takes an entry from the free list, Update drives the active ones
 * and returns finished ones through Release, and when none is left undeployed it has a new party
 * composed. Unit and damage events and script queries reach a party by its id, which is its pool
 * index. Init must succeed before any party can be created. The order of both lists is part of the
 * simulation state, which is why the free order can be read out and restored.
 */
#include "ai/WarPartyManager.h"

#include <bit>
#include <new>

#include "ai/AIPlayer.h"
#include "ai/AIServices.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fnv1a.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

// Only the lists are set up here; with no owner and no pool yet, Create answers null until Init
// has run.
WarPartyManager::WarPartyManager() {
  for (uint32_t& l : limits) l = kUnlimited;
  history_.Init(kHistoryLength, 1);
  freeList_.Init(kPartyCount, kPartyCount);
  activeList_.Init(kPartyCount, kPartyCount);
}

// Reset comes first because Release works on parties of the old pool, which must still exist. The
// lists are emptied so that no pointer into the old pool stays. If the allocation fails they
// remain empty and Create finds nothing.
bool WarPartyManager::Init(AIPlayer& player) {
  Reset();
  pool_.reset();
  freeList_.RemoveAll();
  activeList_.RemoveAll();
  owner = &player;
  pool_.reset(new (std::nothrow) WarParty[kPartyCount]);
  if (!pool_) return false;
  for (uint32_t i = 0; i < kPartyCount; ++i) {
    pool_[i].id = int32_t(i);
    freeList_.Add(&pool_[i]);
  }
  // Needs the owner set above, since the limits depend on its difficulty.
  ResetMaxUnitsPerParty();
  return true;
}

void WarPartyManager::Reset() {
  while (WarParty* p = activeList_.First()) Release(*p);
  history_.RemoveAll();
  deployCount = 0;
  composed = 0;
  updateDepth = 0;
  for (uint32_t& l : limits) l = kUnlimited;
}

// Takes the head of the free list while Release adds at the tail, so the entry released last is
// reused last. The free list's order therefore decides which id the next party gets.
WarParty* WarPartyManager::Create() {
  if (!owner) return nullptr;
  WarParty* p = freeList_.RemoveHead();
  if (!p) return nullptr;
  p->Init(*owner, AIServices::GameTime());
  activeList_.Add(p);
  return p;
}

// The active-list check makes a second release of the same party harmless; without it the entry
// could stand on the free list twice and be handed out to two users.
void WarPartyManager::Release(WarParty& party) {
  auto* node = activeList_.FindNode(&party);
  if (!node) return;
  activeList_.Remove(node);
  party.Reset();
  freeList_.Add(&party);
}

// Searches active parties only, so the id of a released party gives null, and so does -1.
WarParty* WarPartyManager::FindWarParty(int32_t id) {
  for (auto* n = activeList_.Head(); n; n = n->next)
    if (n->value->id == id) return n->value;
  return nullptr;
}

void WarPartyManager::Update(uint32_t now) {
  // A deploy may run a nested update that releases and creates parties:
  // walk a copy of the active list and touch only parties still on it.
  WarParty* walk[kPartyCount];
  uint32_t count = 0;
  for (auto* n = activeList_.Head(); n && count < kPartyCount; n = n->next) walk[count++] = n->value;
  // Raised for the length of the walk, so code reached from a party's update can tell that it runs
  // inside one.
  ++updateDepth;
  bool undeployed = false;
  for (uint32_t i = 0; i < count; ++i) {
    WarParty* p = walk[i];
    if (!activeList_.FindNode(p)) continue;
    // The free mark is read twice: a party already marked is not updated again, and one that
    // became free in this update is released at once.
    if (!p->free) p->Update(now);
    if (p->free) {
      Release(*p);
      continue;
    }
    if (!p->deployed) undeployed = true;
  }
  --updateDepth;
  // Any surviving undeployed party from the walk holds back composing, so a new party waits until
  // the earlier one has deployed or gone.
  if (!undeployed && owner && owner->attackRegion && !owner->armageddonStarted) ComposeWarParty();
}

int32_t WarPartyManager::CountWithBehaviour(int32_t behaviour) const {
  int32_t n = 0;
  for (auto* p = activeList_.Head(); p; p = p->next)
    if (p->value->GetPrimaryBehaviour() == behaviour) ++n;
  return n;
}

int32_t WarPartyManager::CountDeployedWithBehaviour(int32_t behaviour) const {
  int32_t n = 0;
  for (auto* p = activeList_.Head(); p; p = p->next)
    if (p->value->deployed && p->value->GetPrimaryBehaviour() == behaviour) ++n;
  return n;
}

int32_t WarPartyManager::CountDeployedTargeting(const AIRegionRecord* region) const {
  // Without this test a null region would match deployed parties that have no target region.
  if (!region) return 0;
  int32_t n = 0;
  for (auto* p = activeList_.Head(); p; p = p->next)
    if (p->value->deployed && p->value->spec.targetRegion == region) ++n;
  return n;
}

// The walk reads p->next after Disband, so Disband must not take the party off the active list;
// Update does that once the party is marked free. The two methods below rely on the same rule.
void WarPartyManager::DisbandUndeployed() {
  for (auto* p = activeList_.Head(); p; p = p->next)
    if (!p->value->deployed && !p->value->free) p->value->Disband();
}

void WarPartyManager::DisbandBehaviour2() {
  for (auto* p = activeList_.Head(); p; p = p->next)
    if (!p->value->free && p->value->GetPrimaryBehaviour() == 2) p->value->Disband();
}

// Entry 4 of the snapshot holds the base id. CreateRedistribution writes it there too, so its
// parties are disbanded along with the expansions.
void WarPartyManager::DisbandExpansionsTo(int32_t baseId) {
  for (auto* p = activeList_.Head(); p; p = p->next)
    if (!p->value->free && p->value->strategySnapshot[4] == baseId) p->value->Disband();
}

// Snapshot and spec are set before the units join, and deploying comes last, so the party skips
// gathering. With no units it is deployed all the same.
bool WarPartyManager::CreateRedistribution(int32_t baseId, const std::vector<ObjectHandle>& units) {
  if (!owner) return false;
  WarParty* p = Create();
  if (!p) return false;
  const int32_t snapshot[5] = {3, -1, -1, -1, baseId};
  p->CopyStrategySnapshot(snapshot);
  WarPartySpec spec;
  spec.source = 3;
  spec.type = WarParty::kExpansionType;
  const AIPlayer::Base* base = owner->FindBase(baseId);
  // An unknown base id sends the party to the home region.
  spec.targetRegion = base ? base->region : owner->homeRegion;
  p->SetSpec(spec);
  // Handles that no longer lead to a unit are skipped.
  for (ObjectHandle h : units)
    if (Unit* u = GetUnitByHandle(h)) p->AddUnit(*u);
  p->Deploy(true, AIServices::GameTime());
  return true;
}

void WarPartyManager::OnUnitReleased(ObjectHandle unit, int32_t warPartyId) {
  if (warPartyId == -1) return;
  if (WarParty* p = FindWarParty(warPartyId)) p->RemoveUnit(unit);
}

// An id without an active party is ignored, so damage that arrives after a party's release has no
// effect.
void WarPartyManager::OnUnitDamaged(int32_t warPartyId, ObjectHandle, float amount, ObjectHandle attacker) {
  if (WarParty* p = FindWarParty(warPartyId)) p->OnMemberDamaged(amount, attacker);
}

void WarPartyManager::OnDamageDealt(int32_t warPartyId, ObjectHandle, float amount, ObjectHandle) {
  if (WarParty* p = FindWarParty(warPartyId)) p->OnMemberDealtDamage(amount);
}

// Walks the list itself because FindWarParty is not const. An undeployed party answers false
// whatever its queue holds.
bool WarPartyManager::IsPartyScripted(int32_t warPartyId) const {
  for (auto* n = activeList_.Head(); n; n = n->next) {
    const WarParty* p = n->value;
    if (p->id != warPartyId) continue;
    if (!p->deployed) return false;
    const WarPartyOrder* o = p->queue.FrontOrder();
    const WarPartyAction* a = p->queue.FrontAction();
    return (o && o->scripted) || (a && a->scripted);
  }
  return false;
}

// Trims to nine before adding, so ten remain at most and the oldest, at the tail, goes first.
// ShouldSendSiege depends on the newest standing at the head.
void WarPartyManager::AddToHistory(const WarPartyStats& stats) {
  while (history_.Count() > kHistoryLength - 1) history_.Remove(history_.Tail());
  history_.AddFront(stats);
}

void WarPartyManager::ResetMaxUnitsPerParty() {
  for (uint32_t& l : limits) l = kUnlimited;
  const int32_t difficulty = owner ? owner->Difficulty() : -1;
  for (uint32_t t = 0; t < kUnitTypeCount; ++t) {
    const UnitTypeRecord* r = GetUnitTypeRecord(int32_t(t));
    if (!r) continue;
    // A negative limit in the record leaves the type unlimited, while 0 bars it from parties.
    // Without an owner the difficulty is -1 and the ordinary limit applies.
    const int32_t limit = difficulty == 0 ? r->partyLimitAtDifficulty0 : r->partyLimit;
    if (limit >= 0) limits[t] = uint32_t(limit);
  }
}

void WarPartyManager::SetMaxUnitsPerParty(int32_t unitType, uint32_t count) {
  if (unitType >= 0 && uint32_t(unitType) < kUnitTypeCount) limits[unitType] = count;
}

uint32_t WarPartyManager::GetMaxUnitsPerParty(int32_t unitType) const {
  return unitType >= 0 && uint32_t(unitType) < kUnitTypeCount ? limits[unitType] : kUnlimited;
}

WarParty* WarPartyManager::GetPoolEntry(int32_t index) {
  return pool_ && index >= 0 && uint32_t(index) < kPartyCount ? &pool_[index] : nullptr;
}

WarParty* WarPartyManager::TakeForLoad(int32_t index, uint32_t now) {
  WarParty* p = GetPoolEntry(index);
  if (!p || !owner) return nullptr;
  auto* node = freeList_.FindNode(p);
  if (!node) return nullptr;
  freeList_.Remove(node);
  p->Init(*owner, now);
  activeList_.Add(p);
  return p;
}

uint32_t WarPartyManager::FreeIds(uint32_t* out, uint32_t capacity) const {
  uint32_t n = 0;
  for (auto* node = freeList_.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value->id);
  return n;
}

// An equal count, ids in range, no repeats and each id on the free list together prove that the
// ids are a reordering of the list. The checks finish before the list is touched.
bool WarPartyManager::OrderFree(const uint32_t* ids, uint32_t count) {
  if (!pool_ || count != freeList_.Count()) return false;
  bool seen[kPartyCount] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] >= kPartyCount || seen[ids[i]] || !freeList_.FindNode(&pool_[ids[i]])) return false;
    seen[ids[i]] = true;
  }
  freeList_.RemoveAll();
  for (uint32_t i = 0; i < count; ++i) freeList_.Add(&pool_[ids[i]]);
  return true;
}

// Follows the parents from each entry. The longest valid chain of 16 entries has 15 links and
// meets -1 on the step counted 15. With entry 0 under 1 and 1 under 0 the walk goes back and forth
// until the count reaches 16 and answers false.
bool WarPartyManager::IsForest(const int32_t parents[kPartyCount]) {
  for (uint32_t i = 0; i < kPartyCount; ++i) {
    int32_t at = int32_t(i);
    // Every chain of parents ends at -1 within 16 steps.
    for (uint32_t steps = 0;; ++steps) {
      const int32_t up = parents[at];
      if (up == -1) break;
      if (up < 0 || uint32_t(up) >= kPartyCount || steps >= kPartyCount) return false;
      at = up;
    }
  }
  return true;
}

// The mixing depends on order, so two machines with the same parties in a different list order get
// different hashes. Any change to what is mixed or in which order has to reach all machines
// together.
uint64_t WarPartyManager::StateHash() const {
  uint64_t h = 1469598103934665603ull;
  Fnv1aMix64(h, (uint64_t(deployCount) << 32) | activeList_.Count());
  for (auto* n = activeList_.Head(); n; n = n->next) {
    const WarParty* p = n->value;
    Fnv1aMix64(h, (uint64_t(uint32_t(p->id)) << 32) | (uint64_t(p->deployed) << 8) | p->ready);
    Fnv1aMix64(h, (uint64_t(uint32_t(p->spec.type)) << 32) | uint32_t(p->queue.CurrentOrderType()));
    Fnv1aMix64(h, (uint64_t(p->members.Count()) << 32) | p->leader);
    // A member whose unit died holds no unit (a saved game stores none for it).
    for (auto* m = p->members.Head(); m; m = m->next)
      Fnv1aMix64(h, (uint64_t(WarParty::LivingMember(m->value) ? m->value.unit : object_handle::kNone) << 32) |
                        uint32_t(m->value.role));
    const WarPartyAction* a = p->queue.FrontAction();
    Fnv1aMix64(h, (uint64_t(uint32_t(p->parent ? p->parent->id : -1)) << 32) | uint32_t(a ? a->type : -1));
    // The kind, the attached parties and the patrol with its current point.
    Fnv1aMix64(h, (uint64_t(uint32_t(p->spec.source)) << 32) | p->children.Count());
    for (auto* c = p->children.Head(); c; c = c->next) Fnv1aMix64(h, uint32_t(c->value->id));
    Fnv1aMix64(h, (uint64_t(p->queue.patrolPoints.Count()) << 32) | uint32_t(p->queue.currentPatrolPoint));
    for (auto* w = p->queue.patrolPoints.Head(); w; w = w->next)
      Fnv1aMix64(h, (uint64_t(std::bit_cast<uint32_t>(w->value.position.x)) << 32) |
                        std::bit_cast<uint32_t>(w->value.position.y));
  }
  return h;
}
