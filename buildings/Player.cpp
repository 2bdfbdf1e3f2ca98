/*
 * Keeps one player's state: relations, resources, power, population, area and the countdown that
 * runs without a key building. Setup readies the player for play, Reset gives the slot back and
 * Clear returns the fields to their starting values. Every later change of power passes through
 * SetPowerStore, which clamps the store and derives the whole units from it. Corruption income and
 * the countdown both measure elapsed time from lastUpdateTime and do not advance it, so it must
 * move on only after both have run for the tick. Services are optional hooks, each tested before
 * use, with a neutral result when unset.
 */
#include "buildings/Player.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacementValidator.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

bool IsPlayerIndex(int32_t j) { return j >= 0 && j < Player::kPlayerCount; }

uint32_t Now() {
  const PlayerServices& s = PlayerServices::Get();
  return s.gameTime ? s.gameTime() : 0;
}

// The store's ceiling: maximum whole units times the scale.
float MaximumStore() {
  return static_cast<float>(PlayerManager::MaximumPowerUnits()) * static_cast<float>(PlayerManager::PowerScale());
}

// NaN has to be caught first, because it fails both range comparisons and would be returned
// unchanged. Positive infinity also becomes 0, not the maximum.
float ClampStore(float x) {
  // A non-finite store would poison every later sum; it counts as empty.
  if (!std::isfinite(x) || x < 0.0f) return 0.0f;
  const float top = MaximumStore();
  return x > top ? top : x;
}

float PlaceOfPowerFactor(int32_t player, int32_t effectKind) {
  const PlayerServices& s = PlayerServices::Get();
  return s.placeOfPowerFactor ? s.placeOfPowerFactor(player, effectKind) : 1.0f;
}

float ScaleForComputer(const Player& p, float gain) {
  const PlayerServices& s = PlayerServices::Get();
  return p.computer && s.scalePowerGain ? s.scalePowerGain(p.index, gain) : gain;
}

// The same value as PlaceOfPowerManager::kPowerGain; the two must stay equal for the power bonus
// to be found.
constexpr int32_t kPowerEffectKind = 2;
constexpr int32_t kNonKeyBuildingType = 1;
constexpr int32_t kBuildingTypeCount = 41;

// Whether a building type is type 1 or reached from it by upgrades; the walk
// is bounded so that a loop in the records cannot hang it.
bool InNonKeyChain(int32_t type) {
  int32_t t = kNonKeyBuildingType;
  for (int32_t step = 0; step < kBuildingTypeCount && t >= 0; ++step) {
    // The match is tested before the record is read, so type 1 itself counts even without a
    // present record. A negative upgradesTo ends the chain.
    if (t == type) return true;
    const BuildingTypeRecord* r = GetBuildingTypeRecord(t);
    if (!r || !r->present) return false;
    t = r->upgradesTo;
  }
  return false;
}

// A key building of the player's side: a type marked as key building whose
// record belongs to side 1 for a side-1 player, else to side 2.
bool IsKeyBuildingFor(int32_t type, int32_t playerSide) {
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  if (!r || !r->present || !r->keyBuilding) return false;
  return r->side == (playerSide == 1 ? 1 : 2);
}

// Walks the player's standing buildings (those under construction included).
template <typename Fn>
void ForEachBuilding(int32_t player, Fn fn) {
  BuildingManager::Cursor cursor = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(player, cursor)) {
    // Relies on the order of the building states: everything up to kComplete counts as standing,
    // later values do not.
    if (!b->IsDestroyed() && b->GetState() <= Building::kComplete) fn(*b);
  }
}

// Starts from true, so a player with no standing buildings also passes; one building outside the
// chain is enough to fail.
bool OwnsOnlyNonKeyChain(int32_t player) {
  bool only = true;
  ForEachBuilding(player, [&](const Building& b) { only = only && InNonKeyChain(b.GetType()); });
  return only;
}

