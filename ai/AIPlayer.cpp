/*
 * Runs one computer player. Update brings the home, the bases and the strategy up to date, takes a
 * snapshot of the stocks that are still free to spend, lets the subsystems plan, and then serves a
 * queue of requests sorted by falling priority. The strategy is a small state machine that picks
 * an enemy, notices its defeat and picks another, and CheckArmageddon restarts it when the economy
 * can no longer recover. Game events are passed on to the defence, ability and war party
 * subsystems, and StateHash condenses the state for comparison between machines.
 */
#include "ai/AIPlayer.h"

#include <cfloat>
#include <cstring>

#include "ai/AIProfileList.h"
#include "ai/AIObjectLists.h"
#include "ai/AIServices.h"
#include "ai/warparty/AIBaseSearches.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "foundation/Fnv1a.h"

namespace {

constexpr uint32_t kFreeTrainingStock = 1000;
constexpr uint32_t kFreeTrainingPower = 10;

// Stops at 0 where an unsigned subtraction would wrap to a huge stock: Less(250, 100) is 150,
// Less(100, 250) is 0.
uint32_t Less(uint32_t value, uint32_t cost) { return value > cost ? value - cost : 0; }

// Height is left out, and the square is enough for comparing distances.
float PlayerPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

void Mix(uint64_t& h, uint64_t v) { Fnv1aMix64(h, v); }

// The exact bits go into the hash, so even 0.0 and -0.0 count as different states.
uint32_t PlayerBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Live, active and in the world.
bool PlayerLiveUnit(const Unit& u) { return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle); }

}  // namespace

// A player outside 0..kNature-1 is refused with the object left reset. If a subsystem fails later
// on, playerIndex and the subsystems before it are already set; the Reset at the start lets
// another Init begin from the same state.
bool AIPlayer::Init(int32_t player) {
  Reset();
  if (player < 0 || player >= PlayerManager::kNature) return false;
  playerIndex = player;
  profileIndex = 0;
  if (const Player* p = PlayerManager::GetPlayer(player)) basePosition = p->startPosition;
  // Everything starts switched on except free training, which would refill the stocks on every
  // update.
  for (uint8_t& s : switches) s = 1;
  switches[kFreeTraining] = 0;
  trainingSet.Allocate(kUnitTypeCount);
  // Every unit type may be trained until SetUnitTypeTraining turns it off.
  trainingSet.SetAll();
  snapshot = Snapshot();
  foodExhausted = oreExhausted = armageddonStarted = 0;
  if (!placer.Init(*this)) return false;
  unitProduction.Init(*this);
  techniqueProduction.Init(*this);
  if (!economy.Init(*this) || !mapAnalysis.Init(*this) || !warParties.Init(*this) || !baseDefense.Init(*this) ||
      !abilityUser.Init(*this) || !routePlanner.Init(*this))
    return false;
  targetPlayer = targetReference1 = targetReference2 = -1;
  expansionTarget = -1;
  strategyState = kChooseTarget;
  strategyWord = 0;
  attackRegion = latestEnemyRegion = nullptr;
  return true;
}

// Leaves all switches off, the player and profile at -1 and the strategy in no valid state, so
// Init has to succeed before the object can play.
void AIPlayer::Reset() {
  playerIndex = profileIndex = -1;
  homeRegion = nullptr;
  homeSite = nullptr;
  basePosition = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  bases_.clear();
  std::memset(switches, 0, sizeof switches);
  snapshot = Snapshot();
  foodExhausted = oreExhausted = armageddonStarted = updatedOnce = 0;
  purchaseGoal = PurchaseGoal();
  trainingSet.Release();
  placer.Reset();
  unitProduction.Reset();
  techniqueProduction.Reset();
  economy.Reset();
  mapAnalysis.Reset();
  warParties.Reset();
  baseDefense.Reset();
  abilityUser.Reset();
  routePlanner.Reset();
  strategyState = targetPlayer = targetReference1 = targetReference2 = expansionTarget = strategyWord = -1;
  attackRegion = latestEnemyRegion = nullptr;
  requestCount_ = 0;
  idleUnits_.clear();
}

