// Start locations: missions in order, random draws that step past repeats,
// team starts by path length with unreachable locations last, and refusals
// when the map has too few locations.
#include <vector>

#include <gtest/gtest.h>

#include "buildings/PlayerManager.h"
#include "buildings/StartLocations.h"
#include "foundation/Z_Vector.h"

namespace {

// Draws taken in order from a list (then 0).
struct Draws {
  std::vector<uint32_t> values;
  size_t next = 0;
  uint32_t operator()(uint32_t) { return next < values.size() ? values[next++] : 0; }
};

class StartLocationsTest : public testing::Test {
 protected:
  void SetUp() override {
    PlayerManager::DestroyPlayers();
    for (int32_t i = 0; i < PlayerManager::kPlayerCount; ++i) PlayerManager::SetupPlayer(i, Z_String(), 1);
  }
  void TearDown() override { PlayerManager::DestroyPlayers(); }

  // Locations on a line: x = 10 i.
  void Line(uint32_t n) {
    locations.clear();
    for (uint32_t i = 0; i < n; ++i) locations.push_back(Z_Vector{10.0f * float(i), 0, 0, 1});
    in.locations = locations.data();
    in.locationCount = n;
  }
  void Slots(const std::vector<std::pair<uint32_t, int32_t>>& kindsAndTeams) {
    for (size_t i = 0; i < kindsAndTeams.size(); ++i) {
      in.slotKinds[i] = kindsAndTeams[i].first;
      in.slotTeams[i] = kindsAndTeams[i].second;
    }
  }
  // The location index each player got (-1 none).
  static std::vector<int32_t> Got(int32_t players) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < players; ++i) {
      const Z_Vector& p = PlayerManager::players[i].startPosition;
      out.push_back(p.w == 1.0f ? int32_t(p.x / 10.0f) : -1);
    }
    return out;
  }
  std::vector<Z_Vector> locations;
  StartLocations::Input in;
};

TEST_F(StartLocationsTest, RepeatedDrawsStepForwardAndWrap) {
  uint32_t order[4];
  Draws draws{{2, 2, 1, 0}};
  StartLocations::RandomOrder(4, [&](uint32_t n) { return draws(n); }, order);
  EXPECT_EQ(std::vector<uint32_t>(order, order + 4), (std::vector<uint32_t>{2, 3, 1, 0}));
  Draws wrap{{3, 3, 3}};
  StartLocations::RandomOrder(3, [&](uint32_t n) { return wrap(n); }, order);
  EXPECT_EQ(std::vector<uint32_t>(order, order + 3), (std::vector<uint32_t>{0, 1, 2}))
      << "a draw of n wraps to the start";
}

TEST_F(StartLocationsTest, RandomStartsGoToTakingPartSlotsInSlotOrder) {
  Line(4);
  in.gameMode = 3;
  Slots({{3, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}});
  Draws draws{{2, 2, 1, 0}};
  in.below = [&](uint32_t n) { return draws(n); };
  ASSERT_TRUE(StartLocations::AssignStartLocations(in));
  EXPECT_EQ(Got(5), (std::vector<int32_t>{2, -1, 3, -1, 1}));
  EXPECT_EQ(PlayerManager::players[0].startPosition.w, 1.0f);
}