bool OwnsKeyBuilding(int32_t player, int32_t side) {
  bool owns = false;
  ForEachBuilding(player, [&](const Building& b) { owns = owns || IsKeyBuildingFor(b.GetType(), side); });
  return owns;
}

// Compares n with the room left instead of adding first, so a huge n cannot overflow. With 90
// held, 20 offered and a cap of 100, added is 10 and the result 100. An amount already above the
// cap is returned as it is, not lowered.
uint32_t AddCapped(uint32_t have, uint32_t n, uint32_t cap, uint32_t& added) {
  if (have >= cap) {
    added = 0;
    return have;
  }
  added = n < cap - have ? n : cap - have;
  return have + added;
}

}  // namespace

// A ring with a running sum. The first entry goes to oldest and the next to the slot after newest,
// so both indices must be equal while the ring is empty. Once full, the oldest amount leaves the
// sum and its slot is reused: in a ring of 4 with oldest 0, the entry lands in slot 0, newest
// becomes 0 and oldest 1.
void Player::IncomeHistory::Push(uint32_t amount, uint32_t time) {
  sum += amount;
  if (count == 0) {
    slots[oldest] = {amount, time};
    count = 1;
  } else if (count < kHistorySize) {
    newest = (newest + 1) % kHistorySize;
    slots[newest] = {amount, time};
    ++count;
  } else {
    sum -= slots[oldest].amount;
    slots[oldest] = {amount, time};
    newest = oldest;
    oldest = (oldest + 1) % kHistorySize;
  }
}

Player::Player() { Clear(); }

Player::~Player() = default;

void Player::Clear() {
  statistics.Reset();
  index = indexCopy = -1;
  neutralMask = allianceMask = 0;
  active = created = computer = defeated = 0;
  colour = 0xFF000000u;
  team = side = -1;
  startPosition = {0, 0, 0, 0};
  name.Clear();
  hadBuilding = hasBuildingNow = hasUnitNow = 0;
  techniqueLevel = -1;
  countdownState = 0;
  countdownRemaining = -1;
  countdownNoticeAccumulator = 0;
  lastUpdateTime = 0;
  powerUnits = 0;
  powerStore = 0.0f;
  food = ore = foodCap = oreCap = 0;
  populationCapRaw = populationCapEffective = populationUsed = 0;
  areaRadius = 0.0f;
  areaCentre = {0, 0, 0, 0};
  foodHistory.Clear();
  oreHistory.Clear();
  researchedTechniques.Release();
  // Every type starts unbought but those that need no purchase.
  purchasedBattleGear.Allocate(kBattleGearTypeCount);
  if (PlayerServices::Get().fillFreeGearTypes) PlayerServices::Get().fillFreeGearTypes(purchasedBattleGear);
  pausesUsed = 0;
  // Only forgets the pointer; Setup and Reset are what release a validator. A player that holds
  // one must go through Reset before being cleared.
  placementValidator = nullptr;
  placeOfPowerScore = 0;
  for (MapPoint& m : mapPoints) m = MapPoint{};
  for (uint32_t& t : retrainTime) t = 0;
  hasArea = countdownEnabled = 0;
  turnDeadline = -1;
  stallCount = 0;
  ownsPlaceOfPower = 0;
  groupMovementOption = 1;
  matchOutcome = -1;
}

