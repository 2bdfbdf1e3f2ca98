// The selection cheer on the unit manager's fixture: a player's selection,
// the cheer's values, the streak values, and recorders for what the cheer
// schedules and plays.
#include "units/SelectionCheer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/units/UnitManagerFixture.h"
#include "units/UnitTickServices.h"

namespace {

// One record shape serves all five recorders, so a field's meaning depends on the list. `unit`
// holds a unit handle for animations, a type number cast to a handle for speeches, and kNone for
// the sounds. `volume` is a filler 0 for animations and 1 for positioned sounds, and `due` is 0
// for sounds played at once.
struct Scheduled {
  uint32_t due;
  int32_t what;  // animation, sound or speech event
  float volume;
  ObjectHandle unit;
};

// Kept in a global because the service hooks are lambdas without captures and can reach the test's
// state no other way.
struct CheerWorld {
  std::vector<ObjectHandle> selection;
  std::vector<Scheduled> animations, sounds, speeches, typeSounds, played;
  bool camera = false;
  Z_Vector eye{0.0f, 0.0f, 0.0f, 1.0f};
};
CheerWorld g_cheer;

constexpr int32_t kStreakMaximum = 4;
// The clock never advances during a test, so two runs in a row happen at the same game time.
constexpr int32_t kNow = 5000;

// The numbers sit close together so that small groups cross them: three units within 10 of each
// other just make a group, and delays fall between 100 and 500 after the present time.
bool Values(int32_t, SelectionCheer::Values& v) {
  v.minimumGroupSize = 3;
  v.radius = 10.0f;
  v.streakMaximum = kStreakMaximum;
  v.minimumGroupVolume = 0.5f;
  v.minimumTypeVolume = 0.2f;
  v.groupShoutThreshold = 3;
  v.typeShoutThresholds[0] = 2;
  v.typeShoutThresholds[1] = 3;
  v.typeShoutThresholds[2] = 4;
  v.delayBase = 100;
  v.delaySpread = 400;
  v.sideShout = 77;
  return true;
}

class SelectionCheerTest : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    // Clears the selection and recorders left by the previous test, since the global outlives the
    // fixture.
    g_cheer = CheerWorld{};
    UnitServices::Get().gameTime = [] { return uint32_t(kNow); };
    // The window opens at 0 so that a second hit at the unchanged game time still continues a
    // streak.
    UnitTickServices::Get().streakValues = [](UnitTickServices::StreakValues& v) {
      v.firstWindow = 0.0f;
      v.lastWindow = 1000.0f;
      v.minCount = 2;
      v.maxCount = kStreakMaximum;
      return true;
    };
    SelectionCheer::Services& s = SelectionCheer::Get();
    // Only player 0 has a selection; an index past its end gives kNone.
    s.selectedUnit = [](int32_t player, uint32_t i) {
      return player == 0 && i < g_cheer.selection.size() ? g_cheer.selection[i] : object_handle::kNone;
    };
    s.ownUnitsOnly = [] { return true; };
    s.values = Values;
    // The sound number encodes its origin: type times ten plus the size index, so an expectation
    // can tell both the type and the chosen shout.
    s.typeShouts = [](int32_t type, int32_t out[4]) {
      for (int i = 0; i < 4; ++i) out[i] = 1000 + 10 * type + i;
      return true;
    };
    // With `camera` false the eye is reported as unavailable, and the volumes stay unscaled.
    s.cameraEye = [](Z_Vector& eye) {
      eye = g_cheer.eye;
      return g_cheer.camera;
    };
    s.scheduleUnitAnimation = [](uint32_t due, ObjectHandle unit, int32_t animation, bool) {
      g_cheer.animations.push_back({due, animation, 0.0f, unit});
    };
    s.schedulePositionedSound = [](uint32_t due, const Z_Vector&, int32_t sound) {
      g_cheer.sounds.push_back({due, sound, 1.0f, object_handle::kNone});
    };
    s.scheduleSpeech = [](uint32_t due, int32_t event, int32_t type, float volume) {
      g_cheer.speeches.push_back({due, event, volume, ObjectHandle(type)});
    };
    s.scheduleSound = [](uint32_t due, int32_t sound, float volume) {
      g_cheer.typeSounds.push_back({due, sound, volume, object_handle::kNone});
    };
    s.playSound = [](int32_t sound, float volume) { g_cheer.played.push_back({0, sound, volume, object_handle::kNone}); };
  }
  void TearDown() override {
    SelectionCheer::Reset();
    // Cleared separately because this hook belongs to the tick services, not to the cheer's own.
    UnitTickServices::Get().streakValues = nullptr;
    UnitManagerTest::TearDown();
  }
  // Selection order is creation order, and the tests rely on it when they index the recorded
  // events.
  Unit* Selected(int32_t type, float x, float y, int32_t owner = 0) {
    Unit* u = Create(type, owner, x, y);
    if (u) g_cheer.selection.push_back(u->GetHandle());
    return u;
  }
  // The counter runs on across calls, so tests compare the difference before and after a run.
  static uint32_t Draws() { return SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>().DrawCount(); }
};

