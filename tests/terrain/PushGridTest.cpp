/*
 * Tests the grid of cells around a focus point into which units and buildings enter their push.
 * Some cases register a unit or building and call Build, which asks the installed Source for the
 * focus, the visibility and the time; others call Clear and enter pushers directly with AddUnit.
 * Results are read back cell by cell, and Total adds up the counts, so one pusher that covers nine
 * cells counts nine. The grid, its source and the player lists are static state shared by the
 * tests, so the fixture installs the source before a test and empties the lists around it.
 */
#include "terrain/PushGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "database/Database.h"
#include "tests/buildings/BuildingFixture.h"
#include "buildings/BuildingManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// The pushers the tests place and what the fake battle answers about them.
struct Battle {
  // Static, so that the capture-free lambdas below can read them at the time of the call: a test
  // may change the clock or the hidden unit after Install and the next Build sees it.
  static inline float focusX = 100.0f, focusY = 50.0f;
  static inline uint32_t now = 0;
  static inline const Unit* hidden = nullptr;
  static void Install() {
    PushGrid::Source s;
    s.focus = [](float& x, float& y) {
      x = focusX;
      y = focusY;
    };
    s.unitSeen = [](const Unit& u) { return &u != hidden; };
    s.buildingSeen = [](const Building&) { return true; };
    s.gameTime = [] { return now; };
    PushGrid::SetSource(s);
  }
};

class PushGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnitManager::ClearPlayerLists();
    BuildingManager::ClearPlayerLists();
    Battle::hidden = nullptr;
    Battle::now = 0;
    Battle::Install();
  }
  // Tests register units by the address of a local variable, so the lists must be emptied before a
  // later test calls Build, which would otherwise reach a destroyed unit.
  void TearDown() override {
    UnitManager::ClearPlayerLists();
    BuildingManager::ClearPlayerLists();
    PushGrid::SetSource(PushGrid::Source{});
  }
  static int32_t Total() {
    int32_t n = 0;
    for (int32_t i = 0; i < PushGrid::kSide; ++i)
      for (int32_t j = 0; j < PushGrid::kSide; ++j) n += PushGrid::CountAt(i, j);
    return n;
  }
};

TEST_F(PushGridTest, UnitAtTheFocusPushesCellNineAndItsNeighbours) {
  Unit unit;
  unit.owner = 1;
  unit.position = Z_Vector{Battle::focusX, Battle::focusY, 3.0f, 1.0f};
  unit.radius = 0.5f;
  unit.movement = Z_Vector{2.0f, 0.0f, 0.0f, 0.0f};  // turned by the identity rotation
  UnitManager::AddPlayerUnit(&unit);
  PushGrid::Build();

  int32_t i = -1, j = -1;
  // 0.1 s of movement ahead: still cell 9.
  ASSERT_TRUE(PushGrid::CellOf(Battle::focusX + 0.2f, Battle::focusY, i, j));
  EXPECT_EQ(i, 9);
  EXPECT_EQ(j, 9);
  const PushGrid::Entry& e = PushGrid::EntriesAt(9, 9)[0];
  EXPECT_EQ(PushGrid::CountAt(9, 9), 1);
  EXPECT_FLOAT_EQ(e.x, Battle::focusX + 0.2f);
  // Twice the unit's radius of 0.5. The strength is the squared speed, 2 × 2 = 4.
  EXPECT_FLOAT_EQ(e.radius, 1.0f);
  EXPECT_FLOAT_EQ(e.strength, 4.0f);
  EXPECT_EQ(e.kind, PushGrid::kUnit);
  // trunc(0.5) + 1 = 1 cell around it: a 3 x 3 block.
  EXPECT_EQ(Total(), 9);
  EXPECT_EQ(PushGrid::CountAt(8, 10), 1);
  EXPECT_EQ(PushGrid::CountAt(7, 9), 0);

  // The grid is rebuilt, not added to.
  PushGrid::Build();
  EXPECT_EQ(Total(), 9);
}

TEST_F(PushGridTest, HiddenDeadAndOffGridUnitsPushNothing) {
  Unit hidden, dead, far;
  for (Unit* u : {&hidden, &dead, &far}) {
    u->owner = 0;
    u->position = Z_Vector{Battle::focusX, Battle::focusY, 0.0f, 1.0f};
    UnitManager::AddPlayerUnit(u);
  }
  // One counted unit at the focus would add nine entries, so a total of 0 needs each of the three
  // refused for its own reason.
  Battle::hidden = &hidden;
  dead.SetDeadOrDying(true);
  far.position.x = Battle::focusX + 61.0f;
  PushGrid::Build();
  EXPECT_EQ(Total(), 0);
}

