// The building manager: the pool and its handles, the lockstep update order,
// buckets, chains, limits, special slots, burning buildings and searches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "scene/SyncCheckBuffer.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// Each id is the type's position in the types array of SetUp, because the records are added in
// that order. A type added or moved there has to move here too.
constexpr int32_t kKeep = 0, kTower = 1, kShrine = 2, kTemple = 3, kOdd = 4, kLoopA = 5, kLoopB = 6, kHut = 7;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The test clock in milliseconds. SetUp sets it to 0 and the tests move it by hand, so elapsed
// times are exact.
uint32_t g_now = 0;

// Types: a key building, an armed tower, a shrine (one of the types that
// grant special slots once per chain) upgrading to a temple, a type naming
// slot kind 5, two types whose upgrades loop and a hut; every limit 2.
class Manager : public testing::Test {
 protected:
  // The order matters: the tables are read before GameParameters takes its record from them, and
  // the clock is installed before the pool is created and any building can ask for the time.
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    struct TypeDesc {
      int32_t upgradesTo, upgradedFrom, slotKind, slotAmount, weapon, key;
    };
    // The columns follow TypeDesc: upgradesTo, upgradedFrom, slotKind, slotAmount, weapon, key.
    // The shrine grants 1 slot of kind 0 and its temple 2, so a sum over the chain (3) differs
    // from its highest member (2). The loop types name each other in both directions, so neither
    // end of their chain stops a walk.
    const TypeDesc types[] = {{-1, -1, -1, 0, -1, 1},   {-1, -1, -1, 0, 0, 0}, {kTemple, -1, 0, 1, -1, 0},
                              {-1, kShrine, 0, 2, -1, 0}, {-1, -1, 5, 9, -1, 0}, {kLoopB, kLoopB, -1, 0, -1, 0},
                              {kLoopA, kLoopA, -1, 0, -1, 0}, {-1, -1, -1, 0, -1, 0}};
    for (const TypeDesc& t : types) {
      auto& b = db.Add<25>();
      b.side = 0;
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      b.boundingRadius = 3.0f;
      b.housing = 5;
      b.fireMax = 100.0f;
      b.fireThreshold1 = 1.0f;
      b.upgradesTo = t.upgradesTo;
      b.upgradedFrom = t.upgradedFrom;
      b.specialSlotKind = t.slotKind;
      b.specialSlotAmount = t.slotAmount;
      b.keyBuilding = t.key;
      b.defaultBuildingLimit = 2;
      buildfix::ClearEffectIds(b);
      // Must follow ClearEffectIds, which sets weapon0 to -1; the other way round the tower would
      // lose its weapon 0 and no type would be armed.
      b.weapon0 = t.weapon;
    }
    auto& u = db.Add<24>();
    u.maxHealth = 100;
    // A unit of this type takes up one special slot of kind 0, the kind the shrine and the temple
    // grant.
    u.specialSlotKind = 0;
    u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = u.innateGear = -1;
    for (int table : {19, 24, 25, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    // Player 1 is the only computer player, which is what makes the building limits apply to it
    // and not to player 0.
    PlayerManager::players[1].computer = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    g_now = 0;
    BuildingServices::Installed().now = [] { return g_now; };
    ASSERT_TRUE(BuildingManager::Create());
  }
  // Only one test starts the unit manager, hence the check. The parameter pointers are set to null
  // before the database is cleared, since they point at a record it holds.
  void TearDown() override {
    if (UnitManager::IsInitialised()) UnitManager::Shutdown();
    BuildingManager::Destroy();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // Without models the footprint is given here: 2 each way.
  static Building* Make(int32_t type, int32_t owner = 0, bool complete = true, float x = 10.0f, float y = 20.0f) {
    // The default position is the same for every call, so tests that don't care about places stack
    // their buildings on one point. A full pool gives null, which is passed on to the caller.
    Building* b = BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), complete);
    if (b) {
      b->footprintHalfExtents = Z_Vector{2.0f, 2.0f, 2.0f, 1.0f};
      // The footprint was changed after creation had finished, so the building is filed again with
      // its new extent; point searches rely on this.
      b->UpdateSpatialIndex();
    }
    return b;
  }
};

