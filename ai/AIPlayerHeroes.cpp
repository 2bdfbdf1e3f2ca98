// The computer player's heroes and battle-gear purchases: one purchase goal
// at a time, chosen by weights and pursued every update until it is reached.
// Every purchase is a direct call inside the simulation tick, so each
// machine pays it once, as it runs the same computer player.
#include <algorithm>
#include <climits>

#include "ai/AIPlayer.h"
#include "ai/AIObjectLists.h"
#include "ai/AIProfile.h"
#include "ai/AIServices.h"
#include "ai/analysis/AISortByScore.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearPurchase.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// The two forms of side 1's first hero.
constexpr int32_t kHeroForm = 11, kHeroSecondForm = 72;

// Gives null for a type out of range, without a record or not a hero. Code below that dereferences
// the result unchecked does so only for types taken from ListHeroTypes, which has already passed
// them through here.
const UnitTypeRecord* HeroRecord(int32_t t) {
  if (t < 0 || t >= Unit::kUnitTypeCount) return nullptr;
  const UnitTypeRecord* r = GetUnitTypeRecord(t);
  return r && r->present && r->heroFlag ? r : nullptr;
}

// The array index is the record's gear slot. WeighHeroCandidates keeps that index when it copies
// gear into a candidate.
void GearOf(const UnitTypeRecord& r, int32_t out[4]) {
  out[0] = r.battleGear0;
  out[1] = r.battleGear1;
  out[2] = r.battleGear2;
  out[3] = r.battleGear3;
}

bool ValidGear(int32_t gear) { return BattleGearManager::TypeRecord(gear) != nullptr; }

// A negative cost counts as 0, so it can never lower the sum of a goal.
int32_t PowerCostOf(const UnitTypeRecord& r) { return r.cost3 > 0 ? r.cost3 : 0; }

bool PlayerHeroesLiveActive(const Unit& u) {
  return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle);
}

// Returns the first match in the order of the player's object list, whatever its position or state
// of health.
Unit* FirstLiveUnitOfType(int32_t player, int32_t type) {
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(player, c); u; u = AIObjectLists::NextUnit(player, c))
    if (u->typeId == type && PlayerHeroesLiveActive(*u)) return u;
  return nullptr;
}

// Factors multiply across calls: a type doubled by one rule and tripled by another ends at 6 times
// its weight. Listed types that are not candidates have no effect.
void PlayerHeroesScale(std::vector<AIPlayer::HeroCandidate>& list, std::initializer_list<int32_t> types, float factor) {
  for (AIPlayer::HeroCandidate& c : list)
    for (int32_t t : types)
      if (c.heroType == t) c.weight *= factor;
}

}  // namespace

void AIPlayer::PurchaseGoal::RemoveGear(int32_t slot, int32_t itemCost) {
  // An empty slot is left alone, so the cost of one item cannot come off twice.
  if (slot < 0 || slot >= 4 || gear[slot] == -1) return;
  gear[slot] = -1;
  cost = cost > itemCost ? cost - itemCost : 0;
}

void AIPlayer::ListHeroTypes(int32_t side, std::vector<int32_t>& out) {
  out.clear();
  for (int32_t t = 0; t < Unit::kUnitTypeCount; ++t) {
    const UnitTypeRecord* r = HeroRecord(t);
    if (r && (side == -1 || r->field1 == side)) out.push_back(t);
  }
}

// On false, rank is left untouched, so the caller must set its own value for that case.
bool AIPlayer::GearRank(int32_t gear, int32_t& rank) {
  if (!ValidGear(gear)) return false;
  const ValueRecord* r = GetBattleGearRankRecord(gear);
  if (!r || !r->present) return false;
  rank = r->value1.Int();
  return true;
}

int32_t AIPlayer::GearPowerCost(int32_t gear) {
  const BattleGearTypeRecord* r = BattleGearManager::TypeRecord(gear);
  const int32_t power = r ? gear_type::PurchasePower(*r) : 0;
  return power > 0 ? power : 0;
}