TEST_F(PushGridTest, FullCellIgnoresFurtherPushers) {
  PushGrid::Clear(0.0f, 0.0f);
  // Unit k has speed k and so strength k², which tells the entries apart: the last one kept is k =
  // 9 with 81. Looking 0.1 s ahead moves a unit at most 1.1, less than one cell, so its block
  // still reaches cell 9.
  for (int k = 0; k < PushGrid::kEntries + 2; ++k) PushGrid::AddUnit(0.0f, 0.0f, 0.0f, float(k), 0.0f, 0.1f);
  EXPECT_EQ(PushGrid::CountAt(9, 9), PushGrid::kEntries);
  // The first ten stay; the later ones were dropped.
  EXPECT_FLOAT_EQ(PushGrid::EntriesAt(9, 9)[PushGrid::kEntries - 1].strength, 81.0f);
}

TEST_F(PushGridTest, HugeOrNonFiniteRadiusCoversTheGridOnce) {
  for (float r : {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    PushGrid::Clear(0.0f, 0.0f);
    PushGrid::AddUnit(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, r);
    // One entry in each cell gives kSide squared; a reach not cut off at the border, or a NaN
    // taken as no reach, would change the sum.
    EXPECT_EQ(Total(), PushGrid::kSide * PushGrid::kSide) << r;
  }
  // A non-finite position is off the grid.
  PushGrid::Clear(0.0f, 0.0f);
  PushGrid::AddUnit(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(Total(), 0);
}

TEST_F(PushGridTest, BuildingGrowsWhileBuiltAndShrinksWhileCollapsing) {
  struct Case {
    int32_t state;
    uint32_t elapsed;
    float growth;
  };
  // State 0 grows by elapsed / 10000 up to 1, state 1 is full size, and states 2 and 3 shrink at
  // the same rate down to 0: 2500 in state 2 gives 1 - 0.25 = 0.75.
  const Case cases[] = {{0, 0, 0.0f},      {0, 5000, 0.5f}, {0, 10000, 1.0f}, {0, 20000, 1.0f}, {1, 0, 1.0f},
                        {2, 2500, 0.75f}, {3, 10000, 0.0f}, {3, 30000, 0.0f}, {2, 0, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(PushGrid::Growth(c.state, c.elapsed), c.growth, 1e-6f) << c.state << " " << c.elapsed;

  ASSERT_TRUE(buildfix::LoadPlainTypes(1));
  BuildingServices::Installed().now = [] { return Battle::now; };
  // Set before the building stands, because its growth counts from that moment: the times in the
  // loop below give growths of 0, 0.2, 0.5 and, capped, 1.
  Battle::now = 1000;
  Building b;
  ASSERT_TRUE(buildfix::Stand(b, 0, 2, Z_Vector{Battle::focusX, Battle::focusY, 0.0f, 1.0f}, 0, false));
  b.growthBoxCentre = b.position;
  b.growthBoxHalfExtents = Z_Vector{1.0f, 1.0f, 0.0f, 0.0f};

  // At the start only the radius-0 entries of the cells meeting the centre.
  int32_t previous = -1;
  float radius = -1.0f;
  for (uint32_t now : {1000u, 3000u, 6000u, 12000u}) {
    Battle::now = now;
    PushGrid::Build();
    const int32_t covered = Total();
    EXPECT_GE(covered, previous) << now;
    // The radius must rise strictly, while the covered cells may stay equal because they are
    // whole. Starting from -1 lets the first radius of 0 pass.
    EXPECT_GT(PushGrid::EntriesAt(9, 9)[0].radius, radius) << now;
    previous = covered;
    radius = PushGrid::EntriesAt(9, 9)[0].radius;
  }
  EXPECT_GT(previous, 4);
  // Full size: half extents 6 each way around the focus, cells of 2.
  EXPECT_EQ(previous, 8 * 8);
  const PushGrid::Entry& e = PushGrid::EntriesAt(9, 9)[0];
  EXPECT_EQ(e.kind, PushGrid::kBuilding);
  // The length of the half extents times 6 times the growth; with no height extent that is about
  // 8.49.
  EXPECT_FLOAT_EQ(e.radius, std::sqrt(2.0f) * 6.0f);
  EXPECT_FLOAT_EQ(e.strength, 0.0f);

  Battle::now = 12000;
  b.SetState(Building::kDestroyed);
  // 5000 after the destruction the growth is 1 - 0.5 = 0.5, which halves the radius.
  Battle::now = 17000;
  PushGrid::Build();
  EXPECT_LT(Total(), previous);
  EXPECT_FLOAT_EQ(PushGrid::EntriesAt(9, 9)[0].radius, std::sqrt(2.0f) * 3.0f);
  b.Remove();
  BuildingServices::Clear();
  Database::Instance().Clear();
}

}  // namespace
