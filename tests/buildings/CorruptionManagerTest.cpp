// Corrupted ground on a small grid: claiming, counting, growth, shrinking,
// the cleansing look, and the faults of off-map and non-finite centres.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "buildings/Building.h"
#include "buildings/CorruptionManager.h"
#include "foundation/SineTable.h"

namespace {

namespace cell = corruption_cell;

// 65 × 65 vertices one unit apart, alphas in a plain array.
struct Ground {
  std::vector<float> alpha = std::vector<float>(65 * 65, 1.0f);
  CorruptionGround Desc() {
    CorruptionGround g;
    g.columns = g.rows = 65;
    g.cellSize = 1.0f;
    g.terrain = this;
    g.getAlpha = [](void* t, uint32_t i) { return static_cast<Ground*>(t)->alpha[i]; };
    g.setAlpha = [](void* t, uint32_t i, float a) { static_cast<Ground*>(t)->alpha[i] = a; };
    return g;
  }
};

// Object sources by handle: alive with an owner, or gone.
std::map<uint32_t, int32_t> g_objects;
bool g_seeAll = true;
int g_effects = 0;

class CorruptionTest : public testing::Test {
 protected:
  void SetUp() override {
    BuildSineTable();
    g_objects.clear();
    g_seeAll = true;
    g_effects = 0;
    CorruptionServices& s = CorruptionManager::Services();
    s = CorruptionServices();
    s.objectSource = [](ObjectHandle h, int32_t& owner) {
      auto it = g_objects.find(h);
      if (it == g_objects.end()) return false;
      owner = it->second;
      return true;
    };
    s.isVertexSeen = [](uint32_t, uint32_t) { return g_seeAll; };
    s.createEffect = [](float, float) { return uint32_t(++g_effects); };
    s.releaseEffect = [](uint32_t) {};
    ASSERT_TRUE(CorruptionManager::Create(ground.Desc()));
    CorruptionManager::Seed(7);
  }
  void TearDown() override {
    CorruptionManager::Clear();
    CorruptionManager::Services() = CorruptionServices();
  }
  static int32_t Held(uint32_t id) {
    int32_t n = 0;
    for (uint32_t r = 0; r < 65; ++r)
      for (uint32_t c = 0; c < 65; ++c) {
        const uint32_t w = CorruptionManager::Word(c, r);
        if (cell::Epicentre(w) == id && (w & cell::kCorrupted)) ++n;
      }
    return n;
  }
  Ground ground;
};

TEST_F(CorruptionTest, GrowthTwoNeighboursAndTheOwnersCounts) {
  g_objects = {{101, 0}, {102, 1}};
  CorruptionEpicentre* a = CorruptionManager::SetObjectCorruption(101, 20.0f, 32.0f, false, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(g_effects, 64) << "the growing circle's effects";
  CorruptionManager::Update(0);
  CorruptionEpicentre* b = CorruptionManager::SetObjectCorruption(102, 30.0f, 32.0f, false, 0);
  ASSERT_NE(b, nullptr);
  CorruptionManager::Update(5000);
  EXPECT_FLOAT_EQ(a->radius, 12.0f) << "(1 − 0.25) × 16 at 5000 ms";
  // Everything within 16 of the first is its own; the second has only the rest.
  const int32_t heldA = Held(uint32_t(a->id)), heldB = Held(uint32_t(b->id));
  EXPECT_EQ(a->held, heldA);
  EXPECT_EQ(b->held, heldB);
  EXPECT_EQ(cell::Epicentre(CorruptionManager::Word(25, 32)), uint32_t(a->id)) << "claimed first";
  EXPECT_EQ(cell::Epicentre(CorruptionManager::Word(40, 32)), uint32_t(b->id));
  EXPECT_GT(heldA, heldB);
  EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(0), heldA);
  EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(1), heldB);
  for (int32_t p : {-1, 10, 65535}) EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(p), 0) << p;
  // Inside the current radius the inner strength shows, beyond it the outer.
  EXPECT_EQ(cell::Strength(CorruptionManager::Word(20, 32)), uint32_t(0.8f * 255.0f));
  EXPECT_EQ(cell::Strength(CorruptionManager::Word(20, 46)), uint32_t(0.4f * 255.0f));
  CorruptionManager::Update(10001);
  EXPECT_EQ(a->state, CorruptionEpicentre::kFull);
  EXPECT_FLOAT_EQ(a->radius, 16.0f);
}

