// The players (block 5) and the line of sight (block 10) of saved games,
// through the hooks' entries: kit files of the older record versions and slot
// counts, the program's own save loaded and saved again, and the damaged
// forms each refused before anything of the running battle changes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/CorruptionManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "script/ScriptManager.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/GameStateDigest.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "game/SavedGameHooks.h"
#include "net/MultiplayerSession.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedBuildings.h"
#include "tools/kit/KitSavedCamera.h"
#include "tools/kit/KitSavedComputerPlayers.h"
#include "tools/kit/KitSavedInterface.h"
#include "tools/kit/KitSavedScenery.h"
#include "tools/kit/KitSavedSelection.h"
#include "tools/kit/KitSavedPowers.h"
#include "tools/kit/KitSavedMotion.h"
#include "tools/kit/KitSavedWorld.h"
#include "tools/kit/KitSavedObjects.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Weather.h"
#include "units/UnitGeneratorPool.h"

namespace saved_players_fog_test {

// The fog's grid in these tests: 9 x 9 vertices, three bitmap words.
constexpr uint32_t kVerts = 9, kWords = 3;
// Put into the power store, the area centre and a reveal position below, where the parse walk has
// to refuse any value that is not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Needs 81 bits for its 9 x 9 vertices, and 3 words of 32 bits hold 96. A failed ASSERT in here
// leaves only this helper: the failure is recorded, but the caller runs on.
void SetUpGrid() { ASSERT_TRUE(FogOfWar::Instance().LevelInit(kVerts, kVerts, 4.0f, 0xFF808080u, 0.3f)); }

// Runs the block's registered writer alone, into memory, so a test can compare exact bytes without
// building a whole file. The writer is looked up by position, which need not equal the block
// number. If it fails, the test is marked failed and whatever bytes were written still come back.
std::vector<uint8_t> Written(uint32_t block) {
  Z_ByteWriter out;
  EXPECT_TRUE(SaveGameBlocks::At(SaveGameBlocks::PositionOf(block))->writer(out));
  return out.Bytes();
}

// Every field a player record and its continuity section hold.
std::string Dump(const Player& p) {
  // Longer text would be cut by snprintf, not written past the end. The %g fields show six
  // significant digits, so smaller float differences do not appear here; the round-trip test also
  // compares the bytes of block 5 for that.
  char text[1024];
  std::string s;
  // The comma keeps neighbouring counters apart; without it 1 and 23 would read the same as 12 and
  // 3.
  for (uint32_t i = 0; i < PlayerStatistics::kCounterCount; ++i) s += std::to_string(p.statistics.Get(i)) + ",";
  std::snprintf(text, sizeof text,
                "|%d %d %x %x %u%u%u%u %08x t%d s%d (%g %g %g %g) %s %u%u%u lv%d cd%d/%d/%u up%u pw%u/%g f%u o%u "
                "caps%u/%u pop%u/%u/%u area%g (%g %g %g %g)%u pause%u pp%d/%u gm%u ce%u dl%d st%u mo%d|",
                p.index, p.indexCopy, p.neutralMask, p.allianceMask, p.active, p.created, p.computer, p.defeated,
                p.colour, p.team, p.side, double(p.startPosition.x), double(p.startPosition.y),
                double(p.startPosition.z), double(p.startPosition.w), p.name.GetNarrow(), p.hadBuilding,
                p.hasBuildingNow, p.hasUnitNow, p.techniqueLevel, p.countdownState, p.countdownRemaining,
                p.countdownNoticeAccumulator, p.lastUpdateTime, p.powerUnits, double(p.powerStore), p.food, p.ore,
                p.foodCap, p.oreCap, p.populationCapRaw, p.populationCapEffective, p.populationUsed,
                double(p.areaRadius), double(p.areaCentre.x), double(p.areaCentre.y), double(p.areaCentre.z),
                double(p.areaCentre.w), p.hasArea, p.pausesUsed, p.placeOfPowerScore, p.ownsPlaceOfPower,
                p.groupMovementOption, p.countdownEnabled, p.turnDeadline, p.stallCount, p.matchOutcome);
  s += text;
  // Every slot goes in as amount@time, also those not in use, followed by the newest and oldest
  // positions, the count and the sum. A ring that holds the right entries in other slots therefore
  // counts as different.
  for (const Player::IncomeHistory* h : {&p.foodHistory, &p.oreHistory}) {
    for (const Player::Income& e : h->slots) s += std::to_string(e.amount) + "@" + std::to_string(e.time) + " ";
    s += "n" + std::to_string(h->newest) + "o" + std::to_string(h->oldest) + "c" + std::to_string(h->count) + "s" +
         std::to_string(h->sum) + "|";
  }
  for (uint32_t t = 0; t < Player::kTechniqueCount; ++t) s += p.HasTechnique(int32_t(t)) ? "1" : "0";
  s += "|";
  for (uint32_t b = 0; b < p.purchasedBattleGear.BitCount(); ++b) s += p.purchasedBattleGear.Test(b) ? "1" : "0";
  for (const Player::MapPoint& m : p.mapPoints)
    s += " " + std::to_string(m.x) + "," + std::to_string(m.y) + "," + std::to_string(m.z) + "," + std::to_string(m.word);
  for (uint32_t t : p.retrainTime) s += " " + std::to_string(t);
  // Only whether a validator is set goes into the text.
  s += p.placementValidator ? " validator" : " none";
  return s;
}

// Players appear in the order of the active list, so a load that brings back the right players in
// another order fails the comparison too.
std::string DumpPlayers() {
  std::string s = "local " + std::to_string(PlayerManager::GetLocalPlayerIndex()) + " target " +
                  std::to_string(PlayerManager::placeOfPowerTarget) + " checks " +
                  std::to_string(PlayerManager::requirementChecks) + " fate " +
                  std::to_string(PlayerManager::fateAccumulation) + "\n";
  for (auto* n = PlayerManager::activeList.Head(); n; n = n->next) s += Dump(*n->value) + "\n";
  return s;
}

// Gives each player a row of sharing entries, reveal counts and bitmap words. A bitmap that
// GetBitmap returns as null adds nothing, so the text becomes shorter and still differs from one
// that has it.
std::string DumpFog() {
  const FogOfWar& fog = FogOfWar::Instance();
  std::string s = std::to_string(fog.IsEnabled()) + std::to_string(fog.KeepsSight()) + " next " +
                  std::to_string(fog.NextSlot()) + " hash " + std::to_string(fog.StateHash()) + "\n";
  for (uint32_t w = 0; w < fog.WordCount(); ++w) s += std::to_string(fog.ExploredBitmap()[w]) + " ";
  for (int a = 0; a < FogOfWar::kPlayerCount; ++a) {
    s += "\n";
    for (int b = 0; b < FogOfWar::kPlayerCount; ++b) s += std::to_string(fog.ShareEntry(a, b));
    s += " reveals " + std::to_string(fog.RevealAreaCount(a)) + " revealed units " +
         std::to_string(fog.RevealedUnitCount(a));
    for (int which = 0; which < FogOfWar::kBitmapCount; ++which)
      if (const uint32_t* bits = fog.GetBitmap(a, FogOfWar::Bitmap(which)))
        for (uint32_t w = 0; w < fog.WordCount(); ++w) s += " " + std::to_string(bits[w]);
  }
  return s;
}

// The players, the fog, the clock, the weather and the setup are process-wide objects, so state
// would leak from test to test. SetUp therefore clears what an earlier test may have left, and
// TearDown puts the shared values back even when a test stops at a failed ASSERT.
class SavedPlayersAndFog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A small decal pool for block 2 (the game's is made at start-up).
    GroundDecalPool::Global().Init(16, 722, 1000, nullptr, nullptr, 0);
    SavedGameHooks::Install();
    SaveGame::EnableSaveLoad(true);
    Z_ByteWriter record;
    // The setup is filled by writing the demo record to memory and reading it back, so the running
    // battle starts from the same record that the kit files below are built with.
    kit::WriteGameRecord(record, kit::DemoGameRecord(), true);
    Z_ByteReader recordIn(record.Data(), record.Size());
    ASSERT_TRUE(GameSetup::Instance().Load(recordIn, true));
    MultiplayerSession::gameMode = 2;
    Application::Instance().state.store(kStateBattle);
    UnitGeneratorPool::Init();
    // A fixed seed makes every run start from the same random state.
    SynchronisedRandoms::Seed(4321);
    GameClock::Instance().renderTime.Init();
    GameClock::Instance().renderTime.tickLength = 100;
    PlayerManager::DestroyPlayers();
    FogOfWar::Instance().LevelFree();
    ScriptManager::SetGameOver(false);
  }
  // The handle pool goes before the fog and the players. The round-trip test registers an array
  // that is local to its body and no longer exists when this runs, so nothing may look up a
  // building handle until the pool is unregistered.
  void TearDown() override {
    SaveGame::CloseSavedGame();
    UnitHandlesOff();
    FogOfWar::Instance().LevelFree();
    PlayerManager::DestroyPlayers();
    PlayerManager::SetLocalPlayerIndex(0);
    PlayerManager::placeOfPowerTarget = -1;
    PlayerManager::requirementChecks = PlayerManager::fateAccumulation = 1;
    UnitGeneratorPool::Clear();
    Weather::Instance().Clear();
    GameSetup::Instance().Reset();
    MultiplayerSession::gameMode = 0;
    GameClock::Instance().renderTime.Init();
    Application::Instance().state.store(kStateStartUp);
  }
  // TearDown calls this after every test, also after those that registered no pool.
  static void UnitHandlesOff() { UnregisterHandlePool(object_handle::kBuilding); }

