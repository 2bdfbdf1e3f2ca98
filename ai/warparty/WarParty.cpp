/*
 * Runs a computer player's unit group from assembly to its end. Update sends a gathering party
 * through FillSlots and Gather, which mark it ready and, after a delay, call Deploy; a deployed
 * party purges lost slots, picks a leader, runs its behaviour and then its order queue. Membership
 * is held twice, as a slot in the party's list and as warPartyId on the unit, and the two have to
 * change together. Split parties hang under their parent as children and are merged back or ended
 * with it. Many steps can end the party by setting free, so callers test that flag again before
 * going on.
 */
#include "ai/warparty/WarParty.h"

#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIProfile.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"

namespace {

// A hero leaves at or below a quarter of its health, but Deploy enlists one only above half. The
// gap keeps a hero just sent home from being enlisted again by the next deployment.
constexpr float kHurtHeroFraction = 0.25f;
constexpr float kHeroJoinFraction = 0.5f;
// Despite the name, Gather takes every eligible idle unit when idle units and filled slots
// together reach this number; below it, it waits.
constexpr uint32_t kRecruitAllBelow = 20;
constexpr int32_t kWarPartyWarpostBuilderType = 50;

// The unit in the slot a handle names, active or not, while it is still the
// same unit (a reused slot answers null).
Unit* SlotUnit(ObjectHandle h) {
  if (h == object_handle::kNone) return nullptr;
  Unit* u = GetUnitSlotByHandle(h);
  if (!u || u->IsFree()) return nullptr;
  // Both sides get the inactive bit set, so a unit that was activated or deactivated since the
  // handle was stored still matches; a difference anywhere else means another unit now has the
  // slot.
  return (u->handle | object_handle::kInactiveBit) == (h | object_handle::kInactiveBit) ? u : nullptr;
}

const UnitTypeRecord* TypeOf(const Unit& u) { return GetUnitTypeRecord(u.typeId); }

bool IsHero(const Unit& u) {
  const UnitTypeRecord* r = TypeOf(u);
  return r && r->heroFlag != 0;
}

void AddEntry(Z_ValueList<AttackFocusEntry>& list, int32_t type, int32_t player) {
  AttackFocusEntry e;
  e.type = type;
  e.player = player;
  list.AddTail(e);
}

}  // namespace

// The whole object is assigned afresh with only the scale carried across, so a field added later
// is reset too as long as it has a default initializer.
void WarPartyStats::Reset() {
  const float keep = scale;
  *this = WarPartyStats();
  scale = keep;
}

WarParty::WarParty() {
  members.Init(5, 5);
  children.Init(2, 2);
  focusList.Init(5, 5);
  route.Init(8, 8);
  ResetAttackFocusList();
}