// The bounds test comes before the bit test, so -1 or a type past the end of the set reads as not
// purchased.
bool AIPlayer::HasPurchased(int32_t gear) const {
  const Player* p = PlayerManager::GetPlayer(playerIndex);
  return p && gear >= 0 && uint32_t(gear) < p->purchasedBattleGear.BitCount() &&
         p->purchasedBattleGear.Test(uint32_t(gear));
}

bool AIPlayer::NamesGoalGear(int32_t heroType) const {
  const UnitTypeRecord* r = HeroRecord(heroType);
  if (!r) return false;
  int32_t gear[4];
  GearOf(*r, gear);
  // Empty goal slots are skipped; otherwise a -1 here would match a hero record whose own slot
  // holds -1.
  for (int32_t g : purchaseGoal.gear)
    if (g != -1 && std::find(gear, gear + 4, g) != gear + 4) return true;
  return false;
}

// A hero in training counts as owned, which keeps a second one from being ordered while the first
// is still being made.
bool AIPlayer::OwnsHeroType(int32_t heroType) const {
  return FirstLiveUnitOfType(playerIndex, heroType) != nullptr ||
         BuildingManager::IsUnitInTraining(playerIndex, heroType);
}

int32_t AIPlayer::CountOwnedHeroTypes() const {
  std::vector<int32_t> heroes;
  ListHeroTypes(-1, heroes);
  int32_t n = 0;
  for (int32_t t : heroes) n += OwnsHeroType(t) ? 1 : 0;
  return n;
}

// The old goal is dropped first, so a profile without heroes ends with none. With no hero owned it
// picks one to train, and with three or more types it picks gear of any rank. With one or two it
// tries gear of rank 2 or higher and falls back to another hero. Difficulty 0 never picks a hero
// to train.
void AIPlayer::PlanHeroes(int32_t warPartyType) {
  purchaseGoal = PurchaseGoal();
  const AIProfile* profile = GetProfile();
  if (!profile || !profile->usesHeroes) return;
  const int32_t n = CountOwnedHeroTypes(), d = profile->difficulty;
  if (n == 0 && d > 0) {
    ChooseHeroToTrain(warPartyType);
  } else if (n > 2) {
    ChooseHeroGear(false);
  } else {
    ChooseHeroGear(true);
    if (purchaseGoal.IsEmpty() && d > 0) ChooseHeroToTrain(warPartyType);
  }
  if (!purchaseGoal.IsEmpty())
    AIServices::Trace("ai %d: goal hero %d gear %d %d %d %d cost %d", playerIndex, purchaseGoal.heroType,
                      purchaseGoal.gear[0], purchaseGoal.gear[1], purchaseGoal.gear[2], purchaseGoal.gear[3],
                      purchaseGoal.cost);
  // The new goal is tried at once. If that completes it, the goal stays empty until PlanHeroes is
  // called again, because TrackPurchaseGoal returns early on an empty goal.
  PursuePurchaseGoal();
}

void AIPlayer::TrackPurchaseGoal() {
  if (purchaseGoal.IsEmpty()) return;
  // Only a goal for gear alone needs an owner; a goal that still names a hero type is for a hero
  // not yet trained.
  if (purchaseGoal.heroType == -1 && purchaseGoal.HasGear()) {
    // The gear's hero: the first hero type in list order that names one of
    // the goal's gear types and that the player owns. Two hero types may
    // name the same gear (two forms of one hero, or heroes of both sides):
    // the first of them alone could be one the player never had, and the
    // goal for the hero it has would be dropped at every update.
    std::vector<int32_t> heroes;
    ListHeroTypes(-1, heroes);
    int32_t owner = -1;
    for (int32_t t : heroes)
      if (NamesGoalGear(t) && OwnsHeroType(t)) {
        owner = t;
        break;
      }
    if (owner == -1) {
      AIServices::Trace("ai %d: goal dropped, its hero is gone", playerIndex);
      purchaseGoal = PurchaseGoal();
      PlanHeroes(-1);
      // PlanHeroes has already pursued the new goal, so going on would pursue it twice in one
      // update.
      return;
    }
  }
  if (PursuePurchaseGoal()) PlanHeroes(-1);
}