void AIPlayer::Update(uint32_t now) {
  Player* player = PlayerManager::GetPlayer(playerIndex);
  // 1. Free training tops the stocks up.
  if (player && IsSwitchOn(kFreeTraining)) {
    player->SetOre(kFreeTrainingStock);
    player->SetFood(kFreeTrainingStock);
    player->SetPower(kFreeTrainingPower);
  }
  placer.Update();
  // 3. The home site and region, until they are known.
  if (!homeSite) {
    mapAnalysis.RefreshSiteAmounts();
    // Tried again on every update until a site is found; until then the base position stays at the
    // player's start position.
    homeSite = mapAnalysis.FindNearestSiteWithOre(basePosition);
    if (homeSite) {
      // The search started from the old base position; from here on the base is the site itself,
      // at terrain height.
      basePosition = homeSite->position;
      basePosition.z = AIServices::TerrainHeight(basePosition.x, basePosition.y);
    }
  }
  if (!homeRegion) homeRegion = mapAnalysis.GetRecordAt(basePosition);
  // Runs before RefillIdleUnits, so units set free from a lost base can be listed as idle in the
  // same update.
  RemoveAbandonedBases();
  RunStrategy();
  ClearRequests();
  RefillIdleUnits();
  // Taken before the planners below run, so they see the stocks less the costs already committed.
  FillSnapshot();
  TrackPurchaseGoal();
  mapAnalysis.Update();
  warParties.Update(now);
  unitProduction.Update();
  techniqueProduction.Update();
  economy.Update();
  baseDefense.PlanDefences();
  baseDefense.UpdateDefenders();
  abilityUser.Update();
  // Comes after the planners above, so their requests compete by priority and not by who ran
  // first.
  ServeRequests();
  economy.AssignWorkers();
  economy.RedistributeWorkers();
  baseDefense.HoldPositions();
  // The idle list is valid within one update; emptying it keeps events between updates from
  // finding stale entries.
  idleUnits_.clear();
  CheckArmageddon();
  updatedOnce = 1;
}

bool AIPlayer::SetProfileIndex(int32_t index) {
  // An unknown profile leaves the current one in place. After a change the party limits are reset,
  // as they would otherwise still belong to the old profile.
  if (!AIProfileList::Instance().GetProfile(index)) return false;
  profileIndex = index;
  ResetMaxUnitsPerParty();
  return true;
}

AIProfile* AIPlayer::GetProfile() const { return AIProfileList::Instance().GetProfile(profileIndex); }

int32_t AIPlayer::Difficulty() const {
  const AIProfile* p = GetProfile();
  // Without a profile the answer is -1, which lies outside the difficulties 0..3 and so scales
  // nothing.
  return p ? p->difficulty : -1;
}

void AIPlayer::ReleaseUnit(Unit& unit) {
  const ObjectHandle h = unit.handle;
  TakeIdleUnit(h);
  economy.ReleaseUnit(h);
  // The party id must be handed over before it is overwritten with -1 below, or the party could
  // not be found.
  warParties.OnUnitReleased(h, unit.warPartyId);
  baseDefense.ReleaseUnit(h);
  unit.baseId = -1;
  unit.warPartyId = -1;
}

void AIPlayer::TakeIdleUnit(ObjectHandle unit) {
  for (auto it = idleUnits_.begin(); it != idleUnits_.end(); ++it)
    if (*it == unit) {
      // Erasing keeps the order of the remaining units, which decides ties in FindNearestIdleUnit.
      idleUnits_.erase(it);
      return;
    }
}

