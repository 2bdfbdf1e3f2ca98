// The building's side of production: what a finished entry brings, refunds
// and the undoing of an upgrade.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionRules.h"
#include "buildings/TechniqueManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

// Hint numbers and a unit type id. kTrainedHint and kHintedUnitType are both 72 but index
// different things, so changing one must not change the other.
constexpr int32_t kTrainingHint = 11;
constexpr int32_t kTrainedHint = 72;
constexpr int32_t kHintedUnitType = 72;
constexpr int32_t kTrainedSpeechEvent = 18;
constexpr uint32_t kQueueOrders = 0;

BuildingServices& Services() { return BuildingServices::Installed(); }

// A null record or a negative cost counts as 0, so the cast to unsigned cannot wrap into a huge
// population.
uint32_t Population(const UnitTypeRecord* u) { return u && u->populationCost > 0 ? uint32_t(u->populationCost) : 0u; }

// Null for an unknown player, a missing side record or one not marked present, so callers need to
// test only the returned pointer.
const PlayerSideRecord* SideOf(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  const PlayerSideRecord* side = p ? GetPlayerSideRecord(p->side) : nullptr;
  return side && side->present ? side : nullptr;
}

void Narrate(int32_t narration) {
  if (narration != -1 && Services().playNarration) Services().playNarration(narration);
}

void Finished(const Building& b, int32_t kind, int32_t id) {
  if (Services().productionFinished) Services().productionFinished(b, kind, id);
}

}  // namespace

bool Building::HasDeferredActivity() const { return typeRecord_ && typeRecord_->deferredActivity; }

// Pays back what the entry itself recorded, not the type's current price. The index is tested for
// a negative value before the unsigned cast. The entry stays in the queue; this only reads it.
void Building::RefundEntry(int32_t index) {
  const ProductionQueue::Entry* e = index >= 0 ? queue_.At(uint32_t(index)) : nullptr;
  Player* p = PlayerManager::GetPlayer(owner_);
  if (!e || !p) return;
  p->AddFood(e->food, false);
  p->AddOre(e->ore, false);
  p->AddPower(e->power);
  // Only a unit entry at the front of a running queue gives population back. A unit waiting at
  // index 1 returns its food, ore and power but no population.
  if (e->kind == ProductionQueue::kUnit && index == 0 && queue_.IsRunning())
    p->ReleasePopulation(Population(ProductionUnitType(e->id)));
}

// While an upgrade runs, the building already carries the upgraded type's record, so going back
// means morphing to the type that record names as its origin.
void Building::CancelUpgrade() {
  if (!typeRecord_) return;
  BuildingManager::MorphBuilding(this, typeRecord_->upgradedFrom, owner_, true);
}

// During a running upgrade at the front of the queue this answers with the earlier type, since
// typeRecord_ is already the new one. If that lookup fails, the current record is returned.
const BuildingTypeRecord* Building::HeldTypeRecord() const {
  if (!typeRecord_ || !queue_.IsRunning() || queue_.GetEntryKind(0) != ProductionQueue::kUpgrade) return typeRecord_;
  const BuildingTypeRecord* from = ProductionBuildingType(typeRecord_->upgradedFrom);
  return from ? from : typeRecord_;
}

void Building::RefreshUpgradeLook() { SelectAnimation(); }

// Progress 0.3 picks animation 19, 0.5 picks 17 and 1.0 picks 0. A model lacking either 17 or 19
// keeps whatever it is playing.
void Building::ShowUpgradeProgress(float progress) {
  if (!HasAnimation(19) || !HasAnimation(17)) return;
  const int32_t look = progress >= 1.0f ? 0 : progress >= 0.5f ? 17 : 19;
  // Repeated calls within one stage do not start the same animation again.
  if (look != animation_) PlayAnimation(look, -1);
}