  // The load as the battle loader runs it; the fog's level is set up at its
  // step, after the players came back.
  static bool LoadWhole(const std::vector<uint8_t>& bytes) {
    // Hands over a copy, so the caller's bytes stay usable. Damage that the parse walk finds ends
    // the load here, before any block is restored.
    if (!SaveGame::LoadImage(std::vector<uint8_t>(bytes), "test")) return false;
    // Goes by registry position, not by block number, because the order of restoring matters: the
    // grid is made just before block 10 is read, so a bitmap has a map size to be checked against.
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      const uint32_t block = SaveGameBlocks::At(position)->block;
      if (block == 10) SetUpGrid();
      bool restored = false;
      // A failed block ends the load at once, with the earlier blocks already restored and the
      // reason kept in LastLoadFailure. TearDown then closes the saved game.
      if (!SaveGame::ReadSavedBlock(block, restored)) return false;
    }
    // Runs once all blocks are back and before the load is ended.
    PlayerManager::SettleRestored();
    return SaveGame::EndSavedGameLoad();
  }

  // A kit file with the given blocks 5 and 10 and empty others.
  static std::vector<uint8_t> KitFile(const kit::PlayerBlockDesc& players, const kit::FogBlockDesc& fog,
                                      const kit::WorldBlockDesc& world = {}) {
    kit::SavedGameDesc d;
    d.saveVersion = 5;  // no profile GUID
    d.record = kit::DemoGameRecord();
    d.blocks[1] = kit::WorldBlock(world);
    kit::AddDecalBlock(d);  // block 2
    kit::SetWorldVersions(d, world, 2);
    // Copies the versions of both descriptions into the file's version words, so that a case which
    // only changes p.version or f.version gives a file whose table agrees with its blocks.
    kit::SetPlayerAndFogVersions(d, players, fog);
    // The slot count has to be the same in the record, the player block, the fog block and the
    // units block, since it sets the length of their per-player tables. A case that changes it
    // sets both p.slots and f.slots; this line and units.slots below follow the players.
    d.record.slotsWritten = players.slots;
    d.blocks[0] = kit::GameTimeBlock({});
    d.blocks[5] = kit::PlayerBlock(players);
    d.blocks[6] = kit::UnitGeneratorBlock({});
    d.blocks[10] = kit::FogBlock(fog);
    d.blocks[3] = kit::ProjectileBlock({});
    d.blocks[4] = kit::PathingBlock({});
    kit::UnitsBlockDesc units;
    units.slots = players.slots;
    units.withAreas = false;  // save version 5
    d.blocks[12] = kit::UnitsBlock(units);
    kit::AddDefaultLaterBlocks(d);
    return kit::BuildSavedGame(d);
  }

  // Three players with every field moved from its set-up value: Ann at this
  // machine, Bob (a computer, defeated), Nature.
  static void ThreePlayers() {
    // Indices 0, 1 and 9 leave a gap, so a load that numbered the players by their place in the
    // list would put Nature at 2. The last argument comes to 1, 2 and 0.
    for (int32_t i : {0, 1, 9}) {
      Player* p = PlayerManager::SetupPlayer(i, Z_String(i == 0 ? "Ann" : i == 1 ? "Bob" : "Nature"), i == 9 ? 0 : i + 1);
      p->active = p->created = 1;
    }
    Player& ann = PlayerManager::players[0];
    ann.SetAlliedWith(9);
    ann.colour = 0xFFC81E1Eu;
    ann.team = 2;
    ann.startPosition = {12.5f, 20.0f, 3.0f, 1.0f};
    ann.techniqueLevel = 3;
    ann.foodCap = ann.oreCap = 5000;
    ann.food = 420;
    ann.ore = 77;
    ann.powerStore = 1234.5f;
    ann.powerUnits = 12;
    ann.populationCapRaw = 40;
    ann.populationCapEffective = 30;
    ann.populationUsed = 17;
    // Pushes 33 entries into a history of 30 slots, so some slots are used twice and the saved
    // positions are those of a ring that has gone round, not of a list still filling up. The ore
    // history gets one entry for the opposite case.
    for (uint32_t i = 0; i < 33; ++i) ann.foodHistory.Push(i + 1, 100 * i);
    ann.oreHistory.Push(9, 900);
    ann.researchedTechniques.Set(5, true);
    // Bit 69 lies beyond the first 64 and battle gear bit 60 beyond the first 32, so a load that
    // brings back only the first word of either set is noticed.
    ann.researchedTechniques.Set(69, true);
    ann.purchasedBattleGear.Set(60, true);
    ann.retrainTime[42] = 9999;
    ann.areaCentre = {30.0f, 31.0f, 0.0f, 1.0f};
    ann.areaRadius = 44.25f;
    ann.hasArea = ann.hadBuilding = ann.hasBuildingNow = ann.hasUnitNow = 1;
    ann.countdownState = 1;
    ann.countdownRemaining = 5500;
    ann.countdownNoticeAccumulator = 321;
    ann.countdownEnabled = 1;
    ann.lastUpdateTime = 6000;
    ann.pausesUsed = 2;
    ann.placeOfPowerScore = 15;
    ann.ownsPlaceOfPower = 1;
    ann.groupMovementOption = 0;
    ann.turnDeadline = 88;
    ann.stallCount = 3;
    ann.matchOutcome = 1;
    ann.SetMapPoint(4, Z_Vector{1.0f, 2.0f, 3.0f, 0.0f});
    // Index 8 is the last of the nine map points. Its word is set directly and its coordinates
    // stay as they were, while point 4 gets coordinates through the setter.
    ann.mapPoints[8].word = 7;
    ann.statistics.AddTo(PlayerStatistics::kFoodGathered, 500);
    ann.statistics.AddLossToPlayer(1);
    ann.statistics.AddBuildingLostTo(9);
    ann.statistics.Add(18);
    ann.statistics.Add(PlayerStatistics::kSpellsCast);
    Player& bob = PlayerManager::players[1];
    bob.computer = 1;
    bob.defeated = 1;
    bob.team = 10;
    bob.indexCopy = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    PlayerManager::placeOfPowerTarget = 1;
    PlayerManager::requirementChecks = 0;
  }

  // The fog over those players: sharing, switches, reveals and a few seen
  // vertices, computed once.
  static void FogOverThem() {
    // The level has to exist before the sharing, the reveals and the update can work on it.
    SetUpGrid();
    FogOfWar& fog = FogOfWar::Instance();
    fog.ShareLOS(0, 1, true);
    fog.ShareLOS(1, 0, false);
    fog.SetKeepSight(true);
    fog.AddRevealArea(0, 10.0f, 12.0f, 6.0f);
    fog.AddRevealArea(0, 30.0f, 2.0f, 3.0f);
    // A radius of 40000 reaches far past the whole grid, so player 1 sees all of it while player 0
    // sees two small areas. The rows of the two players in the dump thus differ clearly.
    fog.AddRevealArea(1, 20.0f, 20.0f, 40000.0f);
    // Comes last so that the bitmaps to be saved are computed from all the sharing and reveals
    // above.
    fog.Update(2);
  }
};