TEST_F(SelectionCheerTest, BelowTheMinimumGroupSizeNothingHappens) {
  Selected(kSoldier, 100, 100);
  Selected(kSoldier, 102, 100);
  EXPECT_FALSE(SelectionCheer::HasEnoughSelected(0));
  // The third unit meets the minimum of 3 exactly, so the limit is inclusive.
  Selected(kSoldier, 104, 100);
  EXPECT_TRUE(SelectionCheer::HasEnoughSelected(0));
}

TEST_F(SelectionCheerTest, OnlyUnitsWithEnoughSelectedNeighboursCheerAndEachDrawIsCounted) {
  // A cluster of three (two soldiers, a worker), a pair far away, and an
  // enemy in the selection beside the cluster, which does not take part.
  Unit* a = Selected(kSoldier, 100, 100);
  Unit* b = Selected(kWorker, 104, 100);
  // The furthest pair in the cluster is this unit and the worker, about 8.9 apart, so all three
  // lie within the radius of 10 of one another. Each reaches the minimum of 3 only by counting
  // itself.
  Unit* c = Selected(kSoldier, 100, 108);
  Unit* far1 = Selected(kSoldier, 300, 300);
  Selected(kSoldier, 302, 300);
  Selected(kSoldier, 101, 101, 1);
  const uint32_t draws = Draws();
  SelectionCheer::Run(0);

  std::vector<ObjectHandle> cheered;
  for (const Scheduled& s : g_cheer.animations) {
    cheered.push_back(s.unit);
    EXPECT_EQ(s.what, SelectionCheer::kCheerAnimation);
    EXPECT_GE(s.due, uint32_t(kNow + 100));
    EXPECT_LE(s.due, uint32_t(kNow + 500));
  }
  EXPECT_EQ(cheered, (std::vector<ObjectHandle>{ObjectHandle(a->GetHandle()), ObjectHandle(b->GetHandle()),
                                               ObjectHandle(c->GetHandle())}));
  // A unit whose group is too small gains no streak hit either.
  EXPECT_EQ(far1->streak.count, 0);
  ASSERT_EQ(g_cheer.sounds.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_cheer.sounds[i].what, SelectionCheer::kCheerSound);
    // Sound and animation share one delay, which is why a cheering unit costs a single draw.
    EXPECT_EQ(g_cheer.sounds[i].due, g_cheer.animations[i].due);
  }
  // One draw per cheer, two per unit type (soldiers, then the worker).
  EXPECT_EQ(Draws() - draws, 3u + 2u * 2u);
  ASSERT_EQ(g_cheer.speeches.size(), 2u);
  EXPECT_EQ(g_cheer.speeches[0].unit, ObjectHandle(kSoldier));
  EXPECT_EQ(g_cheer.speeches[0].what, SelectionCheer::kGroupShoutSmall);  // two soldiers, threshold 3
  EXPECT_EQ(g_cheer.speeches[1].unit, ObjectHandle(kWorker));
  // The type shouts by group size: two soldiers (second sound), one worker (first).
  ASSERT_EQ(g_cheer.typeSounds.size(), 2u);
  EXPECT_EQ(g_cheer.typeSounds[0].what, 1000 + 10 * kSoldier + 1);
  EXPECT_EQ(g_cheer.typeSounds[1].what, 1000 + 10 * kWorker + 0);
  // Each type handled once: the streak windows' flags are cleared.
  EXPECT_EQ(a->streak.counting + b->streak.counting + c->streak.counting, 0);
  // The side's shout plays at once.
  ASSERT_EQ(g_cheer.played.size(), 1u);
  EXPECT_EQ(g_cheer.played[0].what, 77);
}

