#include "game/PlayerFactors.h"

#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "pathing/MovementClassTable.h"

namespace {

// The difficulty record's values for a player hostile to the human slot; null
// when the difficulty does not apply to this player.
const TwoValueRecord* DifficultyRecordFor(int32_t player) {
  if (GameSettings::Instance().gameType >= 3) return nullptr;
  const int32_t human = GetHumanPlayerSlot();
  if (human < 0 || player == human || !PlayerManager::AreEnemies(player, human)) return nullptr;
  return GetDifficultyLevelRecord(GameSettings::Instance().difficulty);
}

const TwoValueRecord* SlotLevelRecord(int32_t player) {
  if (player < 0 || player >= GameSetup::kSlotCount) return nullptr;
  return GetTable139Record(static_cast<int32_t>(GameSetup::Instance().slots[player].handicap));
}

// One of a factor record's two floats; 1.0 without the record.
float FactorOf(const TwoValueRecord* r, bool second) {
  if (!r) return 1.0f;
  return (second ? r->value2 : r->value1).Float();
}

}  // namespace

int32_t GetHumanPlayerSlot() {
  const GameSetup& setup = GameSetup::Instance();
  for (int i = 0; i < GameSetup::kSlotCount; ++i)
    if (setup.slots[i].kind == 3) return i;
  return -1;
}

float GetDifficultyFactorFor(int32_t player) { return FactorOf(DifficultyRecordFor(player), true); }
float GetDifficultyFactor2For(int32_t player) { return FactorOf(DifficultyRecordFor(player), false); }
float GetPlayerSlotLevelFactor(int32_t player) { return FactorOf(SlotLevelRecord(player), true); }
float GetPlayerSlotLevelFactor2(int32_t player) { return FactorOf(SlotLevelRecord(player), false); }

int32_t GetCommonMovementClass(int32_t a, int32_t b) { return MovementClassTable::CommonClass(a, b); }