// Leaves active, created, computer, food, ore, populationUsed and the purchased gear as they were,
// so those must be set separately.
void Player::Setup(int32_t i, const Z_String& n, int32_t s) {
  index = indexCopy = i;
  name = n;
  side = s;
  // The slot tables are read only for a valid player index; any other index gets -1 for team and
  // technique level.
  const bool slot = IsPlayerIndex(i);
  techniqueLevel = slot ? PlayerManager::slotTechniqueLevels[i] : -1;
  team = slot ? PlayerManager::slotTeams[i] : -1;
  turnDeadline = -1;
  stallCount = 0;
  // A player is neutral and allied with itself. These calls only add bits, so relations from an
  // earlier game remain unless Clear or Reset has zeroed the masks first.
  SetNeutralWith(i);
  SetAlliedWith(i);
  foodCap = PlayerManager::FoodCap();
  oreCap = PlayerManager::OreCap();
  populationCapRaw = populationCapEffective = PlayerManager::StartingPopulationCap();
  countdownRemaining = -1;
  defeated = 0;
  foodHistory.Clear();
  oreHistory.Clear();
  powerUnits = 0;
  countdownState = 0;
  countdownEnabled = 0;
  pausesUsed = 0;
  placeOfPowerScore = 0;
  ownsPlaceOfPower = 0;
  groupMovementOption = 1;
  researchedTechniques.Allocate(kTechniqueCount);
  powerStore = 0.0f;
  hadBuilding = hasBuildingNow = hasUnitNow = 0;
  // Starts the clock at the present, so that the first corruption income or countdown step does
  // not count the time before setup.
  lastUpdateTime = Now();
  areaCentre = {0, 0, 0, 0};
  areaRadius = 0.0f;
  hasArea = 0;
  statistics.Reset();
  // The previous validator goes before the new one is stored, or a second Setup would lose it.
  // After Clear or Reset the pointer passed here is null.
  BuildingPlacementValidator::Release(placementValidator);
  placementValidator = BuildingPlacementValidator::Create(i);
  for (MapPoint& m : mapPoints) m.x = m.y = m.z = 0.0f;
  matchOutcome = -1;
}

// Less thorough than Clear: indexCopy, team, statistics, the histories and the power store keep
// their last values until the next Setup or Clear.
void Player::Reset() {
  index = -1;
  neutralMask = allianceMask = 0;
  active = created = 0;
  name.Clear();
  side = -1;
  food = ore = foodCap = oreCap = 0;
  populationCapRaw = populationCapEffective = populationUsed = 0;
  BuildingPlacementValidator::Release(placementValidator);
  placementValidator = nullptr;
  for (MapPoint& m : mapPoints) m.x = m.y = m.z = 0.0f;
  matchOutcome = -1;
}

// Bit j stands for player j, so player 3 is mask 8. The range check also keeps the shift valid.
// Only this player's mask changes; a mutual relation needs the same call on the other player.
void Player::SetNeutralWith(int32_t j) {
  if (IsPlayerIndex(j)) neutralMask |= 1u << j;
}
void Player::SetNotNeutralWith(int32_t j) {
  if (IsPlayerIndex(j)) neutralMask &= ~(1u << j);
}
bool Player::IsNeutralWith(int32_t j) const { return IsPlayerIndex(j) && (neutralMask >> j & 1u); }
void Player::SetAlliedWith(int32_t j) {
  if (IsPlayerIndex(j)) allianceMask |= 1u << j;
}
void Player::SetNotAlliedWith(int32_t j) {
  if (IsPlayerIndex(j)) allianceMask &= ~(1u << j);
}
bool Player::IsAlliedWith(int32_t j) const { return IsPlayerIndex(j) && (allianceMask >> j & 1u); }

// A direct set is clamped to the cap but leaves the history and the statistics alone, unlike
// AddFood.
void Player::SetFood(uint32_t n) { food = n < foodCap ? n : foodCap; }
void Player::SetOre(uint32_t n) { ore = n < oreCap ? n : oreCap; }

// History and statistics receive what was really stored, not what was offered. At the cap the call
// returns early, so no empty entries push real income out of the history.
void Player::AddFood(uint32_t n, bool countAsGathered) {
  if (food >= foodCap) return;
  uint32_t added = 0;
  food = AddCapped(food, n, foodCap, added);
  foodHistory.Push(added, Now());
  if (countAsGathered) statistics.AddTo(PlayerStatistics::kFoodGathered, added);
}

void Player::AddOre(uint32_t n, bool countAsGathered) {
  if (ore >= oreCap) return;
  uint32_t added = 0;
  ore = AddCapped(ore, n, oreCap, added);
  oreHistory.Push(added, Now());
  if (countAsGathered) statistics.AddTo(PlayerStatistics::kOreGathered, added);
}

