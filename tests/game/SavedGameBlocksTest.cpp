// The blocks the shell keeps in saved games (the game time, block 0; the unit
// generators, block 6) and the continuity record after the last block, through
// the hooks' entries: their layouts against the kit's, a save, a load and a
// save again, with and without the continuity record; and the unit pool's
// free order that record keeps for the units block (block 12).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/GameStateDigest.h"
#include "game/GroundDecalPool.h"
#include "game/SavedGameHooks.h"
#include "net/MultiplayerSession.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "scene/ObjectHandle.h"
#include "scene/SynchronisedRandoms.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptManager.h"
#include "terrain/Weather.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedGame.h"
#include "units/Unit.h"
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitManager.h"

namespace saved_game_blocks_test {

namespace fs = std::filesystem;

std::vector<uint8_t> Written(uint32_t block) {
  Z_ByteWriter out;
  EXPECT_TRUE(SaveGameBlocks::At(SaveGameBlocks::PositionOf(block))->writer(out));
  return out.Bytes();
}

Z_Vector P(float x, float y) { return Z_Vector{x, y, 0.0f, 1.0f}; }

class SavedGameBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("vorns-blocks-" + std::to_string(::getpid()));
    // A small decal pool for block 2 (the game's is made at start-up).
    GroundDecalPool::Global().Init(16, 722, 1000, nullptr, nullptr, 0);
    SavedGameHooks::Install();
    SaveGame::EnableSaveLoad(true);
    // The demo battle's setup, which the saved game's record holds.
    Z_ByteWriter record;
    kit::WriteGameRecord(record, kit::DemoGameRecord(), true);
    Z_ByteReader recordIn(record.Data(), record.Size());
    ASSERT_TRUE(GameSetup::Instance().Load(recordIn, true));
    MultiplayerSession::gameMode = 2;
    Application::Instance().state.store(kStateBattle);
    // Unit types 0..83 have records; 84 has none.
    kit::KitDatabase kdb;
    for (int t = 0; t < 84; ++t) kdb.Add<24>();
    const std::vector<uint8_t> types = kdb.TableBytes(24);
    ASSERT_TRUE(Database::Instance().ReadTable(24, types.data(), types.size()));
    UnitGeneratorPool::Init();
    // The battle's players: the local one and Nature.
    PlayerManager::DestroyPlayers();
    PlayerManager::SetupPlayer(0, Z_String("Ann"), 1)->active = 1;
    PlayerManager::SetupPlayer(9, Z_String("Nature"), 0)->active = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    // The battle's weather, set up with its level (a cleared one has no limits).
    Weather::Instance().SetUp(4, Weather::LevelSettings{}, 0);
    SynchronisedRandoms::Seed(4321);
    GameClock& clock = GameClock::Instance();
    clock.renderTime.Init();
    clock.renderTime.tickLength = 100;
    clock.tickCount = 0;
  }
  void TearDown() override {
    SaveGame::CloseSavedGame();
    UnitManager::Shutdown();
    UnitGeneratorPool::Clear();
    Weather::Instance().Clear();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
    GameSetup::Instance().Reset();
    MultiplayerSession::gameMode = 0;
    GameClock::Instance().renderTime.Init();
    GameClock::Instance().tickCount = 0;
    Application::Instance().state.store(kStateStartUp);
    fs::remove(path_);
  }
  std::vector<uint8_t> SaveFile() {
    EXPECT_TRUE(SaveGame::Save(Z_String(path_.string().c_str()), SaveGame::kFileHeaderVersion));
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The whole load as the battle loader runs it: the parse walk, every
  // block's restore in file order, the end.
  static bool LoadWhole(const std::vector<uint8_t>& bytes) {
    if (!SaveGame::LoadImage(std::vector<uint8_t>(bytes), "test")) return false;
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      if (!SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored)) return false;
    }
    return SaveGame::EndSavedGameLoad();
  }
  // Generators at 0, 2 and 5 (creates and deletes): 0 runs with a route, 2 is
  // stopped and defends a point, 5 had a mode and had it cleared.
  static void ThreeGenerators() {
    for (int i = 0; i < 6; ++i) UnitGeneratorPool::Create(P(10.0f * i, 20), 1, 3, 7, 2.5f, 1, 3);
    for (int32_t gone : {1, 3, 4}) UnitGeneratorPool::Delete(gone);
    UnitGeneratorPool::Start(0);
    UnitGeneratorPool::SetModeMoveWaypoint(0, P(50, 60), 1, 0, false);
    UnitGeneratorPool::SetModeMoveWaypoint(0, P(70, 80), 0, 1, true);
    UnitGeneratorPool::Get(0)->units.AddTail(0x00010002u);
    UnitGeneratorPool::Get(0)->spawnClock = 4200;
    UnitGeneratorPool::SetModeDefendWaypoint(2, P(41, 51), 12.5f, 1, 1);
    UnitGeneratorPool::SetModeAttackPlayer(5, 3, 1, 0);
    UnitGeneratorPool::ClearMode(5);
    UnitGeneratorPool::Start(5);
  }
  static std::vector<int32_t> Active() {
    std::vector<int32_t> out(UnitGeneratorPool::kCount);
    out.resize(UnitGeneratorPool::ActiveIndices(out.data(), UnitGeneratorPool::kCount));
    return out;
  }
  static std::vector<int32_t> Free() {
    std::vector<int32_t> out(UnitGeneratorPool::kCount);
    out.resize(UnitGeneratorPool::FreeIndices(out.data(), UnitGeneratorPool::kCount));
    return out;
  }
  // Unit types 0..83 as plain soldiers without weapons, type 83 a creature
  // (innate gear 0), and the unit manager set up for a battle.
  static bool StartPlainUnits() {
    kit::KitDatabase kdb;
    for (int t = 0; t < 84; ++t) {
      auto& r = kdb.Add<24>();
      r.maxHealth = 100;
      r.innateGear = t == kCreatureType ? 0 : -1;
      r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    }
    kdb.Add<27>();  // the creature's innate gear
    for (int table : {24, 27}) {
      const std::vector<uint8_t> bytes = kdb.TableBytes(table);
      if (!Database::Instance().ReadTable(table, bytes.data(), bytes.size())) return false;
    }
    if (!UnitManager::Init()) return false;
    UnitManager::LevelInit();
    return true;
  }
  static constexpr int32_t kCreatureType = 83;
  // Units of the owner and type in a row along y = 10, as many as were made.
  static std::vector<Unit*> InARow(int count, int32_t owner, int32_t type) {
    std::vector<Unit*> made;
    for (int i = 0; i < count; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = 10.0f + 3.0f * static_cast<float>(i);
      m.m[3][1] = 10.0f;
      Unit* u = UnitManager::CreateUnit(m, owner, type, 1.0f, UnitManager::kAnySlot, false, false);
      if (!u) break;
      made.push_back(u);
    }
    return made;
  }
  fs::path path_;
};

