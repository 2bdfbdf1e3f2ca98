// Composing a war party: its type by weighted chance, how long it may gather,
// what it can spend in that time, and role by role the unit types of its
// slots by a scored, cost-aware random choice. Every draw comes from the
// synchronised generator of purpose 1, in a fixed order, so every machine
// composes the same parties.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIProfile.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/analysis/AISortByScore.h"
#include "ai/warparty/AIBaseSearches.h"
#include "ai/warparty/AIUnitEvaluation.h"
#include "ai/warparty/AIWorldQueries.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "scene/SynchronisedRandoms.h"
#include "foundation/Z_Random.h"
#include "scene/HandleLookups.h"

namespace {

// The scales and thresholds of the continuous scorers 0, 1, 3, 4 and 12.
// Nothing sets them: all are 0, so a positive measure scores as n = 1.
constexpr float kScorerScale = 0.0f;
// With a threshold of 0, mode 0 of ScoreContinuous refuses only negative measures, while mode 2
// refuses any positive one.
constexpr float kScorerThreshold = 0.0f;

// Upper bound for the slots of a party: it caps the ranges read from behaviour records and stops
// the filling loops when units cost nothing.
constexpr uint32_t kMaxSlots = 1000;
constexpr int32_t kWarPartyManagerComposeWarpostBuilderType = 50;
// Also compared with behaviour numbers: BuildCandidates offers nothing for this one.
constexpr int32_t kSiegeType = 14;

// A NaN fails both comparisons and passes through, so inputs have to be finite.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The pointer leads into the vector and holds only until the list changes; null when the type is
// not in it.
float* WeightOf(std::vector<WarPartyManager::TypeWeight>& list, int32_t type) {
  for (auto& e : list)
    if (e.type == type) return &e.weight;
  return nullptr;
}

// Types missing from the list are skipped, so a factor may name types the current strategy state
// did not add.
void WarPartyManagerComposeScale(std::vector<WarPartyManager::TypeWeight>& list, std::initializer_list<int32_t> types, float f) {
  for (int32_t t : types)
    if (float* w = WeightOf(list, t)) *w *= f;
}

// Divides by the largest weight so that the best becomes 1: 0.2 and 0.8 turn into 0.25 and 1. A
// list without a positive weight is left alone, which avoids dividing by 0.
void Normalise(std::vector<WarPartyManager::Candidate>& list) {
  float top = 0.0f;
  for (const auto& c : list) top = std::max(top, c.weight);
  if (!(top > 0.0f)) return;
  for (auto& c : list) c.weight = Clamp(c.weight / top, 0.0f, 1.0f);
}

}  // namespace

bool WarPartyManager::ReadBehaviour(int32_t behaviour, BehaviourLimits& out) {
  out = BehaviourLimits();
  const WarPartyBehaviourRecord* r = behaviour < 0 ? nullptr : GetWarPartyBehaviourRecord(behaviour);
  if (!r) return false;
  // Data is not trusted: the range is kept within 0..1000 slots and in
  // order, and a share that is negative or not finite counts as 0.
  out.minUnits = std::min<int32_t>(std::max<int32_t>(r->minUnits, 0), int32_t(kMaxSlots));
  // The cast turns a negative maximum into a huge number, which is then cut to 1000, so -1 means
  // the full bound. A maximum below the minimum is raised to it: 12 and 5 give 12 to 12.
  const uint32_t maxUnits = std::min<uint32_t>(uint32_t(r->maxUnits), kMaxSlots);
  out.maxUnits = std::max<int32_t>(int32_t(maxUnits), out.minUnits);
  for (int i = 0; i < WarPartyBehaviourRecord::kRoleCount; ++i) {
    out.roles[i] = r->roles[i];
    const float s = r->shares[i];
    out.shares[i] = std::isfinite(s) && s > 0.0f ? s : 0.0f;
  }
  return true;
}