// Overspending stops at 0 instead of wrapping. The cap is applied after the subtraction: 120 food
// under a cap of 100, less 10, gives 110 and then 100.
void Player::SpendFood(uint32_t n) {
  food -= n < food ? n : food;
  if (food > foodCap) food = foodCap;
}

void Player::SpendOre(uint32_t n) {
  ore -= n < ore ? n : ore;
  if (ore > oreCap) ore = oreCap;
}

// Whole units are the store divided by the scale, rounded down: at a scale of 100, a store of 250
// is 2 units. Only a rise is counted as gained, so units spent and earned again count twice. The
// statistics come before the local player test because they are kept for all players, while the
// sound is for the local one.
void Player::UpdatePowerUnits() {
  const uint32_t old = powerUnits;
  powerUnits = static_cast<uint32_t>(powerStore) / PlayerManager::PowerScale();
  if (powerUnits <= old) return;
  statistics.AddTo(PlayerStatistics::kPowerGained, powerUnits - old);
  if (index != PlayerManager::GetLocalPlayerIndex()) return;
  const PlayerServices& s = PlayerServices::Get();
  const PlayerSideRecord* sideRecord = GetPlayerSideRecord(1);
  if (s.playSound && sideRecord && sideRecord->present) s.playSound(sideRecord->powerRiseSound.Int());
}

// The units must be refreshed after each change of the store, since costs and gains are worked out
// from powerUnits.
void Player::SetPowerStore(float x) {
  powerStore = ClampStore(x);
  UpdatePowerUnits();
}
void Player::AddPowerStore(float x) { SetPowerStore(powerStore + x); }
void Player::SubtractPowerStore(float x) { SetPowerStore(powerStore - x); }

void Player::SetPower(uint32_t u) {
  const uint32_t top = PlayerManager::MaximumPowerUnits();
  SetPowerStore(static_cast<float>(u < top ? u : top) * static_cast<float>(PlayerManager::PowerScale()));
}

void Player::AddPower(uint32_t u) {
  const uint32_t top = PlayerManager::MaximumPowerUnits();
  AddPowerStore(static_cast<float>(u < top ? u : top) * static_cast<float>(PlayerManager::PowerScale()));
}

// Takes no more than the whole units held, so the fraction towards the next unit survives. At a
// scale of 100, spending 5 from a store of 250 removes 200 and leaves 50.
void Player::SpendPower(uint32_t u) {
  SubtractPowerStore(static_cast<float>(u < powerUnits ? u : powerUnits) * static_cast<float>(PlayerManager::PowerScale()));
}

void Player::AddPowerFromDamage(float amount, const Z_Vector& position) {
  if (!PlayerManager::fateAccumulation) return;
  const float divisor = PlayerManager::DamagePowerDivisor();
  // A divisor of 0 or less, or a non-finite amount, would put a NaN or an
  // infinity into the store: such damage earns nothing.
  if (!(divisor > 0.0f) || !std::isfinite(amount)) return;
  const PlayerServices& s = PlayerServices::Get();
  const uint32_t queued = s.queuedPowerCosts ? s.queuedPowerCosts(index) : 0;
  // The more units held or queued, the less the same damage earns; the 1 keeps the divisor above
  // zero when there are none. Damage of 100 with a divisor of 10, 3 units held and 1 queued gives
  // 100 / (10 * 5) = 2 before the factors.
  const float units = static_cast<float>(powerUnits) + static_cast<float>(queued) + 1.0f;
  float gain = amount / (divisor * units);
  gain *= AreaPowerFactor(position);
  gain *= PlayerManager::powerRateFactor;
  gain *= PlaceOfPowerFactor(index, kPowerEffectKind);
  AddPowerStore(ScaleForComputer(*this, gain));
}

