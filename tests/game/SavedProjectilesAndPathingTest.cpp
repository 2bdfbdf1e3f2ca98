// The projectiles in flight (block 3) and the paths, group moves, obstacle
// groups and roadblocks (block 4) of saved games, through the hooks' entries:
// the program's own save loaded over another battle and saved again, kit
// files of the older record versions and of the edge cases, and the damaged
// forms each refused before anything of the running battle changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/GameStateDigest.h"
#include "game/GroundDecalPool.h"
#include "game/SavedGameHooks.h"
#include "net/MultiplayerSession.h"
#include "powers/BattleGearManager.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/Formation.h"
#include "pathing/FormationPool.h"
#include "pathing/MoveGroup.h"
#include "pathing/ObstacleFootprint.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/Path.h"
#include "pathing/UnitGroup.h"
#include "pathing/WaypointPool.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitProjectile.h"
#include "terrain/Weather.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedBuildings.h"
#include "tools/kit/KitSavedCamera.h"
#include "tools/kit/KitSavedComputerPlayers.h"
#include "tools/kit/KitSavedInterface.h"
#include "tools/kit/KitSavedScenery.h"
#include "tools/kit/KitSavedSelection.h"
#include "tools/kit/KitSavedPowers.h"
#include "tools/kit/KitSavedMotion.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/KitSavedObjects.h"
#include "tools/kit/KitSavedWorld.h"
#include "units/UnitGeneratorPool.h"

// Block 12 without units for the version-5 files these tests write (no
// creature areas before version 7).
static kit::UnitsBlockDesc NoUnitsBeforeVersion7() {
  // Used for kit files of save version 5, as KitBase states, so the units block has to be written
  // in the form that version has.
  kit::UnitsBlockDesc units;
  units.withAreas = false;
  return units;
}