// Draws no random numbers, so calling it does not advance the synchronised stream;
// ChooseHeroToTrain adds the random factor afterwards.
void AIPlayer::WeighHeroCandidates(int32_t t, std::vector<HeroCandidate>& out) const {
  out.clear();
  const Player* p = PlayerManager::GetPlayer(playerIndex);
  const AIProfile* profile = GetProfile();
  if (!p || !profile) return;
  std::vector<int32_t> heroes;
  ListHeroTypes(p->side, heroes);
  const bool formRecorded = UnitManager::IsHeroLost(playerIndex);
  for (int32_t type : heroes) {
    if (OwnsHeroType(type)) continue;
    // The two forms exclude each other: the first is a candidate only while IsHeroLost is false,
    // the second only while it is true, and neither while the other is owned or in training.
    if (p->side == 1 && type == kHeroForm && (OwnsHeroType(kHeroSecondForm) || formRecorded)) continue;
    if (p->side == 1 && type == kHeroSecondForm && (OwnsHeroType(kHeroForm) || !formRecorded)) continue;
    const UnitTypeRecord& r = *HeroRecord(type);
    if (r.withheldFromComputer || AIUnitProduction::TrainingBuildingType(type) == -1) continue;
    if (!MayTrainUnitType(type) || !UnitManager::IsUnitTypeEnabled(playerIndex, type) ||
        !UnitManager::IsUnitTypeEnabledGlobally(type))
      continue;
    // A negative technique level switches this check off. At level 2, a hero needing 3 is skipped
    // and one needing 2 stays.
    if (p->techniqueLevel >= 0 && r.levelNeeded > p->techniqueLevel) continue;
    HeroCandidate c;
    c.heroType = type;
    c.cost = PowerCostOf(r);
    int32_t gear[4];
    GearOf(r, gear);
    for (int32_t i = 0; i < 4; ++i) {
      int32_t rank = 0;
      // Only gear of rank 1 that is not yet bought joins the candidate and its cost. A hero of 400
      // with two such items of 100 each costs 600.
      if (!ValidGear(gear[i]) || HasPurchased(gear[i]) || !GearRank(gear[i], rank) || rank != 1) continue;
      c.gear[i] = gear[i];
      c.cost += GearPowerCost(gear[i]);
    }
    out.push_back(c);
  }
  if (profile->scouting > 0.75f) PlayerHeroesScale(out, {12, 30}, 2.0f);
  // An aggressiveness of exactly 0.5 falls in neither this group nor the one above 0.5.
  if (profile->aggressiveness < 0.5f) PlayerHeroesScale(out, {16, 1}, 2.0f);
  if (profile->harassment > 0.5f) PlayerHeroesScale(out, {14, 32}, 2.0f);
  if (profile->aggressiveness > 0.5f) PlayerHeroesScale(out, {11, 72, 15, 14, 36, 35, 32}, 2.0f);
  if (AIServices::GameType() == 1) PlayerHeroesScale(out, {15, 35}, 30.0f);
  if (t != -1) {
    const WarPartyTypeRecord* w = GetWarPartyTypeRecord(t);
    // A missing war-party record becomes -1 and leaves the weights as they are.
    switch (w && w->present ? w->primaryBehaviour : -1) {
      case 10: PlayerHeroesScale(out, {15, 35}, 3.0f); break;
      case 11: PlayerHeroesScale(out, {12, 30}, 3.0f); break;
      case 14: PlayerHeroesScale(out, {12}, 3.0f); break;
      case 15:
        PlayerHeroesScale(out, {15}, 300.0f);
        PlayerHeroesScale(out, {35}, 3.0f);
        break;
      default: break;
    }
  }
  if (CountOwnedHeroTypes() == 2) PlayerHeroesScale(out, {11, 72, 36}, 3.0f);
  if (warParties.DeployCount() > 4) PlayerHeroesScale(out, {12, 30}, 0.1f);
  const float power = float(p->powerUnits);
  for (HeroCandidate& c : out) {
    UnitManager::VeterancyRecord v;
    // A veterancy record with experience outweighs most other factors: level 0 gives 50 times the
    // weight, level 3 gives 200 times.
    if (UnitManager::FindHeroVeterancy(playerIndex, c.heroType, v) && v.experience > 0.0f)
      c.weight *= float(v.level + 1) * 50.0f;
    // Being short of power costs at most a fifth of the weight, reached at a shortage of 10. With
    // cost 605 and power 600, m is 0.5 and the weight is multiplied by 0.9.
    if (float(c.cost) > power) {
      const float m = std::clamp((float(c.cost) - power) * 0.1f, 0.0f, 1.0f);
      c.weight *= 1.0f - 0.2f * m;
    }
  }
}