// Accepts inactive units, unlike LiveMember. Disband and the health total in Deploy use it so that
// members that are alive but inactive are not passed over.
Unit* WarParty::LivingMember(const WarPartyMember& m) {
  Unit* u = SlotUnit(m.unit);
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

Unit* WarParty::LiveMember(const WarPartyMember& m) {
  Unit* u = LivingMember(m);
  return u && !object_handle::IsInactive(u->handle) ? u : nullptr;
}

// Reset comes first because it clears the owner and the times and sets free; the lines after it
// claim the party. The id is left as it is.
bool WarParty::Init(AIPlayer& player, uint32_t now) {
  Reset();
  owner = &player;
  free = 0;
  created = now;
  deadline = now + kDeadlineMs;
  return true;
}

// Drops the slots without touching the units, whose warPartyId would go on naming this party.
// Disband or Delete is what releases them.
void WarParty::Reset() {
  gatheredFraction = requiredFraction = 0.0f;
  owner = nullptr;
  leader = object_handle::kNone;
  deployed = 0;
  free = 1;
  created = deadline = 0;
  siteTimer = 0;
  words[0] = words[1] = 0;
  ready = 0;
  readyTime = 0;
  for (int32_t& w : strategySnapshot) w = -1;
  spec.Reset();
  queue.Reset();
  members.RemoveAll();
  stats.Reset();
  ResetAttackFocusList();
  route.RemoveAll();
  LeaveParent();
  // The children lose their back pointer before the list is emptied; otherwise a later LeaveParent
  // on one of them would reach into this party.
  for (auto* n = children.Head(); n; n = n->next) n->value->parent = nullptr;
  children.RemoveAll();
}

void WarParty::LeaveParent() {
  if (parent) parent->children.RemoveValue(this);
  parent = nullptr;
}

void WarParty::CopyStrategySnapshot(const int32_t w[5]) {
  for (int i = 0; i < 5; ++i) strategySnapshot[i] = w[i];
}

// The positions matter: SplitAt reads word 0, the strategy state, as the children's source, and
// Deploy reads word 1, the target player, for its focus list.
void WarParty::TakeStrategySnapshot() {
  if (!owner) return;
  const int32_t w[5] = {owner->strategyState, owner->targetPlayer, owner->targetReference1, owner->targetReference2,
                        owner->expansionTarget};
  CopyStrategySnapshot(w);
}

int32_t WarParty::GetPrimaryBehaviour() const {
  const WarPartyTypeRecord* r = spec.type == -1 ? nullptr : GetWarPartyTypeRecord(spec.type);
  return r ? r->primaryBehaviour : -1;
}
int32_t WarParty::GetSecondaryBehaviour() const {
  const WarPartyTypeRecord* r = spec.type == -1 ? nullptr : GetWarPartyTypeRecord(spec.type);
  return r ? r->secondaryBehaviour : -1;
}
int32_t WarParty::GetTertiaryBehaviour() const {
  const WarPartyTypeRecord* r = spec.type == -1 ? nullptr : GetWarPartyTypeRecord(spec.type);
  return r ? r->tertiaryBehaviour : -1;
}

// ---- members ----

void WarParty::AddUnit(Unit& unit) {
  // A matching id alone is not enough to stop here: a unit that carries the id but has no slot
  // still gets one below.
  if (unit.warPartyId == id) {
    for (auto* n = members.Head(); n; n = n->next)
      if (SlotUnit(n->value.unit) == &unit) return;
  } else if (unit.warPartyId != -1 && owner) {
    if (WarParty* other = owner->warParties.FindWarParty(unit.warPartyId)) other->RemoveUnit(unit.handle);
  }
  // Has to follow the other party's RemoveUnit, which writes -1 into this field.
  unit.warPartyId = id;
  WarPartyMember m;
  m.unit = unit.handle;
  m.unitType = unit.typeId;
  m.role = GetPrimaryBehaviour();
  members.AddTail(m);
}

// The slot starts with no unit and no pending source. It counts towards the gathered fraction only
// if unitType is not -1.
void WarParty::AddSlot(int32_t unitType, int32_t role) {
  WarPartyMember m;
  m.unitType = unitType;
  m.role = role;
  members.AddTail(m);
}

void WarParty::RemoveUnit(ObjectHandle unit) {
  // Handles are compared with the inactive bit forced on, so the slot is found whichever state the
  // unit was in when its handle was stored.
  const ObjectHandle key = unit | object_handle::kInactiveBit;
  if (leader != object_handle::kNone && (leader | object_handle::kInactiveBit) == key) leader = object_handle::kNone;
  for (auto* n = members.Head(); n; n = n->next) {
    if (n->value.unit == object_handle::kNone || (n->value.unit | object_handle::kInactiveBit) != key) continue;
    // Null once the unit is gone or its slot reused, so a newcomer in the same slot keeps its own
    // party id.
    if (Unit* u = SlotUnit(n->value.unit)) u->warPartyId = -1;
    members.Remove(n);
    return;
  }
  ChooseLeader();
}

int32_t WarParty::GetNumUnits() const {
  int32_t n = 0;
  for (auto* m = members.Head(); m; m = m->next)
    if (LiveMember(m->value)) ++n;
  return n;
}

// The divisor is the caller's and need not be the present member count: fractions 1.0 and 0.5 over
// n = 3 give 0.5, so members lost since n was taken pull the average down.
float WarParty::GetAverageHealth(int32_t n) const {
  if (n <= 0) return 0.0f;
  float sum = 0.0f;
  for (auto* m = members.Head(); m; m = m->next)
    if (const Unit* u = LiveMember(m->value)) sum += u->GetHealthFraction();
  return sum / float(n);
}

// Counts unfilled slots as well as filled ones.
int32_t WarParty::CountSlotsOfType(int32_t unitType) const {
  int32_t n = 0;
  for (auto* m = members.Head(); m; m = m->next)
    if (m->value.unitType == unitType) ++n;
  return n;
}

Unit* WarParty::Leader() const {
  Unit* u = SlotUnit(leader);
  return u && !u->IsDeadOrDying() && !object_handle::IsInactive(u->handle) ? u : nullptr;
}

// A leader still live and active stays, even if a higher rank has joined. Otherwise the highest
// leaderRank wins and the earlier slot wins a tie, since the comparison is strict: ranks 2, 5, 5
// choose the second member. A negative rank is never chosen.
bool WarParty::ChooseLeader() {
  if (Leader()) return true;
  leader = object_handle::kNone;
  int32_t best = -1;
  for (auto* m = members.Head(); m; m = m->next) {
    const Unit* u = LiveMember(m->value);
    const UnitTypeRecord* r = u ? TypeOf(*u) : nullptr;
    if (!r || !(r->leaderRank > best)) continue;
    best = r->leaderRank;
    leader = u->handle;
  }
  return leader != object_handle::kNone;
}

// ---- focus list, route ----

void WarParty::ResetAttackFocusList() {
  // Leaves one default entry, type 0 with no player, which matches any enemy unit or building.
  focusList.RemoveAll();
  focusList.AddTail(AttackFocusEntry());
}

// Entries beyond the capacity are dropped without notice, so a caller that needs them all sizes
// its buffer by focusList.Count().
uint32_t WarParty::CopyFocusList(AttackFocusEntry* out, uint32_t capacity) const {
  uint32_t n = 0;
  for (auto* e = focusList.Head(); e && n < capacity; e = e->next) out[n++] = e->value;
  return n;
}

namespace {
bool CopyRoute(Path* path, const Z_Vector& start, Z_ValueList<WarPartyRouteWaypoint>& route) {
  if (!path) return false;
  for (auto* n = path->waypoints.Head(); n; n = n->next) {
    const PathWaypoint* w = n->value;
    WarPartyRouteWaypoint r;
    r.position = Z_Vector{w->position.x, w->position.y, w->position.z, 1.0f};
    r.kind = w->kind;
    r.surfaceId = w->surfaceId;
    route.AddTail(r);
  }
  // The planner's path is this function's to free. The waypoints were copied by value above, so
  // nothing in the route points into it.
  PathManager::FreePath(path);
  // Surface points are pulled a hundredth of the way towards the next point
  // (the last towards the start), off the surface's edge.
  for (auto* n = route.Head(); n; n = n->next) {
    if (!PathWaypoint::IsSurfaceKind(n->value.kind)) continue;
    // Walking forwards means the next point has not been pulled yet, so each pull aims at an
    // original position. With f.x = 0 and p.x = 100 the point moves to 99.
    const Z_Vector f = n->next ? n->next->value.position : start;
    Z_Vector& p = n->value.position;
    p = Z_Vector{f.x + 0.99f * (p.x - f.x), f.y + 0.99f * (p.y - f.y), f.z + 0.99f * (p.z - f.z), 1.0f};
  }
  return true;
}
}  // namespace

bool WarParty::PlanRoute(const Z_Vector& start, const Z_Vector& end, int32_t category) {
  // Emptied before planning, so a failed plan leaves no route instead of the previous one.
  route.RemoveAll();
  if (!owner) return false;
  return CopyRoute(owner->routePlanner.PlanRoute(start, end, category), start, route);
}

bool WarParty::PlanFlankRoute(const Z_Vector& start, const Z_Vector& flankPoint, const Z_Vector& away,
                              int32_t category) {
  route.RemoveAll();
  if (!owner) return false;
  return CopyRoute(owner->routePlanner.PlanRouteAway(start, flankPoint, away, category), start, route);
}

// ---- stats ----

void WarParty::OnMemberDamaged(float amount, ObjectHandle attacker) {
  // Only a deployed party keeps score; the negated test also throws out a NaN amount.
  if (!deployed || !(amount > 0.0f)) return;
  stats.damageTaken += amount;
  const int32_t player = owner ? owner->playerIndex : -1;
  if (const Unit* u = GetUnitByHandle(attacker)) {
    // Counted only if the attacker is hidden and not revealed to the owner at the moment of the
    // hit; the amount is already in damageTaken, so these figures are parts of that total.
    if (u->IsHidden() && !u->IsRevealedToPlayer(player)) stats.damageFromHiddenUnits += amount;
  } else if (const Building* b = GetBuildingByHandle(attacker)) {
    if (b->IsArmed()) stats.damageFromArmedBuildings += amount;
  }
}

void WarParty::OnMemberDealtDamage(float amount) {
  if (deployed && amount > 0.0f) stats.damageDealt += amount;
}

// ---- life cycle ----

void WarParty::Disband() {
  // The units live on, free for another party. Delete is the variant that destroys them.
  for (auto* m = members.Head(); m; m = m->next)
    if (Unit* u = LivingMember(m->value)) u->warPartyId = -1;
  members.RemoveAll();
  while (auto* n = children.Head()) {
    WarParty* c = n->value;
    c->Disband();
    // The child normally unlinks itself through LeaveParent, which removes n. This removes the
    // node only if it is still at the head, so the loop moves on even for a child whose parent
    // pointer names no one.
    if (children.Head() == n) children.Remove(n);
  }
  LeaveParent();
  free = 1;
}

void WarParty::Delete() {
  // The unit hooks edit the member list as units go: detach it first.
  std::vector<ObjectHandle> units;
  units.reserve(members.Count());
  for (auto* m = members.Head(); m; m = m->next)
    if (m->value.unit != object_handle::kNone) units.push_back(m->value.unit);
  members.RemoveAll();
  const int32_t player = owner ? owner->playerIndex : -1;
  // Each handle is looked up again on its turn, so a unit that went away while an earlier one was
  // destroyed is skipped.
  for (ObjectHandle h : units) {
    Unit* u = SlotUnit(h);
    if (!u) continue;
    // Population is given back here only for units still live and active, and before DestroyUnit,
    // while the unit's type can still be read.
    if (!u->IsDeadOrDying() && !object_handle::IsInactive(u->handle)) {
      const UnitTypeRecord* r = TypeOf(*u);
      Player* p = PlayerManager::GetPlayer(player);
      if (r && p && r->populationCost > 0) p->ReleasePopulation(uint32_t(r->populationCost));
    }
    u->warPartyId = -1;
    UnitManager::DestroyUnit(u);
  }
  while (auto* n = children.Head()) {
    WarParty* c = n->value;
    c->Delete();
    if (children.Head() == n) children.Remove(n);
  }
  // Members and children are gone by now; what remains for Disband is to leave the parent and set
  // free.
  Disband();
}

// Unfilled slots go too, since LiveMember answers null for them; a party that starts purging
// therefore gives up on units it was still waiting for.
void WarParty::PurgeMembers() {
  for (auto* m = members.Head(); m;) {
    auto* next = m->next;
    if (!LiveMember(m->value)) {
      // The id is cleared only if it is still this party's, because the unit may have been
      // enlisted elsewhere in the meantime.
      if (Unit* u = SlotUnit(m->value.unit); u && u->warPartyId == id) u->warPartyId = -1;
      members.Remove(m);
    }
    m = next;
  }
  if (!members.IsEmpty()) return;
  bool childInUse = false;
  for (auto* n = children.Head(); n; n = n->next) {
    // A child that ends here only sets its free flag and stays linked, so the walk over the list
    // remains valid.
    n->value->PurgeMembers();
    if (!n->value->free) childInUse = true;
  }
  if (childInUse) return;
  // Only a party without a parent is entered in the history; a child's stats are not added.
  if (!parent && owner) owner->warParties.AddToHistory(stats);
  free = 1;
}

// Only difficulty 0 with aggressiveness below 0.5 waits. Aggressiveness 0 gives 0.5 * 2 * 175000 +
// 5000 = 180000, 0.25 gives 92500, and values just under 0.5 come close to 5000 before the drop to
// 0.
uint32_t WarParty::ReadyDelay(int32_t difficulty, float aggressiveness) {
  if (difficulty != 0 || aggressiveness >= 0.5f) return 0;
  return uint32_t((0.5f - aggressiveness) * 2.0f * 175000.0f + 5000.0f);
}

float WarParty::RequiredFraction(uint32_t now, uint32_t due) {
  // Also guards the unsigned subtraction below, which would wrap to a huge lateness before the
  // deadline.
  if (now <= due) return 1.0f;
  const uint32_t late = now - due;
  // The bounds are strict. With the deadline 120000 after creation, a party needs full groups up
  // to age 180000, 0.66 up to 300000 and 0.33 after that.
  if (late > 180000) return 0.33f;
  if (late > 60000) return 0.66f;
  return 1.0f;
}

void WarParty::Update(uint32_t now) {
  if (free || !owner) return;
  if (deployed) UpdateDeployed(now);
  else UpdateGathering(now);
}

// Purging and choosing a leader go on even while the fighting switch is off; behaviour, orders and
// the retreat of hurt heroes stop. Both PurgeMembers and RunBehaviour may end the party, hence the
// repeated free tests.
void WarParty::UpdateDeployed(uint32_t now) {
  PurgeMembers();
  if (free) return;
  ChooseLeader();
  if (!owner->IsSwitchOn(AIPlayer::kFighting)) return;
  RunBehaviour(now);
  if (free) return;
  queue.Run(now);
  SendHurtHeroesHome();
}

void WarParty::SendHurtHeroesHome() {
  for (auto* m = members.Head(); m;) {
    // Saved first because the slot may be removed below.
    auto* next = m->next;
    Unit* u = LiveMember(m->value);
    if (u && IsHero(*u) && u->GetHealthFraction() <= kHurtHeroFraction) {
      // The post is left empty here; the next UpdateDeployed fills it through ChooseLeader.
      if (leader == u->handle) leader = object_handle::kNone;
      u->warPartyId = -1;
      members.Remove(m);
      UnitOrderPool::IssueMoveAt(u, owner->basePosition, 1, 1, 1, 1);
      if (AIServices::Tracing())
        AIServices::Trace("%d war party %d hero %d goes home", owner->playerIndex, id, u->typeId);
    }
    m = next;
  }
}

// FillSlots runs first because it may disband the party and because the fractions count what it
// has just filled. Untyped slots are left out: 3 filled of 4 typed gives 0.75, and no typed slot
// gives 0.
void WarParty::UpdateGathering(uint32_t now) {
  FillSlots(now);
  if (free) return;
  uint32_t typed = 0, filled = 0;
  for (auto* m = members.Head(); m; m = m->next) {
    if (m->value.unitType == -1) continue;
    ++typed;
    if (m->value.unit != object_handle::kNone) ++filled;
  }
  gatheredFraction = deployed ? 1.0f : typed ? float(filled) / float(typed) : 0.0f;
  requiredFraction = RequiredFraction(now, deadline);
  Gather(now);
}

void WarParty::SetReady(uint32_t now) {
  ready = 1;
  readyTime = now;
}

// Needs an owner, whose base position the unit must be able to reach; callers check that
// beforehand.
bool WarParty::MayJoin(const Unit& u) const {
  if (u.IsFree() || u.IsDeadOrDying() || object_handle::IsInactive(u.handle)) return false;
  const UnitTypeRecord* r = TypeOf(u);
  if (!r || r->partyExcluded) return false;
  return AIServices::PointReachable(u.position, owner->basePosition);
}

bool WarParty::TakeIdleUnits(uint32_t limit, bool limited) {
  // A copy, so the walk does not depend on the owner's list while TakeIdleUnit is called on that
  // owner.
  const std::vector<ObjectHandle> idle = owner->IdleUnits();
  uint32_t taken = 0;
  for (ObjectHandle h : idle) {
    // The limit counts units that joined, not units looked at; ineligible ones do not use it up.
    if (limited && taken >= limit) break;
    Unit* u = GetUnitByHandle(h);
    if (!u || !MayJoin(*u)) continue;
    AddUnit(*u);
    owner->TakeIdleUnit(h);
    ++taken;
  }
  return taken > 0;
}

void WarParty::Gather(uint32_t now) {
  if (ready) {
    const AIProfile* profile = owner->GetProfile();
    const uint32_t delay = profile ? ReadyDelay(profile->difficulty, profile->aggressiveness) : 0;
    // Strictly greater, so even with a delay of 0 the party deploys no earlier than the first
    // update after the one that made it ready.
    if (!(now - readyTime > delay)) return;
    if (owner->IsSwitchOn(AIPlayer::kFighting)) {
      Deploy(false, now);
      if (free) return;
    }
  }
  // An expansion party holds back until it has a live worker, and for side 2 also a unit of type
  // 50.
  if (spec.type == kExpansionType) {
    bool worker = false, builder = false;
    for (auto* m = members.Head(); m; m = m->next) {
      const Unit* u = LiveMember(m->value);
      if (!u) continue;
      worker = worker || u->IsWorker();
      builder = builder || u->typeId == kWarPartyWarpostBuilderType;
    }
    const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
    if (!worker || (p && p->side == 2 && !builder)) return;
  }
  if (owner->armageddonStarted) {
    ArmageddonDeploy(now);
    return;
  }
  // Role groups: primary, secondary and tertiary behaviour; equal secondary
  // and tertiary behaviours share the secondary slots.
  const int32_t roles[3] = {GetPrimaryBehaviour(), GetSecondaryBehaviour(), GetTertiaryBehaviour()};
  uint32_t total[3] = {}, full[3] = {}, filled = 0, empty = 0;
  for (auto* m = members.Head(); m; m = m->next) {
    if (m->value.unitType == -1) continue;
    const bool isFilled = m->value.unit != object_handle::kNone;
    if (isFilled) ++filled;
    else ++empty;
    for (int g = 0; g < 3; ++g)
      if (m->value.role == roles[g]) {
        ++total[g];
        if (isFilled) ++full[g];
        // A slot counts for the first group with its role. When behaviours are equal, the later
        // group stays at zero and its fraction below is taken as 1, except for the pair shared out
        // next.
        break;
      }
  }
  // Both counts are halved with the odd one left to the secondary group: 5 slots with 3 filled
  // become 2 of 3 and 1 of 2, so the weaker fraction is 0.5 where the undivided group had 0.6.
  if (roles[1] == roles[2]) {
    total[2] = total[1] / 2;
    total[1] -= total[2];
    full[2] = full[1] / 2;
    full[1] -= full[2];
  }
  bool complete = true;
  for (int g = 0; g < 3; ++g) {
    const float fraction = total[g] ? float(full[g]) / float(total[g]) : 1.0f;
    if (fraction < requiredFraction) complete = false;
  }
  if (complete) {
    SetReady(now);
    return;
  }
  const uint32_t idle = owner->IdleCount();
  // Asks for two idle units more than there are gaps: 3 empty slots need 5 idle, of which at most
  // 3 join. AddUnit appends slots for them, so the empty ones stay empty.
  if (idle >= empty + 2 && TakeIdleUnits(empty, true)) {
    SetReady(now);
    return;
  }
  if (idle + filled < kRecruitAllBelow) return;
  if (TakeIdleUnits(0, false)) SetReady(now);
}

// Waits as long as more units may still come: an unfilled slot whose type can be trained within
// the population, or any building of the player with a running queue. After that, every reachable
// unit without a party is swept in and the party deploys.
void WarParty::ArmageddonDeploy(uint32_t now) {
  for (auto* m = members.Head(); m; m = m->next) {
    const WarPartyMember& s = m->value;
    if (s.unit != object_handle::kNone || s.pendingSource != object_handle::kNone || s.unitType == -1) continue;
    const UnitTypeRecord* r = GetUnitTypeRecord(s.unitType);
    if (r && owner->unitProduction.CanTrain(s.unitType, -1, true) &&
        int64_t(owner->snapshot.population) >= int64_t(r->populationCost))
      return;
  }
  BuildingManager::Cursor bc = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(owner->playerIndex, bc); b;
       b = BuildingManager::NextBuildingOfPlayer(owner->playerIndex, bc))
    if (b->Queue().IsRunning()) return;
  UnitManager::Cursor uc = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(owner->playerIndex, uc); u;
       u = UnitManager::GetNextPlayerUnit(owner->playerIndex, uc)) {
    if (u->IsFree() || u->IsDeadOrDying() || object_handle::IsInactive(u->handle) || u->warPartyId != -1) continue;
    if (!AIServices::PointReachable(u->position, owner->basePosition)) continue;
    AddUnit(*u);
  }
  Deploy(false, now);
}

