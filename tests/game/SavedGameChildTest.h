#pragma once
// The child-game fixture of the saved-game tests: the quick load of the
// quick-save file until the loaded battle runs, and each tick's digest for a
// run of ticks (two loads of one file must give the same run).
#include <cstdint>
#include <vector>

#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameStateDigest.h"
#include "game/SavedGameHooks.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"

namespace childgame {

class SavedGameChildTest : public ChildGameTest {
 protected:
  bool Reload() {
    Application& app = Application::Instance();
    if (!SavedGameHooks::QuickLoad()) return false;
    return RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000) &&
           RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000);
  }
  static std::vector<uint64_t> Digests(uint32_t ticks) {
    std::vector<uint64_t> out;
    GameClock& clock = GameClock::Instance();
    for (uint32_t i = 0; i < ticks; ++i) {
      const uint32_t next = clock.tickCount + 1;
      if (!TickUntil([&] { return clock.tickCount >= next; })) break;
      out.push_back(GameStateDigest::Compute());
    }
    return out;
  }
};

}  // namespace childgame