Unit* AIPlayer::FindNearestIdleUnit(int32_t unitType, const Z_Vector& position) const {
  Unit* best = nullptr;
  float bestD2 = FLT_MAX;
  for (ObjectHandle h : idleUnits_) {
    Unit* u = GetUnitByHandle(h);
    // The list was filled earlier in the update, so a unit may have died or changed owner since;
    // each handle is looked up and checked again.
    if (!u || !PlayerLiveUnit(*u) || u->owner != playerIndex || u->typeId != unitType) continue;
    const int32_t state = u->orderController.state;
    if (state != 0 && state != 7) continue;
    // Tested before the distance, so a near unit that cannot get there does not displace a farther
    // one that can.
    if (!AIServices::Reachable(*u, position)) continue;
    const float d2 = PlayerPlanarDistanceSquared(u->position, position);
    // With equal distances the unit listed first wins, which keeps the choice the same on every
    // machine that has the same list.
    if (d2 < bestD2) {
      bestD2 = d2;
      best = u;
    }
  }
  return best;
}

// The pointer leads into bases_, so it must not be kept once a base is added or removed.
AIPlayer::Base* AIPlayer::FindBase(int32_t baseId) {
  for (Base& b : bases_)
    if (b.Id() == baseId) return &b;
  return nullptr;
}

bool AIPlayer::HasBase(const AIResourceSite* site) const {
  for (const Base& b : bases_)
    if (b.site == site) return true;
  return false;
}

Z_Vector AIPlayer::GetBasePosition(int32_t baseId) const {
  // Id -1 stands for the home base, which has a position even when bases_ is empty. An id that
  // matches no base gives the origin, not the home position.
  if (baseId == -1) return basePosition;
  for (const Base& b : bases_)
    if (b.Id() == baseId) return b.position;
  return Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
}

namespace {
AIRequest MakeRequest(int32_t kind, int32_t type, int32_t baseId, const Z_Vector& position, int32_t reason,
                      int32_t extra1, int32_t extra2, float priority) {
  AIRequest r;
  r.kind = kind;
  r.type = type;
  r.baseId = baseId;
  r.position = position;
  r.reason = reason;
  r.extra1 = extra1;
  r.extra2 = extra2;
  r.priority = priority;
  return r;
}
}  // namespace

void AIPlayer::AddUnitRequest(int32_t unitType, int32_t baseId, const Z_Vector& position, int32_t reason,
                              int32_t extra1, int32_t extra2, float priority) {
  AddRequest(MakeRequest(AIRequest::kUnit, unitType, baseId, position, reason, extra1, extra2, priority));
}

void AIPlayer::AddBuildingRequest(int32_t buildingType, int32_t baseId, const Z_Vector& position, int32_t reason,
                                  int32_t extra1, int32_t extra2, float priority) {
  AddRequest(MakeRequest(AIRequest::kBuilding, buildingType, baseId, position, reason, extra1, extra2, priority));
}

void AIPlayer::AddTechniqueRequest(int32_t technique, int32_t reason, int32_t extra1, int32_t extra2, float priority) {
  // A technique belongs to no base, so the base id is -1 and the position is the request's
  // default.
  AddRequest(MakeRequest(AIRequest::kTechnique, technique, -1, AIRequest{}.position, reason, extra1, extra2,
                         priority));
}

// Keeps requests_ sorted by falling priority and within kQueueCapacity. With priorities 9, 5, 5, 2
// in the queue, a new 5 of another type goes to index 3, behind both fives, and the 2 moves to
// index 4.
void AIPlayer::AddRequest(const AIRequest& request) {
  // One request per kind and type: a higher priority replaces the old one.
  for (uint32_t i = 0; i < requestCount_; ++i) {
    const AIRequest& old = requests_[i];
    if (old.kind != request.kind || old.type != request.type) continue;
    // At equal priority the old request stays, together with its base and position.
    if (!(request.priority > old.priority)) return;
    for (uint32_t j = i + 1; j < requestCount_; ++j) requests_[j - 1] = requests_[j];
    --requestCount_;
    break;
  }
  if (requestCount_ == kQueueCapacity) {
    // The queue is sorted, so its last request has the lowest priority and is the one to give way.
    // A newcomer that does not beat it is dropped.
    if (!(request.priority > requests_[kQueueCapacity - 1].priority)) return;
    --requestCount_;
  }
  // Before the first request of lower priority: equal priorities keep their order.
  uint32_t at = 0;
  while (at < requestCount_ && !(requests_[at].priority < request.priority)) ++at;
  // Moves from the end downwards, so no request is overwritten before it has been copied.
  for (uint32_t j = requestCount_; j > at; --j) requests_[j] = requests_[j - 1];
  requests_[at] = request;
  ++requestCount_;
}

