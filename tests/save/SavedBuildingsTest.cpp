// Block 13 of saved games, the buildings: a battle with its buildings,
// weapons, catapults, ghosts and visuals changed away from their defaults
// comes back from a save field for field and saves to the same bytes; the
// kit's older and edge forms read as they should; every damaged form and
// every cut is refused by the parse walk with the battle untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "save/SavedBuildingsBlock.h"
#include "scene/SpatialIndexes.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedBuildings.h"
#include "tests/support/BuildingPools.h"

namespace {

// Serves the damaged forms: a NaN put into a float field has to trip that field's finiteness check
// in the parse walk.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// All bits set is the handle that names nothing: a rally point without a target and a visual whose
// building is gone both read back as this value.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The clock the installed service reads. It is a global because the lambda in SetUp captures
// nothing; SetUp puts it back to 1000 before each test.
uint32_t g_now = 0;

// The kind sits from bit 21 up and the slot in the low bits, and shift binds tighter than or.
// Handle(1, 4) is 0x200004 and Handle(7, 500) is 0xE001F4. Some tests also set bits from 16 up,
// between the two.
uint32_t Handle(uint32_t kind, uint32_t slot) { return kind << 21 | slot; }
uint32_t BuildingHandle(uint32_t slot) { return Handle(1, slot); }
uint32_t UnitHandle(uint32_t slot) { return Handle(0, slot); }

// The version table of this program's versions.
struct Table {
  SaveGameHeader header;
  // Copies the versions out of the description once, so build it after the description's versions
  // are set and from the same description as the bytes; otherwise the header and the block
  // disagree. With no argument it uses the kit's defaults.
  explicit Table(const kit::BuildingsBlockDesc& d = {}) {
    header.words[80] = d.buildingVersion;
    header.words[86] = d.entryVersion;
    header.words[87] = d.ghostVersion;
    header.words[89] = d.catapultVersion;
    header.words[90] = d.catapultManagerVersion;
    header.words[91] = d.visualVersion;
    // Publishes the address of a member, so the Table has to stay alive, uncopied, for as long as
    // the block is written, parsed or restored under it.
    SaveGameHeader::current = &header;
  }
  // Clears the pointer and does not put back an earlier one, so two Tables must not overlap. The
  // case loops keep to this by making theirs inside the loop body.
  ~Table() { SaveGameHeader::current = nullptr; }
};

// The failure a walk over the blocks names, cleared between cases.
void ClearBlockFailure() {
  // There is no direct reset here: the failure is cleared as a side effect of a walk over markers
  // that WriteAll has just produced, which should find nothing to refuse.
  Z_ByteWriter markers;
  SaveGameBlocks::WriteAll(markers);
  Z_ByteReader in(markers.Data(), markers.Size());
  SaveGameBlocks::ParseAll(in, 8);
}

// The parse walk over a block: empty when accepted, else the check it names
// ("short" for a read past the end, "left" for bytes after it).
std::string ParseBlock(const std::vector<uint8_t>& bytes) {
  // Clearing first matters because FailedCheck may still hold the name from the previous case, and
  // that would then be reported for this one.
  ClearBlockFailure();
  Z_ByteReader in(bytes.data(), bytes.size());
  const bool ok = SavedBuildingsBlock::Parse(in);
  if (ok) return in.AtEnd() ? "" : "left";
  // Asked before the named check, so a read past the end is reported as "short" whatever name may
  // be set.
  if (!in.Ok()) return "short";
  return SaveGameBlocks::FailedCheck();
}

// The first offset at which two blocks differ, -1 when they are the same.
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Compares the common length first, then the sizes. {1, 2} against {1, 9} gives 1; {1, 2, 3}
  // against {1, 2} gives 2, the length of the shorter. A failed expectation thus prints the offset
  // to look at.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return int64_t(i);
  return a.size() == b.size() ? -1 : int64_t(std::min(a.size(), b.size()));
}