TEST_F(SavedGameBlocks, TheLayoutsAreTheKitsByteForByte) {
  RenderTime& time = GameClock::Instance().renderTime;
  time.tickLength = 117;
  time.tickStart = 6000;
  time.current = 6050;
  time.previous = 5990;
  time.frozen = 1;
  const std::vector<uint8_t> block0 = Written(0);
  EXPECT_EQ(block0.size(), 17u);
  EXPECT_EQ(block0, kit::GameTimeBlock({2, 117, 6000, 6050, 5990, 1}));
  Z_ByteWriter old;
  time.Save(old, 1);
  EXPECT_EQ(old.Size(), 25u);
  EXPECT_EQ(old.Bytes(), kit::GameTimeBlock({1, 117, 6000, 6050, 5990, 1}));

  ThreeGenerators();
  kit::UnitGeneratorDesc running, stopped, cleared;
  for (kit::UnitGeneratorDesc* d : {&running, &stopped, &cleared}) {
    d->unitType = 3;
    d->owner = 1;
    d->extraValue = 7;
    d->refillThreshold = 1;
    d->refillTarget = 3;
  }
  running.placement[3][0] = 0;
  stopped.placement[3][0] = 20;
  cleared.placement[3][0] = 50;
  for (kit::UnitGeneratorDesc* d : {&running, &stopped, &cleared}) d->placement[3][1] = 20;
  running.running = cleared.running = 1;
  running.nextSpawn = 4200;
  running.units = {0x00010002u};
  running.mode = 0;
  running.points = {{50, 60, 0, 1, 0}, {70, 80, 0, 0, 1}};
  running.flagB = 0;
  running.flagA = 1;
  stopped.mode = 4;
  stopped.modeValue = 12.5f;
  stopped.flagB = stopped.flagA = 1;
  stopped.points = {{41, 51, 0, 1, 1}};
  const std::vector<uint8_t> block6 = Written(6);
  EXPECT_EQ(block6, kit::UnitGeneratorBlock({running, stopped, cleared}));
  // A record is 116 bytes, 4 per unit and 14 per mode waypoint.
  EXPECT_EQ(block6.size(), 4u + (116 + 4 + 28) + (116 + 14) + 116);
}