void AIPlayer::ChooseHeroToTrain(int32_t t) {
  // Returning here or on an empty list leaves the goal as it was, which is empty when PlanHeroes
  // calls.
  if (!IsSwitchOn(kTraining)) return;
  std::vector<HeroCandidate> list;
  WeighHeroCandidates(t, list);
  if (list.empty()) return;
  float g = 0.0f;
  for (const HeroCandidate& c : list) g = std::max(g, c.weight);
  // Weights are scaled so that the highest is 1, then varied by up to a fifth. A candidate at half
  // the top weight reaches at most 0.6 against at least 0.8 and cannot win; it needs more than two
  // thirds. One number is drawn per candidate, so the list must be the same on every machine or
  // their random streams part. The test also prevents a division by zero.
  if (g > 0.0f)
    for (HeroCandidate& c : list) c.weight = c.weight / g * SynchronisedRandoms::Purpose<1>().RangeFloat(0.8f, 1.2f);
  // The front entry becomes the goal, so this relies on the sort putting the highest weight first.
  AISortByScore(list, [](const HeroCandidate& c) { return c.weight; });
  const HeroCandidate& best = list.front();
  purchaseGoal.heroType = best.heroType;
  std::copy(best.gear, best.gear + 4, purchaseGoal.gear);
  purchaseGoal.spare = -1;
  purchaseGoal.cost = best.cost;
  AIServices::Trace("ai %d: hero chosen %d (weight %.3f of %u)", playerIndex, best.heroType, double(best.weight),
                    unsigned(list.size()));
}

// Searches the unbought gear of every owned hero type for the highest rank. The goal is replaced
// only when something suitable is found.
void AIPlayer::ChooseHeroGear(bool higherRanksOnly) {
  std::vector<int32_t> heroes;
  ListHeroTypes(-1, heroes);
  // A gear without a rank record ranks below every ranked one.
  constexpr int32_t kUnranked = INT32_MIN;
  int32_t best = -1, bestRank = kUnranked, bestOrder = 0;
  for (int32_t type : heroes) {
    if (!OwnsHeroType(type)) continue;
    const UnitTypeRecord& r = *HeroRecord(type);
    int32_t gear[4];
    GearOf(r, gear);
    for (int32_t g : gear) {
      if (!ValidGear(g) || HasPurchased(g)) continue;
      int32_t rank = 0;
      if (!GearRank(g, rank)) rank = kUnranked;
      // At equal rank the hero ordered higher wins.
      if (best != -1 && !(rank > bestRank || (rank == bestRank && r.heroOrder > bestOrder))) continue;
      best = g;
      bestRank = rank;
      bestOrder = r.heroOrder;
    }
  }
  if (best == -1) return;
  // With ranks 1 and 3 on offer, the 3 has won above and passes. With rank 1 alone nothing is
  // chosen, and PlanHeroes can turn to another hero.
  if (higherRanksOnly && !(bestRank != kUnranked && bestRank >= 2)) return;
  purchaseGoal = PurchaseGoal();
  // Index 0 is used whatever slot the gear has on its hero; PursuePurchaseGoal asks the hero for
  // the real slot when it buys.
  purchaseGoal.gear[0] = best;
  purchaseGoal.cost = GearPowerCost(best);
}