// Normally the economy must stand first: the three building checks pass and at least one worker
// exists. After armageddon, or in game type 2, that is waived.
bool WarPartyManager::CanCompose() const {
  if (!owner) return false;
  if (owner->armageddonStarted || AIServices::GameType() == 2) return true;
  const AIEconomy& e = owner->economy;
  return e.HasDropOffBuilding(false) && e.HasTrainsWorkersBuilding(false) && e.HasFoodBuilding(false) &&
         e.CountWorkers() > 0;
}

// Needs a difficulty other than 0 and at least four deploys. Then either an attack on a player
// with ten or more armed buildings, or the recent history, decides.
bool WarPartyManager::ShouldSendSiege() const {
  if (!owner || owner->Difficulty() == 0 || deployCount <= 3) return false;
  if (owner->strategyState == AIPlayer::kAttacking && owner->targetPlayer >= 0 &&
      AIBaseSearches::CountArmedBuildings(owner->targetPlayer) > 9)
    return true;
  uint32_t seen = 0, armed = 0;
  for (auto* n = history_.Head(); n && seen < 3; n = n->next, ++seen) {
    const WarPartyStats& s = n->value;
    // A party counts when at least half the damage it took came from armed buildings: 200 of 400
    // is enough. Two of the last three are needed, so a history with one entry cannot trigger it.
    if (s.damageTaken > 0.0f && s.damageFromArmedBuildings >= 0.5f * s.damageTaken) ++armed;
  }
  return armed >= 2;
}

// Makes no random draw itself, so the weights can be computed without moving the synchronised
// stream. The strategy state picks the starting types, then region, profile and deploy count scale
// them.
bool WarPartyManager::WeighWarPartyTypes(std::vector<TypeWeight>& list, int32_t& fixed) const {
  list.clear();
  fixed = -1;
  if (!owner || !owner->attackRegion) return false;
  if (owner->armageddonStarted || AIServices::GameType() == 2) {
    fixed = 0;
    return false;
  }
  const auto add = [&list](int32_t type, float weight) { list.push_back(TypeWeight{type, weight}); };
  switch (owner->strategyState) {
    case 0: case 1: case 2: case 7:
      if (ShouldSendSiege()) {
        fixed = kSiegeType;
        return false;
      }
      add(0, 1.0f), add(1, 0.8f), add(5, 0.6f), add(3, 0.9f), add(4, 0.7f), add(9, 0.5f);
      break;
    case 3: add(6, 1.0f); break;
    case 9: {
      Z_Vector at;
      // Without a site, or with fewer than two enemy units within 20 of it, type 12 is the only
      // choice. Otherwise the list holds attack types instead.
      if (!WarParty::ChooseSite(*owner, false, nullptr, &at)) {
        add(12, 1.0f);
      } else if (AIWorldQueries::CountEnemyUnitsInRadius(owner->playerIndex, at, 20.0f, false) < 2) {
        add(12, 1.0f);
      } else {
        add(0, 1.0f), add(1, 0.8f), add(5, 0.6f);
      }
      break;
    }
    case 10: add(13, 1.0f); break;
    default: return false;
  }
  if (owner->attackRegion->enemy.buildings != 0) WarPartyManagerComposeScale(list, {3, 4, 9, 14}, 2.0f);
  const AIProfile* profile = owner->GetProfile();
  const float a = Clamp(profile ? profile->aggressiveness : 0.0f, 0.0f, 1.0f);
  // A missing profile counts as 0 and halves these weights; 0.5 leaves them unchanged (0.75 - 0.25
  // + 0.5 = 1) and 1 triples them.
  WarPartyManagerComposeScale(list, {0, 3, 2, 1, 4, 5, 9}, 3.0f * a * a - 0.5f * a + 0.5f);
  const float t = Clamp(profile ? profile->tactics : 0.0f, 0.0f, 1.0f);
  WarPartyManagerComposeScale(list, {1, 4}, t + 0.5f);
  if (t >= 0.9f) WarPartyManagerComposeScale(list, {5, 9}, t + 0.5f);
  const float s = Clamp(profile ? profile->scouting : 0.0f, 0.0f, 1.0f);
  WarPartyManagerComposeScale(list, {11}, 2.0f * s * s + s + 1.0f);
  const float r = Clamp(profile ? profile->harassment : 0.0f, 0.0f, 1.0f);
  // Runs from 1 at no harassment through 2 at 0.5 to 4 at full.
  WarPartyManagerComposeScale(list, {3, 4, 9}, 2.0f * r * r + r + 1.0f);
  // A factor of 0 keeps the types in the list but gives them no share of the draw. In states 0, 1,
  // 2 and 7 this leaves types 0 and 3 for the first three deploys, and types 1 and 4 join from the
  // fourth.
  if (deployCount < 3) WarPartyManagerComposeScale(list, {1, 5, 4, 9}, 0.0f);
  else if (deployCount < 5) WarPartyManagerComposeScale(list, {5, 9}, 0.0f);
  return !list.empty();
}