std::vector<uint8_t> WriteBlock() {
  Z_ByteWriter out;
  SavedBuildingsBlock::Write(out);
  // The bytes are copied because the writer owning them ends with this function.
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

class SavedBuildingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kit builds the records in memory and SetUp feeds them to the program as table bytes
    // further down. Record order is the record id, so the order of the Add calls within one table
    // matters.
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    // Type 0 plain, type 1 with weapon 0, types 2..40 plain; type 39 the catapult.
    for (int i = 0; i < 41; ++i) {
      // The loop makes 41 records, ids 0 to 40, which is why the damaged forms use 41 as the first
      // type without a record.
      auto& b = db.Add<25>();
      b.side = 0;
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      b.boundingRadius = 3.0f;
      b.housing = 5;
      // References to other records are set to -1 for none, since 0 is a real id: weapon 0, for
      // one, exists here.
      b.upgradesTo = b.upgradedFrom = -1;
      b.groundDecalType = -1;
      b.linkedObjectType = -1;
      b.placeOfPowerType = -1;
      b.destructionEffect = b.destructionSound = -1;
      b.damageLevel1Effect = b.damageLevel1Sound = b.damageLevel2Effect = b.damageLevel2Sound = -1;
      b.weapon0 = i == 1 ? 0 : -1;
      b.rallyPointFlag = 1;
      b.weapon1 = b.weapon2 = -1;
    }
    auto& w = db.Add<120>();
    w.shotRates[0] = 1.0f;
    // Weapon id 1 is an absent record after the real id 0. The damaged forms use it for a weapon
    // type and a weapon override that have no record.
    db.AddAbsent<120>();
    // Technique 12 makes the building sturdier, see further and fire weapon 0.
    for (int i = 0; i < 13; ++i) {
      auto& t = db.Add<28>();
      t.supersededTechnique = -1;
      t.commandSlot = -1;
      // The neutral factor is 1, not 0, as it multiplies. Technique 12 alone differs, so a
      // multiplier of 1.25 or a weapon override of 0 on an upgraded building can be traced back to
      // it.
      t.hitPointFactor = i == 12 ? 1.25f : 1.0f;
      t.sightFactor = i == 12 ? 1.5f : 1.0f;
      t.missileWeapon = i == 12 ? 0 : -1;
      t.meleeWeapon = -1;
    }
    auto& u = db.Add<24>();
    u.maxHealth = 100;
    u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = u.innateGear = -1;
    // Has to list the tables filled above. A failed assertion here ends SetUp; gtest then skips
    // the test body but still runs TearDown.
    for (int table : {19, 24, 25, 28, 31, 120}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    // Taken after the tables are read, because the record comes out of the database. PlayerManager
    // gets the same pointer before any player is set up.
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    // Players 0, 1 and 2 are the owners of the three buildings MakeBattle creates.
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    PlayerManager::SetLocalPlayerIndex(0);
    // The clock stands still during a test. The shot and turn times MakeBattle gives the weapon
    // (900, 950 and 960) lie before it.
    g_now = 1000;
    BuildingServices::Installed().now = [] { return g_now; };
    ASSERT_TRUE(testsupport::CreateBuildingPools());
  }
  void TearDown() override {
    // A test that stops between Parse and Restore leaves a parsed block waiting, so that is
    // dropped before the pools go.
    SavedBuildingsBlock::Discard();
    testsupport::DestroyBuildingPools();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    // The parameter pointers are cleared before the database they came from is emptied, so they do
    // not dangle into the next test.
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // A battle with every kind of thing in it, changed away from its defaults.
  static void MakeBattle() {
    // Creation order fixes the slots: the hut takes slot 0, the tower 1 and the catapult 2, and
    // the tests fetch them again by those numbers after a load. Type and owner are the first two
    // arguments, so the tower is type 1 of player 1.
    Building* hut = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 20, 0, 1}, Z_Quaternion(), false);
    Building* tower = BuildingManager::CreateBuilding(1, 1, Z_Vector{40, 20, 0, 1}, Z_Quaternion(), true);
    Building* catapult = BuildingManager::CreateBuilding(39, 2, Z_Vector{70, 20, 0, 1}, Z_Quaternion(), true);
    ASSERT_TRUE(hut && tower && catapult);
    hut->SetHitPoints(123.5f);
    // Applied before the hit points are set, so that the 700 checked after the load is the value
    // given to the building in its upgraded state.
    tower->ApplyUpgrade(12);
    ASSERT_TRUE(tower->HasUpgrade(12));
    tower->SetHitPoints(700.0f);
    // One entry of each of the kinds 1, 2 and 3, so every kind makes the round trip. The last
    // argument is the entry's power: the test reads 30 back from entry 0.
    tower->Queue().Enqueue(1, 0, 10, 20, 30);
    tower->Queue().Enqueue(2, 5, 1, 2, 3);
    tower->Queue().Enqueue(3, 2, 4, 5, 6);
    // This fixture creates no units. The unit handles here and below are bare numbers, which shows
    // that the block keeps them without needing the unit to exist.
    tower->AddRallyPoint(Z_Vector{50, 60, 0, 1}, UnitHandle(7), 1, 0, false);
    tower->controlGroup = 4;
    tower->groupTag = 17;
    tower->AddMeleeAttacker(UnitHandle(3));
    tower->AddMissileAttacker(UnitHandle(4));
    tower->SetInvulnerable(true);
    // Type 1 names weapon 0, so the tower comes with one weapon; the assertion guards the
    // dereference of the list head on the next line.
    ASSERT_EQ(tower->Weapons().Count(), 1u);
    BuildingWeapon* w = tower->Weapons().Head()->value;
    // Both directions have length 1 (0.36 + 0.64). The test reads back the forced target 9 and the
    // last shot time 900 by name; the other values are covered by the byte comparison.
    w->RestoreState(Z_Vector{0.6f, 0.8f, 0, 0}, Z_Vector{0.8f, 0.6f, 0, 0}, UnitHandle(9), UnitHandle(8), 900, 950, 960);
    // Creating a building of type 39 also made its catapult, which is found through the building's
    // handle.
    Catapult* c = CatapultManager::ForBuilding(catapult->GetHandle());
    ASSERT_NE(c, nullptr);
    c->readiness = Catapult::kFired;
    c->phase = Catapult::kBombardment;
    c->target = Z_Vector{5, 6, 7, 1};
    c->mediumFired = 2;
    c->lightFired = 9;
    c->shootingPlayer = 2;
    c->aimHash = 0xABCDu;
    CatapultManager::SetNoWaitMode(true);
    GhostBuilding* g = GhostBuildingManager::CreateGhost(3, 0, Z_Vector{90, 95, 0, 1}, Z_Quaternion(), false);
    ASSERT_NE(g, nullptr);
    // Player 1, building type 5, limit 3: a single changed cell in the per-type tables, read back
    // after the load.
    BuildingManager::SetBuildingLimit(1, 5, 3);
  }
};