// Serves from the highest priority down. The first request that fails sets a threshold: others of
// the same priority are still tried, lower ones are not, so they cannot use up stocks the failed
// one needs. With priorities 8, 6, 6, 3, if the first 6 fails, the second 6 is still tried and the
// 3 ends the loop.
void AIPlayer::ServeRequests() {
  float threshold = -FLT_MAX;
  bool thresholdSet = false;
  uint32_t i = 0;
  while (i < requestCount_) {
    // A copy, so a change to the queue while the request is being served cannot alter the values
    // in use.
    const AIRequest r = requests_[i];
    if (r.priority < threshold) break;
    bool served = false;
    switch (r.kind) {
      case AIRequest::kBuilding:
        served = placer.PlaceBuilding(r.type, r.baseId, r.position, r.priority >= kUrgentPriority);
        break;
      case AIRequest::kUnit: served = unitProduction.TrainUnit(r); break;
      case AIRequest::kTechnique: served = techniqueProduction.ResearchTechnique(r); break;
      default: break;
    }
    if (served) {
      // Closing the gap brings the next request to index i, so i must not advance here.
      for (uint32_t j = i + 1; j < requestCount_; ++j) requests_[j - 1] = requests_[j];
      --requestCount_;
      continue;
    }
    if (!thresholdSet) {
      threshold = r.priority;
      thresholdSet = true;
    }
    ++i;
  }
}

void AIPlayer::OnObjectAttacked(ObjectHandle target, ObjectHandle attacker) {
  baseDefense.OnObjectAttacked(target, attacker);
  abilityUser.OnObjectAttacked(target, attacker);
}

void AIPlayer::OnUnitAlerted(ObjectHandle unit, ObjectHandle alerting, ObjectHandle threat) {
  baseDefense.OnUnitAlerted(unit, alerting, threat);
  abilityUser.OnUnitAlerted(unit, alerting, threat);
}

bool AIPlayer::OnAttackOrderIssued(ObjectHandle unit, ObjectHandle target) {
  // The defence is informed first, but the answer to the caller comes from the ability user alone.
  baseDefense.OnAttackOrderIssued(unit, target);
  return abilityUser.OnAttackOrderIssued(unit, target);
}

bool AIPlayer::OnSpecialAttackHitA(ObjectHandle unit, ObjectHandle target) {
  return abilityUser.OnSpecialAttackHitA(unit, target);
}

bool AIPlayer::OnSpecialAttackHitB(ObjectHandle unit, ObjectHandle target) {
  return abilityUser.OnSpecialAttackHitB(unit, target);
}

void AIPlayer::OnUnitDamaged(const Unit& victim, float amount, ObjectHandle attacker) {
  // Written as a negated comparison so that a NaN amount is turned away as well. A unit outside
  // any war party has nobody to inform.
  if (!(amount > 0.0f) || victim.warPartyId == -1) return;
  warParties.OnUnitDamaged(victim.warPartyId, victim.handle, amount, attacker);
}

void AIPlayer::OnDamageDealt(const Unit& attacker, float amount, ObjectHandle victim) {
  if (!(amount > 0.0f) || attacker.warPartyId == -1) return;
  warParties.OnDamageDealt(attacker.warPartyId, attacker.handle, amount, victim);
}

// The first region reported becomes the attack region and starts a war party; later ones are just
// remembered, until Replan makes the latest the attack region. Once armageddon has started,
// reports are ignored.
void AIPlayer::OnEnemyRegionFound(AIRegionRecord* region) {
  if (armageddonStarted) return;
  if (!attackRegion) {
    attackRegion = region;
    warParties.ComposeWarParty();
  }
  latestEnemyRegion = region;
}

