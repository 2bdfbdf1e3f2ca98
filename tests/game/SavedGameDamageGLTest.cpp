// Damaged saved games in the running demo battle: every file of the table (cuts
// of a file the game saved, and kit files with one fault each in the game
// time, the unit generators, the selections, the game mouse, the weather and
// matte boxes, the map sounds or the continuity record) is refused by the
// load's parse walk before the battle is let go. The battle stays (state 1), its
// state digest does not move, and the reason names the block. Then the game's
// own file loads, and a generator made in the battle comes back at its index.
//
// SavedGameDamage.* runs SavedGameDamageRun.* in a child test program.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameStateDigest.h"
#include "net/MultiplayerSession.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"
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
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"

namespace saved_game_damage_test {

namespace fs = std::filesystem;

// Names the variable that ties the two halves together: the parent hands it to the child program,
// and SetUp asks for the same name before it lets the test body run.
constexpr const char* kRunFlag = "VORNS_SAVED_GAME_DAMAGE_RUN";
// Both ids are compared as little-endian words in the file. The clock's 0x4B434C43 is stored as
// the bytes 43 4C 43 4B, the same bytes the search near the end of the test looks for.
constexpr uint32_t kGeneratorPool = 0x4E454755u, kClockSection = 0x4B434C43u;

// The filter string repeats the suite and test name of the TEST_F below, so a rename there has to
// be made here too.
TEST(SavedGameDamage, DamagedFilesAreRefusedAndTheBattleGoesOn) {
  childgame::RunInChildProgram(kRunFlag, "SavedGameDamageRun.TheTableThenTheGamesOwnFile");
}

class SavedGameDamageRun : public childgame::ChildGameTest {
 protected:
  // In a plain run of the whole test program PrepareGameFolder returns false, and a skip in SetUp
  // keeps the body from starting a battle in the parent's process.
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_GAME_DAMAGE_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedGameDamage.*)";
  }
};

// One row of the table. A row is either a kit file with its bytes ready or a cut that holds just a
// size. An empty reason matches whatever line the load gives.
struct Case {
  std::string name;
  std::vector<uint8_t> bytes;  // empty for a cut: the cut's bytes are made when it runs
  std::string reason;          // a part of the failure's line
  size_t cut = 0;              // the size of a cut of the game's own file
  bool isCut = false;
};

// Scans types 0 to 84 and returns the first one whose record state matches, or -1 if there is
// none. A null record counts the same as one not marked present.
int32_t TypeWithRecord(bool present) {
  for (int32_t t = 0; t < 85; ++t) {
    const UnitTypeRecord* r = GetUnitTypeRecord(t);
    if ((r && r->present) == present) return t;
  }
  return -1;
}