namespace saved_motion_test {

// Planted in float fields of the damaged files, where the load has to refuse a value that is not
// finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kBow = 0;  // weapon 0 fires projectile type 0; weapon 1 type 1
// What ContextTarget is expected to give after a load when the saved launch target no longer
// existed.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
// Handles the world says exist; every other is gone.
std::set<uint32_t> g_active;
// The clock the projectile manager reads through its gameTime service. It moves only when a test
// or MotionInProgress sets it, so a load takes no game time.
uint32_t g_now = 0;

// Folds the bytes in order, xor first and then a multiply that wraps at 64 bits, so both the
// values and their order count. It lets a long block stand in a text dump as one number; an empty
// vector gives the start value.
uint64_t Hash(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Called from SetUp and again by LoadWhole just before block 10. A failed ASSERT leaves only this
// helper, so the caller runs on with the failure recorded.
void SetUpFog() { ASSERT_TRUE(FogOfWar::Instance().LevelInit(9, 9, 4.0f, 0xFF808080u, 0.3f)); }

// Runs the program's own writer for a block, so the bytes are the ones a save would hold. The
// table is indexed by position and not by block number, hence PositionOf. A function that returns
// a value cannot use ASSERT, so a failing writer is only recorded.
std::vector<uint8_t> Written(uint32_t block) {
  Z_ByteWriter out;
  EXPECT_TRUE(SaveGameBlocks::At(SaveGameBlocks::PositionOf(block))->writer(out));
  return out.Bytes();
}

// Prints floats in hexadecimal form, which keeps each bit: two values that differ in the last
// place give different text, where std::to_string with its six decimals could show them alike.
std::string V(const Z_Vector& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%a %a %a %a)", double(v.x), double(v.y), double(v.z), double(v.w));
  return text;
}
// Borrows the vector form, so the text reads w, x, y, z in that order.
std::string Q(const Z_Quaternion& q) { return V(Z_Vector{q.w, q.x, q.y, q.z}); }

// Every field of the projectile records (with the engine projectile each one
// owns), the engine's own saved form, the launch state and the chains.
std::string DumpProjectiles() {
  // The state is turned into text so that a failed comparison shows which record or field differs.
  // Pointers are never printed, since a load may put the same objects at other addresses.
  std::string s;
  // LiveAt is walked until it gives null, so the order of the live records is part of the dump:
  // the same records in another order count as a difference.
  for (uint32_t i = 0; const ProjectileRecord* r = ProjectileManager::LiveAt(i); ++i) {
    char text[256];
    // Null for a record whose flight has ended; it then prints as engine-1 owns00.
    const ProjectileInstance* p = r->engine;
    // The last two digits test the back links: the engine projectile, and the link it carries,
    // must each name this record as owner. A load that restored the fields but tied a projectile
    // to another record would show here.
    std::snprintf(text, sizeof text, "%u w%d p%d s%x k%x f%u %a %a e%u prev%x engine%d owns%d%d\n", r->index,
                  r->weapon, r->player, r->source, r->sourceKind, r->finished, double(r->damage),
                  double(r->splashDamage), r->elapsed, r->previousTarget, p ? int(p->id) : -1,
                  p ? p->owner == r : 0, p && p->link ? p->link->owner == r : 0);
    s += text;
  }
  // The engine's whole saved form is cut down to its size and hash, which tells that it differs
  // but not where.
  Z_ByteWriter engine;
  ProjectileEngine::Save(engine);
  s += "engine " + std::to_string(engine.Size()) + " " + std::to_string(Hash(engine.Bytes())) + "\n";
  const ProjectileRecord* current = ProjectileManager::CurrentRecord();
  s += "current " + std::to_string(current ? int(current->index) : -1) + " target " +
       std::to_string(ProjectileManager::ContextTarget()) + "\n";
  // Pending chains are printed with their candidates in stored order, including handles that no
  // longer exist, because those are dropped only when the chain is launched.
  for (const ProjectileChainRecord& c : ProjectileManager::PendingChains()) {
    s += std::to_string(c.weapon) + " " + std::to_string(c.nextTarget) + V(c.launchPosition) + std::to_string(c.player) +
         " " + std::to_string(c.source) + " " + std::to_string(c.damage) + "/" + std::to_string(c.splashDamage) + " " +
         std::to_string(c.elapsed) + " " + std::to_string(c.chainStep) + " " + std::to_string(c.struck) + " [";
    for (uint32_t h : c.candidates) s += std::to_string(h) + " ";
    s += "] " + std::to_string(c.alternate) + "\n";
  }
  // The first five entries of the free order are enough to notice a pool that was refilled in
  // another order. With fewer than five free, resize would pad the list with zeros.
  std::vector<uint32_t> free = ProjectileManager::FreeOrder();
  free.resize(5);
  for (uint32_t f : free) s += std::to_string(f) + ",";
  return s;
}

// One waypoint on one line, its vectors and turn angle in exact form. It serves both the waypoints
// in a path's list and the current one that the path holds by value.
std::string Dump(const PathWaypoint& w) {
  char text[128];
  std::snprintf(text, sizeof text, " %d %d %d %d %d %u %u%u %a", w.reserved, w.kind, w.surfaceId, w.obstacleKind,
                w.obstacleHandle, w.obstacleSerial, w.needsFormationOffset, w.cornerDone, double(w.turnAngle));
  return V(w.position) + V(w.direction) + V(w.passDirection) + V(w.avoidancePoint) + V(w.formationCentre) +
         Q(w.formationOrientation) + text + V(w.cornerLeft) + V(w.cornerRight) + "\n";
}

// The paths with their waypoints, the formations, the move groups, the
// footprints, the obstacle groups and the roadblocks, with the pools' free orders.
std::string DumpPathing() {
  std::string s;
  // Walked in the order of the used list, so paths restored in another order differ even when
  // their contents agree.
  for (const Path* p = PathManager::FirstUsedPath(); p; p = PathManager::NextUsedPath(p)) {
    s += "path " + std::to_string(p->id) + " " + std::to_string(p->hasCurrent) + std::to_string(p->hasAvoidance) +
         " " + std::to_string(p->length) + "\n";
    for (auto* n = p->waypoints.Head(); n; n = n->next) s += Dump(*n->value);
    // Printed even when hasCurrent is 0, so whatever is left in the path's own waypoint has to
    // come back as well.
    s += "current" + Dump(p->current);
  }
  // One buffer for the four free lists below. Each query asks for four ids at most, and each loop
  // runs to the count returned, so old entries from an earlier query are not printed.
  uint32_t ids[1000];
  const uint32_t freePaths = PathManager::FreePathIds(ids, 4);
  for (uint32_t i = 0; i < freePaths; ++i) s += std::to_string(ids[i]) + ",";
  // The pool's count catches waypoints taken from the pool that hang on no path, which the walk
  // over the paths cannot see.
  s += " waypoints used " + std::to_string(PathManager::GetWaypointPool()->UsedCount()) + "\n";
  for (auto* n = UnitGroup::GetFormationPool()->usedFormations.Head(); n; n = n->next) {
    const Formation& f = *n->value;
    s += "formation " + std::to_string(f.id) + V(f.spare) + V(f.pathCentre) + Q(f.memberTurn) + Q(f.routeTurn) +
         Q(f.slotOrientation) + std::to_string(f.reserved) + std::to_string(f.resetMark) +
         std::to_string(f.refreshMark) + " " + std::to_string(f.spareIndex) + V(f.centroid) + V(f.groupOffset) + " [";
    for (auto* m = f.members.Head(); m; m = m->next) s += std::to_string(m->value) + " ";
    // The group is named by its id, or -1 for none. Together with the formation ids listed under
    // each group below, both directions of the link are checked.
    s += "] " + std::to_string(f.speed) + " " + std::to_string(f.width) + " " + std::to_string(f.depth) + " group " +
         std::to_string(f.moveGroup ? int(f.moveGroup->id) : -1) + "\n";
  }
  for (auto* n = UnitGroup::UsedMoveGroups().Head(); n; n = n->next) {
    s += "group " + std::to_string(n->value->id) + V(n->value->centroid) + std::to_string(n->value->tick) + " [";
    for (auto* f = n->value->formations.Head(); f; f = f->next) s += std::to_string(f->value->id) + " ";
    s += "]\n";
  }
  s += "switch " + std::to_string(UnitGroup::Enabled()) + " free groups";
  const uint32_t freeGroups = UnitGroup::FreeMoveGroupIds(ids, 4);
  for (uint32_t i = 0; i < freeGroups; ++i) s += " " + std::to_string(ids[i]);
  s += " free formations";
  const uint32_t freeFormations = UnitGroup::GetFormationPool()->FreeIds(ids, 4);
  for (uint32_t i = 0; i < freeFormations; ++i) s += " " + std::to_string(ids[i]);
  s += "\n";
  for (const ObstacleGroup* g = DynamicObstacleManager::FirstUsedGroup(); g; g = DynamicObstacleManager::NextUsedGroup(g)) {
    s += "obstacles " + std::to_string(g->id) + " sig " + std::to_string(g->signature) + V(g->centre);
    for (float b : g->bounds) s += " " + std::to_string(b);
    s += "\n";
    // Members are listed in the order the group keeps them, since InsertSorted gives that order a
    // meaning.
    for (auto* n = g->members.Head(); n; n = n->next) {
      const ObstacleFootprint& f = *n->value;
      s += "  " + std::to_string(f.handle) + " " + std::to_string(f.kind) + V(f.position) + V(f.box.halfExtents) +
           V(f.box.centre) + Q(f.box.orientation);
      // For each of the four corners: the outer and inner point, then the side flag and the corner
      // flag with the same index.
      for (int i = 0; i < 4; ++i)
        s += V(f.corners[i]) + V(f.innerCorners[i]) + std::to_string(f.sideOpen[i]) + std::to_string(f.cornerOpen[i]);
      s += "\n";
    }
  }
  // Footprints are reached only through their groups above, so this count is what reveals one that
  // is used but held by no group.
  s += "footprints " + std::to_string(DynamicObstacleManager::UsedFootprintCount()) + " free obstacle groups";
  const uint32_t freeObstacles = DynamicObstacleManager::FreeGroupIds(ids, 4);
  for (uint32_t i = 0; i < freeObstacles; ++i) s += " " + std::to_string(ids[i]);
  s += "\nroadblocks";
  for (const Roadblock* r = RoadblockManager::FirstUsed(); r; r = r->next)
    s += " " + std::to_string(r->roadblockId) + ":" + std::to_string(r->closed);
  return s;
}

// Builds a small battle by hand in the game's global objects: one player, two weapons with a
// projectile type each and a map of 16 by 2 cells. MotionInProgress fills it, AnotherBattle
// replaces its contents, and LoadWhole brings a file back over it.
class SavedMotion : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes the test framework skip the test's body but still run TearDown,
  // so TearDown has to cope with a battle that is only partly built.
  void SetUp() override {
    // A small decal pool for block 2 (the game's is made at start-up).
    GroundDecalPool::Global().Init(16, 722, 1000, nullptr, nullptr, 0);
    SavedGameHooks::Install();
    SaveGame::EnableSaveLoad(true);
    // The battle's weather, set up with its level (a cleared one has no limits).
    Weather::Instance().SetUp(4, Weather::LevelSettings{}, 0);
    // The demo record is written and read back through the game's own loader. KitBase puts the
    // same record into its files, so those files and the running battle agree on the game they
    // belong to.
    Z_ByteWriter record;
    kit::WriteGameRecord(record, kit::DemoGameRecord(), true);
    Z_ByteReader recordIn(record.Data(), record.Size());
    ASSERT_TRUE(GameSetup::Instance().Load(recordIn, true));
    MultiplayerSession::gameMode = 2;
    Application::Instance().state.store(kStateBattle);
    UnitGeneratorPool::Init();
    // The projectile manager is handed the general random stream below, so a fixed seed gives it
    // the same numbers on each run.
    SynchronisedRandoms::Seed(4321);
    GameClock::Instance().renderTime.Init();
    // The same step by which MotionInProgress moves g_now.
    GameClock::Instance().renderTime.tickLength = 100;
    PlayerManager::DestroyPlayers();
    PlayerManager::SetupPlayer(0, Z_String("Ann"), 1)->active = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    // The fog is one global object, so a grid left from earlier is freed before the new one is
    // made.
    FogOfWar::Instance().LevelFree();
    SetUpFog();
    // Weapons 0 and 1 fire projectile types 0 and 1; weapon 2 has no record.
    kit::KitDatabase db;
    db.Add<29>().projectile = 0;
    db.Add<29>().projectile = 1;
    const std::vector<uint8_t> weapons = db.TableBytes(29);
    ASSERT_TRUE(Database::Instance().ReadTable(29, weapons.data(), weapons.size()));
    kit::QvxWriter archive;
    // The order of the archive entries gives the type: 10 is the speed of type 0 and 20 that of
    // type 1. The lifetime of 60000 is far beyond the 400 that g_now moves in these tests, so no
    // shot runs out of time.
    for (float speed : {10.0f, 20.0f}) {
      kit::ProjectileDesc d;
      d.lifetime = 60000;
      kit::ProjectileMotionDesc m;
      m.mode = 1;
      m.speed[0] = speed;
      d.motion = {m};
      d.defaultImpact.mode = 4;
      archive.Add(u"", u"p.proj", kit::BuildProjectile(d), true);
    }
    // Kept in the fixture because the type table is given this archive; TearDown lets it go only
    // after the projectile manager has shut down.
    archive_ = std::make_unique<KitArchiveFile>(archive);
    ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, archive_->Get());
    ASSERT_TRUE(ProjectileManager::Init(nullptr, &SynchronisedRandoms::General()));
    ProjectileManager::Services s;
    s.gameTime = [] { return g_now; };
    // Whatever handle is asked for, the aim point is the same fixed spot and is always found, so
    // the flights need no units in the battle.
    s.aimPoint = [](ObjectHandle, const Z_Vector&, Z_Vector& out) {
      out = Z_Vector{200.0f, 10.0f, 0.0f, 1.0f};
      return true;
    };
    s.isActive = [](ObjectHandle h) { return g_active.count(h) != 0; };
    ProjectileManager::SetServices(s);
    // Handles such as 0x4444, 0x5555 and 0x7777, used further down, are left out on purpose: the
    // isActive service reports them as gone.
    g_active = {0x1001u, 0x1002u, 0x1003u};
    g_now = 1000;
    ASSERT_TRUE(PathManager::Init());
    ASSERT_TRUE(UnitGroup::Init());
    ASSERT_TRUE(DynamicObstacleManager::Init());
    // A row of 16 cells, roadblocks 9 (columns 4..7) and 3 (column 12).
    const kit::RegionBuild b = kit::BuildRegionsFromBitmap(std::vector<uint8_t>(32, 1), 16, 2, 4.0f, 2,
                                                           {{9, 4, 0, 7, 1}, {3, 12, 0, 13, 1}});
    // The regions have to be loaded before the region map and the roadblocks are built from them.
    ASSERT_TRUE(pathing_test::LoadSet(regions_, b.set, pathing_test::Grid(16, 2, 4.0f)));
    RegionMap::Global(0)->Build(&regions_);
    RoadblockManager::Init(regions_.RegionCount());
    ASSERT_TRUE(RoadblockManager::Build(regions_));
  }
  // Nearly all that SetUp made is global, so what stayed behind would reach the next test in the
  // same program. The region map is freed here, before the fixture's own regions_ is destroyed.
  void TearDown() override {
    SaveGame::CloseSavedGame();
    // The loaded decals go while the culler they were laid in still stands:
    // a later test's culler would not know them.
    GroundDecalPool::Global().Free();
    Weather::Instance().Clear();
    RoadblockManager::Clear();
    RegionMap::Global(0)->Free();
    UnitGroup::LevelReset();
    PathManager::LevelReset();
    DynamicObstacleManager::LevelReset();
    ProjectileManager::SetServices({});
    ProjectileManager::Shutdown();
    archive_.reset();
    Database::Instance().Clear();
    FogOfWar::Instance().LevelFree();
    PlayerManager::DestroyPlayers();
    UnitGeneratorPool::Clear();
    // A whole file's block 9 sets the gear slots up: the tests after these
    // start without them.
    BattleGearManager::Reset();
    GameSetup::Instance().Reset();
    MultiplayerSession::gameMode = 0;
    GameClock::Instance().renderTime.Init();
    Application::Instance().state.store(kStateStartUp);
  }

  // Loads a file in the stages of a real load. LoadImage parses it, then each block is read in
  // table order, then the players are settled and the load is ended. The first stage to fail gives
  // false and leaves the reason in LastLoadFailure. The bytes are copied, so the caller keeps its
  // own.
  static bool LoadWhole(const std::vector<uint8_t>& bytes) {
    if (!SaveGame::LoadImage(std::vector<uint8_t>(bytes), "test")) return false;
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      // The order of reading is the order of the table, which need not follow the block numbers.
      const uint32_t block = SaveGameBlocks::At(position)->block;
      // The fog gets a fresh grid just before its block is read, so that the loaded fog is not
      // laid over what the running battle had uncovered.
      if (block == 10) {
        FogOfWar::Instance().LevelFree();
        SetUpFog();
      }
      // Filled by the read but not looked at: here only the returned value decides whether the
      // load goes on.
      bool restored = false;
      if (!SaveGame::ReadSavedBlock(block, restored)) return false;
    }
    // Runs once all blocks are in and before the load is closed.
    PlayerManager::SettleRestored();
    return SaveGame::EndSavedGameLoad();
  }

  // A kit file with the given blocks 3 and 4 and the program's blocks 0, 1, 5,
  // 6 and 10 as this battle writes them.
  static kit::SavedGameDesc KitBase() {
    kit::SavedGameDesc d;
    // This version is why KitFile and the cut files build their units block without creature
    // areas.
    d.saveVersion = 5;
    d.record = kit::DemoGameRecord();
    // Taken from the battle as it stands at the call, so the rest of a kit file fits this fixture
    // and only the blocks under test vary.
    for (uint32_t block : {0u, 1u, 5u, 6u, 10u}) d.blocks[block] = Written(block);
    kit::AddDecalBlock(d);  // block 2
    return d;
  }
  // Versions and block bodies come from the same two descriptions, so a case that sets
  // managerVersion to 3 changes both with one assignment. The later blocks get default contents,
  // to make the file whole.
  static std::vector<uint8_t> KitFile(const kit::ProjectileBlockDesc& shots, const kit::PathingBlockDesc& pathing) {
    kit::SavedGameDesc d = KitBase();
    kit::SetProjectileVersions(d, shots);
    kit::SetPathingVersions(d, pathing);
    d.blocks[3] = kit::ProjectileBlock(shots);
    d.blocks[4] = kit::PathingBlock(pathing);
    d.blocks[12] = kit::UnitsBlock(NoUnitsBeforeVersion7());
    kit::AddDefaultLaterBlocks(d);
    return kit::BuildSavedGame(d);
  }

  // Shots in flight (one record freed between them), a chain queued, paths
  // with waypoints, two formations in one move group, obstacle groups of
  // three footprints and a closed roadblock: every field moved from its
  // reset value.
  static void MotionInProgress() {
    ProjectileRecord* a = ProjectileManager::LaunchAtObject(kBow, 0x1001u, Z_Vector{0, 0, 0, 1}, 1, nullptr, 12.5f,
                                                            3.0f, 400, false);
    ProjectileRecord* b = ProjectileManager::LaunchProjectile(nullptr, 1, Z_Vector{50, 0, 0, 1}, Z_Vector{0, 5, 0, 1},
                                                              2, 7.0f, 0.0f, 90, false, false);
    ProjectileRecord* c = ProjectileManager::LaunchAtObject(1, 0x1002u, Z_Vector{3, 3, 0, 1}, -1, nullptr, 1.0f, 0.5f,
                                                            0, false);
    ASSERT_TRUE(a && b && c);
    // Giving back the middle one of three launches leaves a gap among the records and a free order
    // unlike that of a fresh pool; the load has to reproduce both.
    ProjectileManager::ReleaseProjectile(b);
    // Set by hand, so that these fields hold values the launch above did not pass in and a field
    // lost in the save would show.
    c->previousTarget = 0x1003u;
    c->source = 0x00200005u;
    c->sourceKind = 1;
    // Ticks at 1100, 1200 and 1300 and leaves g_now at 1400. A later Tick(g_now) is therefore the
    // next one in line, not a repeat.
    for (g_now = 1100; g_now <= 1300; g_now += 100) ProjectileManager::Tick(g_now);
    // Queued after the ticks, because a tick launches what is pending and the chain would be gone
    // before the save.
    ProjectileChainRecord chain;
    chain.weapon = kBow;
    chain.nextTarget = 0x1002u;
    chain.launchPosition = Z_Vector{5, 6, 7, 1};
    chain.player = 1;
    chain.damage = 8.0f;
    chain.splashDamage = 2.0f;
    chain.elapsed = 33;
    chain.chainStep = 2;
    chain.struck = 0x1003u;
    // The handle 0x7777 is not active. The pending list must still be saved and loaded with it, as
    // the test for the gone ones belongs to the launch.
    chain.candidates = {0x1001u, 0x7777u, 0x1002u};
    chain.alternate = 1;
    ProjectileManager::QueueChain(std::move(chain));

    // As with the shots, three are taken and the middle one is freed, so the used ids have a gap
    // and the free order is disturbed.
    Path* paths[3] = {PathManager::AllocatePath(), PathManager::AllocatePath(), PathManager::AllocatePath()};
    ASSERT_TRUE(paths[0] && paths[1] && paths[2]);
    PathManager::FreePath(paths[1]);
    // The values depend on k, so swapped or repeated waypoints are noticed. For k = 2 the position
    // is (2, 4, 0.5), the kind 4, the obstacle handle 42, the serial 14 and the turn angle 0.5.
    for (int k = 0; k < 3; ++k) {
      PathWaypoint* w = PathManager::AllocateWaypoint();
      w->position = Z_Vector{float(k), 2.0f * k, 0.5f, 1.0f};
      w->kind = k + 2;
      w->surfaceId = k;
      w->obstacleHandle = 40 + k;
      w->obstacleSerial = 7u * k;
      w->needsFormationOffset = 1;
      w->turnAngle = 0.25f * k;
      w->cornerLeft = Z_Vector{1, 2, 3, 1};
      w->formationOrientation = Z_Quaternion{0.5f, 0.5f, 0.5f, 0.5f};
      paths[2]->PushBack(w);
    }
    // The current waypoint is a value inside the path and not one from the pool, so it needs
    // contents of its own to prove that it is saved.
    paths[2]->current.position = Z_Vector{9, 9, 0, 1};
    paths[2]->current.cornerRight = Z_Vector{4, 4, 0, 1};
    paths[2]->hasCurrent = 1;
    paths[2]->hasAvoidance = 1;
    paths[2]->length = 12.75f;

    FormationPool& pool = *UnitGroup::GetFormationPool();
    Formation* f1 = pool.Allocate()->value;
    Formation* f2 = pool.Allocate()->value;
    Formation* f3 = pool.Allocate()->value;
    // The first formation goes back to the pool, so the two that stay are not the start of a fresh
    // pool.
    pool.Release(f1->node);
    for (Formation* f : {f2, f3}) {
      f->spare = Z_Vector{1, 2, 3, 4};
      f->routeTurn = Z_Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
      f->reserved = 5;
      f->resetMark = 0;
      f->refreshMark = 1;
      f->spareIndex = 3;
      f->centroid = Z_Vector{10.0f * f->id, 4, 0, 1};
      // The first member differs by formation, for instance 0x12 for id 2, while 0x20 stands in
      // both; member lists that were mixed up would show by the first entry.
      f->members.AddTail(0x10u + uint32_t(f->id));
      f->members.AddTail(0x20u);
      f->speed = 1.5f;
      f->width = 6.0f;
      f->depth = 2.0f;
    }
    MoveGroup* group = UnitGroup::AllocateMoveGroupWithId(7);
    ASSERT_TRUE(group);
    group->centroid = Z_Vector{100, 50, 0, 1};
    group->tick = 3;
    // Added in the reverse of the order they were allocated, so the group's order is not simply
    // the pool's. The list entry and the back pointer are two separate links and both must be set.
    for (Formation* f : {f3, f2}) {
      group->formations.Add(f);
      f->moveGroup = group;
    }
    // A group without formations, and with a lower id than the one allocated before it: it must
    // survive the load, and the used order must not turn into id order.
    ASSERT_TRUE(UnitGroup::AllocateMoveGroupWithId(2));

    ObstacleGroup* g1 = DynamicObstacleManager::AllocateGroup();
    ObstacleGroup* g2 = DynamicObstacleManager::AllocateGroup();
    ObstacleGroup* g3 = DynamicObstacleManager::AllocateGroup();
    // Freed so that the groups in use have a gap before them and the free order is no longer the
    // fresh one.
    DynamicObstacleManager::FreeGroup(g1);
    int32_t handle = 0x100;
    // g2 appears twice and so gets two footprints, g3 one. The group's own fields are written on
    // each pass, so for g2 the values of the second pass remain.
    for (ObstacleGroup* g : {g2, g2, g3}) {
      ObstacleFootprint* f = DynamicObstacleManager::AllocateFootprint();
      // The handle is stored before it is raised, and later lines see the raised value: the first
      // footprint has handle 0x100 but position x 257, and its group's signature becomes 0xACC1 on
      // that pass.
      f->handle = handle++;
      f->kind = g == g3 ? ObstacleFootprint::kBuilding : ObstacleFootprint::kUnit;
      f->position = Z_Vector{float(handle), 1, 0, 1};
      f->box.halfExtents = Z_Vector{2, 3, 4, 1};
      f->box.orientation = Z_Quaternion{0.0f, 0.0f, 1.0f, 0.0f};
      for (int i = 0; i < 4; ++i) {
        f->corners[i] = Z_Vector{float(i), float(handle), 0, 1};
        f->innerCorners[i] = Z_Vector{float(i) + 0.5f, float(handle), 0, 1};
      }
      // One entry in each array, at different indices, so flags that were shifted or exchanged
      // between the arrays would be seen.
      f->sideOpen[1] = f->cornerOpen[2] = 0;
      g->InsertSorted(f);
      g->signature = 0xABC0u + uint32_t(handle);
      g->bounds[2] = 8.0f;
      g->centre = Z_Vector{1, 1, 0, 1};
    }
    ASSERT_TRUE(RoadblockManager::SetPassability(9, true));
  }

  // Everything of the two blocks back to a fresh battle, then a little of
  // another battle.
  static void AnotherBattle() {
    // Called before a load so that the file cannot pass by finding its own battle still in place.
    // What is left afterwards must be cleared by the load and not added to.
    ProjectileManager::EndBattle();
    UnitGroup::LevelReset();
    PathManager::LevelReset();
    DynamicObstacleManager::LevelReset();
    // Roadblock 9 gets the opposite of what MotionInProgress gave it and 3 is set too, so a load
    // that left the roadblocks alone would not match.
    RoadblockManager::SetPassability(9, false);
    RoadblockManager::SetPassability(3, true);
    // One shot, one path and one obstacle group stay in use. The exact counts in the tests would
    // be too high if a load kept them.
    ProjectileManager::LaunchProjectile(nullptr, kBow, Z_Vector{9, 9, 0, 1}, Z_Vector{0, 0, 0, 1}, 4, 1, 1, 1, false,
                                        false);
    PathManager::AllocatePath();
    DynamicObstacleManager::AllocateGroup();
  }

  // Given to the region map by address, so it has to stay in place until TearDown frees that map.
  Regions regions_;
  std::unique_ptr<KitArchiveFile> archive_;
};