void Player::AddPowerFromCorruption(uint32_t gameTime) {
  if (!PlayerManager::fateAccumulation) return;
  const PlayerServices& s = PlayerServices::Get();
  const uint32_t n = s.corruptedArea ? s.corruptedArea(index) : 0;
  if (n == 0) return;
  const float areaFactor = s.corruptionAreaFactor ? s.corruptionAreaFactor() : 0.0f;
  // Milliseconds since the last update, unsigned: a gameTime earlier than lastUpdateTime would
  // become a huge span. An area of 50 with an area factor of 0.1 and a power factor of 2 earns 5
  // over 500 ms when the other factors are 1.
  const uint32_t elapsed = gameTime - lastUpdateTime;
  float gain = PlayerManager::powerRateFactor *
               (static_cast<float>(n) * areaFactor * PlayerManager::CorruptionPowerFactor()) *
               (static_cast<float>(elapsed) * 0.001f);
  gain *= PlaceOfPowerFactor(index, kPowerEffectKind);
  AddPowerStore(ScaleForComputer(*this, gain));
}

// The raw cap is kept beside the limited one so that removals undo additions exactly. With a limit
// of 200, 190 plus 20 is raw 210 and effective 200; removing 20 returns to 190, where subtracting
// from the effective cap would give 180.
void Player::SetPopulationCap(uint32_t n) {
  populationCapRaw = n;
  const uint32_t limit = PlayerManager::PopulationLimit();
  populationCapEffective = n < limit ? n : limit;
}

void Player::AddPopulationCap(uint32_t n) {
  // Added in 64 bits so that the sum saturates at the 32-bit maximum instead of wrapping to a
  // small cap.
  const uint64_t raw = uint64_t{populationCapRaw} + n;
  SetPopulationCap(raw > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(raw));
}

void Player::RemovePopulationCap(uint32_t n) { SetPopulationCap(populationCapRaw > n ? populationCapRaw - n : 0); }

void Player::ReleasePopulation(uint32_t n) { populationUsed = populationUsed > n ? populationUsed - n : 0; }

// The bit count is checked as well as the constant, because the set holds no bits between Clear
// and Setup.
bool Player::HasTechnique(int32_t t) const {
  return t >= 0 && static_cast<uint32_t>(t) < kTechniqueCount &&
         static_cast<uint32_t>(t) < researchedTechniques.BitCount() && researchedTechniques.Test(uint32_t(t));
}

void Player::UpdateAreaCentre() {
  float sumX = 0.0f, sumY = 0.0f;
  uint32_t n = 0;
  ForEachBuilding(index, [&](const Building& b) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(b.GetType());
    if (!r || !r->present || !r->countsForArea) return;
    sumX += b.position.x;
    sumY += b.position.y;
    ++n;
  });
  // With no counting building left, the last centre and hasArea stay, so the area outlives the
  // buildings that defined it.
  if (n > 0) {
    areaCentre = {sumX / static_cast<float>(n), sumY / static_cast<float>(n), 0.0f, 1.0f};
    hasArea = 1;
  }
  if (!hasArea) return;
  float width = 0.0f, height = 0.0f;
  if (PlayerServices::Get().mapSize) PlayerServices::Get().mapSize(width, height);
  const float corners[4][2] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
  // The radius reaches the farthest map corner, so no point on the map lies beyond it. On a 100 by
  // 100 map with the centre at (20, 40), that is corner (100, 100), at a distance of 100.
  float best = 0.0f;
  for (const auto& c : corners) {
    const float dx = c[0] - areaCentre.x, dy = c[1] - areaCentre.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > best) best = d;
  }
  areaRadius = best;
}

// Rises or falls in a straight line from 1 at the centre to f at the radius: with f = 3, a point
// halfway out gives 2. Without an area, or with a zero radius that would divide by zero, f applies
// everywhere.
float Player::AreaPowerFactor(const Z_Vector& p) const {
  const float f = PlayerManager::AreaPowerFactorParameter();
  if (!hasArea || !(areaRadius > 0.0f)) return f;
  const float dx = p.x - areaCentre.x, dy = p.y - areaCentre.y;
  return 1.0f + (std::sqrt(dx * dx + dy * dy) / areaRadius) * (f - 1.0f);
}