TEST_F(Manager, ThePoolHandsOutFiveHundredSlotsAndTheFiveHundredAndFirstChangesNothing) {
  for (uint32_t i = 0; i < 500; ++i) ASSERT_NE(Make(kHut), nullptr) << i;
  EXPECT_EQ(BuildingManager::LiveCount(), 500u);
  // Taken just before the refused creation, so that the comparison below shows a failure adds
  // nothing to the owner's statistics.
  const uint32_t made = PlayerManager::players[0].statistics.Get(PlayerStatistics::kBuildingsBuilt);
  EXPECT_EQ(Make(kHut), nullptr);
  EXPECT_EQ(BuildingManager::LiveCount(), 500u);
  EXPECT_EQ(BuildingManager::FreeCount(), 0u);
  EXPECT_EQ(PlayerManager::players[0].statistics.Get(PlayerStatistics::kBuildingsBuilt), made);

  // After a reset the slots come back in index order, each with a fresh handle.
  BuildingManager::ResetLevel();
  EXPECT_EQ(BuildingManager::FreeCount(), 500u);
  // Every slot must be back to an inactive handle of generation 0, including those used before the
  // reset.
  for (uint32_t i = 0; i < 500; ++i) {
    const ObjectHandle h = BuildingManager::Slot(i)->GetHandle();
    ASSERT_TRUE(object_handle::IsInactive(h));
    ASSERT_EQ(object_handle::GenerationOf(h), 0u);
  }
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Make(kHut), BuildingManager::Slot(i));
}

TEST_F(Manager, AGivenHandleTakesItsSlotOnlyOnce) {
  // The handle is read while slot 7 is still free. Creating with it must yield that very slot, not
  // the first free one, and a second use of the same handle finds the slot taken.
  const ObjectHandle h = BuildingManager::Slot(7)->GetHandle();
  Building* b = BuildingManager::CreateBuilding(kHut, 0, Z_Vector{5, 5, 0, 1}, Z_Quaternion(), h, true);
  EXPECT_EQ(b, BuildingManager::Slot(7));
  EXPECT_EQ(BuildingManager::CreateBuilding(kHut, 0, Z_Vector{5, 5, 0, 1}, Z_Quaternion(), h, true), nullptr);
  // A handle of the unit kind is refused although slot 7 is the only one in use, so the kind in
  // the handle counts as well as the index.
  const ObjectHandle unit = (object_handle::kUnit << object_handle::kKindShift) | 8u;
  EXPECT_EQ(BuildingManager::CreateBuilding(kHut, 0, Z_Vector{5, 5, 0, 1}, Z_Quaternion(), unit, true), nullptr);
  EXPECT_EQ(BuildingManager::LiveCount(), 1u);
}

TEST_F(Manager, BadPlayersTypesPositionsAndAnglesCreateNothing) {
  // One NaN component is enough to make the rotation unusable; it is the last of the cases below.
  Z_Quaternion broken;
  broken.x = kNaN;
  const struct {
    int32_t type, owner;
    Z_Vector at;
    // Each case is wrong in one respect only, so a check that goes missing shows up as exactly one
    // failure.
    Z_Quaternion turn;
  } cases[] = {{kHut, -1, {5, 5, 0, 1}, {}},   {kHut, 10, {5, 5, 0, 1}, {}},  {-1, 0, {5, 5, 0, 1}, {}},
               {41, 0, {5, 5, 0, 1}, {}},      {kHut, 0, {kNaN, 5, 0, 1}, {}}, {kHut, 0, {5, INFINITY, 0, 1}, {}},
               {kHut, 0, {5, 5, 0, 1}, broken}};
  for (const auto& c : cases)
    EXPECT_EQ(BuildingManager::CreateBuilding(c.type, c.owner, c.at, c.turn, true), nullptr) << c.type << " " << c.owner;
  // Both counts are checked: a refused creation may neither leave a live building behind nor keep
  // a slot from the free list.
  EXPECT_EQ(BuildingManager::LiveCount(), 0u);
  EXPECT_EQ(BuildingManager::FreeCount(), 500u);
}

