// The computer player's map: records and groups, the census and threat, the
// clusters and the reported attack target, resource sites, places of power
// and the saved-game restore with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/analysis/AISortByScore.h"
#include "tests/ai/AIQueryFixture.h"
#include "tests/pathing/PathingTestSupport.h"

namespace map_analysis_test {

using namespace aifix;

// An open map of columns x rows cells of 16, one region per cell.
std::unique_ptr<pathing_test::PathingMap> OpenMap(uint32_t columns, uint32_t rows) {
  return std::make_unique<pathing_test::PathingMap>(std::vector<std::string>(rows, std::string(columns, '.')), 16.0f,
                                                    1);
}

const Regions* g_regions = nullptr;

// The world's resource objects the sites are built from.
struct Resource {
  ObjectHandle handle;
  int32_t kind;
  float x, y, amount;
};
std::vector<Resource> g_resources;

class MapAnalysis : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    for (int32_t p : {1, 2, 3}) PlayerManager::players[p].active = 1;
    PlayerManager::players[2].computer = 1;
    PlayerManager::players[2].startPosition = Z_Vector{1000.0f, 1000.0f, 0.0f, 1.0f};
    g_resources.clear();
    AIServices::Get().walkerRegions = [] { return g_regions; };
    AIServices::Get().forEachSite = [](AIServices::SiteVisit visit, void* user) {
      for (const Resource& r : g_resources) {
        AIServices::Site s;
        s.object = r.handle;
        s.resourceKind = r.kind;
        s.fullAmount = 100.0f;
        s.amount = r.amount;
        s.x = r.x;
        s.y = r.y;
        if (!visit(s, user)) return;
      }
    };
    AIServices::Get().resourceAmount = [](ObjectHandle h, float& amount) {
      for (const Resource& r : g_resources)
        if (r.handle == h) {
          amount = r.amount;
          return true;
        }
      return false;
    };
  }
  void TearDown() override {
    ai.Reset();
    map.reset();
    g_regions = nullptr;
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  void Load(uint32_t columns, uint32_t rows) {
    ai.Reset();
    map = OpenMap(columns, rows);
    g_regions = &map->set;
    ASSERT_TRUE(ai.Init(2));
  }
  // The region record of cell (column, row) of a 10-wide map.
  AIRegionRecord& Cell(uint32_t column, uint32_t row) {
    return *ai.mapAnalysis.GetRegionRecord(map->RegionOfCell(column, row));
  }

  std::unique_ptr<pathing_test::PathingMap> map;
  AIPlayer ai;
};

TEST_F(MapAnalysis, RecordsAreDealtIntoAtMostTenGroups) {
  struct Case {
    uint32_t columns, rows, groups, size, last;
  };
  for (const Case& c : {Case{10, 10, 2, 64, 36}, Case{35, 20, 10, 71, 61}, Case{8, 8, 1, 64, 64}}) {
    Load(c.columns, c.rows);
    AIMapAnalysis& a = ai.mapAnalysis;
    EXPECT_EQ(a.RecordCount(), c.columns * c.rows);
    EXPECT_EQ(a.GroupCount(), c.groups) << c.columns * c.rows;
    EXPECT_EQ(a.GroupSize(), c.size);
    EXPECT_EQ(a.GroupLength(c.groups - 1), c.last);
    EXPECT_EQ(a.GroupLength(c.groups), 0u);
    EXPECT_EQ(a.GroupRecord(0, 0), a.GetRecord(0));
  }
  // A region's record: its centre, size and neighbours from the set.
  const AIRegionRecord& r = Cell(3, 4);
  EXPECT_EQ(r.kind, AIRegionRecord::kRegion);
  EXPECT_FLOAT_EQ(r.position.x, 3 * 16.0f + 8.0f);
  EXPECT_FLOAT_EQ(r.position.y, 4 * 16.0f + 8.0f);
  EXPECT_FLOAT_EQ(r.size, 1.0f);
  EXPECT_EQ(r.neighbourCount, 4u);
}

