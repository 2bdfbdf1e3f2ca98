// The computer opponent of the demo battle uses its gear by rule as the game
// runs it, in a process of its own, headless: slot 1's shaman, alone by its
// camp at the start, keeps its Vigil (gear 31) from the first update of its
// player, through the battle gear manager's real slot and a gear order; its
// warlord, attacked among three knights, sounds its Horn (gear 2), and not
// while only two stand by it; and gear of every other kind of use the rules
// know, carried by the demo's reaver and leech: a toggle put on when
// attacked and off when near death, gear aimed at an enemy unit, at a point
// among enemies and at an enemy's armed building, and mending gear aimed at
// the hurt carrier itself; a trigger object of player 1's, fired once; and,
// in a picture, the warlord in a fight, its Horn's smoke rising from it. The
// game's trace (VORNS_TRACE) prints each use: unit, gear and moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "control/GameCamera.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "foundation/Z_Matrix.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/GameCameraView.h"
#include "hud/InGameInterface.h"
#include "net/GamePause.h"
#include "render/Z_Rasterizer.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitDemoComputerPlayer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_COMPUTER_GEAR_RUN";
constexpr int32_t kComputer = 1, kShaman = 7, kVigil = 31, kWarlord = 36, kHorn = 2, kKnight = 1;
constexpr int32_t kPlayer0TowerType = 15;
constexpr int32_t kReaver = kit::kDemoReaverType, kLeech = kit::kDemoLeechType, kSnare = kit::kDemoSnareObject;
constexpr int32_t kCloak = kit::kDemoCloakGear, kJavelin = kit::kDemoJavelinGear, kBalm = kit::kDemoBalmGear,
                  kFirepot = kit::kDemoFirepotGear, kSalve = kit::kDemoSalveGear, kRam = kit::kDemoRamGear;

Unit* Create(int32_t player, int32_t type, float x, float y) {
  Z_Matrix at;
  at.Identity();
  at.m[3][0] = x;
  at.m[3][1] = y;
  return UnitManager::CreateUnit(at, player, type, 1.0f, UnitManager::kAnySlot, false, false);
}

Unit* FirstOfType(int32_t player, int32_t type) {
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
    if (u->typeId == type && !u->IsDeadOrDying()) return u;
  return nullptr;
}

BattleGearSlot* SlotOf(const Unit* u, int32_t gear) {
  return u ? BattleGearManager::FindUsedSlot(u->GetBattleGearSlot(gear)) : nullptr;
}

bool InUse(const BattleGearSlot* slot) {
  const BattleGearInstance* g = slot ? slot->Live() : nullptr;
  return g && (g->active || g->recharging);
}

TEST(ComputerGear, TheDemoOpponentUsesGearOfEveryKind) {
  childgame::RunInChildProgram(kRunFlag, "ComputerGearRun.*", 240000, {"VORNS_TRACE=1"});
}

class ComputerGearRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_COMPUTER_GEAR_DIR")) GTEST_SKIP() << "runs in a process of its own (ComputerGear.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
  }
  static bool Within(uint32_t gameMs, const std::function<bool()>& done);
  // The game's trace (VORNS_TRACE) printed this use by slot 1's unit.
  bool Traced(const Unit* u, int32_t gear, const char* action, char moment) const {
    const std::string line = "computer player 1 gear use: unit " + std::to_string(u->handle) + " (type " +
                             std::to_string(u->typeId) + ") gear " + std::to_string(gear) + " " + action +
                             " at moment " + moment + "\n";
    return Log().find(line) != std::string::npos;
  }
  void ExpectTheHerosGearDrawn();
  void ExpectTheOtherKindsOfGearUsed(Unit* knight);
};