TEST_F(Manager, CreationCountsForTheOwner) {
  Make(kKeep);
  Make(kTower);
  const Player& p = PlayerManager::players[0];
  // Two buildings were made but only the tower has a weapon, so the armed count is 1. The largest
  // radius is 3 because every type in SetUp has that bounding radius.
  EXPECT_EQ(p.statistics.Get(PlayerStatistics::kBuildingsBuilt), 2u);
  EXPECT_EQ(p.statistics.Get(PlayerStatistics::kArmedBuildingsBuilt), 1u);
  EXPECT_EQ(p.countdownEnabled, 1);
  EXPECT_EQ(p.hadBuilding, 1);
  EXPECT_EQ(BuildingManager::LargestRadius(), 3.0f);
}

TEST_F(Manager, ADestroyedBuildingStaysFourSecondsThenItsSlotIsFree) {
  Building* b = Make(kHut);
  // The clock is set before Kill, which fixes the moment of destruction at 1000. At 5000 exactly
  // 4000 ms have passed and the building stays; at 5001 it goes, so the limit itself still counts
  // as waiting.
  g_now = 1000;
  b->Kill();
  ASSERT_EQ(b->GetState(), Building::kDestroyed);
  BuildingManager::UpdateAll(5000, 1);
  EXPECT_EQ(BuildingManager::LiveCount(), 1u);
  BuildingManager::UpdateAll(5001, 2);
  EXPECT_EQ(BuildingManager::LiveCount(), 0u);
  EXPECT_EQ(BuildingManager::FreeCount(), 500u);
}

TEST_F(Manager, BuildingsUpdateInOrderOfTheirLastProductionOldestFirst) {
  // The hit points serve as name tags: each building is recognised in the sync data by its value.
  // Sorted by production time 300, 600, 900 the tags read 200, 300, 100, which differs from the
  // creation order.
  const float hitPoints[] = {100.0f, 200.0f, 300.0f};
  const uint32_t produced[] = {900, 300, 600};
  for (int i = 0; i < 3; ++i) {
    Building* b = Make(kHut);
    b->SetHitPoints(hitPoints[i]);
    b->SetLastProductionTime(produced[i]);
  }
  // The buffer has to be open before the update, as the update writes the entries read below.
  ASSERT_NE(SyncCheckBuffer::Open(1), nullptr);
  BuildingManager::UpdateAll(1000, 20);
  const SyncCheckBuffer* buffer = SyncCheckBuffer::Current();
  // Guards the unsigned subtraction below, which would wrap round if the buffer held fewer than 21
  // bytes.
  ASSERT_GE(buffer->Length(), 21u);
  std::vector<float> order;
  // The last 21 bytes are three entries of 7 bytes, one for each building, with the hit points as
  // a float at offset 3. That offset is not aligned for a float, hence the memcpy. A change to the
  // entry layout has to be matched here.
  for (uint32_t at = buffer->Length() - 21; at < buffer->Length(); at += 7) {
    float v;
    std::memcpy(&v, buffer->Data() + at + 3, 4);
    order.push_back(v);
  }
  EXPECT_EQ(order, (std::vector<float>{200.0f, 300.0f, 100.0f}));
  SyncCheckBuffer::ResetAll();
}