// A fixed answer returns before any draw. Otherwise the weights are shaken, and one more draw over
// their sum picks the type.
int32_t WarPartyManager::ChooseWarPartyType() {
  std::vector<TypeWeight> list;
  int32_t fixed = -1;
  if (!WeighWarPartyTypes(list, fixed)) return fixed;
  Z_Random& random = SynchronisedRandoms::Purpose<1>();
  const float j = owner->Difficulty() != 0 ? 0.03f : 0.2f;
  // Sixteen draws whatever the list holds, so the stream does not depend on it.
  for (int32_t type = 0; type < 16; ++type) {
    const float draw = random.RangeFloat(-j, j);
    // Shifts the weight by at most 3 percent, or 20 percent at difficulty 0: a weight of 0.8 with
    // a draw of 0.1 becomes 0.88.
    if (float* w = WeightOf(list, type)) *w *= draw + 1.0f;
  }
  float sum = 0.0f;
  for (const TypeWeight& e : list) sum += e.weight;
  const float p = random.RangeFloat(0.0f, sum);
  // Falls back to the last type in case rounding leaves the draw at or above the running sum.
  int32_t chosen = list.back().type;
  float running = 0.0f;
  for (const TypeWeight& e : list) {
    running += e.weight;
    // Each type owns a stretch as long as its weight. With weights 1.0 and 0.8, a draw of 1.2
    // passes the first at 1.0 and falls to the second at 1.8.
    if (p < running) {
      chosen = e.type;
      break;
    }
  }
  // Game type 4 narrows the result only after the draws, so the stream advances as it does for
  // other game types.
  if (AIServices::GameType() == 4) return chosen == 6 ? 6 : 0;
  return chosen;
}

// Answers in milliseconds and relies on the caller having checked the owner. The two early returns
// make no draw.
uint32_t WarPartyManager::ChooseGatherTime() {
  const int32_t state = owner->strategyState;
  const int32_t gameType = AIServices::GameType();
  if (state == AIPlayer::kExpanding) return 30000;
  if (state == AIPlayer::kPlacesOfPowerHold && deployCount == 0 && gameType == 3) return 1;
  const float c = Clamp(SynchronisedRandoms::Purpose<1>().RangeFloat(0.0f, 1.0f), 0.0f, 1.0f);
  // Gives 120000 to 240000 ms; the very first party at difficulty 0 takes 240000 to 360000
  // instead.
  uint32_t g = deployCount != 0 || owner->Difficulty() != 0 ? uint32_t(c * 120000.0f + 120000.0f)
                                                            : uint32_t(c * 120000.0f + 240000.0f);
  // Overrides the time after the draw was made, so the generator still moves on by one. One
  // millisecond makes the deadline all but immediate.
  if (gameType == 4 && deployCount == 0) g = 1;
  return g;
}