// Version 1 holds two words more, read and dropped; 0 reads as 1; a version
// above this program's, a short record or a tick length of 0 fails.
TEST_F(SavedGameBlocks, TheGameTimeParsesBothVersionsAndRefusesWhatItCannotRun) {
  struct Case {
    uint32_t written, read;
    uint32_t tickLength;
    bool ok;
  };
  for (const Case& c : {Case{2, 2, 117, true}, Case{1, 1, 117, true}, Case{1, 0, 117, true}, Case{2, 3, 117, false},
                        Case{2, 1, 117, false}, Case{2, 2, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.written << " read as " << c.read << ", tick length " << c.tickLength);
    const std::vector<uint8_t> bytes = kit::GameTimeBlock({c.written, c.tickLength, 6000, 6050, 5883, 1});
    Z_ByteReader in(bytes.data(), bytes.size());
    RenderTime::Saved saved;
    ASSERT_EQ(RenderTime::Parse(in, c.read, saved), c.ok);
    if (!c.ok) continue;
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(saved.tickLength, 117u);
    EXPECT_EQ(saved.tickStart, 6000u);
    EXPECT_EQ(saved.current, 6050u);
    EXPECT_EQ(saved.previous, 5883u);
    EXPECT_EQ(saved.frozen, 1);
  }
}

TEST_F(SavedGameBlocks, ALoadedGameIsTheSavedOneAndSavesToTheSameBytes) {
  ThreeGenerators();
  GameClock& clock = GameClock::Instance();
  clock.renderTime.tickLength = 117;
  clock.renderTime.tickStart = clock.renderTime.current = 6000;
  clock.renderTime.previous = 5883;
  clock.renderTime.frozen = 1;
  clock.tickCount = 60;
  for (int i = 0; i < 5; ++i) SynchronisedRandoms::General().Next();
  for (int i = 0; i < 700; ++i) SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>().Next();
  const Z_Random general = SynchronisedRandoms::General();
  const Z_Random units = SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>();
  const std::vector<int32_t> free = Free();
  const std::vector<uint8_t> saved = SaveFile();

  // Another battle in between: the generators gone, the generators reseeded.
  UnitGeneratorPool::Clear();
  SynchronisedRandoms::Seed(99);
  clock.renderTime.Init();
  clock.tickCount = 3;
  const uint32_t now = 777000;
  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();

  EXPECT_EQ(Active(), (std::vector<int32_t>{0, 2, 5}));
  EXPECT_EQ(Free(), free);
  EXPECT_EQ(UnitGeneratorPool::Get(0)->active, 1);
  EXPECT_EQ(UnitGeneratorPool::Get(2)->active, 0) << "a stopped generator stays stopped";
  EXPECT_EQ(UnitGeneratorPool::Get(2)->mode, UnitGenerator::kDefendWaypoint);
  EXPECT_EQ(UnitGeneratorPool::Get(5)->mode, UnitGenerator::kNoMode);
  EXPECT_EQ(UnitGeneratorPool::Get(5)->waypoints.Count(), 0u);
  EXPECT_EQ(UnitGeneratorPool::Get(0)->units.Count(), 1u);
  EXPECT_EQ(UnitGeneratorPool::Get(0)->spawnClock, 4200u);
  Z_Random expected = general;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(SynchronisedRandoms::General().Next(), expected.Next()) << i;
  EXPECT_EQ(SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>().DrawCount(), units.DrawCount());
  EXPECT_EQ(clock.tickCount, 60u);
  EXPECT_EQ(clock.gameTime, 6000u);
  EXPECT_EQ(clock.resumeFromSave, 1);
  // The clock's level start puts the keeper in place (GameClockTest follows
  // it on); here as it does: paused stays paused, and no tick is owed for the
  // time the game was away.
  clock.resumeFromSave = 0;
  clock.renderTime.Restore(clock.resumeTime, now);
  EXPECT_EQ(clock.renderTime.frozen, 1);
  EXPECT_EQ(clock.renderTime.tickLength, 117u);
  EXPECT_EQ(clock.renderTime.end, now);
  EXPECT_EQ(clock.renderTime.end - clock.renderTime.begin, 100u);
  EXPECT_EQ(clock.renderTime.spacing.count, 1u);
  EXPECT_EQ(clock.renderTime.spacing.average, 100.0f);
  SynchronisedRandoms::General() = general;
  EXPECT_EQ(SaveFile(), saved) << "saving again right after the load";
}

TEST_F(SavedGameBlocks, AFileWithoutTheContinuityRecordLoadsFromTheFreeListsHead) {
  ThreeGenerators();
  GameClock::Instance().tickCount = 60;
  std::vector<uint8_t> saved = SaveFile();
  uint64_t start = 0;
  std::memcpy(&start, saved.data() + saved.size() - 8, 8);
  saved.resize(start);
  UnitGeneratorPool::Clear();
  SynchronisedRandoms::Seed(99);
  const Z_Random fresh = SynchronisedRandoms::General();
  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();
  EXPECT_EQ(Active(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(UnitGeneratorPool::Get(1)->mode, UnitGenerator::kDefendWaypoint);
  EXPECT_EQ(GameClock::Instance().tickCount, 0u);
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount(), fresh.DrawCount());
  EXPECT_EQ(SynchronisedRandoms::General().State()[7], fresh.State()[7]);
}

// The continuity record's pools must fit the battle the blocks built: a
// generator the blocks did not restore leaves the free sets apart.
TEST_F(SavedGameBlocks, AContinuityRecordWhoseFreeSlotsDifferFailsAtTheEnd) {
  ThreeGenerators();
  std::vector<uint8_t> saved = SaveFile();
  ASSERT_TRUE(SaveGame::LoadImage(std::vector<uint8_t>(saved), "test"));
  for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
    bool restored = false;
    ASSERT_TRUE(SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored));
  }
  UnitGeneratorPool::Create(P(1, 1), 0, 0, 0, 1.0f, 1, 1);  // taken after block 6
  EXPECT_FALSE(SaveGame::EndSavedGameLoad());
  EXPECT_NE(SaveGame::LastLoadFailure().find("continuity record, offset "), std::string::npos);
  EXPECT_FALSE(SaveGame::IsLoading());
}