// Compares the battle before the save with the one after the load in three ways: the text dumps,
// the digest of the game state, and the bytes of blocks 3 and 4 written anew.
TEST_F(SavedMotion, ALoadedBattleHasItsShotsAndPathingBackAndSavesTheSameBlocks) {
  MotionInProgress();
  // The launch target has gone: it is stored as none.
  ProjectileManager::RestoreLaunchState(ProjectileManager::LiveAt(1), 0x4444u);
  // Not const, unlike the pathing text, because the launch target in it is replaced below by what
  // a load is expected to give.
  std::string projectiles = DumpProjectiles();
  const std::string pathing = DumpPathing();
  const std::vector<uint8_t> block3 = Written(3), block4 = Written(4);
  const uint64_t digest = GameStateDigest::Compute();
  std::vector<uint8_t> saved;
  {
    const std::string path = ::testing::TempDir() + "/vorns-saved-motion";
    ASSERT_TRUE(SaveGame::Save(Z_String(path.c_str()), SaveGame::kFileHeaderVersion));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    // An int and not a char, so that the end mark stays distinct from a byte of 0xFF.
    int ch;
    while ((ch = std::fgetc(f)) != EOF) saved.push_back(uint8_t(ch));
    std::fclose(f);
    std::remove(path.c_str());
  }
  AnotherBattle();
  ASSERT_TRUE(LoadWhole(saved)) << SaveGame::LastLoadFailure();
  // 0x4444 prints as 17476, and 12 is the length of that whole phrase. Only the target is
  // exchanged, for 4294967295; the rest of the text has to match as it was saved.
  const size_t target = projectiles.find("target 17476");
  ASSERT_NE(target, std::string::npos) << projectiles;
  projectiles.replace(target, 12, "target " + std::to_string(kNoIndex));
  EXPECT_EQ(DumpProjectiles(), projectiles);
  EXPECT_EQ(DumpPathing(), pathing);
  EXPECT_EQ(GameStateDigest::Compute(), digest);
  EXPECT_EQ(Written(3), block3) << "the projectiles saved again right after the load";
  EXPECT_EQ(Written(4), block4) << "the pathing saved again right after the load";
  EXPECT_TRUE(RegionMap::Global(0)->GetRegionById(0) != nullptr);
  // The loaded shots fly on, and the chain fires, as they would have.
  ProjectileManager::Tick(g_now);
  EXPECT_EQ(ProjectileManager::PendingChainCount(), 0u);
  // The two shots that were in flight and the one launched by the chain.
  EXPECT_EQ(ProjectileManager::LiveCount(), 3u);
}

