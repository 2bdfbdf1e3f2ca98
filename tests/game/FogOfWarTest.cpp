/*
 * Checks the fog of war by building small vertex grids, adding sight sources and reading back what
 * players can see. The usual path is to activate player slots, initialise the grid, add units,
 * buildings or reveal areas, call Update to turn them into per-player bitmaps, and then query
 * those bitmaps by vertex, position, unit or painted colour. Players, unit and building lists, the
 * database and the game-over flag are static state shared between tests, so the fixture resets
 * them around each one. The disc, level and painting tests compare the fast code with slow
 * reference calculations written here. The last test runs one scripted game in two child processes
 * and compares the sight bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "buildings/Building.h"
#include "database/Database.h"
#include "tests/buildings/BuildingFixture.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "scene/HandleLookups.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "game/BattleLoader.h"
#include "game/FogOfWar.h"
#include "script/ScriptManager.h"
#include "game/GameFrame.h"
#include "buildings/GameObjectBase.h"
#include "game/World.h"
#include "hud/Minimap.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "terrain/WaterSurface.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitWater.h"
#include "tools/kit/KitTerrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "tests/scene/RunInChild.h"

namespace {

using Cell = std::pair<int, int>;

// A map object as the fog sees one (the object manager's objects override the same).
class TestObject : public GameObjectBase {
 public:
  // The scene hooks do nothing, so a test object can live on the stack without entering a culler
  // or spatial index. The tests fill in just its handle, position and sight.
  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
  bool IsBeingRemoved() const override { return removed; }
  // A test raises this flag to act out a removal; the Update after it is expected to drop the
  // object's sight.
  bool removed = false;
};

// A source carries two radii, one in world units and one in vertices, and a disc marks the
// vertices that lie within both. Changing the record moves what the source sees without moving its
// owner's position.
void Sight(SightRecord& s, float x, float y, float radius, int32_t vertices, bool stationary = false) {
  s.x = x;
  s.y = y;
  s.radius = radius;
  s.radiusVertices = vertices;
  s.stationary = stationary ? 1 : 0;
}

// The unit manager is handed raw pointers to units this fixture owns. TearDown runs before the
// members are destroyed, so the lists are cleared while the units still exist.
class FogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerManager::DestroyPlayers();
    PlayerManager::SetLocalPlayerIndex(0);
    UnitManager::ClearPlayerLists();
    BuildingManager::ClearPlayerLists();
    // The rotation test ends with the game over, a state in which Update computes nothing; left
    // set, it would blind the tests that follow.
    ScriptManager::SetGameOver(false);
  }
  void TearDown() override {
    UnitManager::ClearPlayerLists();
    BuildingManager::ClearPlayerLists();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }

  // The team is written after SetupPlayer, on the slot it has just set up. Passing
  // FogOfWar::kObserverTeam turns the slot into an observer; the default of -1 leaves it an
  // ordinary player.
  static void Activate(std::initializer_list<int> slots, int32_t team = -1) {
    for (int s : slots) {
      PlayerManager::SetupPlayer(s, Z_String(), 1)->active = 1;
      PlayerManager::players[s].team = team;
    }
  }

  // A grid of vertsX x vertsY vertices one world unit apart.
  bool Init(uint32_t vertsX, uint32_t vertsY, float spacing = 1.0f) {
    // The sizes count vertices, not cells: 11 x 11 at spacing 1 covers 10 x 10 world units.
    return fog.LevelInit(vertsX, vertsY, spacing, 0xFF102030u, 0.3f);
  }

  // The owner is set before AddPlayerUnit, which is given no player of its own. Units are held by
  // unique_ptr so that the returned pointers stay valid when the vector grows.
  Unit* NewUnit(int32_t owner, float x, float y, float radius, int32_t vertices, bool stationary = false) {
    units.push_back(std::make_unique<Unit>());
    Unit* u = units.back().get();
    u->SetHandle(static_cast<int32_t>(units.size() - 1));
    u->owner = owner;
    u->position = {x, y, 0.0f, 1.0f};
    Sight(u->sight, x, y, radius, vertices, stationary);
    UnitManager::AddPlayerUnit(u);
    return u;
  }

  // Vertex v = column + row * width is bit v & 31 of word v >> 5, with no padding between rows. On
  // a grid 50 wide, vertex (20, 20) is v = 1020: word 31, bit 28. A slot without a bitmap gives an
  // empty set, just like a player who sees nothing.
  std::set<Cell> Cells(int32_t player, FogOfWar::Bitmap which = FogOfWar::kFinal) const {
    std::set<Cell> out;
    const uint32_t* bits = fog.GetBitmap(player, which);
    if (!bits) return out;
    for (uint32_t v = 0; v < fog.VertsX() * fog.VertsY(); ++v)
      if ((bits[v >> 5] >> (v & 31)) & 1) out.insert({int(v % fog.VertsX()), int(v / fog.VertsX())});
    return out;
  }

  FogOfWar fog;
  std::vector<std::unique_ptr<Unit>> units;
};

// Every vertex a disc of radius r (world) and n (vertices) from (x, y) should
// mark, worked out the slow way: the clamped source vertex, then every vertex
// of the grid within both radii.
std::set<Cell> BruteDisc(int w, int h, float spacing, float x, float y, float r, int n) {
  // Adding half a spacing picks the nearest vertex: at spacing 2, 41 gives 42 / 2 = vertex 21 and
  // 40 gives 41 / 2 = 20.5, so 20. The clamp is done on the float, before the cast, because
  // converting a float too large for an int is undefined.
  auto vertex = [&](float v, int last) {
    const float t = (v + spacing * 0.5f) / spacing;
    return t < 1.0f ? 0 : t >= float(last) ? last : int(t);
  };
  const int sc = vertex(x, w - 1), sr = vertex(y, h - 1);
  // The source vertex is in the set from the start, whatever the radii. A source at (-50, -70)
  // therefore still marks vertex (0, 0), although that lies far beyond its radius of 9.
  std::set<Cell> out{{sc, sr}};
  const int lim = std::min(std::max(n, 0), 30);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const int dc = col - sc, dr = row - sr;
      if (dc * dc + dr * dr > lim * lim || std::abs(dc) > 30 || std::abs(dr) > 30) continue;
      // Distance is measured from the true position, not from the source vertex. The vertex
      // position is the sum of two products because the template stores spacing * column as its
      // offset; col * spacing could round differently and flip a vertex right on the edge.
      const float dx = float(sc) * spacing + float(dc) * spacing - x, dy = float(sr) * spacing + float(dr) * spacing - y;
      if (dx * dx + dy * dy <= r * r) out.insert({col, row});
    }
  return out;
}

// The order by distance is what lets a disc of n vertices be a prefix of the table: it takes the
// entries up to EndOfRadius(n) and stops.
TEST(SightTemplate, SortedByDistanceWithRadiusEnds) {
  SightTemplate t;
  t.Build(100, 2.0f);
  // Offsets run from -30 to 30 on both axes, and the centre is left out: 3721 - 1 = 3720 entries.
  ASSERT_EQ(t.EntryCount(), 61u * 61u - 1u);
  int previous = 0;
  for (uint32_t i = 0; i < t.EntryCount(); ++i) {
    const SightTemplate::Entry& e = t.GetEntry(i);
    const int d = e.column * e.column + e.row * e.row;
    ASSERT_GE(d, previous);
    previous = d;
    // The offset steps straight from the source's bit to the target's, so it has the map width
    // built in: column -1, row 2 on a map 100 wide is 199 bits ahead.
    ASSERT_EQ(e.bitOffset, e.column + e.row * 100);
    ASSERT_EQ(e.xOffset, 2.0f * e.column);
  }
  // Within radius 1: the four neighbours; radius 2 adds the diagonals and the four at 2.
  EXPECT_EQ(t.EndOfRadius(0), 0u);
  EXPECT_EQ(t.EndOfRadius(1), 4u);
  EXPECT_EQ(t.EndOfRadius(2), 12u);
  // Radii over 30 are cut to 30. That end comes before the end of the table, since the corners of
  // the square reach a squared distance of 1800 while radius 30 stops at 900.
  EXPECT_EQ(t.EndOfRadius(99), t.EndOfRadius(30));
  EXPECT_TRUE(t.IsBuiltFor(100, 2.0f));
  EXPECT_FALSE(t.IsBuiltFor(101, 2.0f));
}

// AddSightDisc writes into a buffer the test supplies, so the discs are checked without players'
// sources or an Update.
TEST_F(FogTest, DiscsMatchTheSlowFill) {
  Activate({0});
  ASSERT_TRUE(Init(80, 70, 2.0f));
  // In the tighter-radius case, spacing 2 and radius 3 keep the direct neighbours at 2 and the
  // diagonals at 2.83 but drop the next column at 4. That leaves nine vertices, although the
  // vertex radius would allow ten columns.
  struct Case {
    const char* what;
    float x, y, r;
    int32_t n;
  } cases[] = {
      {"radius 0 vertices marks one vertex", 40.0f, 40.0f, 10.0f, 0},
      {"negative vertex radius marks one vertex", 40.0f, 40.0f, 10.0f, -3},
      {"small disc", 41.0f, 39.0f, 5.0f, 3},
      {"world radius tighter than vertex radius", 40.0f, 40.0f, 3.0f, 10},
      {"over 30 vertices stops at 30", 79.0f, 69.0f, 200.0f, 90},
      {"clipped at the low corner", 1.0f, 1.0f, 9.0f, 5},
      {"clipped at the high corner", 158.0f, 138.0f, 9.0f, 5},
      {"left of and below the map", -50.0f, -70.0f, 9.0f, 5},
      {"beyond the far corner", 1e9f, 1e9f, 9.0f, 5},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> bits(fog.WordCount(), 0);
    fog.AddSightDisc(bits.data(), 1, c.x, c.y, c.r, c.n);
    std::set<Cell> got;
    for (uint32_t v = 0; v < 80 * 70; ++v)
      if ((bits[v >> 5] >> (v & 31)) & 1) got.insert({int(v % 80), int(v / 80)});
    EXPECT_EQ(got, BruteDisc(80, 70, 2.0f, c.x, c.y, c.r, c.n)) << c.what;
  }
  // Odd spacings and positions: the same vertices as the slow fill, bit for bit.
  ASSERT_TRUE(Init(90, 75, 0.37f));
  // A fixed seed makes a failure repeat. The shift drops the generator's low bits, which have very
  // short periods.
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 300; ++i) {
    // The grid spans about 32.9 x 27.4 units, while x runs from -4 to 35.99 and y from -3 to
    // 30.99, so sources also land beyond all four edges. The vertex radius goes up to 35, past the
    // limit of 30.
    const float x = float(next() % 4000) / 100.0f - 4.0f, y = float(next() % 3400) / 100.0f - 3.0f;
    const float r = float(next() % 1300) / 100.0f;
    const int32_t n = int32_t(next() % 36);
    std::vector<uint32_t> bits(fog.WordCount(), 0);
    fog.AddSightDisc(bits.data(), 1, x, y, r, n);
    std::set<Cell> got;
    for (uint32_t v = 0; v < 90 * 75; ++v)
      if ((bits[v >> 5] >> (v & 31)) & 1) got.insert({int(v % 90), int(v / 90)});
    ASSERT_EQ(got, BruteDisc(90, 75, 0.37f, x, y, r, n)) << x << "," << y << " r " << r << " n " << n;
  }
  ASSERT_TRUE(Init(80, 70, 2.0f));
  // The 30-vertex limit: a vertex 31 away along a row is left out, 30 kept.
  std::vector<uint32_t> bits(fog.WordCount(), 0);
  // In row 0 the bit index is the column, so columns 30 and 31 are the last two bits of the first
  // word. The world radius of 1000 leaves the vertex limit as the one that decides.
  fog.AddSightDisc(bits.data(), 1, 0.0f, 0.0f, 1000.0f, 100);
  EXPECT_TRUE((bits[30 >> 5] >> (30 & 31)) & 1);
  EXPECT_FALSE((bits[31 >> 5] >> (31 & 31)) & 1);
}

// Offsets left over from width 40 would reach the row above by stepping back 40 bits instead of
// 50: from 1020 to 980, which is vertex (30, 19) rather than (20, 19).
TEST_F(FogTest, TemplateRebuiltForAnotherMapWidth) {
  Activate({0});
  ASSERT_TRUE(Init(40, 40));
  ASSERT_TRUE(Init(50, 40));
  EXPECT_TRUE(fog.Template().IsBuiltFor(50, 1.0f));
  std::vector<uint32_t> bits(fog.WordCount(), 0);
  fog.AddSightDisc(bits.data(), 1, 20.0f, 20.0f, 1.0f, 1);
  std::set<Cell> got;
  for (uint32_t v = 0; v < 50 * 40; ++v)
    if ((bits[v >> 5] >> (v & 31)) & 1) got.insert({int(v % 50), int(v / 50)});
  EXPECT_EQ(got, (std::set<Cell>{{20, 20}, {19, 20}, {21, 20}, {20, 19}, {20, 21}}));
}

// A position is seen when one of the four corners of its cell is set. With vertex (10, 10) alone
// set, 9.0 falls in cell 9, whose far corner is 10, while 8.9 falls in cell 8, which reaches no
// further than 9.
TEST_F(FogTest, PositionAndCellTests) {
  Activate({0});
  ASSERT_TRUE(Init(11, 11));  // 10 x 10 world units
  fog.AddRevealArea(0, 10.0f, 10.0f, 0.0f);  // the far corner vertex only
  fog.Update(1);
  struct Case {
    float x, y;
    bool seen;
  } cases[] = {
      {10.0f, 9.5f, false},      // x = width is off the map
      {9.5f, 10.0f, false},      // y = height likewise
      {9.999f, 9.999f, true},    // the last cell reaches the corner
      {9.0f, 9.0f, true},        // +1/+1 neighbour
      {8.9f, 9.0f, false},       // two columns away
      {-0.001f, 5.0f, false},    // left of the map
      {std::nanf(""), 5.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(fog.IsPositionInLOS(0, c.x, c.y), c.seen) << c.x << "," << c.y;
  // A cell test on the last column or beyond reads the last full cell.
  EXPECT_TRUE(fog.IsCellVisible(0, 10, 10));
  EXPECT_TRUE(fog.IsCellVisible(0, 500, 500));
  EXPECT_FALSE(fog.IsCellVisible(0, -5, -5));
}

// A bilinear read takes the cell's four corners: at every edge, and beyond
// it, the cell is one whose next column and row are still on the grid, and the
// cell with its fractions gives the clamped position back.
TEST_F(FogTest, CellsKeepTheirFourCornersOnTheGrid) {
  EXPECT_EQ(fog.CellOf(1.0f, 1.0f, 0.0f).col, 0u) << "no grid";
  // The sides differ in length so that a mix-up of columns and rows would show.
  ASSERT_TRUE(Init(5, 3, 2.0f));  // 8 x 4 world units
  const float nan = std::nanf("");
  // The far edge is read as the last full cell with fraction 1: 8 / 2 = 4 is the last vertex,
  // which becomes cell 3 plus 1.0. A margin pulls the position inwards first: 7.99 / 2 = 3.995
  // gives cell 3 and 0.995. NaN goes to the low edge.
  struct Case {
    float x, y, margin;
    uint32_t col, row;
    float fx, fy;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f},
      {3.0f, 1.0f, 0.0f, 1, 0, 0.5f, 0.5f},
      {8.0f, 4.0f, 0.0f, 3, 1, 1.0f, 1.0f},        // the far corner: the last full cell
      {8.0f, 1.0f, 0.0f, 3, 0, 1.0f, 0.5f},        // the last column alone
      {1e6f, -1e6f, 0.0f, 3, 0, 1.0f, 0.0f},       // clamped onto the map
      {nan, nan, 0.0f, 0, 0, 0.0f, 0.0f},
      {8.0f, 4.0f, 0.01f, 3, 1, 0.995f, 0.995f},   // the objects' margin
      {-5.0f, nan, 0.01f, 0, 0, 0.005f, 0.005f},
  };
  for (const Case& c : cases) {
    const FogOfWar::Cell cell = fog.CellOf(c.x, c.y, c.margin);
    EXPECT_EQ(cell.col, c.col) << c.x << "," << c.y;
    EXPECT_EQ(cell.row, c.row) << c.x << "," << c.y;
    // The comparison is on col + 1 because a bilinear read also touches the next column; a cell
    // starting at the last vertex would read past the row.
    EXPECT_LT(cell.col + 1, fog.VertsX());
    EXPECT_LT(cell.row + 1, fog.VertsY());
    EXPECT_NEAR(cell.fx, c.fx, 1e-5f) << c.x << "," << c.y;
    EXPECT_NEAR(cell.fy, c.fy, 1e-5f) << c.x << "," << c.y;
  }
}

TEST_F(FogTest, BadPlayersChangeNothingAndSeeNothing) {
  Activate({0});
  ASSERT_TRUE(Init(16, 16));
  // The first three indexes are out of range; 3 is a valid slot that nobody plays. The two must be
  // told apart, because slot 3 still stores its reveal area.
  for (int32_t p : {-1, 10, 1000, 3}) {  // 3 is not active: no bitmaps
    fog.AddRevealArea(p, 5.0f, 5.0f, 4.0f);
    fog.ShareLOS(p, 0, true);
    fog.ShareLOS(0, p, true);
    fog.InvalidatePlayerUnitLOS(p);
    EXPECT_FALSE(fog.IsPositionInLOS(p, 5.0f, 5.0f)) << p;
    EXPECT_FALSE(fog.IsCellVisible(p, 5, 5)) << p;
    EXPECT_EQ(fog.GetBitmap(p, FogOfWar::kFinal), nullptr) << p;
    EXPECT_EQ(fog.FirstPlayerUnit(p), nullptr);
  }
  EXPECT_EQ(fog.RevealAreaCount(-1), 0u);
  EXPECT_EQ(fog.RevealAreaCount(3), 1u);  // kept for the slot, never computed
  fog.Update(10);
  // Player 0 stays blind even though slot 3 holds an area and was asked to share with it.
  EXPECT_TRUE(Cells(0).empty());
}

// The players see one vertex apiece, far from each other, so a query at a source's own spot tells
// whether that source's sight reached the receiver.
TEST_F(FogTest, SharingFollowsAlliancesAndTheTable) {
  Activate({0, 1, 2});
  PlayerManager::players[0].SetAlliedWith(1);
  PlayerManager::players[1].SetAlliedWith(0);
  ASSERT_TRUE(Init(32, 32));
  fog.AddRevealArea(0, 5.0f, 5.0f, 0.0f);
  fog.AddRevealArea(1, 15.0f, 15.0f, 0.0f);
  fog.AddRevealArea(2, 25.0f, 25.0f, 0.0f);
  // The rows run in order on one fog, and a ShareLOS setting stays for the rows after it. The
  // alliance row has to come before the one that switches the same pair off, and the table checks
  // after the loop read what rows three and four left.
  struct Case {
    const char* what;
    int32_t source, receiver;
    int8_t share;  // -1 untouched, else ShareLOS(source, receiver, share)
    bool seen;
  } cases[] = {
      {"allies share", 1, 0, -1, true},
      {"strangers do not", 2, 0, -1, false},
      {"off keeps allies apart", 1, 0, 0, false},
      {"on shares without an alliance", 2, 0, 1, true},
      {"one way only", 0, 2, -1, false},
  };
  const float at[3] = {5.0f, 15.0f, 25.0f};
  for (const Case& c : cases) {
    if (c.share >= 0) fog.ShareLOS(c.source, c.receiver, c.share != 0);
    fog.Update(10);
    EXPECT_EQ(fog.IsPositionInLOS(c.receiver, at[c.source], at[c.source]), c.seen) << c.what;
  }
  // Switching a share off stores a firm refusal instead of going back to the alliance rule, which
  // would have let player 1 share again.
  EXPECT_EQ(fog.ShareEntry(1, 0), FogOfWar::kShareNever);
  EXPECT_EQ(fog.ShareEntry(2, 0), FogOfWar::kShareAlways);
}

TEST_F(FogTest, RevealAreasRemovedOnlyWithTheSameRadius) {
  Activate({0});
  ASSERT_TRUE(Init(32, 32));
  fog.AddRevealArea(0, 10.0f, 10.0f, 3.0f);
  // An area is found again by its exact centre and radius. Neither the wrong radius here nor the
  // shifted centre below matches, so both calls leave it in place.
  fog.RemoveRevealArea(0, 10.0f, 10.0f, 4.0f);
  fog.RemoveRevealArea(0, 10.5f, 10.0f, 3.0f);
  fog.Update(1);
  EXPECT_EQ(fog.RevealAreaCount(0), 1u);
  EXPECT_TRUE(fog.IsPositionInLOS(0, 12.5f, 10.0f));
  fog.RemoveRevealArea(0, 10.0f, 10.0f, 3.0f);
  fog.Update(1);
  EXPECT_EQ(fog.RevealAreaCount(0), 0u);
  EXPECT_FALSE(fog.IsPositionInLOS(0, 10.0f, 10.0f));
}

// The revealed units: every player lists a unit once however often it is
// added; one player's entries go alone; a removal during a walk neither skips
// nor repeats the rest; bad players list nothing; set-up and unload empty it.
TEST_F(FogTest, RevealedUnitsAreListedOncePerPlayerUntilRemovedOrUnloaded) {
  Activate({0, 1});
  ASSERT_TRUE(Init(32, 32));
  Unit* a = NewUnit(0, 5.0f, 5.0f, 2.0f, 2);
  Unit* b = NewUnit(1, 9.0f, 5.0f, 2.0f, 2);
  Unit* c = NewUnit(1, 13.0f, 5.0f, 2.0f, 2);
  // NextRevealedUnit takes just the player, so the fog itself remembers how far the walk has come.
  // Two walks over one player's list at the same time would disturb each other.
  auto walk = [&](int32_t p) {
    std::vector<Unit*> out;
    for (Unit* u = fog.FirstRevealedUnit(p); u; u = fog.NextRevealedUnit(p)) out.push_back(u);
    return out;
  };
  fog.AddRevealedUnit(a);
  fog.AddRevealedUnit(b);
  fog.AddRevealedUnit(a);
  fog.AddRevealedUnit(c);
  fog.AddRevealedUnit(nullptr);
  for (int32_t p = 0; p < FogOfWar::kPlayerCount; ++p) EXPECT_EQ(walk(p), (std::vector<Unit*>{a, b, c})) << p;
  EXPECT_EQ(fog.FirstRevealedUnit(-1), nullptr);
  EXPECT_EQ(fog.FirstRevealedUnit(10), nullptr);
  EXPECT_EQ(fog.RevealedUnitCount(10), 0u);

  // Takes b out of player 1's list alone; the call for slot 10 is out of range and changes
  // nothing.
  fog.RemoveRevealEntries(b, 1);
  fog.RemoveRevealEntries(b, 10);
  EXPECT_EQ(walk(1), (std::vector<Unit*>{a, c}));
  EXPECT_EQ(walk(0), (std::vector<Unit*>{a, b, c}));

  EXPECT_EQ(fog.FirstRevealedUnit(0), a);
  EXPECT_EQ(fog.NextRevealedUnit(0), b);
  // Removing a, which the walk has already passed, moves c from third place to second. The
  // remembered place has to follow, or the walk would end without visiting c.
  fog.RemoveRevealedUnit(a);
  EXPECT_EQ(fog.NextRevealedUnit(0), c) << "the walk goes on after the removed entry";
  EXPECT_EQ(fog.NextRevealedUnit(0), nullptr);
  EXPECT_EQ(fog.RevealedUnitCount(0), 2u);
  EXPECT_EQ(fog.RevealedUnitCount(1), 1u);

  ASSERT_TRUE(Init(32, 32));
  EXPECT_EQ(fog.RevealedUnitCount(0), 0u) << "a new level starts with none";
  fog.AddRevealedUnit(c);
  fog.LevelFree();
  EXPECT_EQ(fog.FirstRevealedUnit(0), nullptr) << "unloading empties it";
}

// A vertex's level is the number of seen vertices in the 3 x 3 block around it, scaled as count *
// 254 / 9 in whole numbers. Nine seen give 254, five give 141 and three give 84.
TEST_F(FogTest, VertexLevelsCountOffMapAsSeen) {
  Activate({0});
  ASSERT_TRUE(Init(8, 8));
  // With nothing seen, a corner still has five of its nine block vertices off the map, and an edge
  // vertex has three.
  struct Case {
    uint32_t col, row;
    int32_t level;
  } empty[] = {{0, 0, 5 * 254 / 9}, {3, 0, 3 * 254 / 9}, {7, 7, 5 * 254 / 9}, {3, 3, 0}};
  for (const Case& c : empty) EXPECT_EQ(fog.GetVertexLevel(0, c.col + c.row * 8), c.level) << c.col << "," << c.row;
  fog.AddRevealArea(0, 3.0f, 3.0f, 1.0f);  // the vertex and its four neighbours
  fog.Update(1);
  // The centre's block holds the centre and its four neighbours, five in all. The block around (2,
  // 2) catches three of them: (3, 3), (2, 3) and (3, 2).
  EXPECT_EQ(fog.GetVertexLevel(0, 3 + 3 * 8), 5 * 254 / 9);
  EXPECT_EQ(fog.GetVertexLevel(0, 2 + 2 * 8), 3 * 254 / 9);
  EXPECT_EQ(fog.GetVertexLevel(0, 5 + 5 * 8), 0);
  EXPECT_EQ(fog.GetVertexLevel(7, 0), 5 * 254 / 9) << "a slot without bitmaps sees only off the map";

  // Scattered sight on an odd width (blocks straddle bitmap words): the
  // levels against counting the nine vertices one by one.
  ASSERT_TRUE(Init(37, 23));
  // Rows of 37 start in the middle of a word: row 1 begins at bit 37, which is bit 5 of word 1.
  for (int i = 0; i < 40; ++i) fog.AddRevealArea(0, float((i * 7) % 37), float((i * 5) % 23), float(i % 3));
  fog.Update(1);
  for (uint32_t v = 0; v < 37 * 23; ++v) {
    const int col = int(v % 37), row = int(v / 37);
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int c = col + dx, r = row + dy;
        count += (c < 0 || c >= 37 || r < 0 || r >= 23) ? 1 : fog.IsVertexSet(0, uint32_t(c + r * 37));
      }
    ASSERT_EQ(fog.GetVertexLevel(0, v), count * 254 / 9) << col << "," << row;
  }
}

TEST_F(FogTest, RevealedPlayersLendTheirSourcesToAll) {
  Activate({0, 1});
  ASSERT_TRUE(Init(32, 32));
  Unit* far = NewUnit(1, 25.0f, 25.0f, 2.0f, 2);
  fog.Update(10);
  EXPECT_FALSE(fog.IsPositionInLOS(0, 25.0f, 25.0f));
  EXPECT_FALSE(fog.IsUnitInLOS(0, far));
  // The unit query reads the owner's state directly and changes at once. The position query reads
  // a bitmap, so it is asked after another Update has merged the revealed player's sources.
  PlayerManager::players[1].countdownState = 2;
  EXPECT_TRUE(fog.IsUnitInLOS(0, far)) << "a revealed owner's unit is seen at once";
  fog.Update(10);
  EXPECT_TRUE(fog.IsPositionInLOS(0, 25.0f, 25.0f));
}

TEST_F(FogTest, ObserversFollowingNobodySeeAll) {
  Activate({0});
  Activate({4}, FogOfWar::kObserverTeam);
  ASSERT_TRUE(Init(33, 17));
  fog.Update(2);
  // 561 vertices fill 17 words and 17 bits of the next one, so the count also covers a last word
  // that is only partly used.
  EXPECT_EQ(Cells(4).size(), 33u * 17u);
  EXPECT_TRUE(Cells(0).empty());
  for (int32_t s : fog.LastComputed()) EXPECT_NE(s, 4) << "an observer's own sight is never computed";
}

// Moving sources are read afresh at each computation, while stationary ones come from a cache that
// is refilled after an invalidation. Moving or adding a stationary source without invalidating
// leaves the old picture in place.
TEST_F(FogTest, UnitsSourcesAndTheStationaryCache) {
  Activate({0, 1});
  ASSERT_TRUE(Init(64, 64));
  Unit* mover = NewUnit(0, 10.0f, 10.0f, 2.0f, 2);
  Unit* post = NewUnit(0, 40.0f, 40.0f, 2.0f, 2, true);
  Unit* dying = NewUnit(0, 50.0f, 10.0f, 2.0f, 2);
  dying->SetDeadOrDying(true);
  // Without this call the stationary post would not be in the cache and would show nothing.
  fog.InvalidatePlayerUnitLOS(0);
  fog.Update(10);
  EXPECT_TRUE(fog.IsPositionInLOS(0, 10.0f, 10.0f));
  EXPECT_TRUE(fog.IsPositionInLOS(0, 40.0f, 40.0f));
  EXPECT_FALSE(fog.IsPositionInLOS(0, 50.0f, 10.0f));
  EXPECT_FALSE(fog.IsUnitInLOS(0, dying)) << "own but dying: where it stands";

  // A moving unit is followed every computation; a stationary one only after an invalidation.
  Sight(mover->sight, 20.0f, 10.0f, 2.0f, 2);
  Sight(post->sight, 40.0f, 20.0f, 2.0f, 2, true);
  fog.Update(10);
  EXPECT_TRUE(fog.IsPositionInLOS(0, 20.0f, 10.0f));
  EXPECT_FALSE(fog.IsPositionInLOS(0, 10.0f, 10.0f));
  EXPECT_TRUE(fog.IsPositionInLOS(0, 40.0f, 40.0f)) << "cached";
  fog.InvalidatePlayerUnitLOS(0);
  fog.Update(10);
  EXPECT_FALSE(fog.IsPositionInLOS(0, 40.0f, 40.0f));
  EXPECT_TRUE(fog.IsPositionInLOS(0, 40.0f, 20.0f));

  // Given to everybody; removed from the list once dying or inactive.
  Unit* given = NewUnit(1, 30.0f, 55.0f, 2.0f, 2);
  // Added twice on purpose: no second entry may keep the spot lit once the unit has been dropped.
  fog.UnitEnableLOS(given);
  fog.UnitEnableLOS(given);
  fog.Update(10);
  EXPECT_TRUE(fog.IsPositionInLOS(0, 30.0f, 55.0f));
  given->SetHandle(static_cast<int32_t>(object_handle::kInactiveBit));
  fog.Update(10);
  EXPECT_FALSE(fog.IsPositionInLOS(0, 30.0f, 55.0f));
  // The handle is active again, but the Update in between has taken the unit off the shared list.
  // Were inactive entries merely skipped, the spot would light up again here.
  given->SetHandle(0);
  fog.Update(10);
  EXPECT_FALSE(fog.IsPositionInLOS(0, 30.0f, 55.0f)) << "taken off the list, not skipped";

  // Unit queries: inactive never, own unless dying, else where it stands.
  Unit* other = NewUnit(1, 20.0f, 11.0f, 0.0f, 0);
  EXPECT_TRUE(fog.IsUnitInLOS(0, other));
  EXPECT_TRUE(fog.IsUnitInLOS(0, mover));
  EXPECT_FALSE(fog.IsUnitInLOS(1, mover));
  mover->SetDeadOrDying(true);
  // The mover's own sight has gone with it, so its position at (10, 10) is no longer seen, and
  // ownership does not help a dying unit.
  fog.Update(10);
  EXPECT_FALSE(fog.IsUnitInLOS(0, mover));
  EXPECT_FALSE(fog.IsUnitInLOS(0, nullptr));
}

TEST_F(FogTest, BuildingsObjectsAndPlacesOfPower) {
  Activate({0, 1});
  ASSERT_TRUE(Init(64, 64));
  ASSERT_TRUE(buildfix::LoadPlainTypes(1));
  Building own;
  ASSERT_TRUE(buildfix::Stand(own, 0, 0, Z_Vector{10.0f, 10.0f, 0.0f, 1.0f}));
  Sight(own.sight, 10.0f, 10.0f, 3.0f, 3, true);
  Building theirs;
  ASSERT_TRUE(buildfix::Stand(theirs, 1, 1, Z_Vector{30.0f, 30.0f, 0.0f, 1.0f}));
  Sight(theirs.sight, 30.0f, 30.0f, 3.0f, 3);
  fog.Update(10);
  // Stationary buildings are cached just like stationary units, so standing one up is not enough
  // to make it see.
  EXPECT_FALSE(fog.IsPositionInLOS(0, 10.0f, 10.0f)) << "not computed until invalidated";
  fog.InvalidatePlayerBuildingLOS(0);
  fog.Update(10);
  EXPECT_TRUE(fog.IsPositionInLOS(0, 10.0f, 10.0f));
  EXPECT_TRUE(fog.IsBuildingInLOS(0, &own));
  EXPECT_FALSE(fog.IsBuildingInLOS(0, &theirs));
  // This lends the other player's building to player 0 as a source, so player 0 also sees the
  // ground it stands on. Killing it ends the loan at the next Update.
  fog.AddPlayerBuilding(0, &theirs);
  fog.Update(10);
  EXPECT_TRUE(fog.IsBuildingInLOS(0, &theirs));
  theirs.Kill();
  fog.Update(10);
  EXPECT_FALSE(fog.IsBuildingInLOS(0, &theirs));

  TestObject object;
  object.handle = 0;
  object.position = {50.0f, 50.0f, 0.0f, 1.0f};
  Sight(object.sight, 50.0f, 50.0f, 3.0f, 3);
  fog.ObjectEnableLOS(&object);
  fog.Update(10);
  EXPECT_TRUE(fog.IsObjectInLOS(1, &object));
  EXPECT_TRUE(fog.IsObjectVisibleToLocalPlayer(&object));
  object.removed = true;
  fog.Update(10);
  EXPECT_FALSE(fog.IsObjectInLOS(1, &object));

  // A place of power on nature's building shows player 1, its owner, what
  // the building sees.
  Building carriers[1];
  // The place of power is given a building handle, not a pointer, so the building sits in an array
  // registered as the building pool, where that handle can be looked up.
  ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kBuilding, carriers, 1));
  ASSERT_TRUE(buildfix::Stand(carriers[0], 0, 9, Z_Vector{50.0f, 10.0f, 0.0f, 1.0f}));
  Sight(carriers[0].sight, 50.0f, 10.0f, 3.0f, 3);
  kit::KitDatabase db;
  db.Add<109>();
  const std::vector<uint8_t> bytes = db.TableBytes(109);
  // The table has to be in the shared database before the manager's Init; TearDown clears it
  // again.
  ASSERT_TRUE(Database::Instance().ReadTable(109, bytes.data(), bytes.size()));
  ASSERT_TRUE(PlaceOfPowerManager::Init());
  PlaceOfPowerManager::CreateAtBuilding(0, carriers[0].GetHandle())->owner = 1;
  fog.InvalidatePlayerBuildingLOS(0);
  fog.Update(10);
  fog.Update(10);
  EXPECT_TRUE(fog.IsPositionInLOS(1, 50.0f, 10.0f));
  EXPECT_FALSE(fog.IsPositionInLOS(0, 50.0f, 10.0f));
  EXPECT_TRUE(fog.IsVisibleToLocalPlayer(0, 60.0f, 60.0f)) << "the local player's own image";
  // Taken down in reverse: the manager first, then the building it refers to, then the pool, all
  // while the local array still exists.
  PlaceOfPowerManager::Shutdown();
  carriers[0].Remove();
  UnregisterHandlePool(object_handle::kBuilding);
}

// The slots Update computes, call after call.
std::vector<std::vector<int32_t>> Rotation(FogOfWar& fog, int32_t max, int calls) {
  std::vector<std::vector<int32_t>> out;
  for (int i = 0; i < calls; ++i) {
    // The fog keeps its place in the rotation between calls, so each entry continues from the one
    // before, and also from Updates made before this helper was called.
    fog.Update(max);
    out.push_back(fog.LastComputed());
  }
  return out;
}

// Update walks the slots from where it last stopped, passing over slot 9, inactive slots and
// observers, until it has computed the number asked for. LastComputed lists them in order.
TEST_F(FogTest, RotationTwoSlotsPerTick) {
  using R = std::vector<std::vector<int32_t>>;
  Activate({0, 1, 2, 3, 9});  // slot 9 is never computed
  Activate({5}, FogOfWar::kObserverTeam);
  ASSERT_TRUE(Init(16, 16));
  EXPECT_EQ(Rotation(fog, 2, 3), (R{{0, 1}, {2, 3}, {0, 1}})) << "resumes where it stopped";
  EXPECT_EQ(fog.NextSlot(), 2);

  // Max slots computed and back at the start: one more.
  PlayerManager::DestroyPlayers();
  Activate({0, 1});
  ASSERT_TRUE(Init(16, 16));
  fog.Update(1);  // start at slot 1
  // Starting at slot 1, the call computes 1 and 0 and is back at 1, its start, so it computes one
  // more. That leaves it at slot 2; the next call computes 0 and 1, is back at 2, and adds 0.
  EXPECT_EQ(Rotation(fog, 2, 2), (R{{1, 0, 1}, {0, 1, 0}}));
  PlayerManager::DestroyPlayers();
  Activate({0, 1, 2, 3, 4, 5, 6, 7, 8});
  // LevelInit also puts the rotation back to slot 0: the previous call left it at 1, yet this run
  // begins with 0.
  ASSERT_TRUE(Init(16, 16));
  EXPECT_EQ(Rotation(fog, 10, 1), (R{{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}}));

  // Fewer qualify than asked: the same slot repeats.
  PlayerManager::DestroyPlayers();
  Activate({3});
  ASSERT_TRUE(Init(16, 16));
  EXPECT_EQ(Rotation(fog, 2, 1), (R{{3, 3}}));
  EXPECT_EQ(fog.NextSlot(), 4);

  // None qualifies: a full turn, then it returns.
  PlayerManager::DestroyPlayers();
  Activate({9});
  Activate({2}, FogOfWar::kObserverTeam);
  ASSERT_TRUE(Init(16, 16));
  // A full turn without a match has to end the call; waiting for two computed slots would loop
  // forever.
  EXPECT_EQ(Rotation(fog, 2, 2), (R{{}, {}}));

  // The end of the game freezes the sight.
  PlayerManager::DestroyPlayers();
  Activate({0});
  ASSERT_TRUE(Init(16, 16));
  ScriptManager::SetGameOver(true);
  fog.AddRevealArea(0, 4.0f, 4.0f, 2.0f);
  fog.Update(2);
  EXPECT_TRUE(fog.LastComputed().empty());
  EXPECT_FALSE(fog.IsPositionInLOS(0, 4.0f, 4.0f));
}

TEST_F(FogTest, SmoothingStepsTowardTheTarget) {
  Activate({0});
  ASSERT_TRUE(Init(8, 8));
  // Vertex (3, 3) with nothing seen: target level 0. The stored current byte
  // is level + 1; painting with averaging off stores it.
  struct Case {
    int32_t current, step, expected;
  } cases[] = {
      {-1, 30, 0},         // never painted: the target at once
      {4, 30, 0},          // within 4 levels: jumps
      {20, 30, 19},        // 5..s levels: one per frame
      {30, 30, 29},        // exactly s: one
      {200, 30, 200 - 4 * (200 / 30)},  // beyond s: 4 x (distance / s)
      {254, 1, 0},         // 4 x 254 overshoots: the target
  };
  for (const Case& c : cases) {
    // The stored levels are written directly, so each case starts from a known value instead of
    // from many painted frames. A current level of -1 becomes byte 0, the mark for never painted.
    std::vector<uint8_t>& current = const_cast<std::vector<uint8_t>&>(fog.CurrentLevels());
    current[3 + 3 * 8] = static_cast<uint8_t>(c.current + 1);
    EXPECT_EQ(fog.GetSmoothedLevel(0, 3 + 3 * 8, c.step), c.expected) << c.current << " step " << c.step;
  }
  // Upward: all nine seen, target 254.
  fog.AddRevealArea(0, 3.0f, 3.0f, 2.0f);
  fog.Update(1);
  ASSERT_EQ(fog.GetVertexLevel(0, 3 + 3 * 8), 254);
  struct Up {
    int32_t current, step, expected;
  } ups[] = {{250, 30, 254}, {240, 30, 241}, {0, 60, 4 * (254 / 60)}, {100, 200, 101}};
  // From 240 the distance of 14 is within the step of 30, so the level rises by one. From 0 with
  // step 60 it is beyond, so the level rises by 4 * (254 / 60) = 16.
  for (const Up& c : ups) {
    std::vector<uint8_t>& current = const_cast<std::vector<uint8_t>&>(fog.CurrentLevels());
    current[3 + 3 * 8] = static_cast<uint8_t>(c.current + 1);
    EXPECT_EQ(fog.GetSmoothedLevel(0, 3 + 3 * 8, c.step), c.expected) << c.current << " step " << c.step;
  }
}

// A world over a kit terrain of 17 x 17 vertices, 4 units apart, in two patches a side.
// A terrain makes its layers' materials: the rasterizer must be up (a recording device).
struct PaintWorld {
  // A side of 64 at cell size 4 makes 16 cells, hence 17 vertices and two patches of 8. A
  // constructor cannot use ASSERT, so the load result is kept in a member for the tests to check.
  explicit PaintWorld(float width = 64.0f, float depth = 64.0f) {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    static int window;
    rasterizer = Z_Rasterizer::Init(s, &window);
    kit::TerrainDesc d;
    d.cellSize = 4.0f;
    d.width = width;
    d.depth = depth;
    d.patchCellsX = d.patchCellsY = 8;
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    loaded = terrain.Load(in);
    world.AttachTerrain(&terrain);
    world.fogFactor = 0.25f;
  }
  ~PaintWorld() {
    // The world lets go of the terrain before it is freed, and the rasterizer goes last because
    // the terrain's materials were made with it up.
    world.AttachTerrain(nullptr);
    terrain.Free();
    Z_Rasterizer::Kill();
  }
  uint8_t AlphaAt(uint32_t col, uint32_t row) const { return terrain.GetSecondColorAt(col, row).Alpha(); }
  Z_Terrain terrain;
  World world;
  bool rasterizer = false, loaded = false;
};

// Passed as a plain function pointer and held statically by FogOfWar, so tests that install it set
// the source back to nullptr. Painting keeps the colour and replaces the alpha with the
// brightness.
Z_Color Grey() { return Z_Color(0xFF808080u); }

TEST_F(FogTest, PaintingTintsTheLocalPlayersFog) {
  Activate({0, 1});
  PaintWorld w;
  ASSERT_TRUE(w.loaded) << w.terrain.LoadError();
  FogOfWar::SetAmbientColourSource(&Grey);
  ASSERT_TRUE(fog.LevelInit(w.world));
  // Without averaging a vertex is either fully lit or at the floor, which lets the checks below
  // expect exact alphas.
  fog.SetAveraging(false, false);
  fog.AddRevealArea(0, 32.0f, 32.0f, 9.0f);
  fog.AddRevealArea(1, 8.0f, 8.0f, 9.0f);
  fog.Update(10);
  fog.PaintTerrain();
  // 0.25 * 255 = 63.75, cut to 63.
  const uint8_t floorAlpha = static_cast<uint8_t>(0.25f * 255.0f);
  EXPECT_EQ(w.AlphaAt(8, 8), 255) << "seen ground at full brightness";
  EXPECT_EQ(w.terrain.GetSecondColorAt(8, 8).argb & 0xFFFFFF, 0x808080u) << "the ambient colour";
  EXPECT_EQ(w.AlphaAt(2, 2), floorAlpha) << "another player's sight is not painted";
  for (uint32_t i = 0; i < 17; ++i) {
    EXPECT_EQ(w.AlphaAt(i, 0), floorAlpha);
    EXPECT_EQ(w.AlphaAt(0, i), floorAlpha);
    EXPECT_EQ(w.AlphaAt(i, 16), floorAlpha);
    EXPECT_EQ(w.AlphaAt(16, i), floorAlpha);
  }
  // Visibility runs from 0 on the darkest fogged ground to 1 in full sight, while brightness keeps
  // the world's fog factor: at (4, 4) the first is 0 and the second 0.25.
  EXPECT_FLOAT_EQ(fog.GetVisibilityAt(32.0f, 32.0f), 1.0f);
  EXPECT_FLOAT_EQ(fog.GetVisibilityAt(4.0f, 4.0f), 0.0f);
  EXPECT_FLOAT_EQ(fog.GetBrightnessAt(4.0f, 4.0f), 0.25f);
  EXPECT_FLOAT_EQ(fog.GetVisibilityAt(1e6f, -1e6f), 0.0f) << "clamped to the map";
  EXPECT_FLOAT_EQ(fog.GetVisibilityAt(64.0f, 64.0f), 0.0f) << "the far corner reads inside the grid";
  EXPECT_FLOAT_EQ(fog.GetObjectVisibilityAt(33.0f, 31.0f), 1.0f);
  EXPECT_FLOAT_EQ(fog.GetObjectVisibilityAt(4.0f, 4.0f), 0.0f);

  // Water: every second vertex from the fog under it, the odd ones between
  // take their neighbours' mean alpha.
  kit::WaterDesc wd;  // 9 x 9 vertices 2 apart from (24, 24)
  wd.origin[0] = wd.origin[1] = 24.0f;
  const std::vector<uint8_t> waterBytes = kit::BuildWaterSurface(wd);
  Z_ByteReader waterIn(waterBytes.data(), waterBytes.size());
  WaterSurface water;
  ASSERT_TRUE(water.Load(waterIn)) << water.LoadError();
  WaterBody body;
  body.surface = &water;
  w.world.AddWaterBody(body);
  fog.PaintTerrain();
  auto waterAlpha = [&](uint32_t col, uint32_t row) { return Z_Color(water.Vertex(col + row * 9).specular).Alpha(); };
  EXPECT_EQ(waterAlpha(4, 4), 255) << "(32, 32) is seen";
  EXPECT_EQ(waterAlpha(4, 0), 255) << "(32, 24) is seen";
  // (28, 24) is 8.94 units from the centre, inside the radius of 9, but the limit in vertices
  // excludes it: one column and two rows away is 1 + 4 = 5, over 2 squared.
  EXPECT_EQ(waterAlpha(2, 0), floorAlpha) << "(28, 24) is not";
  Z_Color mean;
  mean.SetAlpha((ByteToUnitFloat(floorAlpha) + 1.0f) * 0.5f);
  EXPECT_EQ(waterAlpha(3, 0), mean.Alpha());
  for (uint32_t col = 0; col < 9; ++col) {
    Z_Color between;
    between.SetAlpha((ByteToUnitFloat(waterAlpha(col, 0)) + ByteToUnitFloat(waterAlpha(col, 2))) * 0.5f);
    EXPECT_EQ(waterAlpha(col, 1), between.Alpha()) << col;
  }
  // The world's water body points at a local surface that is destroyed before the world, so it is
  // taken out here.
  w.world.waterBodies.clear();

  // Averaged: every vertex from its 3 x 3 level (the first painting jumps to it).
  fog.SetAveraging(true, true);
  // Switching the fog on paints straight away, so no PaintTerrain call is needed before the
  // colours are read.
  fog.SetEnabled(true);
  for (uint32_t row = 1; row < 16; ++row)
    for (uint32_t col = 1; col < 16; ++col) {
      Z_Color want(0xFF808080u);
      want.SetAlpha(0.25f + float(fog.GetVertexLevel(0, col + row * 17)) / 254.0f * 0.75f);
      ASSERT_EQ(w.AlphaAt(col, row), want.Alpha()) << col << "," << row;
    }
  // Four of the nine vertices around (10, 8) are seen, which gives level 112 and an alpha of about
  // 0.25 + 0.44 * 0.75 = 0.58.
  EXPECT_LT(w.AlphaAt(10, 8), 255) << "the edge of the seen ground is half lit";
  EXPECT_GT(w.AlphaAt(10, 8), floorAlpha);
  fog.SetAveraging(false, false);

  // Unexplored ground keeps its own tint once explored tracking is on.
  fog.SetExploredTracking(true);
  EXPECT_TRUE(fog.IsPositionUnexplored(4.0f, 4.0f));
  EXPECT_FALSE(fog.IsPositionUnexplored(32.0f, 32.0f));
  fog.PaintTerrain();
  // The fog factor is a floor for explored ground alone; unexplored ground may go down to 0.
  EXPECT_EQ(w.AlphaAt(1, 1), 0);
  EXPECT_FLOAT_EQ(fog.GetBrightnessAt(4.0f, 4.0f), 0.0f);
  FogOfWar::SetAmbientColourSource(nullptr);
}

// The painting works from unpacked rows and a per-frame smoothing table; on
// any bitmap, stored levels and explored ground it must give every vertex
// the colour and stored level of the per-vertex rules.
TEST_F(FogTest, AveragedPaintingMatchesTheVertexRules) {
  Activate({0});
  // Restored however the test ends: the other paintings expect the first frame's step.
  struct Restore {
    ~Restore() {
      GameFrame::frameRate.Start();
      FogOfWar::SetAmbientColourSource(nullptr);
    }
  } restore;
  // A fade step above 1, so levels far from their target move in steps.
  GameFrame::frameRate.Start();
  // The fade step follows the measured frame time, so a real pause is needed before it exceeds 1;
  // the assertion below confirms it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  GameFrame::frameRate.Update(1);
  const int32_t step = FogOfWar::FadeStep();
  ASSERT_GT(step, 1);
  FogOfWar::SetAmbientColourSource(&Grey);
  std::mt19937 random(30);
  struct Case {
    float width, depth;
    bool explored;
  } cases[] = {{64.0f, 64.0f, false}, {96.0f, 32.0f, false}, {96.0f, 32.0f, true}};
  for (const Case& c : cases) {
    PaintWorld w(c.width, c.depth);
    ASSERT_TRUE(w.loaded) << w.terrain.LoadError();
    ASSERT_TRUE(fog.LevelInit(w.world));
    fog.SetAveraging(true, true);
    fog.SetExploredTracking(c.explored);
    const uint32_t cols = fog.VertsX(), rows = fog.VertsY();
    // Random bits go straight into the bitmaps in place of an Update, which reaches patterns that
    // discs would not form. The pointers are fetched after LevelInit, once per case, because each
    // case sets up a grid of its own.
    uint32_t* bits = const_cast<uint32_t*>(fog.GetBitmap(0, FogOfWar::kFinal));
    uint32_t* explored = const_cast<uint32_t*>(fog.ExploredBitmap());
    std::vector<uint8_t>& current = const_cast<std::vector<uint8_t>&>(fog.CurrentLevels());
    for (uint8_t& b : current) b = static_cast<uint8_t>(random());
    for (int frame = 0; frame < 3; ++frame) {
      for (uint32_t i = 0; i < fog.WordCount(); ++i) {
        // Combining two random words with AND sets about a quarter of the bits, so the middle
        // frame is sparse; OR sets about three quarters, so most ground counts as explored.
        bits[i] = frame == 1 ? random() & random() : random();
        explored[i] = random() | random();
      }
      std::vector<int32_t> want(cols * rows);
      // The expected levels are worked out before painting, because painting moves the stored
      // levels they start from.
      for (uint32_t v = 0; v < cols * rows; ++v) want[v] = fog.GetSmoothedLevel(0, v, step);
      fog.PaintTerrain();
      for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t col = 0; col < cols; ++col) {
          const uint32_t v = col + row * cols;
          const float a = float(want[v]) / 254.0f;
          Z_Color colour = Grey();
          // Unexplored ground is tested first and gets no floor, even on the border. Explored
          // border vertices stay at 0.25; by the general rule an unseen edge would reach about
          // 0.5, since three of its nine block vertices are off the map and count as seen.
          if (fog.IsCellUnexplored(v)) colour.SetAlpha(a);
          else if (row == 0 || col == 0 || row + 1 == rows || col + 1 == cols) colour.SetAlpha(0.25f);
          else colour.SetAlpha(0.25f + a * 0.75f);
          ASSERT_EQ(w.terrain.GetSecondColorAt(col, row).argb, colour.argb) << col << "," << row << " frame " << frame;
          ASSERT_EQ(current[v], want[v] + 1) << col << "," << row << " frame " << frame;
        }
    }
    // The fog is released while this case's world still exists, as that world is destroyed at the
    // end of the loop body.
    fog.LevelFree();
  }
}

TEST_F(FogTest, FogOffAndKeepSight) {
  Activate({0, 1});
  PaintWorld w;
  ASSERT_TRUE(w.loaded) << w.terrain.LoadError();
  ASSERT_TRUE(fog.LevelInit(w.world));
  fog.AddRevealArea(0, 32.0f, 32.0f, 9.0f);
  fog.Update(10);
  // The minimap's counter is global and carries over from other tests, so the checks compare it
  // with this starting value.
  const uint32_t forced = Minimap::Global().ForcedRequests();

  // The argument says whether sight is kept. With false, queries answer yes for the whole map and
  // painting stops; with true, the bitmaps go on answering and the ground is painted unfogged.
  fog.DisableFogOfWar(false);
  EXPECT_EQ(Minimap::Global().ForcedRequests(), forced + 1);
  // A colour that painting would not produce, so an untouched vertex can be recognised.
  w.terrain.SetSecondColor(5 + 5 * 17, Z_Color(0x12345678u));
  fog.Update(10);
  fog.PaintTerrain();
  EXPECT_EQ(w.terrain.GetSecondColorAt(5, 5).argb, 0x12345678u) << "nothing painted";
  EXPECT_TRUE(fog.IsPositionInLOS(1, 2.0f, 2.0f));
  EXPECT_TRUE(fog.IsCellVisible(1, 2, 2));
  EXPECT_FLOAT_EQ(fog.GetVisibilityAt(2.0f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(fog.GetObjectVisibilityAt(2.0f, 2.0f), 1.0f);

  fog.DisableFogOfWar(true);
  fog.Update(10);
  fog.PaintTerrain();
  EXPECT_EQ(w.terrain.GetSecondColorAt(5, 5).argb, 0xFF000000u) << "the ambient colour as it stands: unfogged";
  EXPECT_FALSE(fog.IsPositionInLOS(1, 2.0f, 2.0f)) << "the bitmaps answer";
  EXPECT_TRUE(fog.IsPositionInLOS(0, 32.0f, 32.0f));

  fog.EnableFogOfWar();
  EXPECT_FALSE(fog.KeepsSight());
  EXPECT_EQ(w.AlphaAt(8, 8), 255) << "switching on paints at once";

  // While a level loads the switch only stores its flag.
  w.terrain.SetSecondColor(8 + 8 * 17, Z_Color(0x12345678u));
  BattleLoader::loading.store(1);
  const uint32_t refreshes = Minimap::Global().ForcedRequests();
  fog.SetEnabled(false);
  BattleLoader::loading.store(0);
  EXPECT_FALSE(fog.IsEnabled());
  EXPECT_EQ(Minimap::Global().ForcedRequests(), refreshes);
  EXPECT_EQ(w.terrain.GetSecondColorAt(8, 8).argb, 0x12345678u) << "nothing painted";
}

}  // namespace

namespace {

// 500 ticks of three players' sight with moving, stationary and dying
// sources, a reveal and a share; the bytes of every player's bitmaps at the end.
std::vector<uint8_t> LockstepRun(int32_t localPlayer, bool paint) {
  // This runs without the fixture, so it resets the shared managers itself.
  PlayerManager::DestroyPlayers();
  UnitManager::ClearPlayerLists();
  BuildingManager::ClearPlayerLists();
  for (int s : {0, 1, 2}) {
    PlayerManager::SetupPlayer(s, Z_String(), 1)->active = 1;
  }
  PlayerManager::SetLocalPlayerIndex(localPlayer);
  PaintWorld w;
  FogOfWar fog;
  // An empty result reports a failed set-up, which the caller has to check for: two failed runs
  // would compare equal.
  if (!w.loaded || !fog.LevelInit(w.world)) return {};
  std::vector<std::unique_ptr<Unit>> units;
  for (int i = 0; i < 12; ++i) {
    units.push_back(std::make_unique<Unit>());
    Unit& u = *units.back();
    u.SetHandle(i);
    u.owner = i % 3;
    // Units 0, 4 and 8 are stationary, one for each of the three players, and the others move.
    Sight(u.sight, 3.0f + 5.0f * float(i), 60.0f - 4.5f * float(i), 6.0f + float(i % 4), 2 + i % 3, i % 4 == 0);
    UnitManager::AddPlayerUnit(&u);
  }
  EXPECT_TRUE(buildfix::LoadPlainTypes(1));
  Building keep;
  EXPECT_TRUE(buildfix::Stand(keep, 0, 2, Z_Vector{50.0f, 50.0f, 0.0f, 1.0f}));
  Sight(keep.sight, 50.0f, 50.0f, 10.0f, 3, true);
  // The stationary units and the keep enter the cache only through an invalidation; without it
  // they would add nothing to the first ticks.
  fog.InvalidateAll();
  for (int tick = 0; tick < 500; ++tick) {
    for (size_t i = 0; i < units.size(); ++i) {
      Unit& u = *units[i];
      if (u.sight.stationary) continue;
      u.sight.x += 0.37f * float(1 + i % 5);
      u.sight.y += 0.21f * float(1 + i % 3);
      // A source that passes 70 comes back just above -5, so sources keep crossing both edges of
      // the 64-unit map and the clamped discs are exercised too.
      if (u.sight.x > 70.0f) u.sight.x -= 75.0f;
      if (u.sight.y > 70.0f) u.sight.y -= 75.0f;
    }
    if (tick == 100) {
      fog.AddRevealArea(1, 20.0f, 40.0f, 12.0f);
      fog.AddRevealArea(0, 60.0f, 10.0f, 7.0f);
    }
    if (tick == 150) units[5]->SetDeadOrDying(true);
    if (tick == 200) {
      fog.UnitEnableLOS(units[7].get());
      fog.UnitEnableLOS(units[8].get());
    }
    if (tick == 250) fog.ShareLOS(2, 0, true);
    if (tick == 300) {
      // Unit 4 is stationary, so its new place counts only after the invalidation that follows.
      Sight(units[4]->sight, 30.0f, 30.0f, 8.0f, 2, true);
      fog.InvalidatePlayerUnitLOS(units[4]->owner);
    }
    // Unit 7 dies while it is on the list shared with everybody, so the run also covers dropping
    // an entry.
    if (tick == 350) units[7]->SetDeadOrDying(true);
    if (tick == 400) fog.RemoveRevealArea(1, 20.0f, 40.0f, 12.0f);
    // Two slots a tick for three players: over three ticks every player is computed twice, so the
    // final bitmaps also depend on the rotation being the same in both runs.
    fog.Update(2);
    if (paint) fog.PaintTerrain();
  }
  std::vector<uint8_t> out;
  // Every bitmap kind is collected, not just the final one, so a difference in an intermediate
  // stage shows as well.
  for (int p = 0; p < 3; ++p)
    for (int b = 0; b < FogOfWar::kBitmapCount; ++b) {
      const uint32_t* bits = fog.GetBitmap(p, FogOfWar::Bitmap(b));
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(bits);
      out.insert(out.end(), bytes, bytes + fog.WordCount() * 4);
    }
  // The lists point at the local units and building, so they are emptied before those go out of
  // scope.
  UnitManager::ClearPlayerLists();
  BuildingManager::ClearPlayerLists();
  return out;
}

// The runs differ in the local player and in whether the terrain is painted, and neither may
// influence sight. Separate processes give each run its own static state, so nothing carries over
// from one to the other.
TEST(FogLockstep, TwoProcessesComputeTheSameSight) {
  const std::vector<uint8_t> painted = RunInChild([] { return LockstepRun(0, true); });
  const std::vector<uint8_t> unpainted = RunInChild([] { return LockstepRun(1, false); });
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted, unpainted);
  // Not trivially equal: something is seen and something is not.
  size_t ones = 0;
  for (uint8_t b : painted) ones += size_t(__builtin_popcount(b));
  EXPECT_GT(ones, 0u);
  EXPECT_LT(ones, painted.size() * 8);
}

}  // namespace
