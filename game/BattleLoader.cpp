#include "game/BattleLoader.h"

#include "buildings/PlayerManager.h"
#include "game/BattlePathing.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "game/World.h"
#include "scene/SynchronisedRandoms.h"

std::atomic<uint8_t> BattleLoader::loading{0};

bool BattleLoader::Start(Kind k) {
  kind = k;
  result.store(0);
  loading.store(1);
  if (callback_ == 0) callback_ = worker.AddCallback(&BattleLoader::LoadTick, this, nullptr);
  return worker.Start(false, 0);
}

void BattleLoader::Stop() { worker.Stop(); }

void BattleLoader::LoadTick(void* self, void*) {
  BattleLoader* loader = static_cast<BattleLoader*>(self);
  if (!loading.load()) return;
  bool ok = loader->kind == Kind::MainMenu ? true : LoadBattle();
  loader->result.store(ok ? 1 : 0);
  loading.store(0);
}

bool BattleLoader::LoadBattle() {
  GameSetup& setup = GameSetup::Instance();
  SynchronisedRandoms::Seed(setup.seed);
  World& world = World::Battle();
  if (!world.Load(setup.mapPath)) {
    trace::Line("map failed:", world.LoadFailure());
    return false;
  }
  if (!BattlePathing::Build(world)) return false;
  world.CreateMapLights();
  world.CreateGroundDecals();
  PlayerManager::Reset();
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    const GameSetup::Slot& slot = setup.slots[i];
    if (slot.kind != 1 && slot.kind != 3) continue;
    PlayerRecord& p = PlayerManager::players[i];
    p.exists = 1;
    p.active = 1;
    p.computer = slot.kind == 1;
    p.team = slot.team == 0 ? -1 : static_cast<int32_t>(slot.team);
  }
  return true;
}