// The cases of the two blocks' edge lists and older versions, each a kit
// file loaded whole.
TEST_F(SavedMotion, OlderRecordsAndEdgeCasesLoad) {
  // make changes descriptions that start from their defaults, and check looks at the battle after
  // the file has been loaded whole.
  struct Case {
    const char* name;
    std::function<void(kit::ProjectileBlockDesc&, kit::PathingBlockDesc&)> make;
    std::function<void()> check;
  };
  kit::ChainLaunchDesc chain;
  chain.type = kBow;
  chain.startUnit = 0x1003u;
  chain.nextTarget = 0x1002u;
  chain.player = 1;
  chain.jumps = 1;
  // The list holds one live handle, one that is gone, and the unit the chain starts from, so the
  // launch can be seen to drop just the second.
  chain.hits = {0x1001u, 0x5555u, 0x1003u};
  chain.splash = 4.0f;
  chain.ownType = 1;
  const std::vector<Case> cases = {
      {"a flight ended before saving loads with no flight",
       [](kit::ProjectileBlockDesc& p, kit::PathingBlockDesc&) {
         // The record names engine projectile 40, but the engine part of the file is left at its
         // default, without such a projectile. The record must load with a null engine and still
         // be usable as the current one.
         p.records.resize(1);
         p.records[0].key = p.records[0].slot = 6;
         p.records[0].engineId = 40;
         p.current = 6;
       },
       [] {
         ASSERT_NE(ProjectileManager::FindLiveRecord(6), nullptr);
         EXPECT_EQ(ProjectileManager::FindLiveRecord(6)->engine, nullptr);
         EXPECT_EQ(ProjectileManager::CurrentRecord(), ProjectileManager::FindLiveRecord(6));
         // Just one record is taken, so the shot AnotherBattle had in flight is gone too.
         EXPECT_EQ(ProjectileManager::FreeCount(), ProjectileManager::kRecordCount - 1);
       }},
      {"a pending launch keeps its hit list and fires on the first tick",
       [chain](kit::ProjectileBlockDesc& p, kit::PathingBlockDesc&) { p.pending = {chain}; },
       [] {
         // Checked before the tick: the load itself must leave the launch pending.
         ASSERT_EQ(ProjectileManager::PendingChainCount(), 1u);
         EXPECT_EQ(ProjectileManager::PendingChains()[0].splashDamage, 4.0f);
         ProjectileManager::Tick(g_now);
         ASSERT_EQ(ProjectileManager::LiveCount(), 1u);
         const ProjectileRecord* r = ProjectileManager::LiveAt(0);
         EXPECT_EQ(r->previousTarget, 0x1003u) << "never strikes the unit it jumps from";
         ASSERT_TRUE(r->engine);
         // The stored chain had made 1 jump, and the launch counts one more.
         EXPECT_EQ(r->engine->chainStep, 2u);
         EXPECT_EQ(r->engine->candidates, (std::vector<uint32_t>{0x1001u, 0x1003u})) << "the gone one dropped";
       }},
      {"manager version 3: no second damage value",
       [chain](kit::ProjectileBlockDesc& p, kit::PathingBlockDesc&) {
         // The description still carries a splash of 4, but this version has no place for it, so 0
         // is expected. The flag that follows it must still be read correctly.
         p.managerVersion = 3;
         p.pending = {chain};
       },
       [] {
         ASSERT_EQ(ProjectileManager::PendingChainCount(), 1u);
         EXPECT_EQ(ProjectileManager::PendingChains()[0].splashDamage, 0.0f);
         EXPECT_EQ(ProjectileManager::PendingChains()[0].alternate, 1);
       }},
      {"manager version 2: no own-type flag",
       [chain](kit::ProjectileBlockDesc& p, kit::PathingBlockDesc&) {
         p.managerVersion = 2;
         // Two entries, because a wrong entry length would only spoil what comes after the first;
         // the checks look at the second.
         p.pending = {chain, chain};
       },
       [] {
         ASSERT_EQ(ProjectileManager::PendingChainCount(), 2u);
         EXPECT_EQ(ProjectileManager::PendingChains()[1].alternate, 0);
         EXPECT_EQ(ProjectileManager::PendingChains()[1].candidates.size(), 3u);
       }},
      {"manager version 1 and record version 1: no pending list, no second launch value",
       [chain](kit::ProjectileBlockDesc& p, kit::PathingBlockDesc&) {
         // The chain and the splash of 9 stay in the description although these versions do not
         // store them, so the check shows that neither reaches the battle.
         p.version = p.managerVersion = 1;
         p.pending = {chain};
         p.records.resize(2);
         // 999 is the last slot there is, and player -1 below is the lowest value accepted.
         p.records[1].key = p.records[1].slot = 999;
         p.records[1].splash = 9.0f;
         p.records[1].player = -1;
       },
       [] {
         EXPECT_EQ(ProjectileManager::PendingChainCount(), 0u);
         ASSERT_EQ(ProjectileManager::LiveCount(), 2u);
         EXPECT_EQ(ProjectileManager::FindLiveRecord(999)->splashDamage, 0.0f);
         EXPECT_EQ(ProjectileManager::LiveAt(1)->index, 999u) << "the stored order";
       }},
      {"a path keeps its id",
       [](kit::ProjectileBlockDesc&, kit::PathingBlockDesc& d) {
         // The higher id is stored first, so a load that sorted the paths by id would fail the
         // check on the first used path. The second path has no waypoints, which must be accepted.
         d.paths.resize(2);
         d.paths[0].key = d.paths[0].id = 417;
         d.paths[0].waypoints.resize(2);
         d.paths[0].waypoints[1].vectors[0] = {5, 6, 0, 1};
         d.paths[1].key = d.paths[1].id = 3;
       },
       [] {
         Path* p = PathManager::FindPathById(417);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->WaypointCount(), 2u);
         EXPECT_EQ(p->Last()->position.x, 5.0f);
         EXPECT_EQ(PathManager::FirstUsedPath(), p) << "the stored order";
         EXPECT_EQ(PathManager::GetWaypointPool()->UsedCount(), 2u);
       }},
      {"a closed roadblock stays closed",
       [](kit::ProjectileBlockDesc&, kit::PathingBlockDesc& d) { d.roadblocks = {{9, 1}, {3, 0}, {55, 1}}; },
       [] {
         // The file also names a roadblock 55, which this map does not have; the load has to
         // succeed all the same.
         EXPECT_EQ(RoadblockManager::FindById(9)->closed, 1);
         EXPECT_EQ(RoadblockManager::FindById(3)->closed, 0);
       }},
      {"group version 1 has no manager flag",
       [](kit::ProjectileBlockDesc&, kit::PathingBlockDesc& d) {
         d.groupVersion = 1;
         d.formations.resize(1);
         // 500 is the highest formation id accepted.
         d.formations[0].key = d.formations[0].id = 500;
         d.groups = {{12, {1, 2, 0, 1}, 4, {500}, -1}};
       },
       [] {
         // With no flag in the file, the switch is expected to come up on.
         EXPECT_EQ(UnitGroup::Enabled(), 1);
         ASSERT_EQ(UnitGroup::UsedMoveGroupCount(), 1u);
         const MoveGroup& g = *UnitGroup::UsedMoveGroups().Head()->value;
         EXPECT_EQ(g.id, 12u);
         ASSERT_EQ(g.formations.Count(), 1u);
         // The file lists formations under their group; the pointer back from the formation has to
         // be set by the load.
         EXPECT_EQ(g.formations.Head()->value->moveGroup, &g);
       }},
      {"a switch of 0 loads off",
       [](kit::ProjectileBlockDesc&, kit::PathingBlockDesc& d) { d.groupSwitch = 0; },
       [] { EXPECT_EQ(UnitGroup::Enabled(), 0); }},
      {"a key takes the first footprint with that owner; the one no group holds goes back",
       [](kit::ProjectileBlockDesc&, kit::PathingBlockDesc& d) {
         // Footprints one and two share the handle 0x44. The group's key 0x44 takes the one at x =
         // 1, the key 0x45 takes the third, and the one at x = 2 is held by nobody and returned,
         // which leaves two in use.
         d.footprints.resize(3);
         d.footprints[0].handle = d.footprints[1].handle = 0x44;
         d.footprints[0].position = {1, 0, 0, 1};
         d.footprints[1].position = {2, 0, 0, 1};
         d.footprints[2].handle = 0x45;
         d.obstacleGroups = {{800, 800, {0x44, 0x45}, 77, -1}};
       },
       [] {
         ObstacleGroup* g = DynamicObstacleManager::FindGroup(800);
         ASSERT_NE(g, nullptr);
         ASSERT_EQ(g->MemberCount(), 2u);
         EXPECT_EQ(g->members.Head()->value->position.x, 1.0f);
         EXPECT_EQ(g->signature, 77u);
         EXPECT_EQ(DynamicObstacleManager::UsedFootprintCount(), 2u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same foreign battle, so nothing the case before it loaded can
    // satisfy a check.
    AnotherBattle();
    kit::ProjectileBlockDesc shots;
    kit::PathingBlockDesc pathing;
    c.make(shots, pathing);
    ASSERT_TRUE(LoadWhole(KitFile(shots, pathing))) << SaveGame::LastLoadFailure();
    // A failed ASSERT inside a check leaves only that check, so the remaining cases still run; a
    // file that does not load ends the whole test.
    c.check();
  }
}

// Every fault is refused by the parse walk, naming its block, before the
// running battle changes; a waypoint pool that runs dry fails the restore
// with every path free; every cut of either block fails cleanly.
TEST_F(SavedMotion, DamagedBlocksAreRefused) {
  using S = kit::ProjectileBlockDesc;
  using W = kit::PathingBlockDesc;
  // reason is a piece of text that must occur in the failure message, next to the number of the
  // block.
  struct Case {
    const char* name;
    uint32_t block;
    std::function<void(S&, W&)> damage;
    const char* reason;
  };
  // Key and slot are set alike, so that a case has only the fault it adds itself. The two helpers
  // after this do the same for their ids.
  auto record = [](uint32_t slot) {
    kit::ProjectileRecordDesc r;
    r.key = r.slot = slot;
    return r;
  };
  auto path = [](uint32_t id) {
    kit::PathDesc p;
    p.key = p.id = id;
    return p;
  };
  auto formation = [](uint32_t id) {
    kit::FormationDesc f;
    f.key = uint32_t(id);
    f.id = int32_t(id);
    return f;
  };
  // The count fields, such as count, pathCount or memberCount, make the file state a number
  // without adding the entries. This separates a false count from faults in the contents.
  const std::vector<Case> cases = {
      {"1001 projectiles", 3, [](S& s, W&) { s.count = 1001; }, "more than 1000"},
      {"projectile count beyond the bytes", 3, [](S& s, W&) { s.count = 900; }, "beyond the bytes left"},
      {"slot 1000", 3, [&](S& s, W&) { s.records = {record(1000)}; }, "outside 0..999"},
      {"slot stored twice", 3, [&](S& s, W&) { s.records = {record(4), record(4)}; }, "stored twice"},
      {"slot field not its key", 3, [&](S& s, W&) { s.records = {record(4)}, s.records[0].slot = 5; }, "not its key"},
      {"engine id claimed twice", 3,
       [&](S& s, W&) {
         // The two slots are different and valid, so only the shared engine id can be at fault.
         s.records = {record(1), record(2)};
         s.records[0].engineId = s.records[1].engineId = 8;
       },
       "claimed by two"},
      {"type without a record", 3, [&](S& s, W&) { s.records = {record(1)}, s.records[0].type = 2; }, "no record"},
      {"player 10", 3, [&](S& s, W&) { s.records = {record(1)}, s.records[0].player = 10; }, "-1..9"},
      {"player -2", 3, [&](S& s, W&) { s.records = {record(1)}, s.records[0].player = -2; }, "-1..9"},
      {"damage NaN", 3, [&](S& s, W&) { s.records = {record(1)}, s.records[0].splash = kNaN; }, "not finite"},
      {"current names no record", 3, [&](S& s, W&) { s.records = {record(1)}, s.current = 2; }, "current record"},
      {"pending count beyond the bytes", 3, [](S& s, W&) { s.pendingCount = 0x10000000; }, "pending launch count"},
      {"hit count beyond the bytes", 3,
       [](S& s, W&) {
         s.pending.resize(1);
         // 268435456 entries are claimed, far more than the file has bytes for, so the count must
         // be refused from the bytes left.
         s.pending[0].hitCount = 0x10000000;
       },
       "hit count"},
      {"pending position NaN", 3,
       [](S& s, W&) {
         s.pending.resize(1);
         s.pending[0].position[1] = kNaN;
       },
       "position is not finite"},
      {"pending damage infinite", 3,
       [](S& s, W&) {
         s.pending.resize(1);
         // Infinity beside the NaN cases, because a test for NaN alone would let it through.
         s.pending[0].damage = std::numeric_limits<float>::infinity();
       },
       "damage is not finite"},
      {"engine form of another version", 3, [](S& s, W&) { s.engine = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; },
       "engine"},
      {"path id 1000", 4, [&](S&, W& w) { w.paths = {path(1000)}; }, "outside 0..999"},
      {"path stored twice", 4, [&](S&, W& w) { w.paths = {path(5), path(5)}; }, "stored twice"},
      {"path id field not its key", 4, [&](S&, W& w) { w.paths = {path(5)}, w.paths[0].id = 6; }, "not its key"},
      {"path count beyond the bytes", 4, [](S&, W& w) { w.pathCount = 1000; }, "path count"},
      {"waypoint count beyond the bytes", 4, [&](S&, W& w) { w.paths = {path(5)}, w.paths[0].waypointCount = 9999; },
       "waypoint count"},
      {"waypoint NaN", 4,
       [&](S&, W& w) {
         w.paths = {path(5)};
         w.paths[0].waypoints.resize(1);
         w.paths[0].waypoints[0].vectors[0][0] = kNaN;
       },
       "waypoint"},
      {"more waypoints than any pool holds", 4,
       [&](S&, W& w) {
         w.paths = {path(5), path(6)};
         // 20001 waypoints in all, and the file really holds them. The counts agree with the
         // bytes, so the refusal has to come from the limit of the pool.
         w.paths[0].waypoints.resize(10000);
         w.paths[1].waypoints.resize(10001);
       },
       "more waypoints than the waypoint pool holds"},
      {"path length infinite", 4,
       [&](S&, W& w) { w.paths = {path(5)}, w.paths[0].length = std::numeric_limits<float>::infinity(); }, "length"},
      {"formation id 0", 4, [&](S&, W& w) { w.formations = {formation(0)}; }, "outside 1..500"},
      {"formation id 501", 4, [&](S&, W& w) { w.formations = {formation(501)}; }, "outside 1..500"},
      {"formation stored twice", 4, [&](S&, W& w) { w.formations = {formation(3), formation(3)}; }, "stored twice"},
      {"formation id field not its key", 4, [&](S&, W& w) { w.formations = {formation(3)}, w.formations[0].id = 4; },
       "not its key"},
      {"formation member count beyond the bytes", 4,
       [&](S&, W& w) { w.formations = {formation(3)}, w.formations[0].memberCount = 0x10000000; }, "member count"},
      {"formation NaN", 4, [&](S&, W& w) { w.formations = {formation(3)}, w.formations[0].values[1] = kNaN; },
       "not finite"},
      {"move group id 501", 4, [](S&, W& w) { w.groups = {{501, {0, 0, 0, 1}, 0, {}, -1}}; }, "outside 1..500"},
      {"move group stored twice", 4, [](S&, W& w) { w.groups = {{2, {0, 0, 0, 1}, 0, {}, -1}, {2, {0, 0, 0, 1}, 0, {}, -1}}; },
       "stored twice"},
      {"member formation not read here", 4, [](S&, W& w) { w.groups = {{2, {0, 0, 0, 1}, 0, {7}, -1}}; }, "not read here"},
      {"formation in two groups", 4,
       [&](S&, W& w) {
         w.formations = {formation(7)};
         // Formation 7 is read properly and each group is sound by itself; the fault is only that
         // the second group names it again.
         w.groups = {{2, {0, 0, 0, 1}, 0, {7}, -1}, {3, {0, 0, 0, 1}, 0, {7}, -1}};
       },
       "member twice"},
      {"move group goal NaN", 4, [](S&, W& w) { w.groups = {{2, {kNaN, 0, 0, 1}, 0, {}, -1}}; }, "not finite"},
      {"move group count beyond the bytes", 4, [](S&, W& w) { w.groupCount = 500; }, "move-group count"},
      {"footprint count above 1000", 4, [](S&, W& w) { w.footprintCount = 1001; }, "more than 1000"},
      {"footprint count beyond the bytes", 4, [](S&, W& w) { w.footprintCount = 900; }, "footprint count"},
      {"footprint box NaN", 4,
       [](S&, W& w) {
         w.footprints.resize(1);
         w.footprints[0].box[5] = kNaN;
       },
       "footprint"},
      {"footprint corner infinite", 4,
       [](S&, W& w) {
         w.footprints.resize(1);
         w.footprints[0].inner[3] = -std::numeric_limits<float>::infinity();
       },
       "footprint"},
      {"obstacle group id 801", 4, [](S&, W& w) { w.obstacleGroups = {{801, 801, {}, 0, -1}}; }, "outside 1..800"},
      {"obstacle group id field not its key", 4, [](S&, W& w) { w.obstacleGroups = {{8, 9, {}, 0, -1}}; },
       "not its key"},
      {"obstacle group stored twice", 4, [](S&, W& w) { w.obstacleGroups = {{8, 8, {}, 0, -1}, {8, 8, {}, 0, -1}}; },
       "stored twice"},
      {"key matching no footprint", 4, [](S&, W& w) { w.obstacleGroups = {{8, 8, {0x99}, 0, -1}}; }, "matches no footprint"},
      {"footprint claimed twice", 4,
       [](S&, W& w) {
         w.footprints.resize(1);
         w.footprints[0].handle = 0x99;
         // The one footprint with handle 0x99 goes to group 8, so group 9 finds its key already
         // taken.
         w.obstacleGroups = {{8, 8, {0x99}, 0, -1}, {9, 9, {0x99}, 0, -1}};
       },
       "claimed twice"},
      {"key count beyond the bytes", 4, [](S&, W& w) { w.obstacleGroups = {{8, 8, {}, 0, 0x10000000}}; },
       "member count"},
      {"roadblock count beyond the bytes", 4, [](S&, W& w) { w.roadblockCount = 0x10000000; }, "roadblock count"},
      {"unit-group version 3", 4, [](S&, W& w) { w.groupVersion = 3; }, "newer"},
      {"projectile version 3", 3, [](S& s, W&) { s.version = 3; }, "newer"},
      {"manager version 5", 3, [](S& s, W&) { s.managerVersion = 5; }, "newer"},
  };
  // Gives the running battle contents that a refused load could damage; on an empty battle the
  // comparisons below would prove little.
  MotionInProgress();
  const std::string projectiles = DumpProjectiles(), pathing = DumpPathing();
  const uint64_t digest = GameStateDigest::Compute();
  // Run after each refused file, so a case that altered the battle is named by its own trace, and
  // once more after all the cuts.
  auto unchanged = [&] {
    EXPECT_FALSE(SaveGame::IsLoading());
    EXPECT_EQ(DumpProjectiles(), projectiles);
    EXPECT_EQ(DumpPathing(), pathing);
    EXPECT_EQ(GameStateDigest::Compute(), digest);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S shots;
    W paths;
    c.damage(shots, paths);
    // Only LoadImage is called and no block is read into the battle, so each of these faults has
    // to be found while parsing.
    EXPECT_FALSE(SaveGame::LoadImage(KitFile(shots, paths), "test"));
    const std::string& why = SaveGame::LastLoadFailure();
    EXPECT_NE(why.find("block " + std::to_string(c.block) + ", offset "), std::string::npos) << why;
    // Without the reason, a file refused for some other fault than the intended one would count as
    // a pass.
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    unchanged();
  }
  // Every cut of either block's body.
  S cutShots;
  // The lists are filled, some with nested lists such as hits, waypoints and members, so that the
  // cuts also fall inside entries and between a count and what it counts.
  cutShots.records = {record(3), record(1)};
  cutShots.pending.resize(2);
  cutShots.pending[1].hits = {1, 2};
  W cutPaths;
  cutPaths.paths = {path(2)};
  cutPaths.paths[0].waypoints.resize(2);
  cutPaths.formations = {formation(4)};
  cutPaths.formations[0].members = {1, 2};
  cutPaths.groups = {{2, {0, 0, 0, 1}, 0, {4}, -1}};
  cutPaths.footprints.resize(1);
  cutPaths.obstacleGroups = {{8, 8, {0}, 0, -1}};
  cutPaths.roadblocks = {{9, 1}};
  for (uint32_t block : {3u, 4u}) {
    // Put together here and not by KitFile, because the description itself is needed: its block is
    // shortened before the file is built.
    kit::SavedGameDesc whole = KitBase();
    kit::SetProjectileVersions(whole, cutShots);
    whole.blocks[3] = kit::ProjectileBlock(cutShots);
    whole.blocks[4] = kit::PathingBlock(cutPaths);
    whole.blocks[12] = kit::UnitsBlock(NoUnitsBeforeVersion7());
    kit::AddObjectBlock(whole);
    kit::AddBuildingsBlock(whole);  // block 13
    kit::AddSelectionAndMouseBlocks(whole);  // blocks 14 and 17
    kit::AddSceneryAndAudioBlocks(whole);  // blocks 15 and 19
    kit::AddCameraBlock(whole);  // block 8
    kit::AddPowersBlock(whole);  // block 9
    kit::AddComputerPlayersBlock(whole);  // block 7
    kit::AddScriptClockAndInterfaceBlocks(whole);  // blocks 16, 18 and 20
    const size_t size = whole.blocks[block].size();
    // Goes from an empty body to one byte short of the whole; the full length is left out because
    // only shortened bodies are under test.
    for (size_t cut = 0; cut < size; ++cut) {
      SCOPED_TRACE("block " + std::to_string(block) + " cut at " + std::to_string(cut));
      kit::SavedGameDesc d = whole;
      d.blocks[block].resize(cut);
      ASSERT_FALSE(SaveGame::LoadImage(kit::BuildSavedGame(d), "cut"));
      // The message starts with the name handed to LoadImage. The kind of fault is not checked, as
      // it depends on where the cut falls.
      ASSERT_NE(SaveGame::LastLoadFailure().find("saved game cut: block "), std::string::npos)
          << SaveGame::LastLoadFailure();
    }
  }
  unchanged();

  // A pool of four waypoints takes no path of five: the restore fails and
  // leaves every path and waypoint free.
  ASSERT_TRUE(PathManager::Init(PathManager::kPathCount, 4));
  W five;
  five.paths = {path(2)};
  five.paths[0].waypoints.resize(5);
  // LoadWhole and not LoadImage, since five waypoints do not exceed what the parse allows and the
  // shortage shows only when the block is restored.
  EXPECT_FALSE(LoadWhole(KitFile({}, five)));
  EXPECT_NE(SaveGame::LastLoadFailure().find("block 4, offset "), std::string::npos) << SaveGame::LastLoadFailure();
  // The path had already been asked for when the pool ran dry, so these two counts show that a
  // half restored path is given back with its waypoints.
  EXPECT_EQ(PathManager::UsedPathCount(), 0u);
  EXPECT_EQ(PathManager::GetWaypointPool()->UsedCount(), 0u);
  // Puts the pools back to their default size, since the path manager is global and would
  // otherwise keep the pool of four.
  ASSERT_TRUE(PathManager::Init());
}

}  // namespace saved_motion_test