TEST_F(CorruptionTest, AFullStartHoldsTheWholeCircleAtOnceWithoutEffects) {
  CorruptionEpicentre* e = CorruptionManager::CreateEpicentre(32.0f, 32.0f, true, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(g_effects, 0);
  CorruptionManager::Update(40);
  EXPECT_EQ(e->state, CorruptionEpicentre::kFull);
  int32_t inCircle = 0;
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 65; ++x) inCircle += (x - 32) * (x - 32) + (y - 32) * (y - 32) <= 256 ? 1 : 0;
  EXPECT_EQ(e->held, inCircle);
  EXPECT_TRUE(CorruptionManager::IsCellCorrupted(32, 16));
  EXPECT_FALSE(CorruptionManager::IsCellCorrupted(32, 15));
  EXPECT_GT(e->coverage, 0.9f);
  // A point epicentre belongs to no player.
  for (int32_t p = 0; p < 10; ++p) EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(p), 0);
}

TEST_F(CorruptionTest, AGoneSourceStopsCountingAtOnceAndTheLookFadesAfterTwoSeconds) {
  g_objects = {{7, 2}};
  CorruptionEpicentre* e = CorruptionManager::SetObjectCorruption(7, 32.0f, 32.0f, true, 0);
  ASSERT_NE(e, nullptr);
  CorruptionManager::Update(0);
  for (uint32_t t = 0; t <= 3000; t += 40) CorruptionManager::UpdateAll(t);
  const uint32_t centre = 32 * 65 + 32;
  EXPECT_NEAR(ground.alpha[centre], 1.0f - 204.0f / 255.0f, 1e-5f) << "darkened to 1 − 0.8";
  const int32_t id = e->id;
  g_objects.clear();  // the source dies
  CorruptionManager::Update(3040);
  EXPECT_EQ(e->state, CorruptionEpicentre::kShrinking);
  EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(2), 0);
  EXPECT_FALSE(CorruptionManager::IsCellCorrupted(32, 32)) << "placement sees clean ground at once";
  EXPECT_TRUE(CorruptionManager::IsShownCorruptedAt(32.0f, 32.0f) == false);
  // The look holds for two seconds.
  CorruptionManager::UpdateAll(4000);
  CorruptionManager::Update(5040);
  EXPECT_EQ(CorruptionManager::ActiveWaveCount(), 0);
  EXPECT_NEAR(ground.alpha[centre], 1.0f - 204.0f / 255.0f, 1e-5f);
  CorruptionManager::Update(5080);
  EXPECT_EQ(CorruptionManager::FindEpicentre(id), nullptr) << "removed in the tick it finished";
  ASSERT_EQ(CorruptionManager::ActiveWaveCount(), 1);
  // Then it fades at 0.0002 per ms, at least 1/255 a frame.
  const float before = ground.alpha[centre];
  CorruptionManager::UpdateAll(5080 + 1000);
  EXPECT_NEAR(ground.alpha[centre], before + 0.2f, 1e-5f);
  const float slow = ground.alpha[centre];
  CorruptionManager::UpdateAll(5080 + 1001);
  EXPECT_NEAR(ground.alpha[centre], slow + 1.0f / 255.0f, 1e-5f);
  for (uint32_t t = 6200; t < 12000 && CorruptionManager::ActiveWaveCount(); t += 40) CorruptionManager::UpdateAll(t);
  EXPECT_EQ(CorruptionManager::ActiveWaveCount(), 0);
  EXPECT_EQ(ground.alpha[centre], 1.0f);
  EXPECT_EQ(CorruptionManager::Word(32, 32), 0u) << "nothing left of it";
}

TEST_F(CorruptionTest, AShrinkRequestDropsTheSourceAndIsIgnoredOnceShrinking) {
  g_objects = {{9, 3}};
  CorruptionEpicentre* e = CorruptionManager::SetObjectCorruption(9, 32.0f, 32.0f, false, 0);
  ASSERT_NE(e, nullptr);
  CorruptionManager::Update(1000);
  EXPECT_GT(CorruptionManager::CountCorruptedCellsOfPlayer(3), 0);
  CorruptionManager::ShrinkEpicentresOfObject(9, 1500);
  EXPECT_EQ(e->state, CorruptionEpicentre::kShrinking);
  EXPECT_EQ(e->sourceObject, object_handle::kNone) << "a reused slot is never followed";
  EXPECT_EQ(CorruptionManager::CountCorruptedCellsOfPlayer(3), 0) << "stops counting at once";
  CorruptionManager::ShrinkEpicentresOfObject(9, 3000);
  EXPECT_EQ(e->shrinkStart, 1500u);
}