TEST_F(StartLocationsTest, TeamMatesTakeTheNearestFreeLocationsByPath) {
  // Team A: slots 0, 3, 5; team B: slots 1, 2. A is larger and draws first;
  // its first member is slot 5 (added last).
  Line(6);
  in.gameMode = 3;
  in.teamStart = 1;
  Slots({{3, 7}, {1, 4}, {1, 4}, {1, 7}, {0, 7}, {3, 7}});
  Draws draws{{2, 2}};
  in.below = [&](uint32_t n) { return draws(n); };
  in.pathLength = [](const Z_Vector& a, const Z_Vector& b) { return a.x > b.x ? a.x - b.x : b.x - a.x; };
  ASSERT_TRUE(StartLocations::AssignStartLocations(in));
  // Slot 5 at 2; slots 3 and 0 at the distances 10 (location 1, then 3 by
  // the list's order of equal lengths) ...
  const std::vector<int32_t> got = Got(6);
  EXPECT_EQ(got[5], 2);
  EXPECT_EQ((got[3] == 1 || got[3] == 3) && (got[0] == 1 || got[0] == 3) && got[0] != got[3], true)
      << got[3] << " " << got[0];
  // ... and team B draws 2 again, taken, so 4; its other member the nearest free, 5.
  EXPECT_EQ(got[2], 4);
  EXPECT_EQ(got[1], 5);
}

TEST_F(StartLocationsTest, EqualTeamsDrawInTheOrderOfTheirLastMember) {
  Line(6);
  in.gameMode = 3;
  in.teamStart = 1;
  // Team 1: slots 0, 3; team 2: slots 1, 2. Team 2's last member (2) came
  // before team 1's (3), so team 2 draws first and takes the first draw.
  Slots({{3, 1}, {3, 2}, {3, 2}, {3, 1}});
  Draws draws{{0, 5}};
  in.below = [&](uint32_t n) { return draws(n); };
  in.pathLength = [](const Z_Vector& a, const Z_Vector& b) { return a.x > b.x ? a.x - b.x : b.x - a.x; };
  ASSERT_TRUE(StartLocations::AssignStartLocations(in));
  EXPECT_EQ(Got(4), (std::vector<int32_t>{4, 1, 0, 5}));
}

TEST_F(StartLocationsTest, UnreachableLocationsComeLastInIndexOrder) {
  Line(5);
  in.gameMode = 3;
  in.teamStart = 1;
  Slots({{3, 1}, {3, 1}, {3, 1}, {3, 1}});
  Draws draws{{4}};
  in.below = [&](uint32_t n) { return draws(n); };
  // Only location 2 can be walked to from 4; 0, 1 and 3 have no path.
  in.pathLength = [](const Z_Vector&, const Z_Vector& to) { return to.x == 20.0f ? 30.0f : 0.0f; };
  ASSERT_TRUE(StartLocations::AssignStartLocations(in));
  // Slot 3 (the last added) draws 4; then 2, then the unreachable 0 and 1.
  EXPECT_EQ(Got(4), (std::vector<int32_t>{1, 0, 2, 4}));
}

TEST_F(StartLocationsTest, TooFewLocationsAreRefusedAndMissionsGoInOrder) {
  for (uint8_t teams : {0, 1}) {
    Line(2);
    in.gameMode = 3;
    in.teamStart = teams;
    Slots({{3, 1}, {1, 1}, {1, 2}});
    int draws = 0;
    in.below = [&](uint32_t) { return uint32_t(draws++ * 0); };
    EXPECT_FALSE(StartLocations::AssignStartLocations(in)) << int(teams);
    EXPECT_EQ(draws, 0) << "nothing is drawn";
  }
  // A mission whose list holds three entries (the last is player 9): players
  // 0 and 1 take locations 0 and 1.
  Line(4);
  in.gameMode = 0;
  in.levelPlayerCount = 3;
  ASSERT_TRUE(StartLocations::AssignStartLocations(in));
  EXPECT_EQ(Got(3), (std::vector<int32_t>{0, 1, -1}));
  // More list entries than locations: the players past the table get none.
  PlayerManager::DestroyPlayers();
  for (int32_t i = 0; i < 4; ++i) PlayerManager::SetupPlayer(i, Z_String(), 1);
  Line(2);
  in.levelPlayerCount = 5;
  ASSERT_TRUE(StartLocations::AssignStartLocations(in));
  EXPECT_EQ(Got(4), (std::vector<int32_t>{0, 1, -1, -1}));
}

}  // namespace