// forced overrides only the fighting switch, not the tests for an owner and a party in use.
void WarParty::Deploy(bool forced, uint32_t now) {
  if (!owner || free) return;
  if (!owner->IsSwitchOn(AIPlayer::kFighting) && !forced) return;
  siteTimer = 0;
  words[0] = words[1] = 0;
  ready = 0;
  readyTime = 0;
  deployed = 1;
  WarPartyManager& manager = owner->warParties;
  ++manager.deployCount;
  // Expansion parties take no heroes along.
  if (spec.type != kExpansionType) {
    // The player's heroes join: the first unit of each hero type that is
    // live, free of parties and scripts, and more than half healthy.
    for (int32_t t = 0; t < int32_t(WarPartyManager::kUnitTypeCount); ++t) {
      const UnitTypeRecord* r = GetUnitTypeRecord(t);
      if (!r || !r->heroFlag) continue;
      // Only the unit returned here is examined; if it fails a test below, its type sends no hero.
      Unit* u = UnitManager::GetFirstUnitOfType(owner->playerIndex, t);
      if (!u || u->IsFree() || u->IsDeadOrDying() || object_handle::IsInactive(u->handle) || u->warPartyId != -1)
        continue;
      const UnitOrder* o = u->orderController.GetFrontOrder();
      const UnitSuborder* s = u->orderController.GetFrontSuborder();
      if ((o && o->scriptOrder) || (s && s->scriptOrder)) continue;
      if (!(u->GetHealthFraction() > kHeroJoinFraction)) continue;
      AddUnit(*u);
    }
  }
  ChooseLeader();
  // Cleared after the heroes have joined, so that healthAtDeploy, summed next, includes them.
  stats.Reset();
  for (auto* m = members.Head(); m; m = m->next)
    if (const Unit* u = LivingMember(m->value)) stats.healthAtDeploy += u->health;
  queue.Activate(*this, now);
  if (AIServices::Tracing())
    AIServices::Trace("%d war party %d deploys type %d with %d units, deploy %u", owner->playerIndex, id, spec.type,
                      GetNumUnits(), manager.deployCount);
  if (!owner->latestEnemyRegion && manager.updateDepth < 2) {
    // A nested update of the computer player, at most one level deep.
    ++manager.updateDepth;
    owner->Update(now);
    --manager.updateDepth;
    // The nested update can reach this same party and end it.
    if (free) return;
  }
  owner->Replan();
  const int32_t target = strategySnapshot[1];
  // The search takes the first entry that finds a target, so the order of the types is their
  // priority. Behaviours not listed keep the focus list they already have.
  switch (GetPrimaryBehaviour()) {
    case 0: case 1: case 7: case 8: case 11: case 13: ResetAttackFocusList(); break;
    case 10:
      focusList.RemoveAll();
      if (target == -1) {
        for (int32_t t : {2, 3, 0}) AddEntry(focusList, t, -1);
      } else {
        // 16, 17 and 14 are 2, 3 and 0 narrowed to the target player: its buildings, then its
        // workers, then anything it owns. The closing 0 falls back to any enemy.
        for (int32_t t : {16, 17, 14, 0}) AddEntry(focusList, t, target);
      }
      break;
    case 15:
      focusList.RemoveAll();
      for (int32_t t : {10, 2, 0}) AddEntry(focusList, t, -1);
      break;
    case 16: case 17:
      focusList.RemoveAll();
      for (int32_t t : {6, 4, 5, 0}) AddEntry(focusList, t, -1);
      break;
    default: break;
  }
  // The special-ability member hears of each deployed member once it exists.
}