// The cases of the two records' edge lists, each a kit file loaded whole.
TEST_F(SavedPlayersAndFog, OlderRecordsAndOtherSlotCountsLoad) {
  // One kit file: make changes the default descriptions before the file is built, and check looks
  // at the restored battle afterwards. The first player of an untouched description is Nature,
  // which is why cases that change p.players[0] check players[9].
  struct Case {
    const char* name;
    std::function<void(kit::PlayerBlockDesc&, kit::FogBlockDesc&)> make;
    std::function<void()> check;
  };
  // Sets key, index and indexCopy to the same number, because a record whose index is not its key
  // is refused.
  auto human = [](uint32_t key) {
    kit::PlayerRecordDesc p;
    p.key = uint32_t(key);
    p.index = p.indexCopy = int32_t(key);
    p.name = u"Human";
    p.side = 1;
    p.team = 1;
    return p;
  };
  // The checks run after each load and read the battle through these references, so they see what
  // the latest load left.
  Player& zero = PlayerManager::players[0];
  Player& one = PlayerManager::players[1];
  FogOfWar& fog = FogOfWar::Instance();
  const std::vector<Case> cases = {
      {"a defeated player loads defeated with team 10",
       [&](kit::PlayerBlockDesc& p, kit::FogBlockDesc&) {
         p.players = {human(0), human(1), kit::PlayerRecordDesc{}};
         p.players[1].defeated = 1;
         p.players[1].team = 10;
         // The local player has to be one of the loaded ones or the file is refused, so each case
         // that puts player 0 in the list names it here.
         p.localPlayer = 0;
       },
       [&] {
         EXPECT_EQ(one.defeated, 1);
         EXPECT_EQ(PlayerManager::GetPlayerTeam(1), 10);
         EXPECT_FALSE(PlayerManager::AreAlliedAndUndefeated(1, 0));
         EXPECT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
         EXPECT_EQ(PlayerManager::activeList.Count(), 3u);
       }},
      {"capacity 8 gives per-player words 8 and 9 of 0",
       [&](kit::PlayerBlockDesc& p, kit::FogBlockDesc& f) {
         p.slots = f.slots = 8;
         // Fills every stored counter with 7, so a table word read from the wrong place shows up
         // as a 7 where 0 is expected. The file has words for players 0 to 7 only; 8 and 9 must
         // come back as 0, and the counters behind the table must still land in their own places.
         p.players[0].statistics.fill(7);
         // An 8 x 8 table with every entry 2, which means never. Pairs with player 8 or 9 are not
         // in the file and get the default, when allied.
         f.share.assign(64, 2);
       },
       [&] {
         const Player& nature = PlayerManager::players[9];
         EXPECT_EQ(nature.statistics.GetUnitsLostTo(7), 7u);
         EXPECT_EQ(nature.statistics.GetBuildingsLostTo(7), 7u);
         for (int32_t i : {8, 9}) {
           EXPECT_EQ(nature.statistics.GetUnitsLostTo(i), 0u);
           EXPECT_EQ(nature.statistics.GetBuildingsLostTo(i), 0u);
         }
         EXPECT_EQ(nature.statistics.BuildingsDestroyed(), 7u);
         EXPECT_EQ(fog.ShareEntry(7, 7), FogOfWar::kShareNever);
         EXPECT_EQ(fog.ShareEntry(8, 0), FogOfWar::kShareWhenAllied);
         EXPECT_EQ(fog.ShareEntry(0, 9), FogOfWar::kShareWhenAllied);
       }},
      {"capacity 12 drops two words of each table",
       [&](kit::PlayerBlockDesc& p, kit::FogBlockDesc& f) {
         p.slots = f.slots = 12;
         // With 12 slots the first table starts at word 8 and the second at word 24, so player 9's
         // losses sit in words 17 and 33. A reader that took ten words per table would look for
         // the second one two words too early.
         p.players[0].statistics[8 + 9] = 5;
         p.players[0].statistics[24 + 9] = 6;
         p.players[0].beyondTenth = 0xBAD;
         f.share.assign(144, 2);
         // The row length is the file's slot count, so the entry of player 0 for player 1 is word
         // 0 * 12 + 1. The reader must step by 12 and keep the first ten of each row.
         f.share[0 * 12 + 1] = 1;
         f.reveals[3] = {{5, 8.0f, 8.0f}};
       },
       [&] {
         const Player& nature = PlayerManager::players[9];
         EXPECT_EQ(nature.statistics.GetUnitsLostTo(9), 5u);
         EXPECT_EQ(nature.statistics.GetBuildingsLostTo(9), 6u);
         EXPECT_STREQ(nature.name.GetNarrow(), "Nature");
         EXPECT_EQ(fog.ShareEntry(0, 1), FogOfWar::kShareAlways);
         EXPECT_EQ(fog.ShareEntry(9, 9), FogOfWar::kShareNever);
         EXPECT_EQ(fog.RevealAreaCount(3), 1u);
       }},
      {"a version-3 player reads its old lists and keeps the reset population cap",
       [&](kit::PlayerBlockDesc& p, kit::FogBlockDesc&) {
         p.version = 3;
         p.players = {human(0), kit::PlayerRecordDesc{}};
         p.players[0].oldLists[0] = {1, 2, 3};
         p.players[0].oldLists[1] = {4};
         p.players[0].populationCap = 25;
         // Must not turn up after the load: the check wants a raw cap of 0, as in a cleared
         // record, while the 25 above comes back as the effective cap.
         p.players[0].rawPopulationCap = 99;
         // Comes back as the place-of-power score.
         p.players[0].wordD = 31;
         p.players[0].countdownEnabled = 1;
         p.players[0].vectors[2] = {4.0f, 5.0f, 6.0f, 8};
         p.localPlayer = 0;
       },
       [&] {
         EXPECT_EQ(zero.populationCapEffective, 25u);
         EXPECT_EQ(zero.populationCapRaw, 0u);
         EXPECT_EQ(zero.placeOfPowerScore, 31);
         EXPECT_EQ(zero.countdownEnabled, 1);
         EXPECT_EQ(zero.mapPoints[2].y, 5.0f);
         EXPECT_EQ(zero.mapPoints[2].word, 8u);
         EXPECT_EQ(zero.team, -1) << "the team comes with version 9";
         EXPECT_EQ(zero.groupMovementOption, 1) << "a cleared record's";
       }},
      {"a version-1 player and manager: no later fields, no target",
       [&](kit::PlayerBlockDesc& p, kit::FogBlockDesc&) {
         // The two values set below have no place in version 1, so the checks expect the reset
         // ones: countdown off and target -1.
         p.version = p.managerVersion = 1;
         p.players[0].countdownEnabled = 1;
         p.placeOfPowerTarget = 4;
       },
       [&] {
         EXPECT_EQ(PlayerManager::players[9].countdownEnabled, 0);
         EXPECT_EQ(PlayerManager::placeOfPowerTarget, -1);
       }},
      {"more than 30 history entries and 9 vectors: the surplus is dropped",
       [&](kit::PlayerBlockDesc& p, kit::FogBlockDesc&) {
         p.version = 4;
         p.players[0].history.assign(32, {1, 2, 3, 4});
         // Each entry holds food amount, food time, ore amount and ore time. Index 29 is the last
         // one kept, so its 5 and 8 must arrive in slot 29, and entries 30 and 31 are read past.
         p.players[0].history[29] = {5, 6, 7, 8};
         // Newest, oldest and count for food, the same three for ore, then the two sums. The sums
         // are taken as stored: the ore slots add up to 29 * 3 + 7 = 94, yet the check wants 600.
         p.players[0].bookkeeping = {29, 0, 30, 29, 0, 30, 300, 600};
         p.players[0].vectors.assign(11, {1.0f, 1.0f, 1.0f, 1});
         p.players[0].vectors[8].word = 9;
         // The file states the width of each bit set itself. After the load the technique set must
         // have the program's own width again, with bit 63 of the stored 64 still set.
         p.players[0].bitCounts = {64, 70, 500};
         p.players[0].techniques = {3, 63};
       },
       [&] {
         const Player& nature = PlayerManager::players[9];
         EXPECT_EQ(nature.foodHistory.slots[29].amount, 5u);
         EXPECT_EQ(nature.oreHistory.slots[29].time, 8u);
         EXPECT_EQ(nature.foodHistory.count, 30u);
         EXPECT_EQ(nature.oreHistory.sum, 600u);
         EXPECT_EQ(nature.mapPoints[8].word, 9u);
         EXPECT_TRUE(nature.HasTechnique(63));
         EXPECT_EQ(nature.researchedTechniques.BitCount(), Player::kTechniqueCount);
       }},
      {"fog switched off loads off",
       [&](kit::PlayerBlockDesc&, kit::FogBlockDesc& f) { f.flags = {0, 0, 0}; },
       [&] {
         EXPECT_FALSE(fog.IsEnabled());
         // With the fog off every position counts as seen, even for a player with nothing there.
         EXPECT_TRUE(fog.IsPositionInLOS(9, 1.0f, 1.0f));
       }},
      {"sharing between two players survives",
       [&](kit::PlayerBlockDesc& p, kit::FogBlockDesc& f) {
         p.players = {human(0), human(1), kit::PlayerRecordDesc{}};
         // In the file 0 stands for when allied, 1 for always and 2 for never. The two directions
         // of a pair are separate entries, so 0 to 1 and 1 to 0 get different values here.
         f.share.assign(100, 0);
         f.share[0 * 10 + 1] = 1;
         f.share[1 * 10 + 0] = 2;
         // Sets the first and the last vertex: bit 16 of word 2 is vertex 2 * 32 + 16 = 80, the
         // last of 81.
         f.bitmap = {0x1u, 0, 0x10000u};
       },
       [&] {
         EXPECT_EQ(fog.ShareEntry(0, 1), FogOfWar::kShareAlways);
         EXPECT_EQ(fog.ShareEntry(1, 0), FogOfWar::kShareNever);
         EXPECT_EQ(fog.ShareEntry(1, 9), FogOfWar::kShareWhenAllied);
         EXPECT_EQ(fog.ExploredBitmap()[2], 0x10000u);
       }},
      {"fog of version 2 skips its K words",
       [&](kit::PlayerBlockDesc&, kit::FogBlockDesc& f) {
         f.version = 2;
         // The two reveal areas are found only if exactly these three words are passed over.
         f.oldWords = {7, 8, 9};
         f.reveals[0] = {{6, 10.0f, 12.0f}, {3, 1.0f, 2.0f}};
       },
       [&] { EXPECT_EQ(fog.RevealAreaCount(0), 2u); }},
      {"fog of version 1 has no reveal lists",
       [&](kit::PlayerBlockDesc&, kit::FogBlockDesc& f) {
         f.version = 1;
         f.flags = {1, 0, 1};
         // Given although a version-1 block has no room for it; the count of 0 shows that nothing
         // is read for it.
         f.reveals[0] = {{6, 10.0f, 12.0f}};
       },
       [&] {
         EXPECT_EQ(fog.RevealAreaCount(0), 0u);
         EXPECT_TRUE(fog.KeepsSight());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no players and no fog level, so nothing left by the case before can
    // satisfy a check.
    PlayerManager::DestroyPlayers();
    FogOfWar::Instance().LevelFree();
    kit::PlayerBlockDesc players;
    kit::FogBlockDesc fogDesc;
    // Has to be as long as this map's bitmap, or the fog's step refuses the file.
    fogDesc.bitmap.assign(kWords, 0);
    c.make(players, fogDesc);
    // A case that does not load ends the whole test, so later cases are not tried; a failed check
    // inside c.check lets them go on.
    ASSERT_TRUE(LoadWhole(KitFile(players, fogDesc))) << SaveGame::LastLoadFailure();
    c.check();
    // Whatever record version a player came from, it must have its placement validator set after
    // the load.
    for (auto* n = PlayerManager::activeList.Head(); n; n = n->next) EXPECT_TRUE(n->value->placementValidator);
  }
}

// Saves a battle, replaces it with another and loads the first one back. Dumps, digest and block
// bytes are all taken before the replacement, so each comparison is against the battle as it was
// saved.
TEST_F(SavedPlayersAndFog, ALoadedBattleHasItsPlayersAndSightBackAndSavesTheSameBlocks) {
  ThreePlayers();
  FogOverThem();
  // Handles of the sight lists name slots of a registered pool of buildings.
  Building buildings[3];
  // The shift binds tighter than the bar, so the kind goes into the high bits and the slot number
  // i into the low ones.
  for (uint32_t i = 0; i < 3; ++i) buildings[i].handle = object_handle::kBuilding << object_handle::kKindShift | i;
  // Must stay registered through the load as well, since the restored sight lists hold handles
  // that name these slots.
  ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kBuilding, buildings, 3));
  FogOfWar::Instance().BuildingEnableLOS(&buildings[2]);
  FogOfWar::Instance().AddPlayerBuilding(1, &buildings[0]);
  const std::string players = DumpPlayers(), fog = DumpFog();
  // A battle's weather is set up with its level (a cleared one has no limits).
  Weather::Instance().SetUp(4, Weather::LevelSettings{}, 0);
  const std::vector<uint8_t> block5 = Written(5), block10 = Written(10);
  const uint64_t digest = GameStateDigest::Compute();
  std::vector<uint8_t> saved;
  {
    const std::string path = ::testing::TempDir() + "/vorns-players-fog";
    ASSERT_TRUE(SaveGame::Save(Z_String(path.c_str()), SaveGame::kFileHeaderVersion));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    // The int keeps EOF apart from a byte of 0xFF, which may well occur in the file.
    int ch;
    while ((ch = std::fgetc(f)) != EOF) saved.push_back(uint8_t(ch));
    std::fclose(f);
    // The file is gone before the load, which works from the bytes in memory alone.
    std::remove(path.c_str());
  }
  // Another battle in between.
  PlayerManager::DestroyPlayers();
  // A player and a sharing entry that the saved battle does not have, so a load that only adds to
  // the running state leaves them behind and the dumps differ.
  PlayerManager::SetupPlayer(3, Z_String("Other"), 2)->active = 1;
  PlayerManager::placeOfPowerTarget = -1;
  PlayerManager::requirementChecks = 1;
  FogOfWar::Instance().LevelFree();
  SetUpGrid();
  FogOfWar::Instance().ShareLOS(4, 5, true);

  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();
  EXPECT_EQ(DumpPlayers(), players);
  EXPECT_EQ(DumpFog(), fog);
  EXPECT_EQ(GameStateDigest::Compute(), digest);
  EXPECT_EQ(Written(5), block5) << "players saved again right after the load";
  EXPECT_EQ(Written(10), block10) << "the fog saved again right after the load";
  // The loaded sight goes on as the saved one would have.
  FogOfWar::Instance().Update(2);
  // The centre of Ann's first reveal area, with radius 6, so a restored reveal keeps it in sight
  // after a fresh update.
  EXPECT_TRUE(FogOfWar::Instance().IsPositionInLOS(0, 10.0f, 12.0f));
}