// A player already attacking keeps its target; in any other state the strategy starts again from
// choosing one. A wish to expand then overrides the state and the attack region, though the target
// player stays as it is.
void AIPlayer::Replan() {
  if (strategyState != kAttacking) {
    ResetStrategy();
    RunStrategy();
  }
  attackRegion = latestEnemyRegion;
  AIResourceSite* site = nullptr;
  if (economy.WantsToExpand(site) && site) {
    // RunStrategy has no branch for this state, so outside game type 3 it lasts until the strategy
    // is reset.
    strategyState = kExpanding;
    expansionTarget = site->index;
    // A null record clears the attack region, which holds back CheckArmageddon and lets the next
    // OnEnemyRegionFound compose a war party.
    attackRegion = mapAnalysis.GetRecordAt(site->position);
  }
}

void AIPlayer::ResetStrategy() {
  strategyState = kChooseTarget;
  targetPlayer = targetReference1 = targetReference2 = -1;
  expansionTarget = -1;
}

// The states are tested one after another, so a single call can pass through several: a newly
// chosen target is checked for defeat at once. A target found defeated leaves kTargetGone behind,
// and the next call picks the replacement.
void AIPlayer::RunStrategy() {
  // In this game type the state is worked out anew on each call and no target player is chosen.
  // With one free place and three allied ones, two parties of behaviour 17 give kPlacesOfPowerTake
  // and three give kPlacesOfPowerHold.
  if (AIServices::GameType() == 3) {
    // The places-of-power game: hold what the side has, or take more.
    if (warParties.CountWithBehaviour(16) > 0 || mapAnalysis.CountFreePlacesOfPower() < 2)
      strategyState = warParties.CountWithBehaviour(17) < mapAnalysis.CountAlliedPlacesOfPower() ? kPlacesOfPowerTake
                                                                                                 : kPlacesOfPowerHold;
    else
      strategyState = kPlacesOfPowerHold;
    return;
  }
  if (strategyState == kChooseTarget) {
    const int32_t nearest = AIBaseSearches::FindNearestEnemyPlayer(playerIndex, basePosition);
    // The state stays kChooseTarget, so the search is repeated on the next call.
    if (nearest == -1) return;
    strategyState = kAttacking;
    targetPlayer = nearest;
  }
  if (strategyState == kTargetGone) {
    // Has room for all of the players 0..7 the loop visits, so n cannot run past the end.
    int32_t candidates[8];
    int32_t n = 0;
    for (int32_t p = 0; p < 8; ++p) {
      if (p == playerIndex || !PlayerManager::IsPlayerActive(p) || !PlayerManager::AreEnemies(playerIndex, p)) continue;
      const Player* record = PlayerManager::GetPlayer(p);
      if (record && record->defeated) continue;
      candidates[n++] = p;
    }
    if (n == 0) {
      targetPlayer = -1;
      strategyState = kNoEnemyLeft;
    } else {
      strategyState = kAttacking;
      // Candidates are gathered in player order and the draw uses the synchronised randoms, so
      // every machine picks the same enemy. An ordinary random number here would let the machines
      // drift apart. At least one candidate exists on this path, so the upper bound is not
      // negative.
      targetPlayer = candidates[SynchronisedRandoms::Purpose<1>().Range(0, n - 1)];
    }
  }
  if (strategyState == kAttacking) {
    const Player* target = PlayerManager::GetPlayer(targetPlayer);
    if (target && PlayerManager::IsPlayerActive(targetPlayer) && !target->defeated) return;
    strategyState = kTargetGone;
    targetPlayer = -1;
  }
}