TEST_F(ComputerGearRun, TheDemoOpponentUsesGearOfEveryKind) {
  ASSERT_TRUE(StartDemoBattle());
  AIPlayer* ai = AIManager::GetAIPlayer(kComputer);
  ASSERT_NE(ai, nullptr) << "slot 1 is a computer player";
  Unit* shaman = FirstOfType(kComputer, kShaman);
  ASSERT_NE(shaman, nullptr);
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(shaman->GetBattleGearSlot(kVigil));
  ASSERT_NE(slot, nullptr) << "the shaman carries the Vigil in a slot of the manager";
  ASSERT_FALSE(slot->IsActive());
  const bool used = TickUntil(
      [&] {
        const BattleGearInstance* g = slot->Live();
        return g && (g->active || g->recharging);
      },
      60000);
  EXPECT_TRUE(used) << "the Vigil was switched on by the computer player's order";
  EXPECT_GT(ai->abilityUser.uses, 0u);
  EXPECT_TRUE(Traced(shaman, kVigil, "activate", 'U')) << "the game's trace prints each use";

  // The warlord on the open ground north of its fortress, two knights of
  // player 0 beside it: attacked, it keeps its Horn; a third knight and the
  // next attack sound it.
  Unit* warlord = Create(kComputer, kWarlord, 64.0f, 20.0f);
  ASSERT_NE(warlord, nullptr);
  BattleGearSlot* horn = BattleGearManager::FindUsedSlot(warlord->GetBattleGearSlot(kHorn));
  ASSERT_NE(horn, nullptr) << "the warlord carries the Horn in a slot of the manager";
  Unit* knights[3] = {Create(0, kKnight, 66.0f, 20.0f), Create(0, kKnight, 62.0f, 20.0f), nullptr};
  ASSERT_TRUE(knights[0] && knights[1]);
  const auto sounded = [&] {
    const BattleGearInstance* g = horn->Live();
    return g && (g->active || g->recharging);
  };
  // A second of game time after each attack: the fight goes on, nobody
  // falls in it.
  const auto aSecondOrSounded = [&] {
    const uint32_t end = GameClock::Instance().gameTime + 1000;
    TickUntil([&] { return sounded() || GameClock::Instance().gameTime >= end; }, 60000);
    return sounded();
  };
  ASSERT_TRUE(Frames(2));
  AIManager::OnObjectAttacked(warlord->handle, knights[0]->handle);
  EXPECT_FALSE(aSecondOrSounded()) << "two enemies by it are not enough";
  knights[2] = Create(0, kKnight, 64.0f, 22.0f);
  ASSERT_NE(knights[2], nullptr);
  ASSERT_TRUE(Frames(2));
  AIManager::OnObjectAttacked(warlord->handle, knights[0]->handle);
  EXPECT_TRUE(aSecondOrSounded()) << "the Horn was sounded among three";
  EXPECT_TRUE(Traced(warlord, kHorn, "activate", 'A'));
  ExpectTheOtherKindsOfGearUsed(knights[0]);
  ExpectTheHerosGearDrawn();
}

