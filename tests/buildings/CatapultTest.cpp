// Catapults on a fake clock: readiness, the firing sequence and its shots,
// and the bands their impacts ask for.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/CatapultServices.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"

namespace catapult_test {

// The clock that the installed services read. Tick moves it forward, and tests also set it back to
// 0 when they start a new firing.
uint32_t g_now = 0;
int32_t g_gameType = 0;
bool g_networked = false;
// One answer for all buildings: the animation hook ignores which building it is asked about.
bool g_animationDone = false;
struct Launch {
  int32_t weapon;
  Z_Vector from, aim;
  float damage;
};
// Fills up only in tests that install a launchShot hook. SetUp installs none, so each such test
// sets its own.
std::vector<Launch> g_launches;
std::vector<CatapultBand> g_bands;
// The fake world of shots, sounds, decals and the clock's speed.
struct Shot {
  uint32_t id;
  float z;
  bool live;
};
// Shots are never erased during a test, only marked not live. New ids come from the size of this
// list, so erasing one could hand out an id twice.
std::vector<Shot> g_shots;
std::vector<uint32_t> g_removedShots;
int32_t g_speed = 100;
std::vector<int32_t> g_speedCalls;
struct Sound {
  int32_t id;
  bool playing, paused;
};
std::vector<Sound> g_sounds;  // handle = index + 1
bool g_audioOn = true;
std::vector<std::pair<int32_t, float>> g_scorches;  // type, scale

// The hooks are lambdas without captures, so what they read and record sits in the globals above.
// Changing a global takes effect at the next call, without installing the hook again.
class Catapults : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    // Fills types 0 to 40, which covers 39 and 40, the two types the tests build. All have 1000
    // hit points, so SetHitPoints(600) leaves a catapult at 60 percent.
    for (int32_t t = 0; t <= 40; ++t) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      b.upgradesTo = b.upgradedFrom = -1;
      b.placeOfPowerType = -1;
      buildfix::ClearEffectIds(b);
    }
    // The records reach the database as table bytes through ReadTable, so the table number here
    // has to match the one given to Add.
    const std::vector<uint8_t> bytes = db.TableBytes(25);
    ASSERT_TRUE(Database::Instance().ReadTable(25, bytes.data(), bytes.size()));
    g_now = 0;
    g_gameType = 0;
    g_networked = false;
    g_animationDone = false;
    g_launches.clear();
    g_bands.clear();
    g_shots.clear();
    g_removedShots.clear();
    g_speed = 100;
    g_speedCalls.clear();
    g_sounds.clear();
    g_audioOn = true;
    g_scorches.clear();
    BuildingServices::Installed().now = [] { return g_now; };
    CatapultServices& s = CatapultServices::Installed();
    s.gameType = [] { return g_gameType; };
    s.networked = [] { return g_networked; };
    s.animationDone = [](const Building&) { return g_animationDone; };
    s.createBand = [](const CatapultBand& b) { g_bands.push_back(b); };
    // Must agree with the size given to SpatialIndexes below, since both describe the same 200 by
    // 200 map.
    s.mapWidth = s.mapHeight = [] { return 200.0f; };
    // The id is taken before the push, so the first shot gets 7, the second 9 and the third 11.
    // The start height is kept because shotHeight reports it until a test changes it.
    s.launchVisibleShot = [](Catapult&, const Z_Vector& from, const Z_Vector&) {
      const uint32_t id = uint32_t(g_shots.size()) * 2 + 7;
      g_shots.push_back({id, from.z, true});
      return id;
    };
    // False means that no live shot has this id, and z is then left untouched. This is how a test
    // plays a projectile that is gone.
    s.shotHeight = [](uint32_t id, float& z) {
      for (const Shot& sh : g_shots)
        if (sh.id == id && sh.live) {
          z = sh.z;
          return true;
        }
      return false;
    };
    // Logs the id even if no live shot matches, so a needless removal would show up in
    // g_removedShots.
    s.removeShot = [](uint32_t id) {
      g_removedShots.push_back(id);
      for (Shot& sh : g_shots)
        if (sh.id == id) sh.live = false;
    };
    s.setGameSpeed = [](int32_t percent) {
      g_speed = percent;
      g_speedCalls.push_back(percent);
    };
    // The size after the push is the handle, so handles start at 1 and 0 is left to mean that no
    // sound started. With audio off nothing is recorded either.
    s.playSound = [](int32_t id, const Z_Vector&) -> uint32_t {
      if (!g_audioOn) return 0;
      g_sounds.push_back({id, true, false});
      return uint32_t(g_sounds.size());
    };
    // These four hooks index with h - 1 and check nothing. Handle 0 would wrap to a huge index, so
    // it must not reach them.
    s.stopSound = [](uint32_t h, float) { g_sounds[h - 1].playing = false; };
    s.pauseSound = [](uint32_t h, float) { g_sounds[h - 1].paused = true; };
    s.resumeSound = [](uint32_t h, float) { g_sounds[h - 1].paused = false; };
    s.soundPlaying = [](uint32_t h) { return g_sounds[h - 1].playing; };
    s.scorch = [](int32_t type, const Z_Vector&, float, float scale, float, uint32_t, uint32_t) {
      g_scorches.emplace_back(type, scale);
    };
    // A fixed seed starts each test from the same random sequence, whichever tests ran before it.
    SynchronisedRandoms::Seed(9);
    // A fatal failure here keeps the test body from running, so no test works with half-built
    // managers.
    ASSERT_TRUE(SpatialIndexes::SizeForMap(200.0f, 200.0f));
    ASSERT_TRUE(BuildingManager::Init());
    ASSERT_TRUE(CatapultManager::Create());
  }
  // The managers shut down first, while services, spatial indexes and database are still in place.
  // Some tests end with buildings still standing, so those are left for this shutdown.
  void TearDown() override {
    BuildingManager::Shutdown();
    CatapultManager::Shutdown();
    CatapultServices::Clear();
    BuildingServices::Clear();
    SpatialIndexes::FreeAll();
    Database::Instance().Clear();
  }

  // Returns the building, not the catapult. Tests reach the catapult's record through
  // CatapultManager::ForBuilding with the building's handle.
  static Building* MakeCatapult(float x = 100.0f, float y = 100.0f, int32_t type = 39) {
    return BuildingManager::CreateBuilding(type, 0, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
  }
  // Runs one Update per step and cuts the last step short so that the clock lands exactly on the
  // given time. From 0 to 250 in steps of 100, the updates come at 100, 200 and 250. If the clock
  // is already there, no Update runs at all.
  static void Tick(uint32_t to, uint32_t step = 100) {
    while (g_now < to) {
      g_now = g_now + step < to ? g_now + step : to;
      CatapultManager::Update(g_now);
    }
  }
};