// ---- splitting and merging ----

void WarParty::FlankSplit() {
  const Unit* lead = Leader();
  if (!lead || !spec.targetRegion || !owner) return;
  // Counts how many of the secondary and tertiary behaviours are flanking: one needs a single
  // flank point, two need a pair of pincer points. If the planner finds none, the party stays
  // whole.
  const int32_t k = (GetSecondaryBehaviour() == kFlankBehaviour) + (GetTertiaryBehaviour() == kFlankBehaviour);
  if (k == 0) return;
  const Z_Vector centre = spec.targetRegion->position;
  const int32_t category = AIServices::WalkerPathingCategory();
  Z_Vector points[2];
  if (k == 1) {
    if (!owner->routePlanner.FindFlankPoint(centre, lead->position, category, points[0])) return;
  } else if (!owner->routePlanner.FindPincerPoints(lead->position, centre, category, points[0], points[1])) {
    return;
  }
  SplitAt(kFlankBehaviour, kFlankChildType, points, uint32_t(k));
}

void WarParty::StrikeSplit() {
  if (!Leader() || !spec.targetRegion) return;
  const int32_t k = (GetSecondaryBehaviour() == kStrikeBehaviour) + (GetTertiaryBehaviour() == kStrikeBehaviour);
  if (k == 0) return;
  SplitAt(kStrikeBehaviour, kStrikeChildType, nullptr, uint32_t(k));
}