// The unit pool's free order is game state: the slot and handle generation
// the next unit takes. The continuity record keeps the order and each free
// slot's handle word, so every unit created after a load takes the slot and
// handle it took in the run that was saved, the freed slots (at the free
// list's tail, each a generation on) included.
TEST_F(SavedGameBlocks, UnitsCreatedAfterALoadTakeTheSavedRunsSlotsAndHandles) {
  ASSERT_TRUE(StartPlainUnits());
  auto create = [](int i) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 10.0f + 3.0f * static_cast<float>(i % 30);
    m.m[3][1] = 10.0f + 3.0f * static_cast<float>(i / 30);
    return UnitManager::CreateUnit(m, 0, i % 3, 1.0f, UnitManager::kAnySlot, false, false);
  };
  // Every unit the pool still gives, as handles.
  auto createAll = [&create](int from) {
    std::vector<uint32_t> handles;
    while (Unit* u = create(from + static_cast<int>(handles.size()))) handles.push_back(u->handle);
    return handles;
  };
  std::vector<Unit*> made;
  for (int i = 0; i < 6; ++i) made.push_back(create(i));
  for (Unit* u : made) ASSERT_NE(u, nullptr);
  const uint32_t firstInSlot1 = made[1]->handle;
  UnitManager::DestroyUnit(made[3]);
  UnitManager::DestroyUnit(made[1]);
  const std::vector<uint8_t> saved = SaveFile();
  const std::vector<uint32_t> expected = createAll(6);
  ASSERT_EQ(expected.size(), static_cast<size_t>(UnitManager::kSlotCount - 4));
  // The freed slots come last, each a generation on from its first unit.
  EXPECT_EQ(object_handle::SlotOf(expected.front()), 6u);
  EXPECT_EQ(object_handle::SlotOf(expected[expected.size() - 2]), 3u);
  EXPECT_EQ(object_handle::SlotOf(expected.back()), 1u);
  EXPECT_NE(expected.back(), firstInSlot1);

  // Another battle in between, its own slots taken and freed.
  UnitManager::LevelInit();
  for (int i = 0; i < 3; ++i) ASSERT_NE(create(i), nullptr);
  UnitManager::DestroyUnit(UnitManager::GetUnitSlot(0));
  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();
  ASSERT_EQ(UnitManager::LiveUnits().Count(), 4u);
  EXPECT_EQ(createAll(6), expected);
}