TEST_F(SelectionCheerTest, TheCameraThirtyFiveUnitsAwayScalesTheVolumesByThreeQuarters) {
  Selected(kSoldier, 100, 100);
  Selected(kSoldier, 102, 100);
  Selected(kSoldier, 104, 100);
  // Streak 1 of 4 for each: e = 0.25; volume 1 = 0.5 + 0.5 x 0.25, volume 2 = 0.2 + 0.8 x 0.25.
  const float near1 = 0.625f, near2 = 0.4f;
  SelectionCheer::Run(0);
  ASSERT_EQ(g_cheer.speeches.size(), 1u);
  EXPECT_FLOAT_EQ(g_cheer.speeches[0].volume, near1);
  EXPECT_FLOAT_EQ(g_cheer.typeSounds[0].volume, near2);
  EXPECT_EQ(g_cheer.speeches[0].what, SelectionCheer::kGroupShoutLarge);

  // Again with the camera's eye 35 units from the centre (102, 100): within
  // the window the second hit counts, so the streaks are 2 of 4 now.
  const std::vector<ObjectHandle> selection = g_cheer.selection;
  g_cheer = CheerWorld{};
  g_cheer.selection = selection;
  g_cheer.camera = true;
  // The distance is taken along the ground, 135 - 100 = 35; the eye's height of 40 does not add to
  // it.
  g_cheer.eye = Z_Vector{102.0f, 135.0f, 40.0f, 1.0f};
  SelectionCheer::Run(0);
  ASSERT_EQ(g_cheer.speeches.size(), 1u);
  // Streak 2 of 4 gives 0.75 before the camera and 0.5625 after it; the type shout goes from 0.6
  // to 0.45.
  EXPECT_FLOAT_EQ(g_cheer.speeches[0].volume, (0.5f + 0.5f * 0.5f) * 0.75f);
  EXPECT_FLOAT_EQ(g_cheer.typeSounds[0].volume, (0.2f + 0.8f * 0.5f) * 0.75f);
  // 35 is midway between 10, where the volume is full, and 60, where it is half, so the factor is
  // midway too.
  EXPECT_FLOAT_EQ(SelectionCheer::CameraFactor(35.0f), 0.75f);
  EXPECT_FLOAT_EQ(SelectionCheer::CameraFactor(10.0f), 1.0f);
  EXPECT_FLOAT_EQ(SelectionCheer::CameraFactor(60.0f), 0.5f);
}

TEST_F(SelectionCheerTest, AUnitReachingTheStreakMaximumCheersWithItsOwnSound) {
  Unit* a = Selected(kSoldier, 100, 100);
  Selected(kSoldier, 102, 100);
  Selected(kSoldier, 104, 100);
  // One hit short of the maximum: the run raises this unit from 3 to 4, while the other two only
  // reach 1 and keep the ordinary sound.
  a->streak.count = kStreakMaximum - 1;
  // The streak must have a start inside the window, or the next hit would not continue it; here
  // the elapsed time is 0.
  a->streak.start = kNow;
  SelectionCheer::Run(0);
  ASSERT_EQ(g_cheer.sounds.size(), 3u);
  EXPECT_EQ(g_cheer.sounds[0].what, SelectionCheer::kStreakAtMaximumSound);
  EXPECT_EQ(g_cheer.sounds[1].what, SelectionCheer::kCheerSound);
  EXPECT_EQ(g_cheer.sounds[2].what, SelectionCheer::kCheerSound);
}

}  // namespace