TEST_F(Manager, BucketsKeepFinishedBuildingsThroughHeadTailAndMiddleRemoval) {
  Building* a = Make(kHut);
  Building* b = Make(kHut);
  Building* c = Make(kHut);
  Building* d = Make(kHut);
  // An unfinished building is not put in a bucket, so five buildings give a count of four.
  Building* site = Make(kHut, 0, false);
  EXPECT_EQ(BuildingManager::BucketCount(0, kHut), 4u);
  EXPECT_EQ(site->inBucket, 0);
  // The bucket is a doubly linked list in creation order: a, b, c, d. Taking out b must join a and
  // c in both directions, so both links are checked.
  b->Kill();  // middle
  EXPECT_EQ(a->bucketNext, c);
  EXPECT_EQ(c->bucketPrev, a);
  a->Kill();  // head
  EXPECT_EQ(BuildingManager::BucketFirst(0, kHut), c);
  d->Kill();  // tail
  EXPECT_EQ(c->bucketNext, nullptr);
  EXPECT_EQ(BuildingManager::BucketCount(0, kHut), 1u);
  // Full hit points and a construction step of 0 do not put the site in the bucket: once c, the
  // last member, is deleted, the bucket is empty.
  site->SetHitPoints(1000.0f);
  site->ConstructionStep(0);
  BuildingManager::DeleteBuilding(c);
  EXPECT_EQ(BuildingManager::BucketFirst(0, kHut), nullptr);
  EXPECT_EQ(BuildingManager::BucketCount(0, kHut), 0u);
}

TEST_F(Manager, ChainQueriesFollowUpgradesAndEndOnLoops) {
  // Player 0 owns only the upper end of the chain and player 1 only an unfinished lower end, so a
  // query that ignores either the chain or completion gives a wrong answer for one of them.
  Make(kTemple, 0);
  Make(kShrine, 1, false);
  EXPECT_TRUE(BuildingManager::PlayerHasBuildingOfType(0, kShrine)) << "the temple stands for the shrine";
  // The search for a higher type starts above the type given. From the shrine it finds the temple;
  // from the temple there is nothing further.
  EXPECT_TRUE(BuildingManager::PlayerHasHigherOfChain(0, kShrine));
  EXPECT_FALSE(BuildingManager::PlayerHasHigherOfChain(0, kTemple));
  EXPECT_FALSE(BuildingManager::PlayerHasBuildingOfType(1, kShrine)) << "a foundation stands for nothing";
  EXPECT_EQ(BuildingManager::CountFinishedOfTypeChain(0, kShrine), 1u);
  EXPECT_EQ(BuildingManager::CountUnfinishedOfType(1, kShrine), 1u);
  EXPECT_EQ(BuildingManager::CountUnfinishedOfTypeChain(1, kShrine), 1u);
  // The type comes first and the player second here, unlike in the queries above. Both are plain
  // integers, so the compiler does not notice a swap.
  EXPECT_TRUE(BuildingManager::PlayerHasFinishedOfType(kTemple, 0));
  EXPECT_FALSE(BuildingManager::PlayerHasFinishedOfType(kShrine, 1));
  // A loop in the database ends the walk.
  Make(kLoopB, 0);
  EXPECT_TRUE(BuildingManager::PlayerHasBuildingOfType(0, kLoopA));
  // Player 2 owns nothing, so no match can end the walk early; it has to notice by itself that it
  // is back at its start.
  EXPECT_FALSE(BuildingManager::PlayerHasBuildingOfType(2, kLoopA));
  // The building is counted once although the chain leads round to its type again.
  EXPECT_EQ(BuildingManager::CountFinishedOfTypeChain(0, kLoopA), 1u);
}

