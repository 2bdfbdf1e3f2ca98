#include "game/BattleLoader.h"

#include <cstring>
#include <string>

#include "buildings/PlayerManager.h"
#include "game/GameSetup.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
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

bool BattleLoader::FindMapFile(const char16_t* name, char* hostPath, unsigned size) {
  if (!hostPath || size == 0) return false;
  hostPath[0] = 0;
  Z_String text(name);
  if (!GameSetup::IsBareFileName(text)) return false;
  std::string narrow = text.GetNarrow();
  static const char* const kFolders[] = {"Levels\\", "Levels\\Multiplayer\\"};
  for (const char* folder : kFolders) {
    std::string host = platform::ResolvePath(platform::BaseFolder() + std::string(folder) + narrow);
    if (platform::IsRegularFile(host) && host.size() < size) {
      std::memcpy(hostPath, host.c_str(), host.size() + 1);
      return true;
    }
  }
  return false;
}

bool BattleLoader::LoadBattle() {
  GameSetup& setup = GameSetup::Instance();
  char path[1024];
  if (!FindMapFile(setup.mapPath.GetWide(), path, sizeof path)) return false;
  SynchronisedRandoms::Seed(setup.seed);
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