TEST_F(MapAnalysis, NoRecordsMeanNoGroupsAndUpdatesStillRun) {
  map = OpenMap(4, 4);
  g_regions = nullptr;  // a map without a region set
  ASSERT_TRUE(ai.Init(2));
  EXPECT_EQ(ai.mapAnalysis.RecordCount(), 0u);
  EXPECT_EQ(ai.mapAnalysis.GroupCount(), 0u);
  ai.mapAnalysis.Update();
  ai.mapAnalysis.Update();
  EXPECT_EQ(ai.mapAnalysis.Cursor(), 0);
  EXPECT_EQ(ai.mapAnalysis.Refreshed(), 1);
  EXPECT_EQ(ai.mapAnalysis.GetRecordAt(Z_Vector{8.0f, 8.0f, 0.0f, 1.0f}), nullptr);
}

TEST_F(MapAnalysis, TheFirstUpdateRefreshesEveryGroupThenOneGroupEach) {
  Load(10, 10);
  AIMapAnalysis& a = ai.mapAnalysis;
  AIRegionRecord* early = a.GroupRecord(0, 5);
  AIRegionRecord* late = a.GroupRecord(1, 5);
  early->enemy.attack = late->enemy.attack = 3.0f;
  a.Update();
  EXPECT_EQ(a.Cursor(), 1);
  EXPECT_FLOAT_EQ(early->threat, 3.0f);
  EXPECT_FLOAT_EQ(late->threat, 3.0f);
  // Sorted and clustered at once: the two records lie far apart.
  EXPECT_EQ(a.RecordList().Head()->value->threat, 3.0f);
  EXPECT_EQ(a.CurrentClusters().size(), 2u);
  early->enemy.attack = late->enemy.attack = 6.0f;
  a.Update();
  EXPECT_EQ(a.Cursor(), 0);
  EXPECT_FLOAT_EQ(early->threat, 6.0f);
  EXPECT_FLOAT_EQ(late->threat, 3.0f);
  a.Update();
  EXPECT_EQ(a.Cursor(), 1);
  EXPECT_FLOAT_EQ(late->threat, 6.0f);
}

TEST_F(MapAnalysis, ThreatCountsDoubleNearTheBaseAndMoreWithHealers) {
  Load(10, 10);
  AIRegionRecord& r = Cell(2, 2);
  ai.basePosition = Z_Vector{r.position.x + 30.0f, r.position.y + 40.0f, 0.0f, 1.0f};
  r.enemy.attack = 4.0f;
  r.enemy.defence = 6.0f;
  const uint32_t group = uint32_t(r.index) / ai.mapAnalysis.GroupSize();
  ai.mapAnalysis.RefreshGroup(group);
  EXPECT_FLOAT_EQ(r.threat, 17.5f);
  r.enemy.healers = 1;
  ai.mapAnalysis.RefreshGroup(group);
  EXPECT_FLOAT_EQ(r.threat, 21.0f);
  r.friendly.attack = 1.0f;
  r.friendly.defence = 2.0f;
  ai.mapAnalysis.RefreshGroup(group);
  EXPECT_FLOAT_EQ(r.threat, 18.0f);
}

TEST_F(MapAnalysis, ClustersTakeRecordsAboveTwoAndReportTheAttackTarget) {
  Load(10, 10);
  AIMapAnalysis& a = ai.mapAnalysis;
  AIRegionRecord& first = Cell(1, 1);
  AIRegionRecord& near = Cell(2, 1);  // 16 from the first
  AIRegionRecord& far = Cell(8, 1);
  // A census, then a whole cycle: the first update refreshes both groups,
  // later ones group 0 and then group 1, which ends the cycle.
  auto cycle = [&] {
    if (!a.Refreshed()) return a.Update();
    a.Update();
    a.Update();
  };
  auto round = [&](AIRegionRecord& hot, float threat) {
    for (auto* n = a.RecordList().Head(); n; n = n->next) n->value->enemy.attack = 0.0f;
    hot.enemy.attack = threat;
    cycle();
  };
  // Exactly 2.0 is no candidate.
  round(first, 2.0f);
  EXPECT_TRUE(a.CurrentClusters().empty());
  EXPECT_EQ(ai.attackRegion, nullptr);
  // The first cluster: a new enemy region, a war party composed.
  round(first, 5.0f);
  ASSERT_EQ(a.CurrentClusters().size(), 1u);
  EXPECT_EQ(ai.attackRegion, &first);
  EXPECT_EQ(ai.warParties.composed, 1u);
  // Moved under 30: the attack region simply follows.
  round(near, 5.0f);
  EXPECT_EQ(ai.attackRegion, &near);
  EXPECT_EQ(ai.latestEnemyRegion, &near);
  // Moved 30 or more: a new enemy region; the attack region stays.
  round(far, 5.0f);
  EXPECT_EQ(ai.attackRegion, &near);
  EXPECT_EQ(ai.latestEnemyRegion, &far);
  EXPECT_EQ(ai.warParties.composed, 1u);
  // Two hot records within 30 of each other form one cluster, hottest first.
  for (auto* n = a.RecordList().Head(); n; n = n->next) n->value->enemy.attack = 0.0f;
  first.enemy.attack = 3.0f;
  near.enemy.attack = 9.0f;
  cycle();
  ASSERT_EQ(a.CurrentClusters().size(), 1u);
  const AIThreatCluster& c = a.CurrentClusters().front();
  ASSERT_EQ(c.members.size(), 2u);
  EXPECT_EQ(c.members.front(), &near);
  EXPECT_FLOAT_EQ(c.threat, 12.0f);
  EXPECT_FLOAT_EQ(c.centre.x, (first.position.x + near.position.x) * 0.5f);
}