TEST_F(Manager, GroupTagsCountOnlyTheirBuildings) {
  Building* a = Make(kHut, 1);
  Building* b = Make(kHut, 1, false);
  Building* c = Make(kHut, 1);
  a->groupTag = b->groupTag = 4;
  c->groupTag = 5;
  // The last argument limits the count to finished buildings: a and b carry tag 4, but b is a
  // foundation, so the count falls from 2 to 1.
  EXPECT_EQ(BuildingManager::CountWithGroupTag(1, 4, false), 2u);
  EXPECT_EQ(BuildingManager::CountWithGroupTag(1, 4, true), 1u);
  a->Kill();
  EXPECT_EQ(BuildingManager::CountWithGroupTag(1, 4, true), 1u) << "destroyed but not yet removed";
  // Destruction takes a out of its bucket at once, while the count above still sees it until it is
  // removed. Of tag 4 only the foundation b remains, and that is never in a bucket.
  EXPECT_FALSE(BuildingManager::BucketHasGroupTag(1, kHut, 4));
  EXPECT_TRUE(BuildingManager::BucketHasGroupTag(1, kHut, 5));
  EXPECT_EQ(BuildingManager::CountFinishedOfTypeChainWithTag(1, kHut, 5), 1u);
  EXPECT_TRUE(BuildingManager::PlayerHasBuildingOfTypeWithTag(1, kHut, 5));
  EXPECT_FALSE(BuildingManager::PlayerHasBuildingOfTypeWithTag(1, kHut, 4));
  EXPECT_EQ(BuildingManager::CountUnfinishedOfTypeChainWithTag(1, kHut, 4), 1u);
}

TEST_F(Manager, OnlyComputerPlayersMeetTheirLimits) {
  // One finished hut and one foundation each: together they reach the limit of 2, so foundations
  // count towards it.
  for (int32_t p : {0, 1}) {
    Make(kHut, p);
    Make(kHut, p, false);
  }
  // -1 means no limit, and player 0 may build on with the same two buildings that stop player 1.
  EXPECT_EQ(BuildingManager::GetBuildingLimitFor(0, kHut), -1);
  EXPECT_TRUE(BuildingManager::CanBuildMore(0, kHut));
  EXPECT_EQ(BuildingManager::GetBuildingLimitFor(1, kHut), 2);
  EXPECT_FALSE(BuildingManager::CanBuildMore(1, kHut));
  BuildingManager::SetBuildingLimit(1, kHut, 3);
  EXPECT_TRUE(BuildingManager::CanBuildMore(1, kHut));
  // The reset returns to the type record's default of 2 and drops the 3 set above.
  BuildingManager::ResetBuildingLimits(1);
  EXPECT_EQ(BuildingManager::GetBuildingLimit(1, kHut), 2);
}

TEST_F(Manager, SpecialSlotsCountTheHighestOfAChainAndTheUnitsUsingThem) {
  Make(kShrine, 0);
  // Its amount of 9 would be easy to see in the totals if the kind were not checked.
  Make(kOdd, 0);  // kind 5 names no slot
  BuildingManager::RecomputeSpecialSlots();
  EXPECT_EQ(BuildingManager::GetSpecialSlots(0, 0), 1);
  EXPECT_EQ(BuildingManager::GetSpecialSlots(0, 1), 0);
  Make(kTemple, 0);
  BuildingManager::RecomputeSpecialSlots();
  EXPECT_EQ(BuildingManager::GetSpecialSlots(0, 0), 2) << "the shrine gives nothing under its temple";

  // From here units count against the slots. Player 0 has 2 from the temple and one unit, which
  // leaves 1. Player 1 has no slots and three units, so the plain difference would be -3.
  ASSERT_TRUE(UnitManager::Init());
  ASSERT_NE(UnitManager::CreateUnit(Z_Matrix(Z_Vector{5, 5, 0, 1}), 0, 0, 1.0f, UnitManager::kAnySlot, false, false),
            nullptr);
  for (int i = 0; i < 3; ++i)
    UnitManager::CreateUnit(Z_Matrix(Z_Vector{5, 5, 0, 1}), 1, 0, 1.0f, UnitManager::kAnySlot, false, false);
  BuildingManager::RecomputeSpecialSlots();
  EXPECT_EQ(BuildingManager::GetSpecialSlots(0, 0), 1);
  EXPECT_EQ(BuildingManager::GetSpecialSlots(1, 0), 0) << "never below 0";
}