// The type lists hold what they held at the save, in that order: a dying
// unit has left its list (walks must not find it) and a unit that changed
// job or type went to the back.
TEST_F(SavedGameBlocks, TheTypeListsComeBackWithTheirMembersInOrder) {
  ASSERT_TRUE(StartPlainUnits());
  const std::vector<Unit*> made = InARow(4, 0, 2);
  ASSERT_EQ(made.size(), 4u);
  UnitManager::RemoveFromTypeList(made[1]);
  UnitManager::RemoveFromTypeList(made[0]);
  UnitManager::AddToTypeList(made[0]);
  // The list holding player 0's units of type 2 (a job list when the kit's
  // type counts as a worker).
  auto listed = [] {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < UnitManager::kChainCount && out.empty(); ++i) {
      const UnitManager::ListHead* head = UnitManager::Chain(i);
      for (const Unit* u = head->first; u; u = u->chainNext)
        if (u->owner == 0 && u->typeId == 2) out.push_back(u->handle);
      EXPECT_TRUE(out.empty() || static_cast<size_t>(head->count) == out.size());
    }
    return out;
  };
  const std::vector<uint32_t> atSave = listed();
  ASSERT_EQ(atSave, (std::vector<uint32_t>{made[2]->handle, made[3]->handle, made[0]->handle}));
  const std::vector<uint8_t> saved = SaveFile();
  UnitManager::LevelInit();
  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();
  ASSERT_EQ(UnitManager::LiveUnits().Count(), 4u);
  EXPECT_EQ(listed(), atSave);
}

// The creature list keeps a creature's place while it is in limbo, which
// the live and limbo lists do not: it comes back in its order, and the units'
// state hash right after the load is the one at the save.
TEST_F(SavedGameBlocks, TheCreatureListComesBackInItsOrderWithACreatureInLimbo) {
  ASSERT_TRUE(StartPlainUnits());
  const std::vector<Unit*> made = InARow(3, 9, kCreatureType);
  ASSERT_EQ(made.size(), 3u);
  UnitManager::SendUnitToLimbo(made[1], 4);
  auto creatures = [] {
    std::vector<uint32_t> out;
    for (auto* n = UnitManager::CreatureUnits().Head(); n; n = n->next) out.push_back(n->value->handle);
    return out;
  };
  const std::vector<uint32_t> atSave = creatures();
  ASSERT_EQ(atSave, (std::vector<uint32_t>{made[0]->handle, made[1]->handle, made[2]->handle}));
  const uint64_t hash = UnitManager::StateHash();
  const std::vector<uint8_t> saved = SaveFile();
  UnitManager::LevelInit();
  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();
  ASSERT_EQ(UnitManager::LimboUnits().Count(), 1u);
  EXPECT_EQ(creatures(), atSave);
  EXPECT_EQ(UnitManager::StateHash(), hash);
}