// Each case starts a new catapult at time 0 and walks it through its steps, checking readiness
// after the ticks up to each time.
TEST_F(Catapults, ReadinessFollowsTheClockTheLoadingAnimationAndTheBuildingsHealth) {
  // The time is absolute, not relative to the step before. The flag and the hit points are applied
  // before the ticks, so they hold for the whole stretch that leads up to it.
  struct Step {
    uint32_t at;
    bool animationDone;
    float hitPoints;  // 0: unchanged
    int32_t readiness;
  };
  struct Case {
    const char* name;
    int32_t gameType;
    std::vector<Step> steps;
  };
  // The limits are passed, not just reached: at 5000 ms the catapult is still reloading, and the
  // tick at 5100 moves it on. In the second case the lock ends in the tick at 420100 and the 60 s
  // count from there, so 480100 is exactly 60000 ms later and still reloading, and 480200 is
  // loading.
  const Case cases[] = {
      {"reloads 5 s, then loads until its animation ends",
       0,
       {{5000, false, 0, Catapult::kReloading},
        {5100, false, 0, Catapult::kLoading},
        {6000, false, 0, Catapult::kLoading},
        {6100, true, 0, Catapult::kLoaded},
        // Damage below two thirds sends it back to reloading.
        {6200, true, 600.0f, Catapult::kReloading},
        {20000, true, 0, Catapult::kReloading}}},
      {"the catapult game: locked for 420 s, then 60 s",
       4,
       {{420000, false, 0, Catapult::kLocked},
        {420100, false, 0, Catapult::kReloading},
        {480100, false, 0, Catapult::kReloading},
        {480200, true, 0, Catapult::kLoading},
        // The loading animation starts in the tick after the switch.
        {480300, true, 0, Catapult::kLoading},
        {480400, true, 0, Catapult::kLoaded}}},
      {"damage leaves a locked catapult locked",
       4,
       {{1000, false, 500.0f, Catapult::kLocked},
        {419900, false, 0, Catapult::kLocked},
        // The lock runs out all the same; damaged, it cannot reload.
        {420100, false, 0, Catapult::kReloading},
        {490000, true, 0, Catapult::kReloading}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_now = 0;
    // Has to be set before the building is made, because the starting readiness depends on it.
    g_gameType = c.gameType;
    Building* b = MakeCatapult();
    ASSERT_NE(b, nullptr);
    Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->readiness, c.gameType == 4 ? Catapult::kLocked : Catapult::kReloading);
    for (const Step& s : c.steps) {
      g_animationDone = s.animationDone;
      if (s.hitPoints > 0.0f) b->SetHitPoints(s.hitPoints);
      Tick(s.at);
      EXPECT_EQ(cat->readiness, s.readiness) << "at " << s.at;
    }
    // Only the second case ends loaded, so it is the one in which the damage level decides the
    // answer.
    EXPECT_EQ(cat->IsReadyToFire(), cat->readiness == Catapult::kLoaded && b->GetDamageLevel() == 3);
    BuildingManager::DeleteBuilding(b);
    // Deleting the building must give its record back, so cat is not to be used after this point.
    EXPECT_EQ(CatapultManager::ActiveCount(), 0u);
  }
}

// Plays ten whole firings, five tick lengths with and without waiting. The totals and the spread
// must not depend on how the ticks happen to fall.
TEST_F(Catapults, AFiringDropsOneFiveAndTwentyShotsWithinTenUnitsAtAnyTickLength) {
  // Only records the shot. Nothing lands, so these launches cause no impacts, bands or sounds of
  // their own.
  CatapultServices::Installed().launchShot = [](Catapult&, int32_t weapon, const Z_Vector& from, const Z_Vector& aim,
                                                float damage) { g_launches.push_back({weapon, from, aim, damage}); };
  g_animationDone = true;
  for (const bool noWait : {false, true})
    for (const uint32_t step : {1u, 16u, 100u, 170u, 250u}) {
      SCOPED_TRACE(std::to_string(step) + (noWait ? " ms, no wait" : " ms"));
      g_now = 0;
      g_launches.clear();
      CatapultManager::SetNoWaitMode(noWait);
      // Close to the map's edge: the scatter is held on the map.
      Building* b = MakeCatapult(150.0f, 10.0f);
      Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
      // Five units from two edges, while the scatter reaches ten. Unheld, x could go up to 205 and
      // y down to -5.
      cat->target = Z_Vector{195.0f, 5.0f, 0.0f, 1.0f};
      // The catapult was made a moment ago and is still reloading, so only the forced flag lets it
      // fire.
      cat->Fire(2, true);
      ASSERT_EQ(cat->phase, Catapult::kLaunch);
      EXPECT_EQ(cat->readiness, Catapult::kFired);
      uint32_t bombardmentStart = 0, windDown = 0;
      // The 20 s cap ends the loop if a firing gets stuck; the idle check below then fails instead
      // of the test hanging.
      while (cat->phase != Catapult::kIdle && g_now < 20000) {
        // Advances by exactly one update, so each phase change is noticed in the tick that makes
        // it.
        Tick(g_now + step, step);
        // Zero stands for not seen yet, which works because the clock is past 0 after the first
        // tick.
        if (cat->phase == Catapult::kBombardment && !bombardmentStart) bombardmentStart = g_now;
        if (cat->phase == Catapult::kWindDown && !windDown) windDown = g_now;
      }
      EXPECT_EQ(cat->phase, Catapult::kIdle);
      EXPECT_EQ(cat->readiness, Catapult::kReloading);
      int counts[3] = {};
      for (const Launch& l : g_launches) {
        const int kind = l.weapon == Catapult::kHeavyWeapon ? 0 : l.weapon == Catapult::kMediumWeapon ? 1 : 2;
        ++counts[kind];
        const float dx = l.aim.x - 195.0f, dy = l.aim.y - 5.0f;
        // Compares squares, so 100 is the ten units squared. The small margin absorbs float
        // rounding.
        EXPECT_LE(dx * dx + dy * dy, 100.0f + 1e-3f);
        // The upper edge is outside: 200 itself is no longer on the map.
        EXPECT_TRUE(l.aim.x >= 0.0f && l.aim.x < 200.0f && l.aim.y >= 0.0f && l.aim.y < 200.0f);
        EXPECT_FLOAT_EQ(l.damage, 10000.0f);
        EXPECT_FLOAT_EQ(l.from.z, l.aim.z + 100.0f);
      }
      EXPECT_EQ(counts[0], 1);
      EXPECT_EQ(counts[1], 5);
      EXPECT_EQ(counts[2], 20);
      // The bombardment lasts its 5000 ms in either mode.
      EXPECT_GE(windDown - bombardmentStart, 5000u);
      // Both times are read after a tick, so the end can show up to one step late. With 170 ms
      // steps, 5000 ms is first covered after 30 ticks, at 5100.
      EXPECT_LE(windDown - bombardmentStart, 5000u + step);
      if (noWait) {
        // Without waiting, the phases before the bombardment take about a tick each: at most 5 ms
        // with 1 ms steps, 752 ms with 250 ms steps.
        EXPECT_LE(bombardmentStart, 3 * step + 2);
      } else {
        EXPECT_GE(bombardmentStart, 4000u);
      }
      BuildingManager::DeleteBuilding(b);
    }
}

// Late in the bombardment, with many light shots still to go, their interval
// falls under 100 ms: one tick of 100 ms then drops 100 / interval of them.
TEST_F(Catapults, AnIntervalUnderATickDropsSeveralShotsInOneTick) {
  // Records the shots so that the light ones can be counted tick by tick.
  CatapultServices::Installed().launchShot = [](Catapult&, int32_t weapon, const Z_Vector& from, const Z_Vector& aim,
                                                float damage) { g_launches.push_back({weapon, from, aim, damage}); };
  g_animationDone = true;
  g_now = 0;
  // Shortens the way to the bombardment; the rows below set up its timing by hand.
  CatapultManager::SetNoWaitMode(true);
  Building* b = MakeCatapult();
  Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
  cat->target = Z_Vector{120.0f, 100.0f, 0.0f, 1.0f};
  cat->Fire(0, true);
  while (cat->phase != Catapult::kBombardment && g_now < 20000) Tick(g_now + 100);
  ASSERT_EQ(cat->phase, Catapult::kBombardment);
  // Expected count: ms left divided by light shots left gives the interval, and 100 divided by
  // that, rounded down, gives the shots. For the last row, 130 ms for 10 shots is 13 ms each, and
  // 100 / 13 gives 7.
  struct Row {
    uint32_t left;   // ms of the bombardment left
    int32_t fired;   // light shots already down
    int32_t expect;  // light shots of the next 100 ms tick
  };
  // 400 ms for 20 shots: every 20 ms, five a tick; 1800 ms for 20: every
  // 90 ms, one; 260 ms for 5: every 52 ms, one (100 / 52 rounds down).
  for (const Row& r : {Row{400, 0, 5}, Row{1800, 0, 1}, Row{260, 15, 1}, Row{130, 10, 7}}) {
    SCOPED_TRACE(std::to_string(r.left) + " ms left, " + std::to_string(r.fired) + " down");
    // The tick lands where r.left remains; the last light shot long ago.
    cat->phase2Start = g_now + 100 - (Catapult::kBombardmentMs - r.left);
    cat->lightFired = r.fired;
    // 1000 ms is longer than any interval in the table, so a shot is due at once. The count still
    // follows the 100 ms tick, not this gap: at 20 ms apart five are expected, not fifty.
    cat->lastLightShot = g_now - 1000;
    // Counts the medium shots as done, so that none are still due in this tick.
    cat->mediumFired = Catapult::kMediumShots;
    g_launches.clear();
    Tick(g_now + 100);
    int32_t light = 0;
    for (const Launch& l : g_launches) light += l.weapon == Catapult::kLightWeapon ? 1 : 0;
    EXPECT_EQ(light, r.expect);
    // The counter has to move by the number launched, since the next interval is worked out from
    // the shots that remain.
    EXPECT_EQ(cat->lightFired, r.fired + r.expect);
  }
  BuildingManager::DeleteBuilding(b);
}

// Two firings from one seed scatter their shots alike, and the state hash
// follows the firing.
TEST_F(Catapults, AFiringRepeatsFromTheSameSeed) {
  CatapultServices::Installed().launchShot = [](Catapult&, int32_t weapon, const Z_Vector& from, const Z_Vector& aim,
                                                float damage) { g_launches.push_back({weapon, from, aim, damage}); };
  g_animationDone = true;
  // Seed, clock, launches and building all start afresh in here, so nothing from the first run
  // carries over into the second.
  auto run = [] {
    SynchronisedRandoms::Seed(31);
    g_launches.clear();
    g_now = 0;
    Building* b = MakeCatapult();
    Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
    cat->target = Z_Vector{60.0f, 70.0f, 0.0f, 1.0f};
    // Taken right before Fire and compared right after it, with no tick between, so the change in
    // the hash comes from Fire itself.
    const uint64_t before = CatapultManager::StateHash();
    cat->Fire(1, true);
    EXPECT_NE(CatapultManager::StateHash(), before);
    // Long enough for the whole firing.
    Tick(12000);
    std::vector<float> aims;
    for (const Launch& l : g_launches) {
      aims.push_back(l.aim.x);
      aims.push_back(l.aim.y);
    }
    BuildingManager::DeleteBuilding(b);
    return aims;
  };
  // The first run is finished before the second begins, so the two never share the random
  // sequence.
  const std::vector<float> a = run(), b = run();
  // 26 shots with an x and a y each. Without this check, two runs that launched nothing would
  // compare equal.
  EXPECT_EQ(a.size(), 52u);
  // Compared without tolerance: the same seed must give the very same floats.
  EXPECT_EQ(a, b);
}

TEST_F(Catapults, ImpactsAskForTheirBands) {
  // A band is written as a row of nine floats, with flags as 0 or 1. Rows are matched by position,
  // so the order in which the bands are created is part of what is checked.
  struct Case {
    const char* name;
    int32_t shot;
    bool networked;
    // kind, outer, duration, units, amount, fade, no gibbing, angle, force
    std::vector<std::vector<float>> bands;
  };
  // In a networked game only the heavy shot asks for bands, three in place of four. In the rows,
  // kind 2 carries an angle and a force but no amount, and kind 3 the reverse.
  const Case cases[] = {
      {"heavy, networked",
       Catapult::kHeavy,
       true,
       {{3, 15, 750, 0, 700, 1, 1, 0, 0}, {2, 15, 750, 1, 0, 1, 0, 70, 10}, {3, 15, 750, 1, 375, 1, 0, 0, 0}}},
      {"heavy",
       Catapult::kHeavy,
       false,
       {{2, 20, 750, 1, 0, 1, 0, 45, 10},
        {3, 15, 750, 1, 1000, 0, 1, 0, 0},
        {3, 20, 750, 1, 1000, 1, 1, 0, 0},
        {3, 15, 750, 0, 1000, 0, 0, 0, 0}}},
      {"medium",
       Catapult::kMedium,
       false,
       {{3, 10, 375, 1, 500, 0, 1, 0, 0},
        {3, 15, 375, 1, 500, 1, 1, 0, 0},
        {2, 10, 375, 1, 0, 1, 0, 45, 5},
        {3, 10, 375, 0, 500, 0, 0, 0, 0}}},
      {"light",
       Catapult::kLight,
       false,
       {{3, 5, 150, 1, 250, 0, 1, 0, 0},
        {3, 7, 150, 1, 200, 1, 1, 0, 0},
        {2, 4, 150, 1, 0, 1, 0, 45, 2},
        {3, 5, 150, 0, 250, 0, 0, 0, 0}}},
      {"medium, networked", Catapult::kMedium, true, {}},
      {"light, networked", Catapult::kLight, true, {}},
  };
  const Z_Vector at{30.0f, 40.0f, 2.0f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_bands.clear();
    g_networked = c.networked;
    // Called without any catapult on the map: the bands depend only on the shot, the place, the
    // player and whether the game is networked.
    Catapult::OnImpact(c.shot, at, 3);
    // Fatal, because the loop below indexes g_bands by the expected count.
    ASSERT_EQ(g_bands.size(), c.bands.size());
    for (size_t i = 0; i < c.bands.size(); ++i) {
      const CatapultBand& b = g_bands[i];
      const std::vector<float>& e = c.bands[i];
      EXPECT_EQ(b.kind, int32_t(e[0])) << i;
      EXPECT_EQ(b.player, 3);
      EXPECT_EQ(b.centre.x, at.x);
      EXPECT_EQ(b.centre.y, at.y);
      EXPECT_EQ(b.outer, e[1]) << i;
      EXPECT_EQ(b.duration, uint32_t(e[2])) << i;
      EXPECT_EQ(b.units, e[3] != 0.0f) << i;
      EXPECT_EQ(b.amount, e[4]) << i;
      EXPECT_EQ(b.fade, e[5] != 0.0f) << i;
      EXPECT_EQ(b.noGibbing, e[6] != 0.0f) << i;
      EXPECT_EQ(b.angle, e[7]) << i;
      EXPECT_EQ(b.force, e[8]) << i;
    }
  }
}

TEST_F(Catapults, ThePoolRefusesWhatItCannotTakeAndADeadBuildingEndsAFiring) {
  // A target that is not finite fires nothing.
  Building* b = MakeCatapult();
  Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
  // The shot is forced, so readiness cannot be what refuses it; only the target can.
  cat->target = Z_Vector{std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 1.0f};
  cat->Fire(0, true);
  EXPECT_EQ(cat->phase, Catapult::kIdle);
  // Not ready, not forced: nothing.
  cat->target = Z_Vector{50.0f, 50.0f, 0.0f, 1.0f};
  cat->readiness = Catapult::kReloading;
  cat->Fire(0, false);
  EXPECT_EQ(cat->phase, Catapult::kIdle);
  // A firing whose building dies ends at once.
  cat->Fire(0, true);
  ASSERT_EQ(cat->phase, Catapult::kLaunch);
  b->Kill();
  // The firing is checked after one update, in which the manager meets the dead building.
  Tick(100);
  EXPECT_EQ(cat->phase, Catapult::kIdle);
  BuildingManager::DeleteBuilding(b);

  // Ten records: the eleventh catapult building goes without.
  std::vector<Building*> all;
  // Types 39 and 40 alternate, and both take a record. The last building stands at x = 160, still
  // on the map.
  for (int i = 0; i < 11; ++i) all.push_back(MakeCatapult(10.0f + 15.0f * float(i), 150.0f, i % 2 ? 40 : 39));
  EXPECT_EQ(CatapultManager::ActiveCount(), 10u);
  // The building itself is still created; it only has no catapult record.
  EXPECT_EQ(CatapultManager::ForBuilding(all[10]->GetHandle()), nullptr);
  // Giving back 3 before 1 mixes up the order of the free records, so that Reset has an order to
  // restore.
  BuildingManager::DeleteBuilding(all[3]);
  BuildingManager::DeleteBuilding(all[1]);
  CatapultManager::Reset();
  EXPECT_EQ(CatapultManager::ActiveCount(), 0u);
  // Ids run from 0 to 9; these two lie just outside on either side.
  EXPECT_EQ(CatapultManager::TakeById(-1), nullptr);
  EXPECT_EQ(CatapultManager::TakeById(10), nullptr);
  ASSERT_NE(CatapultManager::TakeById(4), nullptr);
  // The first call took record 4 off the free list, so it cannot be taken again.
  EXPECT_EQ(CatapultManager::TakeById(4), nullptr);
  // The free list is in index order again: the next building takes record 0.
  Building* next = MakeCatapult(100.0f, 60.0f);
  EXPECT_EQ(CatapultManager::ForBuilding(next->GetHandle())->index, 0);
}

// The shot the firing animation throws up holds the launch phase while it
// climbs; above 100 units it is removed, and a shot whose projectile is gone
// or reused no longer holds anything.
TEST_F(Catapults, TheVisibleShotHoldsTheLaunchUntilItIsHighOrGone) {
  g_animationDone = true;
  Building* b = MakeCatapult();
  Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
  cat->target = Z_Vector{40.0f, 40.0f, 0.0f, 1.0f};
  cat->Fire(0, true);
  // Called by hand here, in place of the firing animation.
  cat->LaunchVisibleShot(2);
  ASSERT_EQ(g_shots.size(), 1u);
  Tick(100);
  EXPECT_EQ(cat->phase, Catapult::kLaunch) << "the shot is still low";
  // The limit itself does not count as high: at 100 the shot is kept, at 100.5 it goes.
  g_shots[0].z = 100.0f;
  Tick(200);
  EXPECT_EQ(cat->phase, Catapult::kLaunch) << "100 units up is still followed";
  g_shots[0].z = 100.5f;
  Tick(300);
  EXPECT_EQ(g_removedShots, std::vector<uint32_t>{g_shots[0].id});
  EXPECT_EQ(cat->visibleShot, Catapult::kNoShot);
  // The shot went in the tick before; by the end of this one the launch phase is over.
  Tick(400);
  EXPECT_EQ(cat->phase, Catapult::kFlight);
  BuildingManager::DeleteBuilding(b);

  // A projectile that went (or was reused) counts as gone; a firing that
  // ends early removes a shot still flying.
  g_now = 0;
  b = MakeCatapult();
  cat = CatapultManager::ForBuilding(b->GetHandle());
  cat->target = Z_Vector{40.0f, 40.0f, 0.0f, 1.0f};
  cat->Fire(0, true);
  cat->LaunchVisibleShot(0);
  // From now on shotHeight finds no live shot with this id.
  g_shots.back().live = false;
  Tick(200);
  EXPECT_EQ(cat->phase, Catapult::kFlight);
  // Still the one removal from the first half: a shot that is already gone is not removed again.
  EXPECT_EQ(g_removedShots.size(), 1u);
  cat->visibleShot = Catapult::kNoShot;
  // Put back into the launch phase by hand, so that a new shot can be in the air when the building
  // dies.
  cat->phase = Catapult::kLaunch;
  cat->LaunchVisibleShot(0);
  b->Kill();
  Tick(300);
  EXPECT_EQ(cat->phase, Catapult::kIdle);
  // This is the third shot of the test, id 11, and it was still live when the firing ended.
  EXPECT_EQ(g_removedShots.back(), g_shots.back().id);
  BuildingManager::DeleteBuilding(b);
}

// The heavy impact's cue: in cinematic mode the game runs at 10 percent from
// 500 to 1000 ms after it, with the impact sound swapped for the cinematic
// one; the cue goes to the shooter's firing catapult whose target is nearest.
TEST_F(Catapults, TheCinematicSlowMotionRunsFromHalfToOneSecondAndNeverOutlivesItsCatapult) {
  // The shots fly (and land) elsewhere: only the impact made here lands.
  CatapultServices::Installed().launchShot = [](Catapult&, int32_t weapon, const Z_Vector& from, const Z_Vector& aim,
                                                float damage) { g_launches.push_back({weapon, from, aim, damage}); };
  g_animationDone = true;
  CatapultManager::SetCinematicMode(true);
  Building* near = MakeCatapult(100.0f, 100.0f);
  Building* far = MakeCatapult(150.0f, 150.0f);
  Catapult* a = CatapultManager::ForBuilding(near->GetHandle());
  Catapult* c = CatapultManager::ForBuilding(far->GetHandle());
  // The impact at (85, 31) lies about 5 units from c's target and 55 from a's. The building of a
  // is the nearer one, though, so choosing by building instead of target would pick the wrong
  // catapult.
  a->target = Z_Vector{30.0f, 30.0f, 0.0f, 1.0f};
  c->target = Z_Vector{90.0f, 30.0f, 0.0f, 1.0f};
  a->Fire(1, true);
  c->Fire(1, true);
  Tick(4500);
  ASSERT_EQ(a->phase, Catapult::kBombardment);
  ASSERT_EQ(c->phase, Catapult::kBombardment);
  const uint32_t impactAt = g_now;
  Catapult::OnHeavyImpact(Z_Vector{85.0f, 31.0f, 0.0f, 1.0f}, 1);
  EXPECT_EQ(a->cueRunning, 0);
  ASSERT_EQ(c->cueRunning, 1);
  // Fatal, because the handles are used as handle - 1 to index g_sounds below.
  ASSERT_NE(c->impactSound, 0u);
  ASSERT_NE(c->cinematicSound, 0u);
  EXPECT_EQ(g_sounds[c->impactSound - 1].id, Catapult::kImpactSound);
  // The cinematic sound starts at the impact but is held paused until the slow motion begins.
  EXPECT_TRUE(g_sounds[c->cinematicSound - 1].paused);
  struct Step {
    uint32_t after;
    int32_t speed;
    bool slowMotion;
  };
  // Both ends are passed, not reached: 500 is still full speed and 501 slow, 1000 still slow and
  // 1001 full speed again.
  for (const Step& st : {Step{500, 100, false}, Step{501, 10, true}, Step{1000, 10, true}, Step{1001, 100, false}}) {
    // Steps of 1 ms, as a longer tick could not tell 500 from 501.
    Tick(impactAt + st.after, 1);
    EXPECT_EQ(g_speed, st.speed) << st.after;
    EXPECT_EQ(CatapultManager::SlowMotion(), st.slowMotion) << st.after;
    if (st.after == 501) {
      EXPECT_TRUE(g_sounds[c->impactSound - 1].paused);
      EXPECT_FALSE(g_sounds[c->cinematicSound - 1].paused);
      // Small impacts are silent while it runs.
      const size_t before = g_sounds.size();
      Catapult::OnLightImpact(Z_Vector{80.0f, 30.0f, 0.0f, 1.0f}, 1);
      EXPECT_EQ(g_sounds.size(), before);
    }
  }
  // The impact sound goes on where it was paused once the slow motion is over.
  EXPECT_FALSE(g_sounds[c->impactSound - 1].paused);
  EXPECT_EQ(c->cueRunning, 0);

  // Removed, reset or ended during the slow motion: full speed again.
  BuildingManager::DeleteBuilding(near);
  BuildingManager::DeleteBuilding(far);
  for (const char* way : {"removed", "reset", "killed"}) {
    SCOPED_TRACE(way);
    Building* b = MakeCatapult(150.0f, 150.0f);
    c = CatapultManager::ForBuilding(b->GetHandle());
    c->target = Z_Vector{90.0f, 30.0f, 0.0f, 1.0f};
    c->Fire(1, true);
    Tick(g_now + 4500);
    ASSERT_EQ(c->phase, Catapult::kBombardment);
    Catapult::OnHeavyImpact(c->target, 1);
    // 600 ms after the impact lies inside the window of 500 to 1000, so the game is slow when the
    // catapult is taken away.
    Tick(g_now + 600, 50);
    ASSERT_EQ(g_speed, 10);
    // The third letter tells removed from reset, and the first one picks out killed.
    if (way[0] == 'r' && way[2] == 'm') BuildingManager::DeleteBuilding(b);
    if (way[0] == 'r' && way[2] == 's') CatapultManager::Reset();
    if (way[0] == 'k') {
      b->Kill();
      // One millisecond on, the window is still open, so full speed can only come from the death.
      Tick(g_now + 1, 1);
    }
    EXPECT_EQ(g_speed, 100);
    EXPECT_FALSE(CatapultManager::SlowMotion());
    // Only the removed building is already gone; the other two ways leave it to be deleted here.
    if (way[0] != 'r' || way[2] != 'm') BuildingManager::DeleteBuilding(b);
    // Set again for the next round, so that it does not depend on how this one ended.
    CatapultManager::SetCinematicMode(true);
  }
  // With no firing catapult of the shooter, the bands and scorches fall alike.
  g_bands.clear();
  g_scorches.clear();
  // No catapult is left by now, yet the impact brings the four bands of a local heavy shot and
  // both scorches.
  Catapult::OnHeavyImpact(Z_Vector{10.0f, 10.0f, 0.0f, 1.0f}, 5);
  EXPECT_EQ(g_bands.size(), 4u);
  EXPECT_EQ(g_scorches, (std::vector<std::pair<int32_t, float>>{{64, 15.0f}, {65, 8.0f}}));
}

TEST_F(Catapults, ImpactsShakeTheLocalCameraByKindSightAndDistance) {
  // Static, so that the hooks can read them without a capture.
  static bool seen, onScreen;
  CatapultServices& s = CatapultServices::Installed();
  s.inLocalSight = [](const Z_Vector&) { return seen; };
  s.onScreen = [](const Z_Vector&) { return onScreen; };
  // With the camera at the origin and the impacts on the x axis, a case's distance is the distance
  // to the camera.
  s.cameraTarget = [](Z_Vector& out) {
    out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
    return true;
  };
  struct Case {
    int32_t shot;
    float distance;
    bool seen, onScreen, cinematic;
    float strength, duration;  // 0: no shake
  };
  // At 25 units off screen the factor is 1 - 0.45 = 0.55, so the heavy strength of 3 falls to
  // 1.65; at 35 nothing is left. On screen, distance does not weaken it. Light shots, unseen
  // impacts and cinematic mode give no shake.
  const Case cases[] = {
      {Catapult::kHeavy, 10.0f, true, false, false, 3.0f, 2.0f},
      {Catapult::kHeavy, 25.0f, true, false, false, 3.0f * (1.0f - 225.0f * 0.002f), 2.0f},
      {Catapult::kHeavy, 35.0f, true, false, false, 0.0f, 0.0f},
      {Catapult::kHeavy, 35.0f, true, true, false, 3.0f, 2.0f},
      {Catapult::kMedium, 10.0f, true, false, false, 2.0f, 1.0f},
      {Catapult::kLight, 1.0f, true, true, false, 0.0f, 0.0f},
      {Catapult::kHeavy, 10.0f, false, true, false, 0.0f, 0.0f},
      {Catapult::kHeavy, 10.0f, true, true, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shot) + " at " + std::to_string(c.distance));
    seen = c.seen;
    onScreen = c.onScreen;
    CatapultManager::SetCinematicMode(c.cinematic);
    // Read back only if there is a shake; what ShakeFor leaves in them otherwise is not checked.
    float strength = -1.0f, duration = -1.0f;
    const bool shakes = Catapult::ShakeFor(c.shot, Z_Vector{c.distance, 0.0f, 0.0f, 1.0f}, strength, duration);
    EXPECT_EQ(shakes, c.strength > 0.0f);
    if (shakes) {
      EXPECT_FLOAT_EQ(strength, c.strength);
      EXPECT_EQ(duration, c.duration);
    }
  }
}

