/*
 * Checks the stored game setup from two sides: the bytes GameSetup writes are compared with a
 * record the kit builds on its own, and kit records, good and damaged, are loaded back. State is
 * compared by saving a setup again and matching bytes, so a change in any stored field shows up.
 * The later tests wrap the record in a whole saved game, write it to a temporary file and load it
 * through SaveGame, which works on process-wide singletons that the fixture sets before and resets
 * after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/Application.h"
#include "game/GameSetup.h"
#include "game/GroundDecalPool.h"
#include "game/SavedGameHooks.h"
#include "net/MultiplayerSession.h"
#include "save/SaveGame.h"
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

namespace fs = std::filesystem;

namespace {

// The setup that kit::DemoGameRecord() describes, filled field by field.
void FillLikeTheDemoRecord(GameSetup& s) {
  // Fields not set below keep their reset values, and these count too, since the whole record is
  // compared byte for byte.
  s.Reset();
  s.mapPath = u"Demo.ksv";
  s.seed = 12345;
  s.startTurn = 0;
  s.recordReplay = 0;
  s.scriptedResources = 1;
  s.clockSetting = 5;
  s.slotCount = 2;
  s.gameType = 2;
  s.timeLimitMinutes = -1;
  s.startingResources = 1;
  s.fateAcquisition = 1;
  const uint8_t options[4] = {0, 1, 0, 0};
  for (int i = 0; i < 4; ++i) s.options[i] = options[i];
  GameSetup::Slot& human = s.slots[0];
  human.name = u"Player";
  human.occupied = human.ready = 1;
  human.randomSide = 0;
  human.colour = 1;
  human.kind = 3;
  GameSetup::Slot& computer = s.slots[1];
  computer.name = u"AI Player";
  computer.occupied = computer.ready = 1;
  computer.side = 2;
  computer.randomSide = 0;
  computer.colour = 0;
  computer.kind = 1;
  computer.computerDifficulty = 1;
  s.timeLimitOn = 0;
}

// Doubles as a snapshot: two setups with equal bytes agree in everything the record stores.
std::vector<uint8_t> Saved(const GameSetup& s, bool inlineVersion) {
  Z_ByteWriter w;
  s.Save(w, inlineVersion);
  return w.Bytes();
}

std::vector<uint8_t> KitRecord(const kit::GameRecordDesc& d, bool inlineVersions) {
  Z_ByteWriter w;
  kit::WriteGameRecord(w, d, inlineVersions);
  return w.Bytes();
}

// Leftover bytes count as failure as well, so a load that stops short of the record's end does not
// pass.
bool LoadRecord(GameSetup& s, const std::vector<uint8_t>& bytes, bool inlineVersion) {
  Z_ByteReader in(bytes.data(), bytes.size());
  return s.Load(in, inlineVersion) && in.AtEnd();
}

// Writes the same setup in both forms against the kit's bytes, then loads the replay form into a
// setup that already holds other values.
TEST(GameRecord, ReplaysCarryVersionWordsAndSavedGamesDoNot) {
  GameSetup setup;
  FillLikeTheDemoRecord(setup);
  const kit::GameRecordDesc demo = kit::DemoGameRecord();
  EXPECT_EQ(Saved(setup, true), KitRecord(demo, true));
  EXPECT_EQ(Saved(setup, false), KitRecord(demo, false));
  const std::vector<uint8_t> replay = Saved(setup, true);
  EXPECT_EQ(replay[0], 2);
  // An empty string is its flag byte and a zero count: the script name after
  // the map name's 5 + 9 x 2 bytes.
  const std::vector<uint8_t> empty(replay.begin() + 4 + 23, replay.begin() + 4 + 28);
  // Four version bytes come first, then 23 bytes of map name, so these are bytes 27 to 31. The map
  // name counts nine units for its eight characters, while an empty string counts zero.
  EXPECT_EQ(empty, std::vector<uint8_t>(5, 0));

  GameSetup back;
  // The running session's join password is not the loaded game's.
  back.password = u"secret";
  back.passwordRequired = 1;
  ASSERT_TRUE(LoadRecord(back, replay, true));
  // Saving again must give the identical bytes, which shows that no stored field was lost or
  // altered on the way in.
  EXPECT_EQ(Saved(back, true), replay);
  EXPECT_TRUE(back.password.IsEmpty());
  EXPECT_EQ(back.passwordRequired, 0);
}

// Fields absent from version 1 must keep the values set beforehand. These differ from the demo
// setup's (1 against 0 for the time limit, 3 against 1 for the difficulty), so an overwrite would
// be noticed.
TEST(GameRecord, OlderVersionsKeepWhatTheyDoNotStoreAndTheStoredReplayNameIsDropped) {
  kit::GameRecordDesc d = kit::DemoGameRecord();
  d.version = 1;
  d.slotVersion = 1;
  d.replayName = u"Someone.kvp";
  GameSetup setup;
  setup.timeLimitOn = 1;
  setup.replayPath = u"Mine.kvp";
  for (GameSetup::Slot& s : setup.slots) s.computerDifficulty = 3;
  ASSERT_TRUE(LoadRecord(setup, KitRecord(d, true), true));
  EXPECT_EQ(setup.timeLimitOn, 1);
  EXPECT_EQ(setup.slots[1].computerDifficulty, 3);
  EXPECT_TRUE(setup.replayPath.Equals(Z_String(u"Mine.kvp")));
  // Kind and name still arrive, so the reader stays in step with the shorter layout.
  EXPECT_EQ(setup.slots[1].kind, 1u);
  EXPECT_TRUE(setup.slots[1].name.Equals(Z_String(u"AI Player")));
}

// A load has to be all or nothing: after each refusal the setup must save to the same bytes as
// before.
TEST(GameRecord, BadRecordsFailAndLeaveTheSetupAsItWas) {
  struct Case {
    const char* what;
    std::function<void(kit::GameRecordDesc&)> change;
  };
  // Each entry spoils one thing in an otherwise good demo record, so a refusal can be put down to
  // that change alone.
  const Case cases[] = {
      {"side 0", [](kit::GameRecordDesc& d) { d.slots[0].side = 0; }},
      {"side 3", [](kit::GameRecordDesc& d) { d.slots[1].side = 3; }},
      {"kind 4", [](kit::GameRecordDesc& d) { d.slots[0].kind = 4; }},
      {"team 11", [](kit::GameRecordDesc& d) { d.slots[0].team = 11; }},
      {"colour 10", [](kit::GameRecordDesc& d) { d.slots[0].colour = 10; }},
      {"colour -2", [](kit::GameRecordDesc& d) { d.slots[0].colour = -2; }},
      {"handicap 5", [](kit::GameRecordDesc& d) { d.slots[0].handicap = 5; }},
      {"requested handicap 5", [](kit::GameRecordDesc& d) { d.slots[0].requestedHandicap = 5; }},
      {"slot 9's side", [](kit::GameRecordDesc& d) {
         // Slot 9 lies beyond the demo's slot count of 2, yet a bad side there must still be
         // refused.
         d.slots.resize(10);
         d.slots[9].side = 7;
       }},
      {"starting resources 3", [](kit::GameRecordDesc& d) { d.startingResources = 3; }},
      {"game type 5", [](kit::GameRecordDesc& d) { d.gameType = 5; }},
      {"map in a folder", [](kit::GameRecordDesc& d) { d.mapName = u"..\\Demo.ksv"; }},
      {"no map", [](kit::GameRecordDesc& d) { d.mapName.clear(); }},
      {"script with a path", [](kit::GameRecordDesc& d) { d.scriptName = u"/tmp/x.so"; }},
      {"map of 261 characters", [](kit::GameRecordDesc& d) { d.mapName = std::u16string(261, u'a'); }},
      {"name of 32 characters", [](kit::GameRecordDesc& d) { d.slots[0].name = std::u16string(32, u'n'); }},
  };
  // One setup serves all the cases, so anything a refused record leaves behind also fails the
  // checks that follow.
  GameSetup setup;
  setup.mapPath = u"Before.ksv";
  const std::vector<uint8_t> before = Saved(setup, true);
  for (const Case& c : cases) {
    kit::GameRecordDesc d = kit::DemoGameRecord();
    c.change(d);
    EXPECT_FALSE(LoadRecord(setup, KitRecord(d, true), true)) << c.what;
    EXPECT_EQ(Saved(setup, true), before) << c.what;
  }
  // Every cut of a good record fails the same way.
  const std::vector<uint8_t> good = KitRecord(kit::DemoGameRecord(), true);
  // Runs from the empty record up to one byte short of the whole. The asserts stop at the first
  // bad length instead of reporting every later one.
  for (size_t n = 0; n < good.size(); ++n) {
    ASSERT_FALSE(LoadRecord(setup, std::vector<uint8_t>(good.begin(), good.begin() + long(n)), true)) << n;
    ASSERT_EQ(Saved(setup, true), before) << n;
  }
  // The fields' full lengths fit.
  kit::GameRecordDesc longest = kit::DemoGameRecord();
  // The longest accepted lengths, one below the refused 261 and 32 above.
  longest.mapName = std::u16string(260, u'm');
  longest.slots[0].name = std::u16string(31, u'n');
  ASSERT_TRUE(LoadRecord(setup, KitRecord(longest, true), true));
  EXPECT_EQ(setup.mapPath.GetLength(), 260);
  EXPECT_EQ(setup.slots[0].name.GetLength(), 31);
}

// The record inside a saved game, through the shell's services: the slot
// count comes from the file's first capacity value, and only a whole first
// part reaches the game setup and the game mode.
class SavedGameRecord : public ::testing::Test {
 protected:
  // Sets values a successful load would replace: the map, the "Old" slot names, game mode 0 and
  // the battle state. The process id in the path keeps test programs running side by side off each
  // other's file.
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("vorns-record-" + std::to_string(::getpid()));
    // A small decal pool for block 2 (the game's is made at start-up).
    GroundDecalPool::Global().Init(16, 722, 1000, nullptr, nullptr, 0);
    SavedGameHooks::Install();
    SaveGame::EnableSaveLoad(true);
    GameSetup::Instance().Reset();
    GameSetup::Instance().mapPath = u"Before.ksv";
    for (int i = 0; i < GameSetup::kSlotCount; ++i) GameSetup::Instance().slots[i].name = u"Old";
    MultiplayerSession::gameMode = 0;
    Application::Instance().state.store(kStateBattle);
  }
  // The saved game is closed before its file is removed, and the singletons go back to their start
  // values for later tests.
  void TearDown() override {
    SaveGame::CloseSavedGame();
    GameSetup::Instance().Reset();
    MultiplayerSession::gameMode = 0;
    Application::Instance().state.store(kStateStartUp);
    fs::remove(path_);
  }
  // slotsOverride replaces the first capacity value after the file is built.
  bool Load(kit::SavedGameDesc d, uint32_t slotsOverride = 0) {
    // The players and their sight, with tables as wide as the file's slot count.
    kit::PlayerBlockDesc players;
    kit::FogBlockDesc fog;
    // These tables must match the slot count written in the file, so they are built here from the
    // final capacity and not in Demo().
    players.slots = fog.slots = d.capacities[0];
    d.blocks[5] = kit::PlayerBlock(players);
    d.blocks[10] = kit::FogBlock(fog);
    kit::UnitsBlockDesc units;
    units.slots = d.capacities[0];
    units.withAreas = d.saveVersion >= 7;
    d.blocks[12] = kit::UnitsBlock(units);
    kit::AddDefaultLaterBlocks(d);
    std::vector<uint8_t> bytes = kit::BuildSavedGame(d);
    // Version 5: 16 header bytes and the 672-byte table come before the capacities.
    if (slotsOverride) std::memcpy(bytes.data() + 16 + 672, &slotsOverride, 4);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load opens the file.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return SaveGame::Load(Z_String(path_.string().c_str()));
  }
  // Version 5 files load under any profile.
  static kit::SavedGameDesc Demo() {
    kit::SavedGameDesc d;
    d.saveVersion = 5;
    d.record = kit::DemoGameRecord();
    // A stored replay name that a load must not carry over into the setup.
    d.record.replayName = u"Stored.kvp";
    d.gameMode = 1;
    d.blocks[1] = kit::WorldBlock({});
    kit::AddDecalBlock(d);  // block 2
    // The blocks the shell keeps: the game time and no unit generators.
    d.blocks[0] = kit::GameTimeBlock({});
    d.blocks[6] = kit::UnitGeneratorBlock({});
    d.blocks[3] = kit::ProjectileBlock({});
    d.blocks[4] = kit::PathingBlock({});
    return d;
  }
  fs::path path_;
};

// With a capacity of 8, slots 0 to 7 come from the file, so slot 7 becomes "Seventh" while 8 and 9
// keep "Old". With 12, slot 9 is replaced too.
TEST_F(SavedGameRecord, TheSlotCountIsTheFilesFirstCapacity) {
  kit::SavedGameDesc d = Demo();
  d.capacities[0] = 8;
  d.record.slots.resize(10);
  d.record.slots[7].name = u"Seventh";
  GameSetup::Instance().replayPath = u"Playing.kvp";
  ASSERT_TRUE(Load(d));
  // A reference to the singleton, so the checks after the second load see the new values through
  // it.
  const GameSetup& setup = GameSetup::Instance();
  EXPECT_TRUE(setup.mapPath.Equals(Z_String(u"Demo.ksv")));
  EXPECT_TRUE(setup.slots[7].name.Equals(Z_String(u"Seventh")));
  EXPECT_TRUE(setup.slots[8].name.Equals(Z_String(u"Old")));
  EXPECT_TRUE(setup.slots[9].name.Equals(Z_String(u"Old")));
  // The reload is a new battle, never a playback.
  EXPECT_TRUE(setup.replayPath.IsEmpty());
  EXPECT_EQ(MultiplayerSession::gameMode, 1u);
  EXPECT_EQ(Application::Instance().state.load(), kStateReloadBattle);
  // Ends the first load before the same path is written again.
  SaveGame::CloseSavedGame();

  d.capacities[0] = 12;
  d.record.slots.resize(12);
  d.record.slots[9].name = u"Ninth";
  d.record.slots[11].name = u"Eleventh";
  ASSERT_TRUE(Load(d));
  EXPECT_TRUE(setup.slots[9].name.Equals(Z_String(u"Ninth")));
  SaveGame::CloseSavedGame();
  // A replay's record read after an older save takes ten slots again.
  EXPECT_EQ(SaveGame::Capacity(0), 10u);
}

// The demo file carries game mode 1 and map "Demo.ksv", both unlike the fixture's values, so a
// partly applied load would be seen.
TEST_F(SavedGameRecord, AFailedFirstPartLeavesTheSetupTheGameModeAndTheStateAlone) {
  GameSetup before(GameSetup::Instance());
  // Three copies are spoiled in their description. The fourth stays good here and is spoiled in
  // the built bytes, where its slot count becomes 1000000.
  std::vector<kit::SavedGameDesc> bad(4, Demo());
  bad[0].record.slots[0].side = 9;
  bad[1].gameMode = 6;
  bad[2].saveVersion = 9;
  for (size_t i = 0; i < bad.size(); ++i) {
    // The last: far more slots than the file holds.
    EXPECT_FALSE(Load(bad[i], i == 3 ? 1000000 : 0)) << i;
    Z_ByteWriter a, b;
    GameSetup::Instance().Save(a, true);
    before.Save(b, true);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(MultiplayerSession::gameMode, 0u);
    EXPECT_EQ(Application::Instance().state.load(), kStateBattle);
    // The capacity must be back at its default of ten even though the file's own value may have
    // been read before the failure.
    EXPECT_EQ(SaveGame::Capacity(0), 10u);
    EXPECT_FALSE(SaveGame::IsLoading());
  }
}

}  // namespace
