/*
 * Keeps the switches and difficulty levels that decide what a building costs, and takes payment
 * for it. PayForBuilding looks up the type's costs, has them scaled for a computer player and
 * compares them with the player's stocks before it spends.
 */
#include "buildings/ConstructionRules.h"

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

bool ConstructionRules::costsEnabled_ = true;
bool ConstructionRules::instantBuild_ = false;
int32_t ConstructionRules::difficulty_[ConstructionRules::kPlayerCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void ConstructionRules::Reset() {
  costsEnabled_ = true;
  instantBuild_ = false;
  for (int32_t& d : difficulty_) d = -1;
}

void ConstructionRules::ToggleCostsAndInstantBuild() {
  // Each switch flips by itself, so they stay opposite only if they were opposite before.
  costsEnabled_ = !costsEnabled_;
  instantBuild_ = !instantBuild_;
}

void ConstructionRules::SetDifficulty(int32_t player, int32_t difficulty) {
  if (player >= 0 && player < kPlayerCount) difficulty_[player] = difficulty;
}

int32_t ConstructionRules::GetDifficulty(int32_t player) {
  return player >= 0 && player < kPlayerCount ? difficulty_[player] : -1;
}

void ConstructionRules::ScaleCostsForDifficulty(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power) {
  if (!PlayerManager::IsComputerPlayer(player)) return;
  float factor;
  switch (GetDifficulty(player)) {
    case 1: factor = 0.85f; break;
    case 2: factor = 0.5f; break;
    case 3: factor = 0.01f; break;
    default: return;  // 0 and any other level: 1.0
  }
  // The cast drops the fraction: a cost of 150 at 0.85 is 127.5 and becomes 127.
  food = static_cast<uint32_t>(static_cast<float>(food) * factor);
  ore = static_cast<uint32_t>(static_cast<float>(ore) * factor);
  power = static_cast<uint32_t>(static_cast<float>(power) * factor);
}

bool ConstructionRules::PayForBuilding(int32_t player, int32_t buildingType) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p || buildingType < 0 || buildingType >= Building::kTypeCount) return false;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(buildingType);
  if (!r || !r->present) return false;
  // Tested after the lookups, so an unknown player or type fails even with costs off.
  if (!costsEnabled_) return true;
  // The record's costs are unsigned amounts.
  uint32_t food = static_cast<uint32_t>(r->cost1), ore = static_cast<uint32_t>(r->cost2),
           power = static_cast<uint32_t>(r->cost3);
  ScaleCostsForDifficulty(player, food, ore, power);
  // All three are compared before any is spent, so a refusal takes nothing; a cost equal to the
  // stock is accepted.
  if (food > p->food || ore > p->ore || power > p->powerUnits) return false;
  p->SpendFood(food);
  p->SpendOre(ore);
  p->SpendPower(power);
  return true;
}
