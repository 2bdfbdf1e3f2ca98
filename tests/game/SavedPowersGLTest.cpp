// The demo battle's powers through a quick save and a quick load in the
// running game: a rock circle cast through the game command, a growing magic
// band, a battle gear recharging under the clock wipe over its button, the
// places of power and a sound queued two seconds ahead come back; before the
// first tick after the load block 9 is written again as it was read, the
// sound plays two seconds of game time after the load, and the same file
// loaded twice goes on alike, tick for tick.
// SavedPowersGame.* runs SavedPowersRun.* in a child test program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "game/DeferredEventQueue.h"
#include "game/GameClock.h"
#include "game/SavedGameHooks.h"
#include "net/GameCommands.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"
#include "ui/ClockWipe.h"
#include "ui/ClockWipeManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace saved_powers_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_POWERS_RUN";
constexpr int32_t kRockCircle = 8;
constexpr int32_t kSound = 3;
std::vector<std::string> g_compared;
std::vector<int32_t> g_played;

TEST(SavedPowersGame, ASpellABandARechargeAndASoundAheadComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedPowersRun.SpellBandRechargeAndSound");
}

class SavedPowersRun : public childgame::SavedGameChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_POWERS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedPowersGame.*)";
  }
  // A used gear slot whose instance recharges for a while once used.
  static BattleGearSlot* RechargingKind() {
    for (int32_t i : BattleGearManager::UsedSlots()) {
      BattleGearSlot* slot = BattleGearManager::FindUsedSlot(i);
      BattleGearInstance* g = slot ? slot->Live() : nullptr;
      if (g && g->record && g->record->rechargeTime >= 5.0f) return slot;
    }
    return nullptr;
  }
};

TEST_F(SavedPowersRun, SpellBandRechargeAndSound) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(300));
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  UnitManager::Cursor cursor = nullptr;
  const Unit* mine = UnitManager::GetFirstPlayerUnit(local, cursor);
  ASSERT_NE(mine, nullptr) << "the demo battle gives the local player units";
  // The rock circle beside the local unit, cast as the player's command is,
  // with the power it costs.
  Player& caster = *PlayerManager::GetPlayer(local);
  caster.SetPowerStore(caster.powerStore + 1000.0f * float(PlayerManager::PowerScale()));
  const Z_Vector at{mine->position.x + 10.0f, mine->position.y + 4.0f, 0.0f, 1.0f};
  GameCommands::AddCastGlobalSpellCommand(local, uint16_t(kRockCircle), object_handle::kNone, at);
  ASSERT_TRUE(TickUntil([] { return GlobalSpellManager::RunningCount() >= 1; }, 60000)) << "the cast ran";
  const GlobalSpell* circle = GlobalSpellManager::FindRunning(kRockCircle, local);
  ASSERT_NE(circle, nullptr);
  EXPECT_NE(circle->effect, 0u) << "the circle raises its dust";
  // A band growing over ten seconds a little way off.
  const Z_Vector centre{mine->position.x - 12.0f, mine->position.y, 0.0f, 1.0f};
  ASSERT_NE(GrowingMagicRadiusManager::Create(3, local, centre, 0.0f, 1.0f, 8.0f, 9.0f, 10000), nullptr);
  // A gear that recharges, with the clock wipe over its button.
  BattleGearSlot* slot = RechargingKind();
  ASSERT_NE(slot, nullptr) << "the demo battle's gear has one that recharges";
  slot->Live()->StartRecharge();
  ClockWipeManager& wipes = ClockWipeManager::Global();
  ClockWipe* wipe = wipes.Get(wipes.Allocate());
  ASSERT_NE(wipe, nullptr);
  wipe->x = 100.0f;
  wipe->y = 400.0f;
  wipe->width = wipe->height = 32.0f;
  wipe->durationMs = slot->Live()->rechargeTime;
  wipe->SetLinkedGear(slot->index);
  slot->SetRechargeIndicator(wipe);
  ASSERT_TRUE(TickFor(1500));
  ASSERT_EQ(slot->Live()->recharging, 1);
  // The frames move the wipe on.
  ASSERT_TRUE(RunUntil([&] { return wipe->progress > 0.0f; }, 30000));
  const int32_t slotIndex = slot->index;
  const int32_t wipeKey = wipe->key;
  // A sound two seconds ahead.
  const uint32_t savedAt = GameClock::Instance().gameTime;
  ASSERT_NE(DeferredEventQueue::Instance().ScheduleSound(savedAt + 2000, kSound, 0.5f), nullptr);
  const uint32_t places = PlaceOfPowerManager::ActiveCount();
  std::printf("places of power: %u\n", places);
  const uint32_t spells = GlobalSpellManager::RunningCount();
  const size_t rocks = circle->rocks.size();
  const uint32_t bands = GrowingMagicRadiusManager::ActiveCount();
  const uint32_t events = DeferredEventQueue::Instance().PendingCount();
  const float charge = slot->Live()->rechargeProgress;

  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  EXPECT_EQ(GlobalSpellManager::RunningCount(), spells);
  const GlobalSpell* back = GlobalSpellManager::FindRunning(kRockCircle, local);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->rocks.size(), rocks);
  EXPECT_NE(back->sound, 0u) << "the circle's sound runs again";
  EXPECT_NE(back->effect, 0u) << "and its dust rises again";
  EXPECT_EQ(GrowingMagicRadiusManager::ActiveCount(), bands);
  EXPECT_EQ(PlaceOfPowerManager::ActiveCount(), places);
  EXPECT_EQ(DeferredEventQueue::Instance().PendingCount(), events);
  BattleGearSlot* slotBack = BattleGearManager::FindUsedSlot(slotIndex);
  ASSERT_NE(slotBack, nullptr);
  ASSERT_NE(slotBack->Live(), nullptr);
  EXPECT_EQ(slotBack->Live()->recharging, 1);
  EXPECT_EQ(slotBack->Live()->rechargeProgress, charge);
  ASSERT_NE(slotBack->rechargeIndicator, nullptr) << "the wipe is tied to its slot again";
  EXPECT_EQ(slotBack->rechargeIndicator->key, wipeKey);
  for (int32_t p = 0; p < 10; ++p) {
    if (const Player* player = PlayerManager::GetPlayer(p)) {
      EXPECT_EQ(player->ownsPlaceOfPower != 0, PlaceOfPowerManager::PlayerOwnsAny(p)) << p;
    }
  }
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 9 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("block 9 differs"), std::string::npos) << lines;

  // The sound plays two seconds of game time after the save, not before; the
  // wipe goes on with its gear.
  DeferredEventQueue::InstalledHandlers().playSound = [](int32_t sound, float) { g_played.push_back(sound); };
  g_played.clear();
  ASSERT_TRUE(TickUntil([&] { return GameClock::Instance().gameTime + 100 >= savedAt + 2000; }));
  EXPECT_TRUE(g_played.empty());
  ASSERT_TRUE(TickUntil([&] { return !g_played.empty(); }, 60000));
  EXPECT_GE(GameClock::Instance().gameTime, savedAt + 2000);
  EXPECT_LE(GameClock::Instance().gameTime, savedAt + 2200);
  EXPECT_EQ(g_played, std::vector<int32_t>{kSound});

  // The same file loaded twice goes on alike, tick for tick, mid-spell and mid-band.
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> first = Digests(200);
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> second = Digests(200);
  ASSERT_EQ(first.size(), 200u);
  ASSERT_EQ(second.size(), 200u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
}

}  // namespace saved_powers_game_test