// Decides whether the economy is beyond recovery, and if so turns to a last attack. Needs a known
// attack region, and does nothing once armageddon has started.
void AIPlayer::CheckArmageddon() {
  if (!attackRegion || !IsSwitchOn(kArmageddon) || armageddonStarted || AIServices::GameType() == 2) return;
  // Setting both exhaustion flags as well makes the food and ore checks further down skip
  // themselves.
  const auto all = [this] { foodExhausted = oreExhausted = armageddonStarted = 1; };
  // Workers still in training count as a way to recover. With neither kind, the economy is lost if
  // a worker is too expensive or no building can train one.
  if (economy.CountWorkers() == 0 && economy.CountWorkersInTraining() == 0) {
    const int32_t workerType = economy.ChooseWorkerType();
    if (workerType != -1 && !unitProduction.CanAfford(workerType)) all();
    if (economy.CountWorkerTrainingBuildings() == 0) all();
  }
  if (economy.CountDropOffs() == 0 && !placer.CanAfford(economy.ChooseDropOffType())) all();
  if (!foodExhausted) {
    if (mapAnalysis.TotalFoodInWorld() == 0.0f) foodExhausted = 1;
    bool foodOk = true;
    // A food building that cannot be afforded counts as exhausted food just when foodOk comes back
    // false; a failure that leaves it true does not set the flag.
    if (!economy.HasFoodBuildingWithFood() && !placer.CanAfford(economy.ChooseFoodBuildingType(), &foodOk) &&
        !foodOk)
      foodExhausted = 1;
  }
  if (!oreExhausted && mapAnalysis.TotalOreInWorld() == 0.0f) oreExhausted = 1;
  // The flags stay set between updates, so food and ore need not run out in the same one.
  if (foodExhausted && oreExhausted) armageddonStarted = 1;
  if (armageddonStarted) {
    // Old parties are disbanded and the strategy is chosen afresh first, so the new war party is
    // composed under the new strategy.
    warParties.DisbandUndeployed();
    warParties.DisbandBehaviour2();
    ResetStrategy();
    RunStrategy();
    warParties.ComposeWarParty();
  }
}

bool AIPlayer::MayTrainUnitType(int32_t unitType) const {
  // Both limits are tested, so a training set with fewer bits than kUnitTypeCount is not read past
  // its end; a type out of range counts as not trainable.
  return unitType >= 0 && unitType < kUnitTypeCount && uint32_t(unitType) < trainingSet.BitCount() &&
         trainingSet.Test(uint32_t(unitType));
}

void AIPlayer::SetUnitTypeTraining(int32_t unitType, bool enable) {
  if (unitType >= 0 && uint32_t(unitType) < trainingSet.BitCount()) trainingSet.Set(uint32_t(unitType), enable);
}

// Copies the requests in the order given, without sorting. They must already be in falling
// priority, because AddRequest and ServeRequests rely on it. Requests beyond kQueueCapacity are
// cut off at the end.
void AIPlayer::RestoreRequests(const AIRequest* requests, uint32_t count) {
  requestCount_ = count < kQueueCapacity ? count : kQueueCapacity;
  for (uint32_t i = 0; i < requestCount_; ++i) requests_[i] = requests[i];
}

// The order of the mixes is part of the result, so every machine has to mix the same fields in the
// same order.
uint64_t AIPlayer::StateHash() const {
  uint64_t h = 1469598103934665603ull;
  // Two 32-bit values share one word. Casting to uint32_t first keeps a -1 from spreading its sign
  // into the other half.
  Mix(h, (uint64_t(uint32_t(playerIndex)) << 32) | uint32_t(profileIndex));
  Mix(h, (uint64_t(uint32_t(strategyState)) << 32) | uint32_t(targetPlayer));
  Mix(h, (uint64_t(uint32_t(expansionTarget)) << 32) | uint32_t(bases_.size()));
  uint64_t s = 0;
  // One bit per switch, the last switch in bit 0. The flags begin at bit 16, so more than sixteen
  // switches would overlap them.
  for (uint8_t b : switches) s = (s << 1) | b;
  Mix(h, s | (uint64_t(foodExhausted) << 16) | (uint64_t(oreExhausted) << 17) | (uint64_t(armageddonStarted) << 18) |
             (uint64_t(updatedOnce) << 19));
  Mix(h, trainingSet.SetCount());
  Mix(h, (uint64_t(snapshot.food) << 32) | snapshot.ore);
  Mix(h, (uint64_t(snapshot.power) << 32) | snapshot.population);
  Mix(h, (uint64_t(PlayerBits(basePosition.x)) << 32) | PlayerBits(basePosition.y));
  Mix(h, mapAnalysis.StateHash());
  Mix(h, warParties.StateHash());
  Mix(h, (uint64_t(uint32_t(purchaseGoal.heroType)) << 32) | uint32_t(purchaseGoal.cost));
  for (int32_t g : purchaseGoal.gear) Mix(h, uint32_t(g));
  Mix(h, (uint64_t(baseDefense.homeAlarm) << 32) | uint32_t(bases_.size()));
  for (const Base& b : bases_) Mix(h, b.alarm);
  Mix(h, requestCount_);
  for (uint32_t i = 0; i < requestCount_; ++i) {
    const AIRequest& r = requests_[i];
    Mix(h, (uint64_t(uint32_t(r.kind)) << 32) | uint32_t(r.type));
    Mix(h, (uint64_t(uint32_t(r.baseId)) << 32) | PlayerBits(r.priority));
  }
  return h;
}