TEST_F(SavedBuildingsTest, ABattleComesBackFieldForFieldAndSavesToTheSameBytes) {
  Table table;
  MakeBattle();
  // Taken before the save, so that the digest after the load is compared with the battle as it was
  // built.
  const uint64_t digest = SavedBuildingsBlock::Digest();
  const std::vector<uint8_t> saved = WriteBlock();
  ASSERT_EQ(ParseBlock(saved), "");
  // Loads over the same battle that was saved. Three live buildings afterwards, not six, show that
  // the load replaces what was there.
  ASSERT_TRUE(SavedBuildingsBlock::Restore());
  EXPECT_EQ(FirstDifference(WriteBlock(), saved), -1);
  EXPECT_EQ(SavedBuildingsBlock::Digest(), digest);
  EXPECT_EQ(BuildingManager::LiveCount(), 3u);
  // Fetched by slot after the load; no building pointer from before it is used again.
  Building* tower = BuildingManager::Slot(1);
  ASSERT_EQ(tower->GetType(), 1);
  EXPECT_EQ(tower->GetHitPoints(), 700.0f);
  EXPECT_EQ(tower->Queue().Count(), 3u);
  EXPECT_EQ(tower->Queue().At(2)->kind, 3);
  EXPECT_EQ(tower->Queue().At(0)->power, 30u);
  ASSERT_EQ(tower->GetRallyPointCount(), 1);
  EXPECT_EQ(tower->GetRallyPoint(0)->target, UnitHandle(7));
  EXPECT_TRUE(tower->HasUpgrade(12));
  // The factor of technique 12, and the override below is its weapon 0: the effects of the upgrade
  // come back along with the upgrade itself.
  EXPECT_EQ(tower->GetHitPointMultiplier(), 1.25f);
  EXPECT_EQ(tower->GetWeaponOverride(), 0);
  EXPECT_EQ(BuildingManager::CountBuildingsOfPlayer(1), 1u);
  EXPECT_EQ(BuildingManager::GetBuildingLimit(1, 5), 3);
  ASSERT_EQ(tower->Weapons().Count(), 1u);
  const BuildingWeapon* w = tower->Weapons().Head()->value;
  // The building and its weapon refer to each other, so the pointer back has to lead to the tower
  // in its slot after the load.
  EXPECT_EQ(w->GetBuilding(), tower);
  EXPECT_EQ(w->GetForcedTarget(), UnitHandle(9));
  EXPECT_EQ(w->GetLastShotTime(), 900u);
  const Catapult* c = CatapultManager::ForBuilding(BuildingManager::Slot(2)->GetHandle());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->phase, Catapult::kBombardment);
  EXPECT_EQ(c->lightFired, 9);
  EXPECT_TRUE(CatapultManager::NoWaitMode());
  EXPECT_EQ(GhostBuildingManager::ActiveCount(), 1u);
  // Each building has its visual back, pointing at it.
  EXPECT_EQ(VisualBuildingManager::ActiveCount(), 3u);
  // Follows the link both ways: from the tower's visual handle to the visual, and from the visual
  // to the tower.
  const VisualBuilding* v = VisualBuildingManager::Get(tower->visual);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetBuilding(), tower);
}

// The continuity record keeps the ghosts' and the visuals' list orders and
// their free slots' handles: after the load the next ghost and the next
// visual take the slot and handle they took in the saved run, and the record
// writes again as it was read.
TEST_F(SavedBuildingsTest, TheContinuityRecordKeepsTheGhostAndVisualOrders) {
  Table table;
  // Empties the register first, so the record written below holds what SavedBuildingsBlock
  // registers and nothing left from another test.
  SaveGameContinuity::ClearAll();
  SavedBuildingsBlock::RegisterContinuity();
  MakeBattle();
  // Ghosts made and given back out of order; the hut's visual made again.
  const Z_Vector at{30, 40, 0, 1};
  GhostBuilding* ghosts[3];
  for (GhostBuilding*& g : ghosts) ASSERT_NE(g = GhostBuildingManager::CreateGhost(3, 0, at, Z_Quaternion(), false), nullptr);
  // Giving back the third and then the first leaves one of the three alive and the free slots in
  // an order that differs from the order they were taken in. A load that rebuilt the free list by
  // slot number could then be told apart.
  GhostBuildingManager::RemoveGhost(ghosts[2]);
  GhostBuildingManager::RemoveGhost(ghosts[0]);
  Building& hut = *BuildingManager::Slot(0);
  // The hut's visual is now younger than those of the tower and the catapult although its building
  // is older, so the visuals' order no longer follows the buildings' slots.
  VisualBuildingManager::RemoveVisual(VisualBuildingManager::Get(hut.visual));
  ASSERT_NE(VisualBuildingManager::CreateForBuilding(hut), nullptr);
  // The block and the record are written at the same moment, before the probes below, which take
  // and give back slots and would alter the orders being saved.
  const std::vector<uint8_t> block = WriteBlock();
  Z_ByteWriter continuity;
  SaveGameContinuity::Write(continuity, 0);
  // Finds out which handle the next ghost gets by making one and giving it back. That is not free
  // of effects, so it has to run the same number of times, at the same point, in both runs.
  const auto nextGhost = [&] {
    GhostBuilding* g = GhostBuildingManager::CreateGhost(3, 0, at, Z_Quaternion(), false);
    const ObjectHandle h = g ? g->GetHandle() : kNone;
    GhostBuildingManager::RemoveGhost(g);
    return h;
  };
  // Replaces the hut's visual and returns the new handle. The hut is captured by reference and
  // used again after the load, so this relies on slot 0 keeping its place in memory.
  const auto nextVisual = [&] {
    VisualBuildingManager::RemoveVisual(VisualBuildingManager::Get(hut.visual));
    VisualBuilding* v = VisualBuildingManager::CreateForBuilding(hut);
    return v ? v->GetHandle() : kNone;
  };
  // Declarators in one declaration are evaluated left to right, so the ghost is probed before the
  // visual; the checks after the load repeat that order.
  const ObjectHandle ghost = nextGhost(), visual = nextVisual();

  // The buildings go first, because restoring the record compares its ghost lists with the battle
  // already loaded.
  ASSERT_EQ(ParseBlock(block), "");
  ASSERT_TRUE(SavedBuildingsBlock::Restore());
  Z_ByteReader in(continuity.Data(), continuity.Size());
  ASSERT_TRUE(SaveGameContinuity::Parse(in)) << SaveGameContinuity::FailedCheck();
  ASSERT_TRUE(SaveGameContinuity::Restore()) << SaveGameContinuity::FailedCheck();
  SaveGameContinuity::Discard();
  Z_ByteWriter again;
  // Written before the probes are repeated, since these would change the free lists and with them
  // the bytes.
  SaveGameContinuity::Write(again, 0);
  EXPECT_EQ(again.Bytes(), continuity.Bytes());
  EXPECT_EQ(nextGhost(), ghost);
  EXPECT_EQ(nextVisual(), visual);
  // A record whose ghost lists are not the loaded battle's fails at its end.
  ASSERT_NE(GhostBuildingManager::CreateGhost(3, 0, at, Z_Quaternion(), false), nullptr);
  // The same bytes still parse, as the walk does not look at the battle. The ghost made above has
  // no place in the record's lists, so it is Restore that refuses them. A new reader is needed
  // because the first one has been read through.
  Z_ByteReader other(continuity.Data(), continuity.Size());
  ASSERT_TRUE(SaveGameContinuity::Parse(other));
  EXPECT_FALSE(SaveGameContinuity::Restore());
  SaveGameContinuity::Discard();
  SaveGameContinuity::ClearAll();
}