TEST_F(SavedGameDamageRun, TheTableThenTheGamesOwnFile) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(300));
  Application& app = Application::Instance();
  const int32_t type = TypeWithRecord(true);
  ASSERT_GE(type, 0);
  // A stopped generator left at index 2 by creates and deletes.
  UnitGeneratorPool::DeleteAll();
  ASSERT_EQ(UnitGeneratorPool::ActiveCount(), 0u);
  // The three creates fill indices 0, 1 and 2, and deleting the first two leaves a gap below the
  // survivor. A load that packed generators from the front would bring it back at 0, which the
  // check at the end would catch.
  for (int i = 0; i < 3; ++i)
    UnitGeneratorPool::Create(Z_Vector{60.0f + i, 70.0f, 0.0f, 1.0f}, 1, uint32_t(type), 5, 4.0f, 1, 2);
  UnitGeneratorPool::Delete(0);
  UnitGeneratorPool::Delete(1);
  int32_t made = -1;
  ASSERT_EQ(UnitGeneratorPool::ActiveIndices(&made, 1), 1u);
  ASSERT_EQ(made, 2);

  const std::string goodPath = home_ + "/good";
  ASSERT_TRUE(SaveGame::Save(Z_String(goodPath.c_str()), SaveGame::kFileHeaderVersion));
  std::ifstream in(goodPath, std::ios::binary);
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(good.size(), 14u * 2508);
  // The file's last eight bytes hold the offset at which the continuity record starts. The cuts
  // are placed around it, and the clock section is searched for from there.
  uint64_t continuityAt = 0;
  std::memcpy(&continuityAt, good.data() + good.size() - 8, 8);

  std::vector<Case> cases;
  // Cuts of the game's own file: every one over the continuity record's first
  // 2600 bytes (its first generator) and the file's last 64 bytes, every 61st
  // elsewhere. Only the sizes are kept: holding every cut's bytes at once grows
  // with the square of the file.
  for (size_t size = 0; size < good.size(); ++size) {
    // With a record at 40000, for example, each size from 40001 to 42599 is taken, as are the last
    // 64 sizes short of the whole file. Elsewhere only multiples of 61 are.
    const bool dense = (size > continuityAt && size < continuityAt + 2600) || size + 64 >= good.size();
    // The cut exactly at the record's start is left out: it ends where the blocks end, so it is a
    // file with no record, not one with a broken record.
    if (size == continuityAt || (!dense && size % 61 != 0)) continue;
    // A cut before the record can end in the header or in one of many blocks, so no reason is
    // asked for. Past that point the blocks are whole and the failure must name the record.
    cases.push_back({"cut at " + std::to_string(size), {}, size < continuityAt ? "" : "continuity record", size, true});
  }
  // Kit files, each with one fault.
  kit::SavedGameDesc base;
  // The guid comes from the game's own file and the game mode from the running session, so that a
  // kit file agrees with this game and its one fault is what the load stops at.
  std::memcpy(base.guid.data(), good.data() + 16, 16);
  base.record = kit::DemoGameRecord();
  base.gameMode = MultiplayerSession::gameMode;
  base.blocks[1] = kit::WorldBlock({});
  kit::AddDecalBlock(base);  // block 2
  // The second value is the tick length; the "tick length 0" case changes nothing else in this
  // block.
  base.blocks[0] = kit::GameTimeBlock({2, 100, 6000, 6000, 5900, 0});
  kit::UnitGeneratorDesc generator;
  generator.unitType = uint32_t(type);
  base.blocks[5] = kit::PlayerBlock({});
  base.blocks[6] = kit::UnitGeneratorBlock({generator});
  base.blocks[10] = kit::FogBlock({});
  base.blocks[3] = kit::ProjectileBlock({});
  base.blocks[4] = kit::PathingBlock({});
  base.blocks[12] = kit::UnitsBlock({});
  kit::AddDefaultLaterBlocks(base);
  base.withContinuity = true;
  // The pool must account for each of its 32 indices once: 2 is active and the other 31 are free.
  // The comma keeps both pushes under the if, so there is one word for each free index.
  kit::ContinuityDesc::Pool pool;
  pool.id = kGeneratorPool;
  pool.active = {2};
  for (uint32_t i = 0; i < 32; ++i)
    if (i != 2) pool.free.push_back(i), pool.words.push_back(i);
  base.continuity.pools = {pool};
  // The section's first word is the tick count, and its length is four words. The "too long" case
  // adds a fifth.
  base.continuity.sections = {{kClockSection, {60, 0, 0, 0}}};
  // Builds a case from copies of the base file and the generator, so damage never carries over to
  // the next case. The damage is a plain function pointer, so the lambdas passed in can't capture
  // anything.
  auto withGenerator = [&](const char* name, void (*damage)(kit::UnitGeneratorDesc&)) {
    kit::SavedGameDesc d = base;
    kit::UnitGeneratorDesc g = generator;
    damage(g);
    d.blocks[6] = kit::UnitGeneratorBlock({g});
    cases.push_back({name, kit::BuildSavedGame(d), "block 6, offset "});
  };
  withGenerator("owner 10", [](kit::UnitGeneratorDesc& g) { g.owner = 10; });
  // One past the last type that TypeWithRecord looks at.
  withGenerator("unit type 85", [](kit::UnitGeneratorDesc& g) { g.unitType = 85; });
  withGenerator("mode 5", [](kit::UnitGeneratorDesc& g) { g.mode = 5; });
  withGenerator("mode -2", [](kit::UnitGeneratorDesc& g) { g.mode = -2; });
  withGenerator("target 10", [](kit::UnitGeneratorDesc& g) { g.target = 10; });
  withGenerator("target -2", [](kit::UnitGeneratorDesc& g) { g.target = -2; });
  // A NaN compares false with everything, so a check that only asks whether a value is too small
  // or too large would let it through.
  withGenerator("placement not finite", [](kit::UnitGeneratorDesc& g) {
    g.placement[3][1] = std::numeric_limits<float>::quiet_NaN();
  });
  withGenerator("mode waypoint not finite", [](kit::UnitGeneratorDesc& g) {
    g.points = {{std::numeric_limits<float>::infinity(), 1, 2, 0, 0}};
  });
  // This type number lies within 0 to 84 and fails only because it has no record, unlike type 85
  // above. The case drops out if every type has one.
  const int32_t absent = TypeWithRecord(false);
  if (absent >= 0) {
    kit::SavedGameDesc d = base;
    kit::UnitGeneratorDesc g = generator;
    g.unitType = uint32_t(absent);
    d.blocks[6] = kit::UnitGeneratorBlock({g});
    cases.push_back({"unit type without a record", kit::BuildSavedGame(d), "block 6, offset "});
  }
  {
    kit::SavedGameDesc d = base;
    // One generator more than the 32 indices listed in the continuity pool.
    d.blocks[6] = kit::UnitGeneratorBlock(std::vector<kit::UnitGeneratorDesc>(33, generator));
    cases.push_back({"33 generators", kit::BuildSavedGame(d), "block 6, offset "});
    // The block is built whole and the count is then overwritten in place at byte 98 with
    // 0x0FFFFFFF, or 268435455. The point count below becomes 65536 at byte 116 in the same way.
    std::vector<uint8_t> units = kit::UnitGeneratorBlock({generator});
    std::memcpy(units.data() + 4 + 94, "\xff\xff\xff\x0f", 4);  // U beyond the bytes left
    d.blocks[6] = units;
    cases.push_back({"unit count beyond the bytes", kit::BuildSavedGame(d), "block 6, offset "});
    std::vector<uint8_t> points = kit::UnitGeneratorBlock({generator});
    std::memcpy(points.data() + 4 + 116 - 4, "\x00\x00\x01\x00", 4);  // M beyond the bytes left
    d.blocks[6] = points;
    cases.push_back({"point count beyond the bytes", kit::BuildSavedGame(d), "block 6, offset "});
  }
  {
    kit::SavedGameDesc d = base;
    d.blocks[0] = kit::GameTimeBlock({2, 0, 6000, 6000, 5900, 0});
    cases.push_back({"tick length 0", kit::BuildSavedGame(d), "block 0, offset "});
    d = base;
    // The version sits in the file's table, not in the block, so block 0 keeps its good bytes
    // here.
    d.tableWords[0] = 3;
    cases.push_back({"game-time version 3", kit::BuildSavedGame(d), "block 0, offset "});
  }
  {
    kit::SavedGameDesc d = base;
    kit::SelectionBlockDesc selection;
    // A count of 0x40000000 times four bytes an entry is 2^32, which wraps to 0 in 32 bits. A size
    // check has to hold up against that as well as against a merely large count.
    selection.selectedCount = 0x40000000;
    kit::AddSelectionAndMouseBlocks(d, selection);
    cases.push_back({"selection count beyond the bytes", kit::BuildSavedGame(d), "block 14, offset "});
    d = base;
    kit::MouseBlockDesc mouse;
    mouse.version = 4;
    kit::AddSelectionAndMouseBlocks(d, {}, mouse);
    cases.push_back({"game-mouse version 4", kit::BuildSavedGame(d), "block 17, offset "});
  }
  {
    kit::SavedGameDesc d = base;
    kit::KitScriptState scripts;
    scripts.queued = {{0, 0, 0, 0}};  // the saved battle runs no script
    kit::AddScriptClockAndInterfaceBlocks(d, scripts);
    cases.push_back({"queued call for no script", kit::BuildSavedGame(d), "block 16, offset "});
    d = base;
    kit::ClockBlockDesc clock;
    clock.speedMultiplier = std::numeric_limits<float>::quiet_NaN();
    kit::AddScriptClockAndInterfaceBlocks(d, {}, clock);
    cases.push_back({"clock multiplier not finite", kit::BuildSavedGame(d), "block 18, offset "});
    d = base;
    // Clears the NaN of the case before; without this the file would carry two faults and could be
    // refused for the wrong one.
    clock = {};
    clock.timeLimitRemaining = -2;
    kit::AddScriptClockAndInterfaceBlocks(d, {}, clock);
    cases.push_back({"time limit below -1", kit::BuildSavedGame(d), "block 18, offset "});
    d = base;
    kit::InterfaceBlockDesc iface;
    iface.slots[1] = 85;
    kit::AddScriptClockAndInterfaceBlocks(d, {}, {}, iface);
    cases.push_back({"hero slot 85", kit::BuildSavedGame(d), "block 20, offset "});
    d = base;
    iface = {};
    iface.root.childCount = 0x10000;
    kit::AddScriptClockAndInterfaceBlocks(d, {}, {}, iface);
    cases.push_back({"objective count beyond the bytes", kit::BuildSavedGame(d), "block 20, offset "});
    d = base;
    iface = {};
    iface.hintCount = 0x40000000;
    kit::AddScriptClockAndInterfaceBlocks(d, {}, {}, iface);
    cases.push_back({"hint count beyond the bytes", kit::BuildSavedGame(d), "block 20, offset "});
  }
  {
    kit::SavedGameDesc d = base;
    kit::SceneryBlockDesc scenery;
    scenery.weather.humidity[0] = 100;
    kit::AddSceneryAndAudioBlocks(d, scenery);
    kit::AddComputerPlayersBlock(d);  // block 7
    cases.push_back({"weather limits crossed", kit::BuildSavedGame(d), "block 15, offset "});
    d = base;
    scenery = {};
    // Two default boxes are equal in every field, so they share one inset.
    scenery.boxes = {kit::MatteBoxDesc{}, kit::MatteBoxDesc{}};
    kit::AddSceneryAndAudioBlocks(d, scenery);
    kit::AddComputerPlayersBlock(d);  // block 7
    cases.push_back({"matte boxes with one inset", kit::BuildSavedGame(d), "block 15, offset "});
    d = base;
    kit::AudioBlockDesc audio;
    audio.count = 0x40000000;
    kit::AddSceneryAndAudioBlocks(d, {}, audio);
    kit::AddComputerPlayersBlock(d);  // block 7
    cases.push_back({"map sound count beyond the bytes", kit::BuildSavedGame(d), "block 19, offset "});
  }
  {
    kit::SavedGameDesc d = base;
    kit::CameraBlockDesc camera;
    camera.game.distance = std::numeric_limits<float>::infinity();
    kit::AddCameraBlock(d, camera);
    cases.push_back({"camera distance not finite", kit::BuildSavedGame(d), "block 8, offset "});
    d = base;
    camera = {};
    camera.game.pointCount = 0x40000000;
    kit::AddCameraBlock(d, camera);
    cases.push_back({"camera point count beyond the bytes", kit::BuildSavedGame(d), "block 8, offset "});
  }
  {
    // An undamaged build is needed first, to learn the file's size and where its record starts.
    // The two wrong starts are set from these: 100 bytes past the end, and eight bytes too early.
    const std::vector<uint8_t> whole = kit::BuildSavedGame(base);
    uint64_t at = 0;
    std::memcpy(&at, whole.data() + whole.size() - 8, 8);
    kit::SavedGameDesc d = base;
    d.continuity.start = int64_t(whole.size()) + 100;
    cases.push_back({"continuity start outside the file", kit::BuildSavedGame(d), "continuity record, offset "});
    d.continuity.start = int64_t(at) - 8;
    cases.push_back({"continuity start before the record", kit::BuildSavedGame(d), "continuity record, offset "});
    d = base;
    d.continuity.version = 2;
    cases.push_back({"continuity version 2", kit::BuildSavedGame(d), "continuity record, offset "});
    d = base;
    d.continuity.pools[0].id = 0x58585858u;
    cases.push_back({"continuity pool unknown", kit::BuildSavedGame(d), "continuity record, offset "});
    d = base;
    // Index 2 is already active, so it now appears in both lists, while index 0 is in neither.
    d.continuity.pools[0].free[0] = 2;
    cases.push_back({"continuity slot listed twice", kit::BuildSavedGame(d), "continuity record, offset "});
    d = base;
    d.continuity.sections[0].second.push_back(0);
    cases.push_back({"continuity section too long", kit::BuildSavedGame(d), "continuity record, offset "});
    d = base;
    d.withContinuity = false;
    std::vector<uint8_t> tail = kit::BuildSavedGame(d);
    tail.insert(tail.end(), {1, 2, 3, 4, 5});
    cases.push_back({"bytes after the last block without a record", tail, "continuity record, offset "});
  }

  GameClock& clock = GameClock::Instance();
  // The digest and clock are read afresh for each case, so a change is pinned to the file that
  // caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t digest = GameStateDigest::Compute();
    const uint32_t gameTime = clock.gameTime, ticks = clock.tickCount;
    std::vector<uint8_t> image = c.isCut ? std::vector<uint8_t>(good.begin(), good.begin() + long(c.cut)) : c.bytes;
    // An accepted file would replace the battle that the remaining cases compare against, so this
    // check ends the test where the ones after it let it go on.
    ASSERT_FALSE(SaveGame::LoadImage(std::move(image), c.name));
    EXPECT_EQ(app.state.load(), kStateBattle);
    EXPECT_FALSE(SaveGame::IsLoading());
    EXPECT_EQ(GameStateDigest::Compute(), digest);
    EXPECT_EQ(clock.gameTime, gameTime);
    EXPECT_EQ(clock.tickCount, ticks);
    const std::string& why = SaveGame::LastLoadFailure();
    // The line must begin with this case's name, so a failure left over from an earlier case can't
    // pass for this one.
    EXPECT_EQ(why.rfind("saved game " + c.name + ": ", 0), 0u) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // The battle goes on.
  const uint32_t before = clock.gameTime;
  ASSERT_TRUE(TickFor(300));
  EXPECT_EQ(app.state.load(), kStateBattle);
  EXPECT_GE(clock.gameTime, before + 300);

  // The game's own file: the reload, and the generator made in the battle at
  // its index, stopped, as it was.
  const uint32_t savedTicks = [&] {
    // The clock section: its id ("CLCK"), its length 4 and the tick count.
    const uint8_t head[8] = {0x43, 0x4C, 0x43, 0x4B, 4, 0, 0, 0};
    // If the section isn't found the search gives the end of the file, the count stays 0 and the
    // assertion below fails. Otherwise the count is read eight bytes in, after the id and the
    // length.
    const auto at = std::search(good.begin() + long(continuityAt), good.end(), std::begin(head), std::end(head));
    uint32_t t = 0;
    if (at + 12 <= good.end()) std::memcpy(&t, &*(at + 8), 4);
    return t;
  }();
  ASSERT_GT(savedTicks, 0u) << "the file holds the clock section";
  ASSERT_TRUE(SaveGame::LoadImage(std::vector<uint8_t>(good), goodPath)) << SaveGame::LastLoadFailure();
  // The first wait sees the old battle go. Without it, the second could be met by that battle
  // before the reload has begun.
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000));
  // Room for the whole pool, so that an extra generator would show up in the count.
  int32_t back[UnitGeneratorPool::kCount];
  ASSERT_EQ(UnitGeneratorPool::ActiveIndices(back, UnitGeneratorPool::kCount), 1u);
  EXPECT_EQ(back[0], 2);
  const UnitGenerator& g = *UnitGeneratorPool::Get(2);
  EXPECT_EQ(g.unitType, uint32_t(type));
  EXPECT_EQ(g.owner, 1u);
  EXPECT_EQ(g.extraValue, 5u);
  // Created with an interval of 4.0, which the generator holds as 4000.
  EXPECT_EQ(g.interval, 4000u);
  EXPECT_EQ(g.active, 0);
  EXPECT_GE(clock.tickCount, savedTicks) << "the ticks go on from the saved count";
}

}  // namespace saved_game_damage_test