// The scripts' own timer (their timer conditions read it) comes back as it
// stood: paused with the time it had left.
TEST_F(SavedGameBlocks, TheScriptTimerComesBackAsItStood) {
  ScriptManager::StartScriptTimer(90000);
  ScriptManager::PauseScriptTimer(true);
  const ScriptManager::ScriptTimerState atSave = ScriptManager::GetScriptTimerState();
  const std::vector<uint8_t> saved = SaveFile();
  ScriptManager::StartScriptTimer(5000);
  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();
  const ScriptManager::ScriptTimerState loaded = ScriptManager::GetScriptTimerState();
  EXPECT_TRUE(loaded.running);
  EXPECT_TRUE(loaded.paused);
  EXPECT_EQ(loaded.value, atSave.value);
  EXPECT_EQ(loaded.stamp, atSave.stamp);
  EXPECT_EQ(ScriptManager::ScriptTimerRemaining(), 90000u);
  ScriptManager::StopScriptTimer();
}

TEST_F(SavedGameBlocks, TheDigestFollowsTheGeneratorsWhileAnyIsActive) {
  const uint64_t none = GameStateDigest::Compute();
  ThreeGenerators();
  const uint64_t three = GameStateDigest::Compute();
  EXPECT_NE(three, none);
  UnitGeneratorPool::Get(2)->spawnClock = 1;
  EXPECT_NE(GameStateDigest::Compute(), three);
  UnitGeneratorPool::DeleteAll();
  EXPECT_EQ(GameStateDigest::Compute(), none);
}

// While a mission script runs and saved games keep its block, the digest
// follows its interface's state: the lists scripts give orders from, the
// saved alliances and switches, the unit group.
TEST_F(SavedGameBlocks, TheDigestFollowsAMissionScriptsInterface) {
  const SaveGameBlocks::Entry* scripts = SaveGameBlocks::At(SaveGameBlocks::PositionOf(16));
  ASSERT_NE(scripts, nullptr);
  const SaveGameBlocks::Entry kept = *scripts;
  if (!kept.writer)
    SaveGameBlocks::Register(
        16, [](Z_ByteWriter&) { return true; }, [](Z_ByteReader&) { return true; }, [] { return true; });
  const uint64_t none = GameStateDigest::Compute();
  BattleScriptInterface* s = ScriptManager::AppendOwnScript();
  const uint64_t idle = GameStateDigest::Compute();
  EXPECT_NE(idle, none);
  s->Vectors().push_back({1.0f, 2.0f, 3.0f});
  const uint64_t vector = GameStateDigest::Compute();
  EXPECT_NE(vector, idle);
  s->SavedNeutralMasks()[4] = 2;
  const uint64_t masks = GameStateDigest::Compute();
  EXPECT_NE(masks, vector);
  s->GroupUnits().push_back(7);
  EXPECT_NE(GameStateDigest::Compute(), masks);
  ScriptManager::UnloadAll();
  EXPECT_EQ(GameStateDigest::Compute(), none);
  SaveGameBlocks::Register(16, kept.writer, kept.parse, kept.restore, kept.discard);
}

// The ground decal a saved game mouse names goes back to the global pool only
// when it is one of the pool's and in use.
TEST_F(SavedGameBlocks, TheMousesSavedDecalIsGivenBackOnlyWhenInUse) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  // Without a device the pool has its decals but no vertex buffers.
  pool.Init(4, 722, 64, nullptr, nullptr, 0);
  ASSERT_EQ(pool.Count(), 4u);
  ASSERT_NE(GameMouse::releaseSavedDecal, nullptr);
  ASSERT_NE(pool.ClaimByIndex(2), nullptr);
  for (int32_t id : {-1, -2, 4, 3000, 1}) {
    GameMouse::releaseSavedDecal(id);
    EXPECT_EQ(pool.ActiveCount(), 1u) << id;
  }
  GameMouse::releaseSavedDecal(2);
  EXPECT_EQ(pool.ActiveCount(), 0u);
  GameMouse::releaseSavedDecal(2);
  EXPECT_EQ(pool.ActiveCount(), 0u);
  pool.Free();
}

}  // namespace saved_game_blocks_test