void WarParty::SplitAt(int32_t behaviour, int32_t childType, const Z_Vector* points, uint32_t count) {
  if (!owner || count == 0 || count > 2) return;
  uint32_t slots = 0;
  for (auto* m = members.Head(); m; m = m->next)
    if (m->value.role == behaviour) ++slots;
  // With two children the first gets the smaller half: 5 slots split 2 and 3. A single slot goes
  // to the first child, and the second is created without members.
  uint32_t shares[2] = {slots, 0};
  if (count == 2) {
    shares[0] = slots / 2;
    if (shares[0] == 0 && slots != 0) shares[0] = 1;
    shares[1] = slots - shares[0];
  }
  for (uint32_t c = 0; c < count; ++c) {
    WarParty* child = owner->warParties.Create();
    // No free party left: children made so far are kept, and the slots not yet moved stay here.
    if (!child) return;
    child->CopyStrategySnapshot(strategySnapshot);
    WarPartySpec s;
    s.source = strategySnapshot[0];
    s.type = childType;
    s.targetRegion = spec.targetRegion;
    s.secondRegion = points ? owner->mapAnalysis.GetRecordAt(points[c]) : spec.targetRegion;
    child->SetSpec(s);
    uint32_t moved = 0;
    for (auto* m = members.Head(); m && moved < shares[c];) {
      auto* next = m->next;
      if (m->value.role == behaviour) {
        // The slot is copied whole, pending source included, before Remove drops the original;
        // unfilled slots move as well.
        child->members.AddTail(m->value);
        if (Unit* u = SlotUnit(m->value.unit)) u->warPartyId = child->id;
        if (leader != object_handle::kNone && m->value.unit == leader) leader = object_handle::kNone;
        members.Remove(m);
        ++moved;
      }
      m = next;
    }
    child->parent = this;
    children.Add(child);
    if (AIServices::Tracing())
      AIServices::Trace("%d war party %d splits child %d type %d with %u slots", owner->playerIndex, id, child->id,
                        childType, moved);
  }
}