// A kit file's world block through the registry, right after the map: the
// sky values, a sun change under way, a growing epicentre over a grid of the
// map's size, and a map light the battle does not have (read and dropped);
// written again, it is the block without that light.
TEST_F(SavedPlayersAndFog, AKitFilesWorldBlockComesBackThroughTheRegistry) {
  // Puts back the world, daylight and corruption values that the fixture's TearDown does not
  // touch. Being a destructor, it also runs when a failed ASSERT leaves the test early.
  struct Clean {
    ~Clean() {
      CorruptionManager::Clear();
      TimeOfDay::Reset();
      World::Battle().cloudSpeed = World::Battle().cloudOffsetU = World::Battle().cloudOffsetV = 0;
      World::Battle().cloudInterval = 30;
      World::Battle().waterLevelPercent = 50;
    }
  } clean;
  // A ground of 4 x 4 cells, to match the 16 grid words of the file.
  ASSERT_TRUE(CorruptionManager::Create(CorruptionGround{4, 4, 4.0f, nullptr, nullptr, nullptr}));
  kit::WorldBlockDesc w;
  w.cloudSpeed = 0.25f;
  w.cloudOffset[0] = 0.5f;
  w.cloudOffset[1] = 0.75f;
  w.cloudInterval = 40;
  // Comes back as the water level in percent.
  w.skyValue = 62;
  w.lights.resize(1);
  kit::TimeOfDayRecordDesc& t = w.timeOfDay;
  t.changeRunning = 1;
  t.duration = 20000;
  // The times fit together: from 100 to the last step at 300 is 200, which leaves 20000 - 200 =
  // 19800.
  t.changeStart = 100;
  t.lastStep = 300;
  t.remaining = 19800;
  t.ambientIntensity = 0.9f;
  t.startIntensity[0] = t.startIntensity[1] = 1;
  t.targetIntensity[0] = 0.2f;
  t.targetIntensity[1] = 0.3f;
  t.targetColours[0][0] = 0.5f;
  w.grid.assign(16, 0);
  // Word 5 of a grid four cells wide is column 1, row 1, read back below as Word(1, 1). It names
  // epicentre 1, which is the first entry of the list that follows.
  w.grid[5] = corruption_cell::WithStrength(corruption_cell::WithEpicentre(corruption_cell::kCorrupted, 1), 200);
  w.epicentres.resize(1);
  // The words are raw 32-bit values, so the float goes in by its bits; a plain conversion would
  // store the integer 4. This word comes back as centreX.
  w.epicentres[0].words[1] = std::bit_cast<uint32_t>(4.0f);
  w.epicentres[0].words[2] = std::bit_cast<uint32_t>(4.0f);
  w.epicentres[0].state = CorruptionEpicentre::kGrowing;
  kit::PlayerBlockDesc players;
  kit::FogBlockDesc fogDesc;
  fogDesc.bitmap.assign(kWords, 0);
  ASSERT_TRUE(LoadWhole(KitFile(players, fogDesc, w))) << SaveGame::LastLoadFailure();

  const World& world = World::Battle();
  EXPECT_EQ(world.cloudSpeed, 0.25f);
  EXPECT_EQ(world.cloudOffsetU, 0.5f);
  EXPECT_EQ(world.cloudOffsetV, 0.75f);
  EXPECT_EQ(world.cloudInterval, 40u);
  EXPECT_EQ(world.waterLevelPercent, 62.0f);
  EXPECT_TRUE(TimeOfDay::IsStarted());
  EXPECT_EQ(TimeOfDay::ChangeDuration(), 20000u);
  EXPECT_EQ(TimeOfDay::ChangeStart(), 100u);
  EXPECT_EQ(TimeOfDay::ChangeLastStep(), 300u);
  EXPECT_EQ(TimeOfDay::ChangeRemaining(), 19800u);
  EXPECT_EQ(CorruptionManager::Word(1, 1), w.grid[5]);
  const CorruptionEpicentre* e = CorruptionManager::FindEpicentre(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->state, CorruptionEpicentre::kGrowing);
  EXPECT_EQ(e->centreX, 4.0f);
  w.lights.clear();
  EXPECT_EQ(Written(1), kit::WorldBlock(w));
}