bool AIPlayer::PursuePurchaseGoal() {
  const Player* p = PlayerManager::GetPlayer(playerIndex);
  if (purchaseGoal.IsEmpty() || !p) return purchaseGoal.IsEmpty();
  // Nothing is bought until the power covers the whole remaining goal: with 650 against a cost of
  // 700 it keeps saving.
  if (int64_t(p->powerUnits) < int64_t(purchaseGoal.cost)) return false;
  PurchaseGoal& goal = purchaseGoal;
  if (goal.heroType == -1) {
    std::vector<int32_t> heroes;
    ListHeroTypes(-1, heroes);
    // The player's first unit of the first hero type naming the goal's gear
    // of which it has a live unit (see TrackPurchaseGoal).
    Unit* hero = nullptr;
    for (int32_t t : heroes)
      if (NamesGoalGear(t) && (hero = FirstLiveUnitOfType(playerIndex, t)) != nullptr) break;
    // The hero may still be in training. TrackPurchaseGoal counts it as owned and keeps the goal,
    // and the purchase waits for the live unit.
    if (!hero) return false;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t g = goal.gear[i];
      // Affordability is asked again for each item, since the one before may have spent the power.
      // An item that is skipped or fails to be bought stays in the goal for a later update.
      if (g == -1 || !hero->HasBattleGear(g) || !BattleGearManager::CanAffordPurchase(g, playerIndex)) continue;
      const int32_t slot = hero->GetBattleGearSlot(g);
      if (!BattleGearPurchase::Buy(playerIndex, g, slot >= 0 ? slot : BattleGearPurchase::kNoSlot)) continue;
      AIServices::Trace("ai %d: bought gear %d for hero %d", playerIndex, g, hero->typeId);
      goal.RemoveGear(i, GearPowerCost(g));
    }
    return goal.IsEmpty();
  }
  const int32_t type = goal.heroType;
  const bool forms = type == kHeroForm || type == kHeroSecondForm;
  // Either form of side 1's first hero, alive or in training, blocks training the other.
  if (OwnsHeroType(type) || (forms && OwnsHeroType(type == kHeroForm ? kHeroSecondForm : kHeroForm))) return false;
  AIRequest request;
  request.kind = AIRequest::kUnit;
  request.type = type;
  request.baseId = -1;
  request.position = basePosition;
  request.reason = 5;
  request.priority = 51.0f;
  if (!unitProduction.TrainUnit(request)) {
    // The goal is kept when training fails. A unit request is made only if CanTrain also refuses;
    // otherwise the next update simply tries again.
    if (!unitProduction.CanTrain(type, -1, false)) unitProduction.RequestUnit(type, -1, basePosition, 50.0f, 5, -1, 0);
    return false;
  }
  AIServices::Trace("ai %d: hero %d in training", playerIndex, type);
  const UnitTypeRecord* r = HeroRecord(type);
  const int32_t heroCost = r ? PowerCostOf(*r) : 0;
  // From here the goal is for gear alone. A goal of 600 with a hero of 400 goes on with 200.
  goal.heroType = -1;
  goal.cost = goal.cost > heroCost ? goal.cost - heroCost : 0;
  // Gear is bought straight away where power allows. There is no live unit to ask for a slot yet,
  // so kNoSlot is passed; whatever remains is left to the branch for gear alone.
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t g = goal.gear[i];
    if (g == -1 || HasPurchased(g) || !BattleGearManager::CanAffordPurchase(g, playerIndex)) continue;
    if (!BattleGearPurchase::Buy(playerIndex, g, BattleGearPurchase::kNoSlot)) continue;
    AIServices::Trace("ai %d: bought gear %d with hero %d", playerIndex, g, type);
    goal.RemoveGear(i, GearPowerCost(g));
  }
  // True lets TrackPurchaseGoal plan the next goal within the same update.
  return goal.IsEmpty();
}