// The computer player's hero in a fight, in a picture, in the open west of
// the fords: the warlord, beset by three of player 0's knights, sounds its
// Horn, whose smoke rises from it, and the warlord is drawn in the fight
// (the picture with it and two without it). The smoke shares the picture
// with the fight's own effects (the knights' Amulet fountains, the dust of
// the swings, the bolts the Horn lends): it is found as the effect playing
// at the warlord, not by its pixels.
void ComputerGearRun::ExpectTheHerosGearDrawn() {
  Unit* warlord = Create(kComputer, kWarlord, 38.0f, 44.0f);
  Unit* knight = Create(0, kKnight, 40.0f, 44.0f);
  ASSERT_TRUE(warlord && knight);
  ASSERT_TRUE(Create(0, kKnight, 38.0f, 46.0f) && Create(0, kKnight, 38.0f, 42.0f));
  BattleGearSlot* horn = SlotOf(warlord, kHorn);
  ASSERT_NE(horn, nullptr);
  InGameInterface::SuspendHud();
  SetSteepView(12.0f);
  GameCamera::Instance().SetTarget(38.0f, 44.0f);
  // A time and then frames: the camera has eased in before the shots.
  const uint32_t until = GameClock::Instance().gameTime + 300;
  ASSERT_TRUE(RunUntil([until] { return GameClock::Instance().gameTime >= until; }));
  AIManager::OnObjectAttacked(warlord->handle, knight->handle);
  ASSERT_TRUE(Within(1000, [&] { return InUse(horn); })) << "the Horn sounded among three";
  // The smoke has risen a little; the fight holds still for the shots.
  const uint32_t risen = GameClock::Instance().gameTime + 600;
  ASSERT_TRUE(RunUntil([risen] { return GameClock::Instance().gameTime >= risen; }));
  GamePause::SetPaused(true);
  ASSERT_TRUE(Frames(2));
  bool smokeAtIt = false;
  for (uint32_t i = 0; i < EffectManager::kSlotCount; ++i) {
    const EffectInstance* e = EffectManager::GetInstance(i);
    smokeAtIt |= e && e->IsActive() && e->GetEffectType() == int32_t(kit::kDemoSmoke) &&
                 e->GetAttachedUnit() == ObjectHandle(warlord->handle);
  }
  EXPECT_TRUE(smokeAtIt) << "the Horn's smoke rises from the warlord";
  ASSERT_FALSE(warlord->IsDeadOrDying());
  EXPECT_TRUE(warlord->isInLineOfSight) << "the knights by it show it to player 0";
  int x = 0, y = 0;
  Z_Rasterizer::WorldToScreen(Z_Vector{warlord->renderPosition.x, warlord->renderPosition.y,
                                       warlord->renderPosition.z + 0.5f, 1.0f},
                              x, y);
  // The warlord: drawn, then left out twice.
  const Shot with = TakeShot("warlord-fights");
  // Left out of the drawing at no opacity (it keeps what it had otherwise).
  warlord->hiddenFromDrawing = 1;
  warlord->drawAlpha = 0.0f;
  const Shot without = TakeShot("warlord-left-out");
  const Shot again = TakeShot("warlord-left-out-again");
  warlord->hiddenFromDrawing = 0;
  ASSERT_TRUE(with.Valid() && without.Valid() && again.Valid());
  ASSERT_TRUE(with.OnScreen(x, y)) << x << "," << y;
  const int changed = childgame::DifferingAround(with, without, x, y, 30, 16);
  const int noise = childgame::DifferingAround(without, again, x, y, 30, 16);
  EXPECT_GT(changed, noise + 15) << "the warlord is drawn: " << changed << " pixels change with it, " << noise
                                 << " without";
  GamePause::SetPaused(false);
}

// Within a few game seconds, or false.
bool ComputerGearRun::Within(uint32_t gameMs, const std::function<bool()>& done) {
  const uint32_t end = GameClock::Instance().gameTime + gameMs;
  TickUntil([&] { return done() || GameClock::Instance().gameTime >= end; }, 60000);
  return done();
}