// Each child first gathers in its own children, so units come up through every level. Unfilled
// slots and units not live and active are not brought back.
void WarParty::MergeChildren() {
  while (WarParty* c = children.RemoveHead()) {
    c->parent = nullptr;
    c->MergeChildren();
    const int32_t role = c->GetPrimaryBehaviour();
    for (auto* m = c->members.Head(); m; m = m->next) {
      Unit* u = LiveMember(m->value);
      if (!u) continue;
      WarPartyMember back = m->value;
      back.pendingSource = object_handle::kNone;
      back.role = role;
      members.AddTail(back);
      u->warPartyId = id;
    }
    // Emptied before Disband, which would otherwise write -1 over the party id just given to the
    // returned units.
    c->members.RemoveAll();
    c->Disband();
    if (owner && AIServices::Tracing())
      AIServices::Trace("%d war party %d merges child %d", owner->playerIndex, id, c->id);
  }
}

void WarParty::Absorb(WarParty& other) {
  // Absorbing itself would take its own children off the head and add them back without end.
  if (&other == this) return;
  while (WarParty* c = other.children.RemoveHead()) {
    c->parent = this;
    children.Add(c);
  }
  // Absorbed units all serve this party's primary behaviour, whatever role they had in the other.
  const int32_t role = GetPrimaryBehaviour();
  for (auto* m = other.members.Head(); m; m = m->next) {
    Unit* u = LiveMember(m->value);
    if (!u) continue;
    WarPartyMember moved = m->value;
    moved.role = role;
    members.AddTail(moved);
    u->warPartyId = id;
  }
  other.members.RemoveAll();
  other.Disband();
}