void Player::CountPause() {
  if (pausesUsed < PlayerManager::MaximumPauses()) ++pausesUsed;
}

void Player::SetRetrainTime(int32_t unitType, uint32_t gameTime) {
  if (unitType < 0 || unitType >= kUnitTypeCount) return;
  // The hero may be trained again once its type's delay has passed; a type
  // without a record, or with a negative delay, waits for nothing, and the
  // time saturates rather than wrapping into the past.
  const UnitTypeRecord* type = GetUnitTypeRecord(unitType);
  const uint32_t delay = type && type->present && type->retrainDelay > 0 ? uint32_t(type->retrainDelay) : 0u;
  retrainTime[unitType] = delay > UINT32_MAX - gameTime ? UINT32_MAX : gameTime + delay;
}

void Player::SetMapPoint(int32_t i, const Z_Vector& point) {
  if (i < 0 || i >= kMapPointCount) return;
  mapPoints[i].x = point.x;
  mapPoints[i].y = point.y;
  mapPoints[i].z = point.z;
}

void Player::UpdateCountdown(uint32_t now) {
  const bool local = index == PlayerManager::GetLocalPlayerIndex();
  const PlayerServices& s = PlayerServices::Get();
  // State 0 is idle, 1 running, 2 expired. The starting tick only sets the time; counting down
  // begins on the next call.
  if (countdownState == 0) {
    if (PlayerManager::gameType == 1) return;
    if (PlayerManager::networkMode == 0 && PlayerManager::gameMode != 2) return;
    if (!countdownEnabled || !OwnsOnlyNonKeyChain(index)) return;
    // A defeated player gets no notice, but the countdown still starts.
    if (!defeated && local && s.countdownStarted) s.countdownStarted(index);
    countdownState = 1;
    countdownRemaining = static_cast<int32_t>(PlayerManager::CountdownSeconds() * 1000u);
    countdownNoticeAccumulator = 0;
    return;
  }
  if (countdownState == 2) {
    // Expired: every active player sees this player's units, tick after tick,
    // until a key building stands again.
    UnitManager::Cursor cursor{};
    for (Unit* u = UnitManager::GetFirstPlayerUnit(index, cursor); u;
         u = UnitManager::GetNextPlayerUnit(index, cursor))
      for (int32_t j = 0; j < kPlayerCount; ++j)
        if (PlayerManager::IsPlayerActive(j)) u->RevealToPlayer(j);
  }
  // Tested in both the running and the expired state, and before time is taken off, so a key
  // building standing on the last tick still cancels the countdown.
  if (OwnsKeyBuilding(index, side)) {
    countdownState = 0;
    countdownRemaining = -1;
    return;
  }
  if (countdownState == 1) {
    const uint32_t elapsed = now - lastUpdateTime;
    // Compared in 64 bits so that a large unsigned span cannot turn negative. Past this test
    // elapsed is below countdownRemaining, which makes the narrowing cast below lossless.
    if (static_cast<int64_t>(elapsed) >= countdownRemaining) {
      countdownState = 2;
      countdownRemaining = -1;
      return;
    }
    countdownRemaining -= static_cast<int32_t>(elapsed);
    countdownNoticeAccumulator += elapsed;
    const bool remote = PlayerManager::networkMode != 0 || PlayerManager::gameMode == 2;
    // A reminder comes once at least 5000 ms have gathered, and any excess is dropped. The seconds
    // are rounded down: 84900 ms left is reported as 84.
    if (remote && local && countdownNoticeAccumulator > 4999) {
      countdownNoticeAccumulator = 0;
      if (s.countdownReminder) s.countdownReminder(countdownRemaining / 1000);
    }
  }
}