// Takes a party only after the checks pass, then sets type, deadline and slots in that order. The
// first worker split estimates what can be earned in the gather time, and a second one is planned
// from what the chosen slots lack.
void WarPartyManager::ComposeWarParty() {
  // Counts every call, also those refused just below.
  ++composed;
  if (!owner || !owner->attackRegion || !CanCompose()) return;
  WarParty* p = Create();
  if (!p) return;
  p->TakeStrategySnapshot();
  const int32_t type = ChooseWarPartyType();
  if (type == -1) {
    // Without slots the party disbands in its first update.
    if (AIServices::Tracing()) AIServices::Trace("%d war party %d has no type", owner->playerIndex, p->id);
    return;
  }
  WarPartySpec spec;
  spec.source = owner->strategyState;
  spec.behaviourState = -1;
  spec.targetRegion = owner->attackRegion;
  spec.type = type;
  // Must come before FillRoles, which asks the party for its behaviours.
  p->SetSpec(spec);
  const uint32_t g = ChooseGatherTime();
  p->deadline = p->created + g;
  float oreIncome = 0.0f, foodIncome = 0.0f;
  owner->economy.PlanWorkerSplit(g, 0.5f, 0.5f, oreIncome, foodIncome);
  // The budget is the income expected over the gather time, rounded to a whole number, plus the
  // stock in hand: 349.6 earned and 200 held make 550.
  const float oreBudget = std::floor(oreIncome + 0.5f) + float(owner->snapshot.ore);
  const float foodBudget = std::floor(foodIncome + 0.5f) + float(owner->snapshot.food);
  float foodTotal = 0.0f, oreTotal = 0.0f;
  FillRoles(*p, oreBudget, foodBudget, g, foodTotal, oreTotal);
  const float o = std::max(0.0f, oreTotal - float(owner->snapshot.ore));
  const float f = std::max(0.0f, foodTotal - float(owner->snapshot.food));
  if (o > 0.0f || f > 0.0f) {
    // The ore share of the shortfall, kept between 0.15 and 0.85 so neither resource loses all its
    // workers. Lacking 300 ore and 100 food gives 0.75; lacking ore alone gives 0.85. The test
    // above rules out 0 divided by 0.
    const float h = Clamp(o / (o + f), 0.15f, 0.85f);
    owner->economy.PlanWorkerSplit(g, h, 1.0f - h, oreIncome, foodIncome);
  }
  owner->PlanHeroes(type);
  if (AIServices::Tracing())
    AIServices::Trace("%d war party %d composed: type %d, %u slots, gather %u ms", owner->playerIndex, p->id, type,
                      p->members.Count(), g);
}

// Fills the primary, secondary and tertiary behaviours in turn, each from what the earlier ones
// left. foodTotal and oreTotal run on across the groups, so the caller must start them at 0.
void WarPartyManager::FillRoles(WarParty& party, float oreBudget, float foodBudget, uint32_t g, float& foodTotal,
                                float& oreTotal) {
  const int32_t behaviours[3] = {party.GetPrimaryBehaviour(), party.GetSecondaryBehaviour(),
                                 party.GetTertiaryBehaviour()};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && behaviours[i] == -1) continue;
    // The head count is judged by the whole budget; only the filling below works with the
    // remainder.
    const int32_t n = CountUnitsForBehaviour(behaviours[i], oreBudget, foodBudget);
    FillRoleGroup(party, behaviours[i], n, std::max(0.0f, oreBudget - oreTotal),
                  std::max(0.0f, foodBudget - foodTotal), g, foodTotal, oreTotal);
  }
  if (!owner->armageddonStarted) return;
  // After armageddon, two more of the primary behaviour while that still
  // adds slots and budget remains; the slot bound ends units that cost nothing.
  uint32_t before = 0;
  for (;;) {
    const uint32_t count = party.members.Count();
    // A pass that added no slot ends the loop, which also covers a party whose first groups stayed
    // empty.
    if (count <= before || count >= kMaxSlots) break;
    if (!(oreBudget - oreTotal > 0.0f || foodBudget - foodTotal > 0.0f)) break;
    before = count;
    FillRoleGroup(party, behaviours[0], 2, std::max(0.0f, oreBudget - oreTotal),
                  std::max(0.0f, foodBudget - foodTotal), g, foodTotal, oreTotal);
  }
}