TEST_F(Manager, TheBurningCycleWrapsAndSurvivesAShrunkenList) {
  Building* b[4];
  for (auto& x : b) x = Make(kHut);
  // 5 lies above the types' first fire threshold of 1. Only the second and fourth buildings burn,
  // so the cycle has to skip others both between them and at the head.
  b[1]->SetFireValue(5.0f, -1);
  b[3]->SetFireValue(5.0f, -1);
  EXPECT_EQ(BuildingManager::FirstBurningOfPlayer(0), b[1]);
  // Asking for the first burning building does not use up a step: the cycle still begins with
  // b[1].
  EXPECT_EQ(BuildingManager::NextBurningOfPlayer(0), b[1]);
  EXPECT_EQ(BuildingManager::NextBurningOfPlayer(0), b[3]);
  EXPECT_EQ(BuildingManager::NextBurningOfPlayer(0), b[1]) << "wraps to the head";
  EXPECT_EQ(BuildingManager::NextBurningOfPlayer(0), b[3]);
  // The cursor (3) is now past the list's end.
  BuildingManager::DeleteBuilding(b[0]);
  // The list is now b[1], b[3], two long, while the cursor still holds 3. The next call has to
  // start again at the head and not read beyond the end.
  BuildingManager::DeleteBuilding(b[2]);
  EXPECT_EQ(BuildingManager::NextBurningOfPlayer(0), b[1]);
  b[1]->SetFireValue(0.0f, -1);
  b[3]->SetFireValue(0.0f, -1);
  // With no fire left, a search that wraps must stop after one round and give null.
  EXPECT_EQ(BuildingManager::NextBurningOfPlayer(0), nullptr);
  EXPECT_EQ(BuildingManager::FirstBurningOfPlayer(0), nullptr);
}

TEST_F(Manager, PointAndNearestSearchesUseTheIntervalIndex) {
  // The indexes are sized before any building is made, because Make files each building in them.
  ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
  // Seen from (50, 50), west and east are both 10 away and the other player's tower only 1, so it
  // would win if owners were ignored. The tower at y 90 is 40 away, outside the search radius of
  // 20.
  Building* west = Make(kHut, 0, true, 40.0f, 50.0f);
  Building* east = Make(kHut, 0, true, 60.0f, 50.0f);
  Building* other = Make(kTower, 1, true, 51.0f, 50.0f);
  Make(kTower, 0, true, 50.0f, 90.0f);
  EXPECT_EQ(BuildingManager::BuildingAtPoint(40.5f, 50.5f), west);
  EXPECT_EQ(BuildingManager::BuildingAtPoint(20.0f, 20.0f), nullptr);
  // Equally near: the first found stays; other players and types are skipped.
  EXPECT_EQ(BuildingManager::NearestBuildingOfPlayer(Z_Vector{50, 50, 0, 1}, 0, kHut, 20.0f), west);
  // A type of -1 accepts every type. From x 52 east is 8 away and west 12, so the tie is gone.
  EXPECT_EQ(BuildingManager::NearestBuildingOfPlayer(Z_Vector{52, 50, 0, 1}, 0, -1, 20.0f), east);
  EXPECT_EQ(BuildingManager::NearestBuildingOfPlayer(Z_Vector{50, 50, 0, 1}, 1, -1, 20.0f), other);
  EXPECT_EQ(BuildingManager::NearestBuildingOfPlayer(Z_Vector{50, 50, 0, 1}, 0, kKeep, 20.0f), nullptr);
}