TEST_F(CorruptionTest, UnseenGroundKeepsItsLastShownLook) {
  g_objects = {{5, 0}};
  CorruptionManager::SetObjectCorruption(5, 32.0f, 32.0f, true, 0);
  g_seeAll = false;
  CorruptionManager::Update(0);
  EXPECT_TRUE(CorruptionManager::IsCellCorrupted(32, 32));
  EXPECT_FALSE(CorruptionManager::IsShownCorruptedAt(32.0f, 32.0f)) << "never seen corrupted";
  g_seeAll = true;
  CorruptionManager::Update(40);
  EXPECT_TRUE(CorruptionManager::IsShownCorruptedAt(32.0f, 32.0f));
  g_seeAll = false;
  g_objects.clear();
  CorruptionManager::Update(80);
  EXPECT_FALSE(CorruptionManager::IsCellCorrupted(32, 32));
  EXPECT_TRUE(CorruptionManager::IsShownCorruptedAt(32.0f, 32.0f)) << "the last picture stays";
}

TEST_F(CorruptionTest, CentresOffTheMapOrNotFiniteAndFullPools) {
  // A centre beyond the map's corner claims only the cells on the map, never
  // a wrapped range.
  CorruptionEpicentre* corner = CorruptionManager::CreateEpicentre(-10.0f, -10.0f, true, 0);
  ASSERT_NE(corner, nullptr);
  CorruptionEpicentre* far = CorruptionManager::CreateEpicentre(500.0f, -300.0f, true, 0);
  ASSERT_NE(far, nullptr);
  CorruptionManager::Update(0);
  EXPECT_EQ(far->held, 0);
  EXPECT_EQ(corner->held, Held(uint32_t(corner->id)));
  EXPECT_TRUE(CorruptionManager::IsCellCorrupted(0, 0));
  EXPECT_FALSE(CorruptionManager::IsCellCorrupted(64, 64));
  EXPECT_FALSE(CorruptionManager::IsCellCorrupted(70, 0)) << "outside the grid";
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(CorruptionManager::CreateEpicentre(bad, 10.0f, false, 0), nullptr);
    EXPECT_EQ(CorruptionManager::CreateEpicentre(10.0f, bad, false, 0), nullptr);
  }
  EXPECT_FALSE(CorruptionManager::IsShownCorruptedAt(NAN, 1.0f));
  EXPECT_EQ(CorruptionManager::FindEpicentre(0), nullptr);
  EXPECT_EQ(CorruptionManager::FindEpicentre(1001), nullptr);
  EXPECT_EQ(CorruptionManager::FindEpicentre(1023), nullptr);
  // The pool of 1000 runs out.
  int made = 2;
  while (CorruptionManager::CreateEpicentre(1.0f, 1.0f, true, 0)) ++made;
  EXPECT_EQ(made, CorruptionManager::kPoolSize);
}

TEST_F(CorruptionTest, TheGridIsSizedInSixtyFourBitsAndABadGroundFailsCleanly) {
  CorruptionGround huge = ground.Desc();
  huge.columns = huge.rows = 0x10001;  // 2^32 + 2^17 + 1 words: wraps in 32 bits
  EXPECT_FALSE(CorruptionManager::Create(huge));
  EXPECT_FALSE(CorruptionManager::IsCreated());
  EXPECT_EQ(CorruptionManager::CreateEpicentre(1.0f, 1.0f, true, 0), nullptr);
  CorruptionGround none = ground.Desc();
  none.cellSize = 0.0f;
  EXPECT_FALSE(CorruptionManager::Create(none));
  ASSERT_TRUE(CorruptionManager::Create(ground.Desc()));
  CorruptionManager::CreateEpicentre(8.0f, 8.0f, true, 0);
  CorruptionManager::Update(0);
  const uint64_t dirty = CorruptionManager::SimulationHash();
  CorruptionManager::LevelReset();
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 0);
  EXPECT_FALSE(CorruptionManager::IsCellCorrupted(8, 8));
  EXPECT_NE(CorruptionManager::SimulationHash(), dirty);
  // The record it used is free again, and a second level's first epicentre
  // takes it as the first level's did.
  EXPECT_EQ(CorruptionManager::FindEpicentre(1), nullptr);
  CorruptionEpicentre* again = CorruptionManager::CreateEpicentre(8.0f, 8.0f, true, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->id, 1);
  CorruptionManager::Update(0);
  EXPECT_EQ(CorruptionManager::SimulationHash(), dirty);
}