// A kit block with its fields away from their defaults reads and is written
// again byte for byte: the kit's layout is the program's.
TEST_F(SavedBuildingsTest, AKitBlockIsWrittenAgainByteForByte) {
  kit::BuildingsBlockDesc d;
  kit::SavedBuildingDesc b;
  // Slot 6 with bits above the slot set as well, 0x230006 in all. The restored building has to
  // carry the whole value and not just the slot.
  b.handle = BuildingHandle(6) | 3u << 16;
  b.base.base.scene.handle = b.handle;
  b.base.base.scene.position[0] = 15.0f;
  b.base.base.radius = 2.5f;
  // Differs on purpose from the building's own hit points of 640.5 below, so mixing up the two
  // fields would show in the bytes.
  b.base.hitPoints = 4.0f;
  // Copied after the handle and position are set, so the placement holds the same ones.
  b.placement = b.base.base.scene;
  b.type = 1;
  b.state = 1;
  b.stateTime = 77;
  b.word5 = 900;
  b.owner = 2;
  b.startHitPoints = 100.0f;
  b.hitPoints = 640.5f;
  b.garrison = {UnitHandle(1), UnitHandle(2)};
  b.inside = {UnitHandle(3)};
  b.lastProduction = 850;
  b.localGroup = 3;
  b.group = 5;
  b.slots = {{{1, 2, 0, 1}, UnitHandle(4)}, {{-1, 2, 0, 1}, kNone}};
  b.hovered = 1;
  b.word23 = 4;
  b.rally = {{{30, 40, 2, 1}, 1, 0, UnitHandle(5)}, {{31, 41, 2, 1}, 0, 1, kNone}};
  b.thirdList = {UnitHandle(6)};
  b.flag27 = 1;
  b.placementWords[0] = UnitHandle(9);
  b.invulnerable = 1;
  b.word31 = 4;
  b.word32 = 3;
  b.damageLevel = 2;
  b.queueRunning = 1;
  b.queueStart = 700;
  b.queueBuildTime = 5000;
  b.queueWord = 990;
  b.queue = {{1, 0, {5, 6, 7}}, {2, 12, {1, 0, 0}}};
  b.lastCompleted = {3, 4, {9, 9, 9}};
  // The id has to match an active weapon of the block, and that weapon has to name this building
  // in return; the damaged forms show both being refused.
  b.weapons = {11};
  b.firstValues = {UnitHandle(7)};
  b.secondValues = {UnitHandle(8)};
  b.techniqueTypes = {12};
  b.radiusMultiplier = 1.5f;
  // This multiplier and the weapon override 0 agree with technique 12, listed above, which brings
  // the same two values in MakeBattle.
  b.hitPointMultiplier = 1.25f;
  b.weaponOverride = 0;
  // Comes back as the building's groupTag, and the original owner below as its first owner.
  b.originId = 21;
  b.originalOwner = 1;
  b.creationTime = 55;
  d.buildings.push_back(b);
  d.weapons.emplace_back();
  d.weapons[0].id = 11;
  d.weapons[0].building = b.handle;
  d.weapons[0].forced = UnitHandle(2);
  d.weapons[0].aim[0] = 0.6f;
  d.weapons[0].aim[1] = 0.8f;
  d.weapons[0].lastShot = 880;
  d.weapons[0].lastTurn = 885;
  d.weapons[0].idleTurn = 870;
  d.noWait = 1;
  d.cinematic = 1;
  d.ghosts.emplace_back();
  // One handle is stored twice, in the ghost and in its scene part, and both are set together. It
  // is 0xE20008: kind 7, slot 8 and a 2 from bit 16.
  d.ghosts[0].handle = d.ghosts[0].scene.handle = Handle(7, 8) | 2u << 16;
  d.ghosts[0].type = 5;
  d.ghosts[0].state = 2;
  d.ghosts[0].words = {3, 0xFF00FF00u, 250, 600, 0x3F000000u, 0x3F400000u, 610, 620};
  d.perPlayerValue = 4;
  d.largestFigure = 3.0f;
  d.managerWord = 0x40000000u;  // a largest build radius of 2
  d.rate = 0.5f;
  d.rateTime = 980;
  d.damageEnabled = 0;
  d.visuals.emplace_back();
  d.visuals[0].handle = d.visuals[0].scene.handle = Handle(4, 1) | 5u << 16;
  d.visuals[0].building = b.handle;
  d.visuals[0].type = 1;
  d.visuals[0].owner = 2;
  d.visuals[0].flags[0] = 1;
  d.visuals[0].word13 = 640;
  // The visual is also entered in a list by its handle, so the list order is part of what must be
  // written again.
  d.visualLists[0] = {d.visuals[0].handle};
  d.visualFlag = 1;
  Table table(d);
  const std::vector<uint8_t> bytes = kit::BuildingsBlock(d);
  ASSERT_EQ(ParseBlock(bytes), "");
  ASSERT_TRUE(SavedBuildingsBlock::Restore());
  // Covers fields for which the checks below have no accessor: a value lost or moved on the way
  // gives the offset of the first wrong byte.
  EXPECT_EQ(FirstDifference(WriteBlock(), bytes), -1);
  const Building* restored = BuildingManager::Slot(6);
  EXPECT_EQ(restored->GetHandle(), b.handle);
  EXPECT_EQ(restored->groupTag, 21);
  EXPECT_EQ(restored->GetFirstOwner(), 1);
  EXPECT_EQ(restored->GetCreatedTime(), 55u);
  EXPECT_EQ(restored->targets[0], UnitHandle(9));
  // The script had switched building damage off: it stays off.
  EXPECT_FALSE(BuildingManager::IsDamageEnabled());
}