// The wind-down waits for the impact sound in a local game; a sound that
// never started (audio off) and a networked game wait for nothing.
TEST_F(Catapults, TheWindDownWaitsOnlyForImpactSoundsThatPlay) {
  CatapultServices::Installed().launchShot = [](Catapult&, int32_t weapon, const Z_Vector& from, const Z_Vector& aim,
                                                float damage) { g_launches.push_back({weapon, from, aim, damage}); };
  g_animationDone = true;
  struct Case {
    bool audio, networked, waits;
  };
  for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    SCOPED_TRACE(std::to_string(c.audio) + std::to_string(c.networked));
    g_now = 0;
    g_audioOn = c.audio;
    g_networked = c.networked;
    Building* b = MakeCatapult();
    Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
    cat->target = Z_Vector{40.0f, 40.0f, 0.0f, 1.0f};
    cat->Fire(0, true);
    Tick(5000);
    ASSERT_EQ(cat->phase, Catapult::kBombardment);
    // The recorded shots never land, so the impact that starts the sound is made by hand.
    Catapult::OnHeavyImpact(cat->target, 0);
    // The cue runs in all three cases, even if no sound could start.
    EXPECT_EQ(cat->cueRunning, 1);
    // The bombardment had begun by 5000 and lasts 5000 ms, so by now only the impact sound can
    // still hold the wind-down.
    Tick(10500);
    EXPECT_EQ(cat->phase, c.waits ? Catapult::kWindDown : Catapult::kIdle);
    if (c.waits) {
      // Plays the sound's natural end; the next tick may then finish the firing.
      g_sounds[cat->impactSound - 1].playing = false;
      Tick(10600);
      EXPECT_EQ(cat->phase, Catapult::kIdle);
    }
    // The incoming whistle was started at the target and stopped by now.
    if (c.audio) {
      EXPECT_EQ(g_sounds.front().id, Catapult::kIncomingSound);
      EXPECT_FALSE(g_sounds.front().playing);
    }
    g_sounds.clear();
    BuildingManager::DeleteBuilding(b);
  }
}