// The simulation's bits do not depend on what the local player sees, so
// two machines with different sight hash alike.
TEST_F(CorruptionTest, TheSimulationHashIgnoresSight) {
  g_objects = {{1, 0}};
  auto run = [&](bool see) {
    g_seeAll = see;
    EXPECT_TRUE(CorruptionManager::Create(ground.Desc()));
    CorruptionManager::Seed(7);
    CorruptionManager::SetObjectCorruption(1, 20.0f, 20.0f, false, 0);
    CorruptionManager::CreateEpicentre(40.0f, 40.0f, false, 0);
    for (uint32_t t = 0; t < 4000; t += 40) {
      CorruptionManager::Update(t);
      CorruptionManager::UpdateAll(t);
    }
    return CorruptionManager::SimulationHash();
  };
  EXPECT_EQ(run(true), run(false));
}

// A vertex whose look has settled moves again when its shown strength
// changes: the growing circle reaches it and it darkens further.
TEST_F(CorruptionTest, ASettledLookFollowsALaterStrength) {
  CorruptionEpicentre* e = CorruptionManager::CreateEpicentre(32.0f, 32.0f, false, 0);
  ASSERT_NE(e, nullptr);
  const uint32_t at = 46 * 65 + 32;  // 14 from the centre
  CorruptionManager::Update(1000);
  for (uint32_t t = 1000; t <= 2000; t += 20) CorruptionManager::UpdateAll(t);
  EXPECT_NEAR(ground.alpha[at], 1.0f - 102.0f / 255.0f, 1e-5f) << "the outer strength";
  CorruptionManager::Update(8000);  // radius above 14: the inner strength
  for (uint32_t t = 8000; t <= 9000; t += 20) CorruptionManager::UpdateAll(t);
  EXPECT_NEAR(ground.alpha[at], 1.0f - 204.0f / 255.0f, 1e-5f);
}

// The look skips settled vertices a run at a time; a growing circle leaves
// lone unsettled vertices on its edge at every position of such a run, and
// each of them must still reach its strength's alpha.
TEST_F(CorruptionTest, EveryVertexOfAGrowingCircleReachesItsLook) {
  CorruptionManager::CreateEpicentre(31.5f, 32.25f, false, 0);
  for (uint32_t t = 0; t <= 12000; t += 40) {
    CorruptionManager::Update(t);
    CorruptionManager::UpdateAll(t);
  }
  for (uint32_t t = 12020; t <= 14000; t += 20) CorruptionManager::UpdateAll(t);
  int32_t checked = 0;
  for (uint32_t r = 0; r < 65; ++r)
    for (uint32_t c = 0; c < 65; ++c) {
      const uint32_t w = CorruptionManager::Word(c, r);
      if (cell::Epicentre(w) == 0) continue;
      ++checked;
      EXPECT_EQ(ground.alpha[r * 65 + c], 1.0f - float(cell::Strength(w)) / 255.0f) << c << "," << r;
    }
  EXPECT_GT(checked, 700);
}

// A building spreads one corruption however often it is registered: asking
// for a full one again turns its growing epicentre full in place.
TEST_F(CorruptionTest, ABuildingRegisteredTwiceKeepsOneEpicentre) {
  Building b;
  b.handle = 41;
  b.position = Z_Vector{32.0f, 32.0f, 0.0f, 1.0f};
  CorruptionEpicentre* grown = CorruptionManager::SetBuildingCorruption(b, false, 0);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->state, CorruptionEpicentre::kGrowing);
  CorruptionEpicentre* full = CorruptionManager::SetBuildingCorruption(b, true, 500);
  EXPECT_EQ(full, grown);
  EXPECT_EQ(full->state, CorruptionEpicentre::kFull);
  EXPECT_EQ(full->sourceBuilding, ObjectHandle(41));
  EXPECT_EQ(CorruptionManager::SetBuildingCorruption(b, false, 600), full) << "a later growing request changes nothing";
  EXPECT_EQ(full->state, CorruptionEpicentre::kFull);
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 1);
  EXPECT_EQ(full->radius, CorruptionManager::kMaxRadius) << "the whole circle at once";

  Building other;
  other.handle = 42;
  other.position = Z_Vector{10.0f, 10.0f, 0.0f, 1.0f};
  EXPECT_NE(CorruptionManager::SetBuildingCorruption(other, true, 600), full);
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 2);
  // Once its corruption shrinks, the building may spread a new one.
  CorruptionManager::ShrinkEpicentresOfBuilding(41, 700);
  EXPECT_NE(CorruptionManager::SetBuildingCorruption(b, false, 800), full);
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 3);
}

}  // namespace