// The kit's forms of the Parts' edge cases, each with what it must bring.
TEST_F(SavedBuildingsTest, OldAndEdgeFormsReadAsTheyShould) {
  // Both members are plain function pointers, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* name;
    void (*change)(kit::BuildingsBlockDesc& d);
    void (*check)();
  };
  auto building = [](kit::BuildingsBlockDesc& d) -> kit::SavedBuildingDesc& {
    // Adds a new building on each call and returns a reference into the vector, which holds until
    // the next one is added. The handle is set in every place it is stored, so the form is sound
    // before a case changes it.
    d.buildings.emplace_back();
    kit::SavedBuildingDesc& b = d.buildings.back();
    b.handle = BuildingHandle(4);
    b.base.base.scene.handle = b.handle;
    b.placement.handle = b.handle;
    return b;
  };
  // A static copy can be named inside the captureless lambdas of the table, which the local lambda
  // could not be.
  static decltype(building) s_building = building;
  const Case cases[] = {
      {"the empty forms", [](kit::BuildingsBlockDesc&) {},
       [] {
         EXPECT_EQ(BuildingManager::LiveCount(), 0u);
         EXPECT_EQ(BuildingWeaponPool::ActiveCount(), 0u);
         EXPECT_EQ(CatapultManager::ActiveCount(), 0u);
       }},
      {"version-1 rally clear", [](kit::BuildingsBlockDesc& d) { d.buildingVersion = 1; s_building(d); },
       [] { EXPECT_EQ(BuildingManager::Slot(4)->GetRallyPointCount(), 0); }},
      {"version-1 rally set",
       [](kit::BuildingsBlockDesc& d) {
         d.buildingVersion = 1;
         kit::SavedBuildingDesc& b = s_building(d);
         // Version 1 stores a single rally point with a set flag instead of a list. It has to come
         // back as a list of one, with no target.
         b.oldRallySet = 1;
         b.oldRally[0] = 30;
         b.oldRally[1] = 40;
         b.oldRallyFlags[0] = 1;
       },
       [] {
         const Building* b = BuildingManager::Slot(4);
         ASSERT_EQ(b->GetRallyPointCount(), 1);
         EXPECT_EQ(b->GetRallyPoint(0)->position.x, 30.0f);
         EXPECT_EQ(b->GetRallyPoint(0)->flagA, 1);
         EXPECT_EQ(b->GetRallyPoint(0)->target, kNone);
       }},
      {"nine queue entries become seven",
       [](kit::BuildingsBlockDesc& d) {
         kit::SavedBuildingDesc& b = s_building(d);
         // Ids 0 to 8 go in and the first seven stay, so entry 6 has id 6 and asking for entry 7
         // gives -1.
         for (int i = 0; i < 9; ++i) b.queue.push_back({1, i, {}});
       },
       [] {
         Building* b = BuildingManager::Slot(4);
         EXPECT_EQ(b->Queue().Count(), 7u);
         EXPECT_EQ(b->Queue().At(6)->id, 6);
         EXPECT_EQ(b->Queue().GetEntryId(7), -1);
       }},
      {"version 2 leaves the origin at -1",
       [](kit::BuildingsBlockDesc& d) {
         d.buildingVersion = 2;
         // The 5 must not arrive: at version 2 the origin reads as -1 whatever the description
         // says.
         s_building(d).originId = 5;
       },
       [] { EXPECT_EQ(BuildingManager::Slot(4)->groupTag, -1); }},
      {"catapult manager version 1",
       [](kit::BuildingsBlockDesc& d) {
         d.catapultManagerVersion = 1;
         // Set here, yet the check expects it off, because version 1 of the catapult manager does
         // not bring the mode back.
         d.noWait = 1;
       },
       [] { EXPECT_FALSE(CatapultManager::NoWaitMode()); }},
      {"a catapult without a projectile",
       [](kit::BuildingsBlockDesc& d) {
         d.catapults.emplace_back();
         // Key and id have to be equal and within 0 to 9. The link is made in both directions: the
         // catapult names building 4, and that building, of type 39, names catapult 3.
         d.catapults.back().key = d.catapults.back().id = 3;
         d.catapults.back().building = BuildingHandle(4);
         s_building(d).hasCatapult = true;
         d.buildings.back().catapult = 3;
         d.buildings.back().type = 39;
       },
       [] {
         const Catapult* c = CatapultManager::Get(3);
         EXPECT_EQ(c->visibleShot, Catapult::kNoShot);
         EXPECT_EQ(c->building, BuildingHandle(4));
       }},
      {"ghost and visual version 1",
       [](kit::BuildingsBlockDesc& d) {
         d.ghostVersion = d.visualVersion = 1;
         d.ghosts.emplace_back();
         d.ghosts.back().handle = d.ghosts.back().scene.handle = Handle(7, 9);
         d.ghosts.back().state = 1;
         d.visuals.emplace_back();
         d.visuals.back().handle = d.visuals.back().scene.handle = Handle(4, 2);
       },
       [] {
         EXPECT_EQ(GhostBuildingManager::Get(Handle(7, 9))->GetState(), 1);
         EXPECT_NE(VisualBuildingManager::Get(Handle(4, 2)), nullptr);
       }},
      {"a visual whose building is gone",
       [](kit::BuildingsBlockDesc& d) {
         d.visuals.emplace_back();
         d.visuals.back().handle = d.visuals.back().scene.handle = Handle(4, 2);
         // The block holds no building in slot 30. The visual is kept all the same, with its
         // building handle turned into none, and it stays in the list it was stored in.
         d.visuals.back().building = BuildingHandle(30);
         d.visualLists[0] = {Handle(4, 2)};
       },
       [] {
         const VisualBuilding* v = VisualBuildingManager::Get(Handle(4, 2));
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(v->GetBuilding(), nullptr);
         EXPECT_EQ(v->GetBuildingHandle(), kNone);
         EXPECT_TRUE(VisualBuildingManager::IsRemembered(*v));
       }},
      {"per-type count 30 leaves the rest as reset", [](kit::BuildingsBlockDesc& d) { d.typeCount = 30; d.perPlayerValue = 2; },
       [] {
         // A count of 30 covers types 0 to 29, so type 29 is the last to get the stored 2 and type
         // 35 keeps another value.
         EXPECT_EQ(BuildingManager::GetBuildingLimit(0, 29), 2);
         EXPECT_NE(BuildingManager::GetBuildingLimit(0, 35), 2);
       }},
      {"per-type count 45 keeps 41", [](kit::BuildingsBlockDesc& d) { d.typeCount = 45; d.perPlayerValue = 2; },
       [] { EXPECT_EQ(BuildingManager::GetBuildingLimit(9, 40), 2); }},
  };
  // All cases run in one fixture with no reset between them, so each load also has to clear away
  // what the case before it left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::BuildingsBlockDesc d;
    c.change(d);
    // Made after the change, since several cases alter a version and the Table copies the versions
    // when it is built.
    Table table(d);
    ASSERT_EQ(ParseBlock(kit::BuildingsBlock(d)), "");
    ASSERT_TRUE(SavedBuildingsBlock::Restore());
    c.check();
  }
}