// Picks a count between the behaviour's limits, growing with the number of deploys and later with
// the budget. Behaviour -1 or a missing record gives 0.
int32_t WarPartyManager::CountUnitsForBehaviour(int32_t behaviour, float oreBudget, float foodBudget) {
  if (behaviour == -1) return 0;
  const int32_t gameType = AIServices::GameType();
  if (deployCount == 0) {
    if (gameType == 3 && behaviour == 16) return 1;
    if (gameType == 4 && behaviour == 0) return SynchronisedRandoms::Purpose<1>().Range(0, 2) + 1;
  }
  BehaviourLimits limits;
  if (!ReadBehaviour(behaviour, limits)) return 0;
  int32_t lo = limits.minUnits, hi = limits.maxUnits;
  const AIProfile* profile = owner ? owner->GetProfile() : nullptr;
  const float r = profile ? profile->harassment : 0.0f;
  if (r > 0.6f) {
    // (r - 0.6) / (1 - 0.6) as single precision computes it.
    const float k = Clamp((r - 0.6f) * 2.5000002f, 0.0f, 1.0f);
    // Harassment above 0.6 pulls the upper limit towards the lower one: about half the range is
    // left at 0.8, and none at 1.0.
    hi = lo + int32_t(float(hi - lo) * (1.0f - k));
  }
  // With no range left no draw is made, so whether the generator moves depends on the limits and
  // the profile.
  if (lo == hi) return hi;
  const int32_t d = hi - lo;
  // The part of the range open to the draw. After the fourth deploy each resource counts in full
  // from 4000 on: 2000 food and 4000 ore give 0.75. Before that it is a quarter per deploy, and
  // the clamp lifts the first party's 0 to 0.1.
  float q;
  if (deployCount > 3) {
    const float fq = foodBudget >= 4000.0f ? 1.0f : foodBudget * 0.00025f;
    const float oq = oreBudget >= 4000.0f ? 1.0f : oreBudget * 0.00025f;
    q = (fq + oq) * 0.5f;
  } else {
    q = float(deployCount) * 0.25f;
  }
  q = Clamp(q, 0.1f, 1.0f);
  // The fraction is cut off: limits 4 and 12 with q at 0.5 draw from 0 to 4, for a count from 4 up
  // to 8.
  return lo + int32_t(SynchronisedRandoms::Purpose<1>().RangeFloat(0.0f, q * float(d)));
}

// Keeps the record's order of roles, which fixes the order of the later draws. An empty role is
// skipped, but a role without candidates keeps its entry.
void WarPartyManager::BuildRoleList(int32_t behaviour, int32_t side, std::vector<RoleEntry>& out) const {
  out.clear();
  BehaviourLimits limits;
  if (!ReadBehaviour(behaviour, limits)) return;
  for (int i = 0; i < WarPartyBehaviourRecord::kRoleCount; ++i) {
    if (limits.roles[i] == -1) continue;
    RoleEntry e;
    BuildCandidates(behaviour, side, limits.roles[i], e.candidates);
    e.share = limits.shares[i];
    out.push_back(std::move(e));
  }
}

