/*
 * Runs a building's queued work from the front entry, driven by one Step call per tick. An idle
 * Step tries StartNext, which either starts the clock or leaves the entry waiting, sometimes with
 * a status that says why. A running Step compares the clock with the build time, then copies the
 * finished entry to lastCompleted_ and removes it. Upgrades differ from the other kinds: the
 * building changes type at the start, and FinishUpgrade settles housing and hit points at the end.
 */
#include "buildings/ProductionQueue.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionRules.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "units/UnitManager.h"

// Shared by all queues and read afresh in Step and GetProgress, so switching it also affects an
// entry already running. GetBuildTime ignores it and keeps giving the database time.
uint8_t ProductionQueue::fastProduction = 0;

namespace {

// A time or count from the database; a negative one counts as 0.
uint32_t NonNegative(int32_t v) { return v > 0 ? uint32_t(v) : 0u; }

const PlayerSideRecord* SideOf(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p) return nullptr;
  const PlayerSideRecord* side = GetPlayerSideRecord(p->side);
  return side && side->present ? side : nullptr;
}

void PlayNarration(int32_t narration) {
  if (narration != -1 && BuildingServices::Installed().playNarration)
    BuildingServices::Installed().playNarration(narration);
}

}  // namespace

void ProductionQueue::Reset() {
  running_ = 0;
  startTime_ = 0;
  buildTime_ = 1;
  currentTime_ = 0;
  count_ = 0;
  status_ = kNoStatus;
  for (Entry& e : entries_) e = Entry{};
  lastCompleted_ = Entry{};
}

void ProductionQueue::Init(Building* building) {
  Reset();
  building_ = building;
}

void ProductionQueue::Enqueue(int32_t kind, int32_t id, uint32_t food, uint32_t ore, uint32_t power) {
  // A full queue drops the entry silently, so a caller that charges for it must test IsFull first,
  // as QueueProductionEntry does.
  if (count_ >= kCapacity) return;
  entries_[count_++] = Entry{kind, id, food, ore, power};
}

// Gives no refund itself; the paid amounts are lost with the entry unless the caller copies them
// first.
void ProductionQueue::RemoveEntry(uint32_t index, int32_t /*player*/, bool completed) {
  if (index >= count_) return;
  if (index == 0 && running_) {
    if (entries_[0].kind == kUpgrade && building_) building_->CancelUpgrade();
    running_ = 0;
    if (building_) building_->SetActivity(Building::kIdle, !building_->HasDeferredActivity());
  }
  if (completed && building_) building_->SetActivity(Building::kIdle, false);
  for (uint32_t i = index; i + 1 < count_; ++i) entries_[i] = entries_[i + 1];
  --count_;
  // The freed slot must be emptied because GetEntryKind, GetEntryId and GetBuildTime check the
  // index against the capacity, not the count.
  entries_[count_] = Entry{};
}

bool ProductionQueue::Step(uint32_t now, int32_t player) {
  currentTime_ = now;
  if (count_ == 0) return false;
  if (!running_) {
    // StartNext clears and sets the status again on every tick an entry is blocked. Comparing with
    // the old value plays the narration once when the block begins, not on each tick.
    const int32_t before = status_;
    StartNext(player);
    if (before == kNoStatus && status_ != kNoStatus && player == PlayerManager::GetLocalPlayerIndex())
      PlayStatusNarration(player);
    return false;
  }
  const uint32_t duration = fastProduction ? kFastProductionMs : buildTime_;
  // The unsigned difference stays right when the clock wraps. The test is strict: with a start at
  // 5000 and a build time of 1000, the entry finishes at 6001 or later, not at 6000.
  if (now - startTime_ > duration) {
    lastCompleted_ = entries_[0];
    if (entries_[0].kind == kUpgrade) FinishUpgrade(player);
    // Cleared before RemoveEntry, whose branch for a running front entry would otherwise cancel
    // the upgrade that has just finished.
    running_ = 0;
    RemoveEntry(0, player, true);
    return true;
  }
  if (entries_[0].kind == kUpgrade && building_) building_->ShowUpgradeProgress(GetProgress());
  return false;
}

void ProductionQueue::PlayStatusNarration(int32_t player) const {
  const PlayerSideRecord* side = SideOf(player);
  if (!side) return;
  PlayNarration(status_ == kNeedsHousing ? side->needsHousingNarration : side->populationLimitNarration);
}