// Every damaged form is refused by the parse walk with the check it breaks,
// and the battle is as it was.
TEST_F(SavedBuildingsTest, DamagedFormsAreRefusedWithTheirCheck) {
  MakeBattle();
  const uint64_t digest = SavedBuildingsBlock::Digest();
  struct Case {
    // Serves as the trace label and as the exact text FailedCheck must return, so rewording a
    // check in the program means changing it here too.
    const char* expected;
    void (*change)(kit::BuildingsBlockDesc& d);
  };
  auto building = [](kit::BuildingsBlockDesc& d) -> kit::SavedBuildingDesc& {
    d.buildings.emplace_back();
    kit::SavedBuildingDesc& b = d.buildings.back();
    b.handle = b.base.base.scene.handle = b.placement.handle = BuildingHandle(4);
    return b;
  };
  // Within the table, b(d) adds a building in slot 4 each time it is called. Calling it twice
  // therefore stores one slot twice, and a case that changes a second field reaches it through
  // d.buildings.back() instead.
  static decltype(building) b = building;
  // Counts are tested against two bounds. 501 buildings break the pool's limit, while 500 pass it
  // and are refused because the bytes left cannot hold them; 1001 and 999 do the same for weapons.
  const Case cases[] = {
      {"more than 500 buildings", [](kit::BuildingsBlockDesc& d) { d.buildingCount = 501; }},
      {"the building count is beyond the bytes left", [](kit::BuildingsBlockDesc& d) { d.buildingCount = 500; }},
      {"more than 1000 building weapons", [](kit::BuildingsBlockDesc& d) { d.weaponCount = 1001; }},
      {"the weapon count is beyond the bytes left", [](kit::BuildingsBlockDesc& d) { d.weaponCount = 999; }},
      {"more than 10 catapults", [](kit::BuildingsBlockDesc& d) { d.catapultCount = 11; }},
      {"more than 500 placement ghosts", [](kit::BuildingsBlockDesc& d) { d.ghostCount = 501; }},
      {"more than 500 visual buildings", [](kit::BuildingsBlockDesc& d) { d.visualCount = 501; }},
      {"the per-type tables are beyond the bytes left", [](kit::BuildingsBlockDesc& d) { d.typeCountField = 0x40000000; }},
      {"a building handle is of another kind, past the pool or not a live one",
       [](kit::BuildingsBlockDesc& d) { b(d).handle = UnitHandle(4); }},
      {"a building slot is stored twice", [](kit::BuildingsBlockDesc& d) { b(d), b(d); }},
      {"a building's type has no record", [](kit::BuildingsBlockDesc& d) { b(d).type = 41; }},
      {"a building's owner is outside 0..9", [](kit::BuildingsBlockDesc& d) { b(d).owner = 10; }},
      {"a building's state is unknown", [](kit::BuildingsBlockDesc& d) { b(d).state = 4; }},
      {"a building's damage stage is outside -1..3", [](kit::BuildingsBlockDesc& d) { b(d).damageLevel = 4; }},
      {"a building's hit points are not finite", [](kit::BuildingsBlockDesc& d) { b(d).hitPoints = kNaN; }},
      {"a building's multiplier is not finite", [](kit::BuildingsBlockDesc& d) { b(d).radiusMultiplier = kNaN; }},
      {"a building's weapon override has no record", [](kit::BuildingsBlockDesc& d) { b(d).weaponOverride = 1; }},
      {"a production entry's kind or id is outside its table",
       [](kit::BuildingsBlockDesc& d) { b(d).queue = {{4, 0, {}}}; }},
      {"a production entry's kind or id is outside its table",
       [](kit::BuildingsBlockDesc& d) { b(d).queue = {{1, 85, {}}}; }},
      {"a production entry's kind or id is outside its table",
       [](kit::BuildingsBlockDesc& d) { b(d).queue = {{2, 70, {}}}; }},
      {"a production entry's kind or id is outside its table",
       [](kit::BuildingsBlockDesc& d) { b(d).queue = {{3, 41, {}}}; }},
      {"the production queue's count is beyond the bytes left",
       [](kit::BuildingsBlockDesc& d) { b(d).queueCount = 0x7FFFFFFF; }},
      {"a building's technique type is outside 0..69", [](kit::BuildingsBlockDesc& d) { b(d).techniqueTypes = {70}; }},
      {"a building's technique id is outside 0..99", [](kit::BuildingsBlockDesc& d) { b(d).techniques = {100}; }},
      {"a building's gear instance is outside 0..499", [](kit::BuildingsBlockDesc& d) { b(d).gear = {500}; }},
      {"a building's garrison is longer than the unit pool", [](kit::BuildingsBlockDesc& d) { b(d).garrisonCount = 1001; }},
      {"a building's unit handle is of another kind", [](kit::BuildingsBlockDesc& d) { b(d).garrison = {BuildingHandle(1)}; }},
      {"the work-slot count is beyond the bytes left", [](kit::BuildingsBlockDesc& d) { b(d).slotCount = 0x7FFFFFFF; }},
      {"the rally-point count is beyond the bytes left", [](kit::BuildingsBlockDesc& d) { b(d).rallyCount = 0x7FFFFFFF; }},
      {"a rally point's position is not finite",
       [](kit::BuildingsBlockDesc& d) { b(d).rally = {{{kNaN, 0, 0, 1}, 0, 0, kNone}}; }},
      {"a building's obstacle id names no entry", [](kit::BuildingsBlockDesc& d) { b(d).obstacle = 801; }},
      {"a building's original owner is outside 0..9", [](kit::BuildingsBlockDesc& d) { b(d).originalOwner = 10; }},
      {"a building's catapult is not one of the block's",
       [](kit::BuildingsBlockDesc& d) {
         b(d).hasCatapult = true;
         // The block holds no catapults, so id 2, though within range, leads nowhere.
         d.buildings.back().catapult = 2;
       }},
      {"a building's weapon is not an active one or is carried twice", [](kit::BuildingsBlockDesc& d) { b(d).weapons = {7}; }},
      {"a weapon id is outside 0..999", [](kit::BuildingsBlockDesc& d) { d.weapons = {{}}, d.weapons[0].id = 1000; }},
      {"a weapon's type has no record", [](kit::BuildingsBlockDesc& d) { d.weapons = {{}}, d.weapons[0].type = 1; }},
      {"a weapon's target is neither a unit nor a building",
       [](kit::BuildingsBlockDesc& d) { d.weapons = {{}}, d.weapons[0].forced = Handle(2, 1); }},
      {"a weapon's aim or facing is not finite", [](kit::BuildingsBlockDesc& d) { d.weapons = {{}}, d.weapons[0].aim[0] = kNaN; }},
      {"a weapon names another building than the one that carries it",
       [](kit::BuildingsBlockDesc& d) {
         // The nested braces give a list of one default weapon. It names building 5 but is carried
         // by building 4, and each half would pass by itself.
         d.weapons = {{}};
         d.weapons[0].building = BuildingHandle(5);
         b(d).weapons = {0};
       }},
      {"a catapult's state is outside -1..4",
       [](kit::BuildingsBlockDesc& d) { d.catapults = {{}}, d.catapults[0].readiness = 5; }},
      {"a catapult's shot phase is outside -1..3",
       [](kit::BuildingsBlockDesc& d) { d.catapults = {{}}, d.catapults[0].phase = 4; }},
      {"a catapult id is outside 0..9 or not its key",
       [](kit::BuildingsBlockDesc& d) { d.catapults = {{}}, d.catapults[0].key = d.catapults[0].id = 10; }},
      {"a catapult's target is not finite",
       [](kit::BuildingsBlockDesc& d) { d.catapults = {{}}, d.catapults[0].target[1] = kNaN; }},
      {"a ghost's building type is outside 0..40",
       [](kit::BuildingsBlockDesc& d) {
         // Building types run from 0 to 40, so 41 is the first one outside.
         d.ghosts = {{}};
         d.ghosts[0].type = 41;
       }},
      {"a ghost handle is of another kind or past the pool",
       [](kit::BuildingsBlockDesc& d) { d.ghosts = {{}}, d.ghosts[0].handle = Handle(7, 500); }},
      {"a visual-building handle is of another kind or past the pool",
       [](kit::BuildingsBlockDesc& d) { d.visuals = {{}}, d.visuals[0].handle = Handle(1, 3); }},
      {"a visual building's type has no record", [](kit::BuildingsBlockDesc& d) { d.visuals = {{}}, d.visuals[0].type = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    kit::BuildingsBlockDesc d;
    c.change(d);
    Table table(d);
    // A comparison with the exact name, so a form refused by a different check, or for being
    // short, fails the case. An expectation rather than an assertion lets the remaining cases run.
    EXPECT_EQ(ParseBlock(kit::BuildingsBlock(d)), c.expected);
    // Checked within the loop, so a walk that touched the battle is pinned to the case that did
    // it.
    EXPECT_EQ(SavedBuildingsBlock::Digest(), digest);
  }
}

// While the powers block comes back in the same load, a building's gear
// instances must be ones that block holds: an index it left free fails the
// load, and the ones in use come back on the building.
TEST_F(SavedBuildingsTest, ABuildingsGearInstancesMustBeInUseWhenThePowersBlockComesBack) {
  // Fills the powers block's place with functions that do nothing; the test sets up the gear pool
  // by hand instead.
  struct Empty {
    static bool Write(Z_ByteWriter&) { return true; }
    static bool Parse(Z_ByteReader&) { return true; }
    static bool Restore() { return true; }
  };
  ASSERT_TRUE(SaveGameBlocks::Register(9, &Empty::Write, &Empty::Parse, &Empty::Restore));
  ASSERT_TRUE(BattleGearInstancePool::Init());
  kit::BuildingsBlockDesc d;
  d.buildings.emplace_back();
  kit::SavedBuildingDesc& b = d.buildings.back();
  b.handle = b.base.base.scene.handle = b.placement.handle = BuildingHandle(4);
  // Both indexes are within 0 to 499, so the parse walk has no objection to either.
  b.gear = {3, 8};
  Table table(d);
  const std::vector<uint8_t> bytes = kit::BuildingsBlock(d);
  // Instance 3 in use (as the powers block leaves it), 8 free.
  BattleGearInstance* used = BattleGearInstancePool::TakeInstanceAtIndex(3);
  ASSERT_NE(used, nullptr);
  used->definitionIndex = 0;
  // Parse accepts the block although instance 8 is free: whether an instance is in use is asked in
  // Restore, once the pool holds what the load brought.
  ASSERT_EQ(ParseBlock(bytes), "");
  EXPECT_FALSE(SavedBuildingsBlock::Restore());
  EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "a building's gear instance is not in use");
  // Taking instance 8 is the one thing that changes between the two tries. The block is parsed
  // again before the second Restore.
  used = BattleGearInstancePool::TakeInstanceAtIndex(8);
  ASSERT_NE(used, nullptr);
  used->definitionIndex = 0;
  ASSERT_EQ(ParseBlock(bytes), "");
  EXPECT_TRUE(SavedBuildingsBlock::Restore()) << SaveGameBlocks::FailedCheck();
  const Building* restored = BuildingManager::Slot(4);
  ASSERT_EQ(restored->gearInstances.Count(), 2u);
  EXPECT_EQ(restored->gearInstances.At(0), 3);
  EXPECT_EQ(restored->gearInstances.At(1), 8);
  // The pool and the registered block belong to this test alone and TearDown does not deal with
  // them. Block 9 left registered would still be there for later tests.
  BattleGearInstancePool::Shutdown();
  SaveGameBlocks::ClearAll();
}

// A block cut anywhere is refused, and nothing of the battle changes.
TEST_F(SavedBuildingsTest, EveryCutOfABlockIsRefused) {
  MakeBattle();
  Table table;
  const std::vector<uint8_t> whole = WriteBlock();
  const uint64_t digest = SavedBuildingsBlock::Digest();
  // Runs from no bytes at all to one byte short of the whole. Each prefix may be refused as short
  // or by a named check, such as a count beyond the bytes left; any refusal will do, and the first
  // prefix accepted stops the test with its length.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
    ASSERT_NE(ParseBlock(bytes), "") << cut;
  }
  // One comparison after all the cuts is enough, since no Restore takes place in between.
  EXPECT_EQ(SavedBuildingsBlock::Digest(), digest);
}

}  // namespace