TEST_F(MapAnalysis, TheCensusCountsSidesAndSkipsWhatDoesNotCount) {
  Load(10, 10);
  AIMapAnalysis& a = ai.mapAnalysis;
  const uint16_t region = map->RegionOfCell(3, 3);
  std::vector<Unit*> units;
  auto at = [&](int32_t type, int32_t owner) {
    Unit* u = MakeUnit(type, owner, 56.0f, 56.0f);
    u->regionId = region;
    units.push_back(u);
    return u;
  };
  at(kSoldier, 3);
  at(kHealer, 3);
  at(kWorker, 1);                                // player 1 is an enemy of player 2 too
  at(kArcher, 2);
  at(kSoldier, 9);                               // nature's
  at(kSoldier, 3)->SetDeadOrDying(true);         // dying
  at(kSoldier, 3)->orderController.state = 4;    // thrown by a knock-back
  UnitTypeRecord ambient = *GetUnitTypeRecord(kSoldier);
  ambient.ambientFlag = 1;
  at(kSoldier, 3)->SetUnitTypeRecord(&ambient);  // an ambient creature
  at(kSoldier, 3)->regionId = 100;               // no such region: no record
  at(kSoldier, 3)->regionId = 0xFFFF;            // in no region
  Building* tower = MakeBuilding(kTower, 3, 56.0f, 56.0f);
  ASSERT_TRUE(tower);
  a.BeginCensus();
  for (Unit* u : units) a.CountUnit(*u, 1.0f, 2.0f);
  a.CountBuilding(*tower, 5.0f, 0.5f);
  const AIRegionRecord& r = *a.GetRegionRecord(region);
  EXPECT_EQ(r.enemy.units, 3u);
  EXPECT_EQ(r.enemy.healers, 1u);
  EXPECT_EQ(r.enemy.workers, 1u);
  EXPECT_EQ(r.enemy.buildings, 1u);
  EXPECT_FLOAT_EQ(r.enemy.attack, 3.0f + 5.0f);
  EXPECT_FLOAT_EQ(r.enemy.defence, 6.0f + 0.5f);
  EXPECT_EQ(r.friendly.units, 1u);
  EXPECT_EQ(r.friendly.specialType, 1u);    // the archer's type
  EXPECT_EQ(r.friendly.specialWeapon, 1u);  // and its bow
  EXPECT_EQ(a.unitsCounted, uint32_t(units.size()));
  EXPECT_EQ(a.GetRegionRecord(100), nullptr);
  // A new census clears the counts, not the threat.
  a.GetRegionRecord(region)->threat = 7.0f;
  a.BeginCensus();
  EXPECT_EQ(r.enemy.units, 0u);
  EXPECT_EQ(r.enemy.attack, 0.0f);
  EXPECT_EQ(r.threat, 7.0f);
  // The manager's census reaches every computer player's records.
  ASSERT_TRUE(AIManager::Create());
  ASSERT_TRUE(AIManager::AddAI(2));
  AIManager::BeginCensus();
  AIManager::CensusUnit(*units[0]);
  EXPECT_EQ(AIManager::GetAIPlayer(2)->mapAnalysis.GetRegionRecord(region)->enemy.units, 1u);
  AIManager::Destroy();
}