// Starts from the unit types of the side that some building trains, weighted for the behaviour,
// then multiplies in one score per term of the role. Without a role record the starting weights
// stand.
void WarPartyManager::BuildCandidates(int32_t behaviour, int32_t side, int32_t role, std::vector<Candidate>& out) const {
  out.clear();
  if (behaviour == kSiegeType || (side != 1 && side != 2)) return;
  const UnitRoleRecord* roleRecord = role < 0 ? nullptr : GetUnitRoleRecord(role);
  bool roleWantsWorkers = false;
  if (roleRecord)
    for (int i = 0; i < UnitRoleRecord::kTermCount; ++i)
      if (roleRecord->ScorerId(i) == 11) roleWantsWorkers = true;
  for (int32_t t = 0; t < int32_t(kUnitTypeCount); ++t) {
    const UnitTypeRecord* r = GetUnitTypeRecord(t);
    if (!r || r->field1 != side || r->heroFlag) continue;
    if (AIUnitProduction::TrainingBuildingType(t) == -1) continue;
    if (r->partyExcluded && !(r->workerFlag && roleWantsWorkers)) continue;
    // Party weights are percentages, so 80 becomes 0.8. Behaviour 1 gives each type the same 0.5
    // and leaves the role's scores to separate them.
    const float weight = behaviour == 1 ? 0.5f : float(r->PartyWeight(behaviour)) * 0.01f;
    // Signed weights: only a positive one makes a candidate.
    if (!(weight > 0.0f)) continue;
    Candidate c;
    c.unitType = t;
    c.weight = weight;
    out.push_back(c);
  }
  Normalise(out);
  if (!roleRecord) return;
  for (int i = 0; i < UnitRoleRecord::kTermCount; ++i) {
    const int32_t scorer = roleRecord->ScorerId(i);
    if (scorer == -1) continue;
    for (Candidate& c : out) c.weight *= Score(c.unitType, scorer, roleRecord->Mode(i), roleRecord->Strength(i));
    // A score of 0 removes the type for good, before the weights are scaled again. Scaling after
    // each term keeps repeated factors from shrinking the whole list.
    out.erase(std::remove_if(out.begin(), out.end(), [](const Candidate& c) { return c.weight == 0.0f; }),
              out.end());
    Normalise(out);
  }
}

// x sets how far the score may stray from 1, in the range 1 - x/2 to 1 + x/2. With x at 0.6 and n
// at 1, mode 1 gives 1.3 and mode 3 gives 0.7. Modes 0 and 2 also refuse measures on the wrong
// side of the threshold, and an unknown mode gives 0, which removes the candidate.
float WarPartyManager::ScoreContinuous(float v, float scale, float threshold, int32_t mode, float x) {
  float n;
  if (scale == 0.0f) n = v > 0.0f ? 1.0f : 0.0f;  // 0 over 0 counts as 0
  else n = Clamp(v / scale, 0.0f, 1.0f);
  switch (mode) {
    case 0: return v < threshold ? 0.0f : 1.0f - x / 2.0f + n * x;
    case 1: return 1.0f - x / 2.0f + n * x;
    case 2: return v > threshold ? 0.0f : 1.0f - x / 2.0f + (1.0f - n) * x;
    case 3: return 1.0f - x / 2.0f + (1.0f - n) * x;
    default: return 0.0f;
  }
}

// The yes-or-no counterpart with the same modes. At x = 0.6, mode 1 gives 1.3 or 0.7, while mode 0
// gives 1.3 or 0, making the flag a requirement. Modes 2 and 3 turn the flag round.
float WarPartyManager::ScoreFlag(bool f, int32_t mode, float x) {
  switch (mode) {
    case 0: return f ? 1.0f + x / 2.0f : 0.0f;
    case 1: return f ? 1.0f + x / 2.0f : 1.0f - x / 2.0f;
    case 2: return f ? 0.0f : 1.0f + x / 2.0f;
    case 3: return f ? 1.0f - x / 2.0f : 1.0f + x / 2.0f;
    default: return 0.0f;
  }
}