// The catapult game's countdown: the lock's 420 s, then the 60 s reload,
// then 0; never below 0; off for a catapult of player 9 once unlocked.
TEST_F(Catapults, TheCountdownShowsTheLockThenTheReloadAndNeverGoesBelowZero) {
  // -5 is a value the countdown is not expected to show, so finding it unchanged proves that the
  // hook was not called.
  static int32_t shown = -5;
  CatapultServices::Installed().setCountdown = [](int32_t ms) { shown = ms; };
  g_gameType = 0;
  Building* b = MakeCatapult();
  CatapultManager::UpdateCountdown(0);
  EXPECT_EQ(shown, -5) << "outside the catapult game there is none";
  BuildingManager::DeleteBuilding(b);
  g_gameType = 4;
  g_animationDone = true;
  b = MakeCatapult();
  struct Step {
    uint32_t at;
    int32_t countdown;
  };
  // At 420000 the lock has run down to 0. The reload starts in the tick at 420100, so its 60000
  // count from there: 30000 are left at 450100 and 0 at 480100. Loading and loaded both stay at 0.
  for (const Step& st : {Step{0, 420000}, Step{100000, 320000}, Step{420000, 0}, Step{420100, 60000},
                         Step{450100, 30000}, Step{480100, 0}, Step{480200, 0}, Step{481000, 0}}) {
    Tick(st.at);
    CatapultManager::UpdateCountdown(g_now);
    EXPECT_EQ(shown, st.countdown) << st.at;
  }
  Catapult* cat = CatapultManager::ForBuilding(b->GetHandle());
  EXPECT_EQ(cat->readiness, Catapult::kLoaded);
  // A catapult of player 9 shows none once unlocked; while locked it still counts.
  cat->ResetReadiness(g_now);
  // The checks below go on using cat, so the record has to stay with the building when it changes
  // owner.
  BuildingManager::MorphBuilding(b, 39, 9, false);
  CatapultManager::UpdateCountdown(g_now);
  EXPECT_EQ(shown, -1);
  cat->readiness = Catapult::kLocked;
  // Locked for 1000 ms of its 420000, which leaves the 419000 expected below.
  cat->readinessStart = g_now - 1000;
  CatapultManager::UpdateCountdown(g_now);
  EXPECT_EQ(shown, 419000);
}

}  // namespace catapult_test