// Starts from the player's stocks and takes off what the three producers have already committed.
// With 500 ore and 300 committed the snapshot shows 200; with 700 committed it shows 0.
void AIPlayer::FillSnapshot() {
  snapshot = Snapshot();
  if (const Player* p = PlayerManager::GetPlayer(playerIndex)) {
    snapshot.food = p->food;
    snapshot.ore = p->ore;
    snapshot.population = p->PopulationRoom();
    snapshot.power = p->powerUnits;
  }
  uint32_t food = 0, ore = 0, power = 0, population = 0;
  placer.AddCommittedCosts(food, ore, power);
  unitProduction.AddCommittedCosts(food, ore, power, population);
  techniqueProduction.AddCommittedCosts(food, ore, power);
  snapshot.food = Less(snapshot.food, food);
  snapshot.ore = Less(snapshot.ore, ore);
  snapshot.power = Less(snapshot.power, power);
  snapshot.population = Less(snapshot.population, population);
}

// A base is kept as long as one building that is not destroyed or one live unit carries its id.
void AIPlayer::RemoveAbandonedBases() {
  for (size_t i = 0; i < bases_.size();) {
    const int32_t id = bases_[i].Id();
    bool held = false;
    AIObjectLists::BuildingCursor bc = nullptr;
    for (Building* b = AIObjectLists::FirstBuilding(playerIndex, bc); b && !held;
         b = AIObjectLists::NextBuilding(playerIndex, bc))
      held = b->groupTag == id && !b->IsDestroyed();
    AIObjectLists::UnitCursor uc = nullptr;
    for (Unit* u = AIObjectLists::FirstUnit(playerIndex, uc); u && !held;
         u = AIObjectLists::NextUnit(playerIndex, uc))
      held = u->baseId == id && PlayerLiveUnit(*u);
    if (held) {
      ++i;
      continue;
    }
    // First resets the cursor, so it can be used for a second walk. Destroyed buildings, and dead
    // units below, lose the id too, because ids come from site indices and a later base on the
    // same site would otherwise inherit them.
    for (Building* b = AIObjectLists::FirstBuilding(playerIndex, bc); b;
         b = AIObjectLists::NextBuilding(playerIndex, bc))
      if (b->groupTag == id) b->groupTag = -1;
    for (Unit* u = AIObjectLists::FirstUnit(playerIndex, uc); u; u = AIObjectLists::NextUnit(playerIndex, uc))
      if (u->baseId == id) u->baseId = -1;
    warParties.DisbandExpansionsTo(id);
    // The next base slides into index i, so i does not advance on this path.
    bases_.erase(bases_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void AIPlayer::RefillIdleUnits() {
  idleUnits_.clear();
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(playerIndex, c); u; u = AIObjectLists::NextUnit(playerIndex, c)) {
    if (!PlayerLiveUnit(*u) || u->IsWorker() || u->CanConstructBuildings() || UnitManager::IsInLimbo(u)) continue;
    if (u->orderController.HasOrderOfType(11) || u->orderController.HasOrderOfType(33)) continue;
    // A unit that belongs to a war party or a base already has a task.
    if (u->warPartyId != -1 || u->baseId != -1) continue;
    // Handles are stored instead of pointers, so a unit that disappears later in the update can be
    // noticed at lookup.
    idleUnits_.push_back(u->handle);
  }
}