float WarPartyManager::Score(int32_t unitType, int32_t scorer, int32_t mode, float strength) const {
  const int32_t player = owner ? owner->playerIndex : -1;
  const UnitTypeRecord* r = GetUnitTypeRecord(unitType);
  // A type without a record counts as not melee, so scorer 7 reads false for it and scorer 8 true.
  const bool melee = r && r->meleeType != 0;
  const auto cont = [&](float v) { return ScoreContinuous(v, kScorerScale, kScorerThreshold, mode, strength); };
  const auto flag = [&](bool f) { return ScoreFlag(f, mode, strength); };
  switch (scorer) {
    case 0: return cont(AIUnitEvaluation::GetDamage(unitType, player));
    case 1: return cont(AIUnitEvaluation::GetArmour(unitType, player));
    case 2: return flag(AIUnitEvaluation::HasWeaponFlag1(unitType, player));
    case 3: return cont(AIUnitEvaluation::GetWeaponValue1(unitType, player));
    case 4: return cont(AIUnitEvaluation::GetHealth(unitType, player));
    case 5: return flag(AIUnitEvaluation::TestUnitFlag(unitType, player));
    case 6: return flag(AIUnitEvaluation::TestTechniqueFlag(unitType, player));
    case 7: return flag(melee);
    case 8: return flag(!melee);
    case 9: return flag(AIUnitEvaluation::HasWeaponFlag2(unitType, player));
    case 10: return flag(AIUnitEvaluation::HasUnitTypeFlag2(unitType));
    case 11: return flag(r && r->workerFlag != 0);
    case 12: return cont(AIUnitEvaluation::GetMissileRange(unitType, player));
    default: return 0.0f;
  }
}

// The factor starts at one half for a small excess and falls with its square: for s = 60, d = 30
// gives 0.375 and d = 60 reaches the floor of 0.01. The floor keeps dear types possible. s must
// not be 0; FillRoleGroup passes at least 60.
float WarPartyManager::CostFactor(float d, float s) { return Clamp(0.5f - d * d / (2.0f * s * s), 0.01f, 1.0f); }