TEST_F(Manager, AMorphMovesTheHousingUnlessTheUpgradeKeepsIt) {
  Building* b = Make(kHut, 0);
  // The cap is added by hand to stand for the hut's housing of 5, which is the amount the morph
  // takes from player 0 and gives to player 1.
  PlayerManager::players[0].AddPopulationCap(5);
  // The morph changes the building in place: the same pointer comes back, and it moves from the
  // old owner's bucket to the new one's.
  ASSERT_EQ(BuildingManager::MorphBuilding(b, kTower, 1, false), b);
  EXPECT_EQ(PlayerManager::players[0].populationCapRaw, 0u);
  EXPECT_EQ(PlayerManager::players[1].populationCapRaw, 5u);
  EXPECT_EQ(BuildingManager::BucketCount(1, kTower), 1u);
  EXPECT_EQ(BuildingManager::BucketCount(0, kHut), 0u);
  // With the last argument true the population cap is left as it was, at 5.
  EXPECT_EQ(BuildingManager::MorphBuilding(b, kKeep, 1, true), b);
  EXPECT_EQ(PlayerManager::players[1].populationCapRaw, 5u);
  // A type or a player outside the valid range is refused with null, and the building stays with
  // player 1, as the call that destroys that player's buildings then shows.
  EXPECT_EQ(BuildingManager::MorphBuilding(b, 41, 1, true), nullptr);
  EXPECT_EQ(BuildingManager::MorphBuilding(b, kHut, 12, true), nullptr);
  BuildingManager::DestroyAllOfPlayer(1);
  EXPECT_TRUE(b->IsDestroyed());
  EXPECT_EQ(BuildingManager::MorphBuilding(b, kHut, 1, true), nullptr);
}

}  // namespace

namespace {

TEST_F(Manager, AShiftKeyKeepsTheSelectionAndAMissClearsIt) {
  Building* a = Make(kHut);
  a->Select();
  // The ray runs straight down through the origin, while the hut covers only x 8 to 12 and y 18 to
  // 22, so it misses. The w of 1 marks a point and the 0 a direction.
  const Z_Vector from{0, 0, 50, 1}, down{0, 0, -1, 0};
  EXPECT_EQ(BuildingManager::SelectByRay(from, down, true), nullptr);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(BuildingManager::SelectByRay(from, down, false), nullptr);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(BuildingManager::GetSelected(), nullptr);
}

// A type that spreads corruption starts an epicentre on the building; once
// the building is destroyed its ground stops counting for the owner in the
// next corruption step, and a reused slot is never followed.
TEST_F(Manager, ACorruptingBuildingHoldsGroundUntilItFalls) {
  // Set before the hut is made, since creation is what starts the epicentre. The change is made in
  // the database record itself and does not reach other tests, because TearDown clears the table
  // and SetUp loads it anew.
  const_cast<BuildingTypeRecord*>(GetBuildingTypeRecord(kHut))->corruptionFlag = 1;
  CorruptionGround g;
  g.columns = g.rows = 65;
  g.cellSize = 1.0f;
  ASSERT_TRUE(CorruptionManager::Create(g));
  Building* b = Make(kHut, 2, true, 30.0f, 30.0f);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(CorruptionManager::ActiveEpicentreCount(), 1);
  Make(kKeep, 2, true, 50.0f, 50.0f);
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 1) << "only the corrupting type";
  // Advances the shared clock and passes the new time in one go, so the manager and the installed
  // clock agree.
  CorruptionManager::Update(g_now += 40);
  EXPECT_GT(CorruptionManager::CountCorruptedCellsOfPlayer(2), 700);
  EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(0), 0);
  b->Kill();
  CorruptionManager::Update(g_now += 40);
  // One step after the destruction is enough: the owner's count falls from over 700 to 0 although
  // the building still occupies its slot.
  EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(2), 0);
  EXPECT_FALSE(CorruptionManager::IsCellCorrupted(30, 30));
  // A building taken out of the world starts its corruption shrinking at once.
  Building* other = Make(kHut, 1, true, 10.0f, 50.0f);
  ASSERT_NE(other, nullptr);
  // The 2 selects the epicentre, not an owner: its building belongs to player 1.
  CorruptionEpicentre* e = CorruptionManager::FindEpicentre(2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sourceBuilding, other->GetHandle());
  BuildingManager::DeleteBuilding(other);
  EXPECT_EQ(e->state, CorruptionEpicentre::kShrinking);
  // The start time equals the clock at the deletion, with no corruption update in between.
  EXPECT_EQ(e->shrinkStart, g_now);
  // TearDown does not touch the corruption manager, so it is cleared here; e must not be used
  // after this.
  CorruptionManager::Clear();
}

}  // namespace
