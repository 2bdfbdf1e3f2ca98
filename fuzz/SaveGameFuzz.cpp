// Any bytes given as a saved game are refused cleanly by the load's parse walk
// (the first part, every block this program keeps, the continuity record), or
// parse whole; then every block is restored in file order and the load ends.
// Either way nothing is held afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/AIManager.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "effects/ProjectileManager.h"
#include "game/DeferredEventQueue.h"
#include "game/FogOfWar.h"
#include "game/GameSetup.h"
#include "game/GroundDecalPool.h"
#include "game/SavedGameHooks.h"
#include "net/MultiplayerSession.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/PathManager.h"
#include "pathing/UnitGroup.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/TimeOfDay.h"
#include "tools/kit/KitDatabase.h"
#include "units/UnitGeneratorPool.h"

namespace {

// The hooks' block entries, records for what the seeds name, and the war
// parties' order pools.
bool Prepare() {
  // The decal pool first: block 2's slot order covers the pool as it stands.
  GroundDecalPool::Global().Init(4, 722, 64, nullptr, nullptr, 0);
  DeferredEventQueue::Instance().Init();  // the powers block's pending events
  SavedGameHooks::Install();
  kit::KitDatabase kdb;
  for (int t = 0; t < 84; ++t) kdb.Add<24>();
  const std::vector<uint8_t> bytes = kdb.TableBytes(24);
  // Weapons 0 and 1 for the projectile records to name.
  kit::KitDatabase weapons;
  weapons.Add<29>().projectile = 0;
  weapons.Add<29>().projectile = 1;
  const std::vector<uint8_t> weaponBytes = weapons.TableBytes(29);
  // Object types 0 and 1, battle gear 0..2 and its definitions 0 and 1,
  // place types and techniques 0 and 1, spell types 0..9, building types and
  // a building weapon for the objects, gear instances, places, spells and
  // buildings to name.
  kit::KitDatabase things;
  things.Add<33>();
  things.Add<33>();
  for (int g = 0; g < 3; ++g) things.Add<26>();
  for (int i = 0; i < 2; ++i) {
    auto& r = things.Add<86>();
    r.firstEntry = r.targetFilter = r.maxPerPlayer = -1;
    things.Add<109>(), things.Add<28>();
  }
  for (int i = 0; i < 10; ++i) things.Add<128>();
  for (int i = 0; i < 41; ++i) things.Add<25>();  // building types 0..40
  things.Add<120>();                                // building weapon 0
  for (int table : {33, 26, 86, 109, 28, 128, 25, 120}) {
    const std::vector<uint8_t> tableBytes = things.TableBytes(table);
    if (!Database::Instance().ReadTable(table, tableBytes.data(), tableBytes.size())) return false;
  }
  return Database::Instance().ReadTable(24, bytes.data(), bytes.size()) &&
         Database::Instance().ReadTable(29, weaponBytes.data(), weaponBytes.size()) && BattleGearDefinitions::Build() &&
         ProjectileManager::Init(nullptr, &SynchronisedRandoms::General()) &&
         WarPartyOrderPool::CreatePools();  // the computer players' war parties take their orders from them
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  (void)ready;
  GameSetup::Instance().Reset();
  MultiplayerSession::gameMode = 0;
  if (SaveGame::LoadImage(std::vector<uint8_t>(data, data + size), "fuzz")) {
    bool ok = true;
    for (uint32_t position = 0; ok && position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      ok = SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored);
    }
    if (ok) SaveGame::EndSavedGameLoad();
    else SaveGame::CloseSavedGame();
    TimeOfDay::Reset();
    CorruptionManager::Clear();
    GroundDecalPool::Global().ReleaseAll();
    UnitGeneratorPool::Clear();
    PlayerManager::DestroyPlayers();
    FogOfWar::Instance().LevelFree();
    ProjectileManager::EndBattle();
    PathManager::LevelReset();
    UnitGroup::LevelReset();
    DynamicObstacleManager::LevelReset();
    BattleGearManager::Reset();
    BattleGearInstancePool::Clear();
    GrowingMagicRadiusManager::Clear();
    DeferredEventQueue::Instance().Reset();
    AIManager::Destroy();
    WarPartyOrderPool::Orders().ResetAll();
    WarPartyOrderPool::Actions().ResetAll();
  } else if (SaveGame::LastLoadFailure().empty()) {
    __builtin_trap();  // a refusal always says why
  }
  if (SaveGame::IsLoading() || SaveGameHeader::current || SaveGame::Capacity(0) != 10) __builtin_trap();
  return 0;
}