// Fills up to n slots, role by role. For each slot the candidates are priced against the plan so
// far, weighted by how far they exceed the slot's share of time, ore and food, and one is drawn.
// The choice is then booked in the plan and the budgets, so each slot affects the next.
void WarPartyManager::FillRoleGroup(WarParty& party, int32_t behaviour, int32_t n, float oreBudget, float foodBudget,
                                    uint32_t g, float& foodTotal, float& oreTotal) {
  if (n <= 0 || !owner) return;
  const int32_t n0 = n;
  float power = float(owner->snapshot.power);
  const float T = float(g) * 0.001f;
  float A = oreBudget, B = foodBudget;
  // a and b are the ore and food shares of one slot, worked out anew after each choice so that
  // savings pass on to the remaining slots.
  float a = A / float(n), b = B / float(n);
  // A local copy of the building situation: planned units occupy its entries, which makes later
  // units from the same building take longer.
  BuildingPlan plan;
  owner->placer.ListBuildingAvailability(plan);
  const Player* player = PlayerManager::GetPlayer(owner->playerIndex);
  std::vector<RoleEntry> roles;
  BuildRoleList(behaviour, player ? player->side : 0, roles);
  const bool strict = owner->armageddonStarted || AIServices::GameType() == 2;
  Z_Random& random = SynchronisedRandoms::Purpose<1>();
  for (const RoleEntry& role : roles) {
    // Rounds to the nearest whole number: 10 slots at a share of 0.25 give 3. Rounded shares may
    // exceed the total, as 5 slots at 0.5 and 0.5 give 3 and 3.
    int32_t k = int32_t(float(n0) * role.share + 0.5f);
    for (; k > 0 && party.members.Count() < kMaxSlots; --k) {
      std::vector<Candidate> list;
      float minFood = 0.0f, minOre = 0.0f, minTime = 0.0f;
      for (const Candidate& base : role.candidates) {
        Candidate c = base;
        float food, ore, population, powerCost, seconds;
        if (!owner->unitProduction.GetPlannedUnitCost(c.unitType, plan, food, ore, population, powerCost, seconds))
          continue;
        // Adding in 64 bits keeps the sum from wrapping, and an unlimited type passes.
        if (uint64_t(party.CountSlotsOfType(c.unitType)) + 1 > GetMaxUnitsPerParty(c.unitType)) continue;
        if (power < powerCost) continue;
        // Going over the whole budget rules a type out only in strict mode or when the resource is
        // exhausted; otherwise it merely loses weight below.
        if (food > B && (strict || owner->foodExhausted)) continue;
        if (ore > A && (strict || owner->oreExhausted)) continue;
        c.food = uint32_t(food), c.ore = uint32_t(ore), c.power = uint32_t(powerCost), c.seconds = seconds;
        if (list.empty()) minFood = food, minOre = ore, minTime = seconds;
        minFood = std::min(minFood, food), minOre = std::min(minOre, ore), minTime = std::min(minTime, seconds);
        list.push_back(c);
      }
      // Nothing can be had for this role any more, so its remaining slots are dropped; the next
      // role still gets its turn.
      if (list.empty()) break;
      // The scale widens when even the quickest type is late, or all would sink to the floor and
      // look alike. If the quickest is 200 seconds over, the scale is 240 and its factor about
      // 0.15 instead of 0.01.
      const float sT = std::max(60.0f, (minTime - T) * 1.2f);
      const float sA = std::max(200.0f, (minOre - a) * 1.2f);
      const float sB = std::max(200.0f, (minFood - b) * 1.2f);
      for (Candidate& c : list) {
        if (c.seconds > T) c.weight *= CostFactor(c.seconds - T, sT);
        if (float(c.ore) > a) c.weight *= CostFactor(float(c.ore) - a, sA);
        if (float(c.food) > b) c.weight *= CostFactor(float(c.food) - b, sB);
      }
      AISortByScore(list, [](const Candidate& c) { return c.weight; });
      float sum = 0.0f;
      for (const Candidate& c : list) sum += c.weight;
      // Draws over the first half of the total weight only, so entries late in the sorted list are
      // rarely or not reached. With weights standing as 1.0, 0.6 and 0.4 the draw ends at 1.0 and
      // the first is taken.
      const float p = random.RangeFloat(0.0f, 0.5f * sum);
      const Candidate* chosen = &list.back();
      float running = 0.0f;
      for (const Candidate& c : list) {
        running += c.weight;
        if (p <= running) {
          chosen = &c;
          break;
        }
      }
      party.AddSlot(chosen->unitType, behaviour);
      // Books the unit in the plan, so its trainer's free time moves back and buildings added for
      // it cost nothing extra for later slots.
      owner->unitProduction.PlanUnit(chosen->unitType, plan);
      foodTotal += float(chosen->food);
      oreTotal += float(chosen->ore);
      --n;
      // Stops at 0 to avoid dividing by it; slots gained from rounding up then keep the last
      // shares.
      if (n > 0) {
        A = std::max(0.0f, A - float(chosen->ore));
        B = std::max(0.0f, B - float(chosen->food));
        power = std::max(0.0f, power - float(chosen->power));
        a = A / float(n);
        b = B / float(n);
      }
    }
  }
  // Side 2 gets one more slot for behaviour 13, outside the count, the limits and the cost totals,
  // even when no role could be filled.
  if (behaviour == 13 && player && player->side == 2) party.AddSlot(kWarPartyManagerComposeWarpostBuilderType, 13);
}

// A slot counts while it has no unit yet and its pendingSource is this building. Several matching
// slots of one party each count.
uint32_t WarPartyManager::CountClaimsOn(ObjectHandle building, int32_t unitType) const {
  uint32_t n = 0;
  for (auto* p = activeList_.Head(); p; p = p->next) {
    if (p->value->deployed) continue;
    for (auto* m = p->value->members.Head(); m; m = m->next)
      if (m->value.unit == object_handle::kNone && m->value.pendingSource == building &&
          m->value.unitType == unitType)
        ++n;
  }
  return n;
}