void ComputerGearRun::ExpectTheOtherKindsOfGearUsed(Unit* knight) {
  // None of the units below picks fights of its own: a fight starts
  // moments of its own (the carriers fight with nothing but their gear, yet
  // would still answer a call for help).
  const auto peaceful = [](Unit* u) {
    if (u) u->noAutoAttackOverride = 1;
    return u;
  };
  // The leech alone by player 1's pig farm: hurt to 0.6 it takes its Balm (the
  // lowest ally under 0.7, itself), and the Salve only below 0.4.
  Unit* leech = peaceful(Create(kComputer, kLeech, 60.0f, 58.0f));
  ASSERT_NE(leech, nullptr);
  BattleGearSlot* salve = SlotOf(leech, kSalve);
  BattleGearSlot* balm = SlotOf(leech, kBalm);
  ASSERT_TRUE(salve && balm) << "the leech carries its two mending gears in slots of the manager";
  const float most = float(leech->GetMaxHealth());
  leech->SetHealth(0.6f * most);
  EXPECT_TRUE(Within(3000, [&] { return InUse(balm); })) << "the Balm on the hurt leech";
  EXPECT_FALSE(InUse(salve)) << "the Salve waits for less than 0.4";
  leech->SetHealth(0.3f * most);
  EXPECT_TRUE(Within(3000, [&] { return InUse(salve); })) << "the Salve on the leech below 0.4";

  // The reaver by the pig farm. Attacked with nobody by it, it puts on its
  // Cloak (a toggle), and only that; four knights come within 10: at the
  // next update it throws its Javelin at one; attacked again, the Cloak
  // already on, its Firepot at the spot; near death, the Cloak comes off.
  Unit* reaver = peaceful(Create(kComputer, kReaver, 56.0f, 62.0f));
  ASSERT_NE(reaver, nullptr);
  BattleGearSlot* cloak = SlotOf(reaver, kCloak);
  BattleGearSlot* firepot = SlotOf(reaver, kFirepot);
  BattleGearSlot* javelin = SlotOf(reaver, kJavelin);
  ASSERT_TRUE(cloak && firepot && javelin && SlotOf(reaver, kRam));
  ASSERT_TRUE(Frames(2));
  AIManager::OnObjectAttacked(reaver->handle, knight->handle);
  EXPECT_TRUE(Within(1000, [&] { return cloak->IsActive(); })) << "the Cloak put on when attacked";
  EXPECT_FALSE(InUse(firepot) || InUse(javelin)) << "one gear a moment, and no enemy by it";
  for (const auto& [dx, dy] : {std::pair{3.0f, 0.0f}, {-3.0f, 0.0f}, {0.0f, 3.0f}, {0.0f, -3.0f}})
    ASSERT_NE(peaceful(Create(0, kKnight, 56.0f + dx, 62.0f + dy)), nullptr);
  EXPECT_TRUE(Within(3000, [&] { return InUse(javelin); })) << "the Javelin thrown at a knight in reach";
  EXPECT_TRUE(Traced(reaver, kJavelin, "on unit", 'U'));
  EXPECT_FALSE(InUse(firepot));
  AIManager::OnObjectAttacked(reaver->handle, knight->handle);
  EXPECT_TRUE(Within(3000, [&] { return InUse(firepot); })) << "the Firepot among four";
  EXPECT_TRUE(Traced(reaver, kFirepot, "at location", 'A'));
  // Near death among the Firepot's flames the reaver may not live to its
  // player's next turn: that turn is taken at once.
  reaver->SetHealth(0.08f * float(reaver->GetMaxHealth()));
  AIManager::ForceAIUpdate(kComputer, GameClock::Instance().gameTime);
  EXPECT_TRUE(Within(100, [&] { return !cloak->IsActive(); })) << "the Cloak taken off near death";

  // A reaver south of player 0's tower, no enemy unit by it: the Ram at
  // the armed building (its slot comes before the Javelin's).
  Building* tower = nullptr;
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, c); b; b = BuildingManager::NextBuildingOfPlayer(0, c))
    if (b->GetType() == kPlayer0TowerType) tower = b;
  ASSERT_NE(tower, nullptr);
  Unit* rammer = peaceful(Create(kComputer, kReaver, tower->position.x, tower->position.y + 7.0f));
  ASSERT_NE(rammer, nullptr);
  EXPECT_TRUE(Within(5000, [&] { return InUse(SlotOf(rammer, kRam)); })) << "the Ram at player 0's tower";
  EXPECT_TRUE(Traced(rammer, kRam, "on building", 'U'));

  // Player 1's snare, a trigger object: fired once, three seconds after it
  // was made, and never again.
  Z_Matrix at;
  at.Identity();
  at.m[3][0] = 52.0f;
  at.m[3][1] = 60.0f;
  Object* snare = ObjectManager::Instance().CreateObject(kSnare, kComputer, at);
  ASSERT_NE(snare, nullptr);
  const uint32_t made = snare->GetCreationTime();
  uint32_t firedAt = 0;
  EXPECT_TRUE(Within(5000, [&] {
    if (snare->IsUsed() && firedAt == 0) firedAt = GameClock::Instance().gameTime;
    return firedAt != 0;
  })) << "the snare fired";
  EXPECT_GE(firedAt - made, 3000u) << "not before three seconds";
  EXPECT_EQ(snare->InnateGearCount(), 1u) << "its gear used once";
  Within(2000, [] { return false; });
  EXPECT_EQ(snare->InnateGearCount(), 1u) << "and never again";
}

}  // namespace