// ---- the deploy exports ----

void WarParty::DeployToPosition(const Z_Vector& position, uint32_t now) {
  if (free || deployed || !owner) return;
  spec.targetRegion = spec.secondRegion = nullptr;
  // A working copy, since MakePassable adjusts the point it is given; the region is looked up at
  // the adjusted point.
  Z_Vector at = position;
  if (!AIServices::MakePassable(at)) {
    Disband();
    return;
  }
  spec.targetRegion = owner->mapAnalysis.GetRecordAt(at);
  if (!spec.targetRegion) {
    Disband();
    return;
  }
  Deploy(true, now);
}

void WarParty::DeployToLargestThreat(uint32_t now) {
  if (free || deployed || !owner) return;
  if (!owner->latestEnemyRegion) {
    Disband();
    return;
  }
  spec.targetRegion = owner->latestEnemyRegion;
  spec.secondRegion = nullptr;
  Deploy(true, now);
}

void WarParty::DeployToNearestTarget(uint32_t now) {
  // Without a leader to search from, the party is left gathering and is not disbanded.
  if (free || deployed || !owner || !ChooseLeader()) return;
  const Unit* lead = Leader();
  std::vector<AttackFocusEntry> focus(focusList.Count());
  const uint32_t count = CopyFocusList(focus.data(), uint32_t(focus.size()));
  SceneObject* target = AIWorldQueries::FindFocusTarget(focus.data(), count, owner->playerIndex, lead->position, lead);
  if (!target) {
    Disband();
    return;
  }
  // Goes through the position variant, so a target whose place yields no region still disbands the
  // party.
  DeployToPosition(target->position, now);
}