TEST_F(MapAnalysis, SurfaceCellNeighboursComeInColumnOrder) {
  int32_t cols[8], rows[8];
  struct Case {
    uint32_t columns, rows;
    int32_t column, row;
    std::vector<std::pair<int32_t, int32_t>> want;
  };
  const std::vector<Case> cases = {
      {1, 1, 0, 0, {}},
      {1, 4, 0, 0, {{0, 1}}},
      {1, 4, 0, 2, {{0, 1}, {0, 3}}},
      {4, 1, 3, 0, {{2, 0}}},
      {3, 3, 0, 0, {{0, 1}, {1, 0}, {1, 1}}},
      {3, 3, 2, 2, {{1, 1}, {1, 2}, {2, 1}}},
      {3, 3, 1, 0, {{0, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}}},
      {3, 3, 1, 1, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    const uint32_t n = AIMapAnalysis::CellNeighbours(c.columns, c.rows, c.column, c.row, cols, rows);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (uint32_t i = 0; i < n; ++i) got.push_back({cols[i], rows[i]});
    EXPECT_EQ(got, c.want) << c.columns << "x" << c.rows << " at " << c.column << "," << c.row;
  }
}

TEST_F(MapAnalysis, ResourceObjectsWithin40JoinOneSite) {
  // 39 apart: one site; the third 41 from the seed but within 40 of the
  // moved centre joins too; the last lies 41 from every centre.
  g_resources = {{10, 0, 20.0f, 20.0f, 60.0f},
                 {11, 1, 59.0f, 20.0f, 30.0f},
                 {12, 0, 61.0f, 20.0f, 10.0f},
                 {13, 0, 20.0f, 100.0f, 50.0f},
                 {14, 1, 20.0f, 141.0f, 5.0f}};
  Load(10, 10);
  const auto& sites = ai.mapAnalysis.Sites();
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(sites[0].oreSourceCount, 2u);
  EXPECT_EQ(sites[0].foodSourceCount, 1u);
  EXPECT_FLOAT_EQ(sites[0].position.x, (20.0f + 59.0f + 61.0f) / 3.0f);
  EXPECT_FLOAT_EQ(sites[0].oreCapacity, 200.0f);
  EXPECT_FLOAT_EQ(sites[0].oreAmount, 70.0f);
  EXPECT_FLOAT_EQ(sites[0].foodAmount, 30.0f);
  EXPECT_EQ(sites[1].index, 1);
  EXPECT_EQ(sites[2].foodSourceCount, 1u);
  EXPECT_EQ(sites[0].region, ai.mapAnalysis.GetRecordAt(sites[0].position));
  EXPECT_EQ(ai.mapAnalysis.FindNearestSite(Z_Vector{25.0f, 135.0f, 0.0f, 1.0f}), ai.mapAnalysis.GetSite(2));
  // An object that left the world adds nothing; a site without ore is passed over.
  g_resources.erase(g_resources.begin() + 3);
  ai.mapAnalysis.RefreshSiteAmounts();
  EXPECT_EQ(sites[1].oreAmount, 0.0f);
  EXPECT_EQ(ai.mapAnalysis.FindNearestSiteWithOre(Z_Vector{20.0f, 100.0f, 0.0f, 1.0f}), ai.mapAnalysis.GetSite(0));
  EXPECT_FLOAT_EQ(ai.mapAnalysis.TotalOreInWorld(), 70.0f);
  EXPECT_FLOAT_EQ(ai.mapAnalysis.TotalFoodInWorld(), 35.0f);
}

TEST_F(MapAnalysis, PlacesOfPowerAreRatedAndFollowed) {
  // Types 0..5 of the fixture; effect kinds map to bonus kinds 0..5 by
  // their order here.
  AIServices::Get().placeOfPowerBonusKind = [](int32_t effectKind) {
    switch (effectKind) {
      case 15: return int32_t(3);
      case 5: return int32_t(0);
      default: return int32_t(2);
    }
  };
  Building* hall = MakeBuilding(kHall, 3, 40.0f, 40.0f);
  Building* hut = MakeBuilding(kHut, 1, 120.0f, 120.0f);
  ASSERT_TRUE(hall && hut);
  ASSERT_TRUE(PlaceOfPowerManager::CreateAtBuilding(0, hall->GetHandle()));  // harassment 1.8
  ASSERT_TRUE(PlaceOfPowerManager::CreateAtBuilding(1, hall->GetHandle()));  // aggressiveness 5.0
  ASSERT_TRUE(PlaceOfPowerManager::CreateAtBuilding(3, hut->GetHandle()));
  Load(10, 10);
  AIMapAnalysis& a = ai.mapAnalysis;
  ASSERT_EQ(a.PlacesOfPower().size(), 2u);
  EXPECT_EQ(a.FindPlaceOfPowerOfBuilding(hall->GetHandle())->bestBonusKind, 0);
  EXPECT_EQ(a.FindPlaceOfPowerOfBuilding(hut->GetHandle())->bestBonusKind, 2);
  // A type with effect kind -1 rates 4 at once.
  PlaceOfPower* odd = PlaceOfPowerManager::CreateAtBuilding(2, hut->GetHandle());
  ASSERT_TRUE(odd);
  odd->effectKind = -1;
  EXPECT_EQ(a.BestBonusKindOfBuilding(hut->GetHandle()), 4);
  EXPECT_EQ(a.BestBonusKindOfBuilding(object_handle::kNone), -1);
  // Holders: nobody, then player 3 (an enemy), then player 1 and 3 allied.
  EXPECT_EQ(a.CountFreePlacesOfPower(), 2);
  PlaceOfPowerManager::FindAtBuilding(hall->GetHandle())->owner = 3;
  a.Update();
  EXPECT_EQ(a.FindPlaceOfPowerOfBuilding(hall->GetHandle())->controller, 3);
  EXPECT_EQ(a.CountFreePlacesOfPower(), 1);
  EXPECT_EQ(a.CountAlliedPlacesOfPower(), 0);
  EXPECT_EQ(a.FindNearestPlaceOfPower(Z_Vector{50.0f, 50.0f, 0.0f, 1.0f}),
            a.FindPlaceOfPowerOfBuilding(hall->GetHandle()));
  // A destroyed carrier's entry, and an object's entry whose object is no
  // longer in the world, are dropped.
  hut->SetState(Building::kDestroyed);
  a.PlacesOfPower().push_back(AIPlaceOfPowerEntry{(uint32_t(object_handle::kMapObject) << object_handle::kKindShift) | 7u, 0, -1, 1});
  a.Update();
  EXPECT_EQ(a.PlacesOfPower().size(), 1u);
  EXPECT_EQ(a.FindPlaceOfPowerOfBuilding(hut->GetHandle()), nullptr);
}

TEST_F(MapAnalysis, RestoreTakesTheStoredValuesOrRefusesThem) {
  g_resources = {{10, 0, 20.0f, 20.0f, 60.0f}, {13, 0, 20.0f, 100.0f, 50.0f}};
  Building* hall = MakeBuilding(kHall, 3, 40.0f, 40.0f);
  ASSERT_TRUE(hall && PlaceOfPowerManager::CreateAtBuilding(0, hall->GetHandle()));
  Load(10, 10);
  AIMapAnalysis& a = ai.mapAnalysis;
  Cell(4, 4).enemy.attack = 9.0f;
  a.Update();
  a.Update();
  a.Update();
  ASSERT_EQ(a.CurrentClusters().size(), 1u);
  AIMapAnalysisStored stored;
  a.Store(stored);
  stored.sites[1].site.oreAmount = 12.0f;
  stored.placesOfPower[0].controller = 5;
  ai.attackRegion = &Cell(4, 4);
  ASSERT_TRUE(a.Restore(ai, stored, 2));
  EXPECT_EQ(ai.attackRegion, nullptr);  // it named a record made again
  EXPECT_EQ(a.Cursor(), 1);
  EXPECT_EQ(a.Refreshed(), 1);
  ASSERT_EQ(a.CurrentClusters().size(), 1u);
  EXPECT_EQ(a.CurrentClusters()[0].members[0], &Cell(4, 4));
  EXPECT_EQ(a.Sites()[1].oreAmount, 12.0f);
  EXPECT_EQ(a.Sites()[0].region, a.GetRecordAt(a.Sites()[0].position));
  EXPECT_EQ(a.PlacesOfPower()[0].controller, 5);
  // Version 1 keeps the entries Init built.
  ASSERT_TRUE(a.Restore(ai, stored, 1));
  EXPECT_EQ(a.PlacesOfPower()[0].controller, -1);
  // Each refusal fails cleanly and leaves nothing half restored.
  struct Refusal {
    const char* what;
    void (*spoil)(AIMapAnalysisStored&);
  };
  const Refusal refusals[] = {
      {"cursor past the groups", [](AIMapAnalysisStored& s) { s.cursor = 2; }},
      {"negative cursor", [](AIMapAnalysisStored& s) { s.cursor = -1; }},
      {"another player", [](AIMapAnalysisStored& s) { s.playerIndex = 3; }},
      {"cluster of a missing record", [](AIMapAnalysisStored& s) { s.currentClusters[0].members.push_back(100); }},
      {"old cluster of a missing record", [](AIMapAnalysisStored& s) { s.previousClusters[0].members[0] = -5; }},
      {"site in a missing region", [](AIMapAnalysisStored& s) { s.sites[0].regionIndex = 100; }},
      {"sites out of order", [](AIMapAnalysisStored& s) { s.sites[1].site.index = 0; }},
      {"entry of an unknown carrier", [](AIMapAnalysisStored& s) { s.placesOfPower[0].building += 1; }},
  };
  for (const Refusal& r : refusals) {
    AIMapAnalysisStored spoilt = stored;
    r.spoil(spoilt);
    EXPECT_FALSE(a.Restore(ai, spoilt, 2)) << r.what;
    EXPECT_EQ(a.RecordCount(), 0u) << r.what;
    EXPECT_TRUE(a.Sites().empty()) << r.what;
  }
  // Below version 2 the stored entries are not read at all.
  AIMapAnalysisStored unread = stored;
  unread.placesOfPower[0].building += 1;
  EXPECT_TRUE(a.Restore(ai, unread, 1));
}

// The scores sort over keys (and the list itself when a score is no
// number): every order must be the list sort's with the score compare, ties
// and the two zeros included.
TEST(ScoreSort, OrdersAsTheListSortWithTheScoreCompare) {
  struct Scored {
    float score;
    uint32_t id;
  };
  struct Ref {
    uint32_t position;
    float score;
  };
  auto byList = [](const std::vector<float>& scores) {
    std::vector<Ref> refs;
    for (uint32_t i = 0; i < scores.size(); ++i) refs.push_back(Ref{i, scores[i]});
    Z_List<Ref> list;
    list.Init(uint32_t(refs.size()) + 1, 0);
    for (Ref& r : refs) list.Add(&r);
    list.SetCompare([](const Ref* a, const Ref* b) { return a->score < b->score ? -1 : (b->score < a->score ? 1 : 0); });
    list.Sort(false);
    std::vector<uint32_t> order;
    for (auto* n = list.Head(); n; n = n->next) order.push_back(n->value->position);
    return order;
  };
  const float nan = std::nanf("");
  std::vector<std::vector<float>> cases = {
      {1.0f, 1.0f, 2.0f},
      {0.0f, -0.0f, 1.0f, -0.0f, 0.0f, -1.0f, 2.0f, 0.0f, -0.0f, 3.0f, 0.0f},
      {-3.5f, -1.0f, -3.5f, 7.0f, -1.0f, 0.5f, 7.0f, -200.0f, 1e30f, -1e30f, 0.5f, 2.0f},
      {2.0f, nan, 1.0f, 3.0f, nan, 2.0f, 0.0f, 5.0f, 1.0f, 4.0f, 2.0f},
      // Nine and ten in order with ties (a cluster's members), a number after no number.
      {3.0f, 3.0f, 2.0f, 2.0f, 1.0f, 1.0f, 0.0f, -0.0f, -1.0f},
      {3.0f, 3.0f, 3.0f, 3.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f},  // the list sort moves ties here
      {3.0f, nan, 5.0f, 2.0f, 2.0f},
  };
  for (uint32_t n : {10u, 64u, 300u}) {
    std::vector<float> v;
    uint32_t seed = 5 + n;
    for (uint32_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      v.push_back(float((seed >> 20) % 7) - 3.0f);
    }
    cases.push_back(v);
  }
  for (size_t c = 0; c < cases.size(); ++c) {
    std::vector<Scored> items;
    for (uint32_t i = 0; i < cases[c].size(); ++i) items.push_back(Scored{cases[c][i], i});
    AISortByScore(items, [](const Scored& s) { return s.score; });
    std::vector<uint32_t> got;
    for (const Scored& s : items) got.push_back(s.id);
    EXPECT_EQ(got, byList(cases[c])) << "case " << c;
  }
}

}  // namespace map_analysis_test