// Applies the entry's result for any owner; the local flag gates only hints, speech, narration and
// notices, never the simulated outcome.
void Building::CompleteProductionEntry(const ProductionQueue::Entry& entry) {
  const bool local = owner_ == PlayerManager::GetLocalPlayerIndex();
  switch (entry.kind) {
    case ProductionQueue::kUnit: {
      // Out of the exit bone facing away from the building, in the world.
      Z_Matrix bone;
      // Stays identity without a model or exit bone, so the unit then appears at the building's
      // own origin, still turned round.
      bone.Identity();
      if (modelCreated_ && exitAttachment_ >= 0) bone = model_.GetBoneMatrix(uint32_t(exitAttachment_), true);
      Z_Matrix turn;
      turn.Identity();
      // Negating x and y is a half turn about z: a facing of (1, 0) becomes (-1, 0) and height is
      // untouched.
      turn.m[0][0] = -1.0f;
      turn.m[1][1] = -1.0f;
      // Turned in the bone's own frame: the unit stands at the bone and
      // faces the other way.
      Z_Matrix turned, spawn;
      // The order matters: with the factors swapped, the bone's offset would be turned about the
      // building's origin too, putting the unit on the opposite side.
      Z_Matrix::Multiply(turned, turn, bone);
      Z_Matrix::Multiply(spawn, turned, WorldMatrix());
      Unit* unit = UnitManager::CreateUnit(spawn, owner_, entry.id, 1.0f, UnitManager::kAnySlot, false, true);
      if (!unit) {
        // No unit could be made (the pool is full): the player gets back
        // what the entry paid and the population it held.
        if (Player* p = PlayerManager::GetPlayer(owner_)) {
          p->AddFood(entry.food, false);
          p->AddOre(entry.ore, false);
          p->AddPower(entry.power);
          p->ReleasePopulation(Population(ProductionUnitType(entry.id)));
        }
        // Leaves before Finished, so a refunded unit is not reported as produced.
        return;
      }
      unit->groupTag = groupTag;
      if (local) {
        if (entry.id == kHintedUnitType && Services().isHintShowing && Services().isHintShowing(kTrainingHint)) {
          if (Services().closeHint) Services().closeHint(kTrainingHint);
          if (Services().showHint) Services().showHint(kTrainedHint);
        }
        if (Services().playSpeechEvent) Services().playSpeechEvent(kTrainedSpeechEvent, entry.id);
      }
      // A building without an exit bone has no door to walk out of.
      if (exitAttachment_ >= 0)
        UnitOrderPool::IssueLeaveProductionBuildingAt(unit, GetExitPointFor(unit->radius), 0, 0, kQueueOrders, 0);
      // Only the first rally point is tested for suitability, yet orders for all of them follow,
      // in index order.
      if (!HasRallyPoint() || !IsFirstRallyPointSuitable(unit)) unit->StepAsideIfBlocked(kQueueOrders);
      for (int32_t i = 0; i < rallyPointCount_; ++i) IssueRallyOrder(i, unit);
      if (local && unit->IsHero() && Services().announceHero) Services().announceHero(entry.id);
      if (local && Services().productionNotice) Services().productionNotice(position);
      Finished(*this, entry.kind, entry.id);
      return;
    }
    case ProductionQueue::kTechnique:
      if (Player* p = PlayerManager::GetPlayer(owner_);
          p && entry.id >= 0 && entry.id < int32_t(Player::kTechniqueCount)) {
        // The bit array can be shorter than the technique count, so it is grown before Set; the id
        // was checked against that same count.
        if (p->researchedTechniques.BitCount() < Player::kTechniqueCount)
          p->researchedTechniques.Resize(Player::kTechniqueCount, false);
        p->researchedTechniques.Set(uint32_t(entry.id), true);
      }
      TechniqueManager::Grant(entry.id, owner_);
      if (local) {
        if (const PlayerSideRecord* side = SideOf(owner_)) Narrate(side->researchCompleteNarration);
        if (Services().productionNotice) Services().productionNotice(position);
      }
      Finished(*this, entry.kind, entry.id);
      return;
    case ProductionQueue::kUpgrade:
      // No type change happens here, because the building took the upgraded record before the
      // entry finished.
      if (local && Services().productionNotice) Services().productionNotice(position);
      Finished(*this, entry.kind, entry.id);
      return;
    default: return;
  }
}