// Every fault is refused by the parse walk, naming its block, before the
// running battle changes; a bitmap of another map's size fails at the
// restore; every cut of either block fails cleanly.
TEST_F(SavedPlayersAndFog, DamagedBlocksAreRefused) {
  using P = kit::PlayerBlockDesc;
  using F = kit::FogBlockDesc;
  using D = kit::SavedGameDesc;
  // The file description is passed along with the two blocks because the version words and the
  // slot capacity lie outside them.
  struct Case {
    const char* name;
    uint32_t block;
    std::function<void(P&, F&, D&)> damage;
    const char* reason;  // null: the count check's own words
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The huge counts are chosen by entry size: 0x10000000 entries of 16 bytes, or 0x40000000 of 4
  // bytes, make exactly 2 to the 32nd. A byte size worked out in 32 bits would wrap to 0 and seem
  // to fit. Version words 126, 127 and 99 belong to the player, the player manager and the fog.
  const std::vector<Case> cases = {
      {"11 players", 5, [](P& p, F&, D&) { p.count = 11; }, "more than 10 players"},
      {"index 10", 5, [](P& p, F&, D&) { p.players[0].key = 10; }, "outside 0..9"},
      {"stored twice", 5, [](P& p, F&, D&) { p.players.push_back(p.players[0]); }, "stored twice"},
      {"record index not its key", 5, [](P& p, F&, D&) { p.players[0].index = 8; }, "not its key"},
      {"local player not loaded", 5, [](P& p, F&, D&) { p.localPlayer = 4; }, "local player"},
      {"local player -1", 5, [](P& p, F&, D&) { p.localPlayer = -1; }, "local player"},
      {"newest 30", 5, [](P& p, F&, D&) { p.players[0].bookkeeping[0] = 30; }, "history index"},
      {"oldest 30", 5, [](P& p, F&, D&) { p.players[0].bookkeeping[4] = 30; }, "history index"},
      {"count 31", 5, [](P& p, F&, D&) { p.players[0].bookkeeping[2] = 31; }, "history index"},
      {"history count beyond the bytes", 5, [](P& p, F&, D&) { p.players[0].historyCount = 0x10000000; },
       "history count"},
      {"old list beyond the bytes", 5,
       [](P& p, F&, D& d) {
         // The version word and the block's layout change together, so the old lists are really
         // read and their count is the only damage.
         d.tableWords[126] = p.version = 3;
         p.players[0].secondOldListCount = 0x40000000;
       },
       "old lists"},
      {"vector count beyond the bytes", 5, [](P& p, F&, D&) { p.players[0].vectorCount = 0x10000000; },
       "vector count"},
      {"side 3", 5, [](P& p, F&, D&) { p.players[0].side = 3; }, "side"},
      {"side -2", 5, [](P& p, F&, D&) { p.players[0].side = -2; }, "side"},
      {"team 11", 5, [](P& p, F&, D&) { p.players[0].team = 11; }, "team"},
      {"team -2", 5, [](P& p, F&, D&) { p.players[0].team = -2; }, "team"},
      {"countdown state 3", 5, [](P& p, F&, D&) { p.players[0].countdownState = 3; }, "countdown"},
      {"power store NaN", 5, [](P& p, F&, D&) { p.players[0].powerStore = kNaN; }, "power store"},
      {"power store infinite", 5, [inf](P& p, F&, D&) { p.players[0].powerStore = inf; }, "power store"},
      {"area centre NaN", 5, [](P& p, F&, D&) { p.players[0].areaCentre[1] = kNaN; }, "area"},
      {"area radius infinite", 5, [inf](P& p, F&, D&) { p.players[0].areaRadius = -inf; }, "area"},
      {"place-of-power target 10", 5, [](P& p, F&, D&) { p.placeOfPowerTarget = 10; }, "place-of-power target"},
      {"player version 11", 5, [](P&, F&, D& d) { d.tableWords[126] = 11; }, "newer"},
      {"manager version 3", 5, [](P&, F&, D& d) { d.tableWords[127] = 3; }, "newer"},
      {"fog version 4", 10, [](P&, F&, D& d) { d.tableWords[99] = 4; }, "newer"},
      {"bitmap count beyond the bytes", 10, [](P&, F& f, D&) { f.bitmapCount = 0x40000000; }, "word count"},
      {"old word count beyond the bytes", 10,
       [](P&, F& f, D& d) {
         d.tableWords[99] = f.version = 2;
         f.oldWordCount = 0x40000000;
       },
       "old word list"},
      {"sharing table beyond the bytes", 10,
       [](P& p, F&, D& d) {
         // Asks for 2000 * 2000 = 4000000 sharing entries, far more than the block holds. The
         // player block is laid out for 2000 slots too, so it still parses and the refusal falls
         // on block 10.
         d.capacities[0] = p.slots = 2000;
         d.record.slotsWritten = 2000;
       },
       "sharing table"},
      {"sharing entry 3", 10, [](P&, F& f, D&) { f.share.assign(100, 0), f.share[57] = 3; }, "sharing entry"},
      {"handle count beyond the bytes", 10, [](P&, F& f, D&) { f.firstListCount = 0x40000000; }, "handle count"},
      {"reveal count beyond the bytes", 10, [](P&, F& f, D&) { f.firstRevealCount = 0x40000000; }, "reveal count"},
      {"reveal position not finite", 10, [](P&, F& f, D&) { f.reveals[2] = {{4, 1.0f, kNaN}}; }, "reveal position"},
  };
  ThreePlayers();
  FogOverThem();
  const std::string players = DumpPlayers(), fog = DumpFog();
  const uint64_t digest = GameStateDigest::Compute();
  // Takes the file description by value, so the shared base stays as it is for the next case.
  auto build = [](const P& p, const F& f, D d) {
    d.blocks[5] = kit::PlayerBlock(p);
    d.blocks[10] = kit::FogBlock(f);
    return kit::BuildSavedGame(d);
  };
  // Checks that no load is left open and that players, fog and digest are those from before the
  // attempts.
  auto unchanged = [&] {
    EXPECT_FALSE(SaveGame::IsLoading());
    EXPECT_EQ(DumpPlayers(), players);
    EXPECT_EQ(DumpFog(), fog);
    EXPECT_EQ(GameStateDigest::Compute(), digest);
  };
  kit::SavedGameDesc base;
  base.saveVersion = 5;
  base.record = kit::DemoGameRecord();
  base.blocks[1] = kit::WorldBlock({});
  kit::AddDecalBlock(base);  // block 2
  base.blocks[0] = kit::GameTimeBlock({});
  base.blocks[6] = kit::UnitGeneratorBlock({});
  base.blocks[3] = kit::ProjectileBlock({});
  base.blocks[4] = kit::PathingBlock({});
  kit::UnitsBlockDesc units;
  units.withAreas = false;  // save version 5
  base.blocks[12] = kit::UnitsBlock(units);
  kit::AddDefaultLaterBlocks(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P p;
    F f;
    // A bitmap of the right size, so the damage of the case is the only thing wrong with the file.
    f.bitmap.assign(kWords, 0);
    D d = base;
    c.damage(p, f, d);
    // Only the parse is run here, so the refusal must come without any block being restored.
    EXPECT_FALSE(SaveGame::LoadImage(build(p, f, d), "test"));
    const std::string& why = SaveGame::LastLoadFailure();
    EXPECT_NE(why.find("block " + std::to_string(c.block) + ", offset "), std::string::npos) << why;
    if (c.reason) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    unchanged();
  }
  // Every cut of either block's body.
  P cutPlayers;
  // The old versions are used because their blocks also carry the old lists and the old words,
  // which gives the cuts more counts and lists to fall into.
  cutPlayers.version = 3;
  cutPlayers.players.push_back(cutPlayers.players[0]);
  // The copy just added stays Nature, and the first record becomes player 0, so no index is stored
  // twice and the uncut block would be in order.
  cutPlayers.players[0].key = 0;
  cutPlayers.players[0].index = 0;
  cutPlayers.players[0].oldLists[0] = {1, 2};
  cutPlayers.localPlayer = 0;
  F cutFog;
  cutFog.version = 2;
  cutFog.bitmap.assign(kWords, 0x5);
  cutFog.oldWords = {4, 5};
  cutFog.lists[3] = {1, 2, 3};
  cutFog.reveals[1] = {{2, 3.0f, 4.0f}};
  D cutBase = base;
  // Changes the copy only; base keeps its own version words for the last part of the test.
  kit::SetPlayerAndFogVersions(cutBase, cutPlayers, cutFog);
  for (uint32_t block : {5u, 10u}) {
    const std::vector<uint8_t> whole = block == 5 ? kit::PlayerBlock(cutPlayers) : kit::FogBlock(cutFog);
    // Stops one byte short of the full size, since the whole block would load.
    for (size_t size = 0; size < whole.size(); ++size) {
      SCOPED_TRACE("block " + std::to_string(block) + " cut at " + std::to_string(size));
      D d = cutBase;
      d.blocks[5] = kit::PlayerBlock(cutPlayers);
      d.blocks[10] = kit::FogBlock(cutFog);
      d.blocks[block].resize(size);
      // (A cut record may read on through the next markers: the walk stops
      // where the bytes stop fitting, at this block or a later one.)
      ASSERT_FALSE(SaveGame::LoadImage(kit::BuildSavedGame(d), "cut"));
      ASSERT_NE(SaveGame::LastLoadFailure().find("saved game cut: block "), std::string::npos)
          << SaveGame::LastLoadFailure();
    }
  }
  // Checked once after all the cuts, so a change made by one of them shows up here without naming
  // its size.
  unchanged();

  // A bitmap made for another map parses, and fails at the fog's step.
  P p;
  F f;
  // Four words where the map has three. The blocks before the fog's are already restored when this
  // is refused, so the battle is not compared with its former state afterwards.
  f.bitmap.assign(kWords + 1, 0);
  EXPECT_FALSE(LoadWhole(build(p, f, base)));
  EXPECT_NE(SaveGame::LastLoadFailure().find("block 10, offset "), std::string::npos) << SaveGame::LastLoadFailure();
  EXPECT_NE(SaveGame::LastLoadFailure().find("not this map's size"), std::string::npos)
      << SaveGame::LastLoadFailure();
}

}  // namespace saved_players_fog_test