void ProductionQueue::FinishUpgrade(int32_t player) {
  if (!building_) return;
  building_->RefreshUpgradeLook();
  // StartNext already morphed the building, so its record is the new type and upgradedFrom leads
  // back to the old one.
  const BuildingTypeRecord* to = building_->GetTypeRecord();
  const BuildingTypeRecord* from = to ? ProductionBuildingType(to->upgradedFrom) : nullptr;
  if (Player* owner = PlayerManager::GetPlayer(building_->GetOwner())) {
    if (from && from->housing > 0) owner->RemovePopulationCap(uint32_t(from->housing));
    if (to && to->housing > 0) owner->AddPopulationCap(uint32_t(to->housing));
  }
  // The hit points keep their share of the old type's base; without a base
  // to measure by, the new type starts whole.
  const float maximum = float(building_->GetMaxHitPoints());
  const float base = from ? float(from->baseMaxHitPoints) : 0.0f;
  // With an old base of 500, 250 hit points left and a new maximum of 800, the building gets 800 *
  // 0.5 = 400.
  building_->SetHitPoints(base > 0.0f ? maximum * (building_->GetHitPoints() / base) : maximum);
  if (player == PlayerManager::GetLocalPlayerIndex())
    if (const PlayerSideRecord* side = SideOf(player)) PlayNarration(side->upgradeCompleteNarration);
}

void ProductionQueue::StartNext(int32_t player) {
  status_ = kNoStatus;
  if (count_ == 0) return;
  const Entry& e = entries_[0];
  switch (e.kind) {
    case kUnit: {
      const UnitTypeRecord* u = ProductionUnitType(e.id);
      Player* p = PlayerManager::GetPlayer(player);
      if (!u || !p) return;
      const uint32_t population = NonNegative(u->populationCost);
      if (PlayerManager::requirementChecks) {
        // At the limit the entry stays in front without a status, so no narration plays, and the
        // next Step tries again.
        if (UnitManager::CountUnitsOfType(player, e.id) >= u->unitLimit) return;
        if (p->PopulationRoom() < population && population != 0) {
          // If 48 are used, the unit takes 4 and the limit is 100, 52 is below it and more housing
          // would help. With 98 used, 102 is past the limit and housing cannot help.
          status_ = p->populationUsed + population < PlayerManager::PopulationLimit() ? kNeedsHousing
                                                                                       : kPopulationLimit;
          return;
        }
      }
      buildTime_ = NonNegative(u->trainingTime);
      startTime_ = currentTime_;
      running_ = 1;
      // Population is taken when training starts, so entries still waiting in the queue hold none.
      p->populationUsed += population;
      if (building_) building_->SetActivity(Building::kTraining, false);
      return;
    }
    case kTechnique: {
      const TechniqueTypeRecord* t = ProductionTechnique(e.id);
      // A missing record gives time 0, and the entry finishes at the first later Step whose clock
      // has moved on.
      buildTime_ = t ? NonNegative(t->researchTime) : 0;
      startTime_ = currentTime_;
      running_ = 1;
      if (building_) building_->SetActivity(Building::kResearching, false);
      return;
    }
    case kUpgrade: {
      const BuildingTypeRecord* b = ProductionBuildingType(e.id);
      buildTime_ = b ? NonNegative(b->upgradeTime) : 0;
      startTime_ = currentTime_;
      running_ = 1;
      // The target comes from the building's present type, not from the entry's id; BuildingOffers
      // made sure they matched when the entry was queued.
      if (building_ && building_->GetTypeRecord())
        BuildingManager::MorphBuilding(building_, building_->GetTypeRecord()->upgradesTo, building_->GetOwner(), true);
      return;
    }
    default: return;
  }
}

float ProductionQueue::GetProgress() const {
  if (!running_) return 0.0f;
  const uint32_t duration = fastProduction ? kFastProductionMs : buildTime_;
  // Avoids dividing by zero. Otherwise 1000 ms passed of 4000 gives 0.25.
  if (duration == 0) return 1.0f;
  return float(currentTime_ - startTime_) / float(duration);
}

uint32_t ProductionQueue::GetBuildTime(uint32_t index) const {
  if (index >= kCapacity) return 0;
  const Entry& e = entries_[index];
  switch (e.kind) {
    case kUnit:
      if (const UnitTypeRecord* u = ProductionUnitType(e.id)) return NonNegative(u->trainingTime);
      return 0;
    case kTechnique:
      if (const TechniqueTypeRecord* t = ProductionTechnique(e.id)) return NonNegative(t->researchTime);
      return 0;
    case kUpgrade:
      if (const BuildingTypeRecord* b = ProductionBuildingType(e.id)) return NonNegative(b->upgradeTime);
      return 0;
    default: return 0;
  }
}
