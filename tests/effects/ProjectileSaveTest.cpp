/*
 * Checks that projectile simulation state comes out the same in two processes, at different frame
 * rates and after a save and load. Script drives the engine by launching and ticking the types
 * from Mixed, and it needs Use first, which builds the archive, seeds sync_ and starts the engine.
 * The results are compared as hashes or saved bytes that take in the generator too where later
 * draws matter. The save tests then cut, patch or rebuild those bytes and load them back.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "tests/effects/ProjectileTestSupport.h"

namespace {

using namespace projectile_test;

// A stone that bounces, an arrow, a homing shot and a wobbling
// ground-runner: every draw the simulation makes.
std::vector<kit::ProjectileDesc> Mixed() {
  // Script launches types 0 to 5, so the demo set has to hold at least six for all of them to fly.
  // Only types 0 and 2 are changed here.
  std::vector<kit::ProjectileDesc> types = kit::DemoProjectiles();
  types[0].motion[0].spread = 0.2f;
  types[2].defaultImpact.damping[1] = 0.3f;
  types[2].hitLimit[1] = 5;
  kit::ProjectileTransformDesc t;
  t.spinASpeed[0] = 100.0f;
  t.spinASpeed[1] = 50.0f;
  t.spinAAxisScatter[0] = 1.0f;
  t.offsetScatter[1] = 0.5f;
  t.wobbleAmplitude[0] = 0.2f;
  t.wobbleAmplitude[1] = 0.1f;
  t.wobbleRate[0] = 200;
  t.wobbleRate[1] = 100;
  t.time = 1000.0f;
  types[2].transform.push_back(t);
  return types;
}

class ProjectileLockstep : public ProjectileFixture {
 protected:
  // Scripted launches; frames (frames per second, 0 for none) between ticks of 100 ms.
  void Script(uint32_t fps, uint32_t until = 6000) {
    // Use resets g_log, so the ground plane is switched on here, after it.
    g_log.groundPlane = true;
    uint32_t frame = 0;
    for (uint32_t t = 0; t <= until; t += 100) {
      // Rounds of launches start at 0, 700, 1400 and so on; up to 6000 that is 9 rounds of 6, or
      // 54 launches.
      if (t % 700 == 0) {
        for (int32_t type = 0; type < 6; ++type) {
          // Gives each type and round its own path: at t = 700, type 2 has s = 2.7, so its points
          // are (22.7, 2.3, 0) and (2.7, 1.35, 2).
          const float s = float(t) * 0.001f + float(type);
          ProjectileEngine::Launch(type, t, P(20.0f + s, 5.0f - s, 0.0f), P(s, 0.5f * s, 2.0f));
        }
      }
      ProjectileEngine::Tick(t);
      // The frame counter runs on across ticks, so no frame is repeated. At 60 frames per second
      // the tick at 0 is followed by updates at 0, 16, 33, 50, 66 and 83; the one at 100 waits for
      // the next tick.
      if (fps)
        for (; frame * 1000 / fps < t + 100; ++frame) ProjectileEngine::UpdatePresentation(frame * 1000 / fps);
    }
  }
};

TEST_F(ProjectileLockstep, TwoProcessesComputeTheSameState) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Forking before Use makes each process build its own archive, type table and engine.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Use(Mixed());
    Script(0);
    const uint64_t h = StateHash(sync_);
    const bool ok = write(fds[1], &h, sizeof h) == ssize_t(sizeof h);
    // _exit keeps the child from running the fixture's teardown and the rest of the test program.
    _exit(ok ? 0 : 1);
  }
  Use(Mixed());
  Script(0);
  EXPECT_GT(ProjectileEngine::LiveCount(), 0u);
  uint64_t theirs = 0;
  // Blocks until the child has written its hash. Those 8 bytes fit in the pipe's buffer, so the
  // child need not wait for this read.
  ASSERT_EQ(read(fds[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(StateHash(sync_), theirs);
}

TEST_F(ProjectileLockstep, TheFrameRateNeverReachesTheSimulation) {
  std::vector<uint64_t> hashes;
  for (uint32_t fps : {0u, 20u, 60u, 144u}) {
    Use(Mixed());
    Script(fps);
    EXPECT_GT(g_log.launched, 0);
    // The presentation copies may differ with the frame rate, so only the simulation records and
    // the generator are hashed. Use seeds the generator anew on each pass.
    hashes.push_back(SimulationHash(sync_));
    // The next Use replaces the archive and starts the engine again, so it is shut down first,
    // after the hash is taken.
    ProjectileEngine::Shutdown();
  }
  for (uint64_t h : hashes) EXPECT_EQ(h, hashes[0]);
}

using ProjectileSave = ProjectileLockstep;

std::vector<uint8_t> Saved() {
  Z_ByteWriter w;
  ProjectileEngine::Save(w);
  return w.Bytes();
}

// Loading draws from sync_, so a test that compares what follows two loads must put the generator
// back before each.
bool LoadBytes(const std::vector<uint8_t>& bytes) {
  Z_ByteReader in(bytes.data(), bytes.size());
  return ProjectileEngine::Load(in);
}

TEST_F(ProjectileSave, MidFlightRestoresTheFieldsAndTwoLoadsContinueAlike) {
  Use(Mixed());
  Script(60, 2000);
  ProjectileInstance* p = ProjectileEngine::Live(0);
  ASSERT_NE(p, nullptr);
  // Filled by hand so that non-empty lists and a nonzero step go through the save, whatever the
  // script produced.
  p->candidates = {4, 5};
  p->struckHandles = {9};
  p->chainStep = 2;
  const Z_Vector position = p->position, velocity = p->velocity;
  const uint32_t state = p->state, age = p->age, id = p->id, live = ProjectileEngine::LiveCount();
  const std::vector<uint8_t> bytes = Saved();
  // A load starts the key states again with new draws: each load below
  // starts from the same generator state, as every machine would.
  const Z_Random start = sync_;

  ASSERT_TRUE(LoadBytes(bytes));
  ASSERT_EQ(ProjectileEngine::LiveCount(), live);
  // Fetched again because the load rebuilds the live projectiles; the old pointer must not be
  // used.
  p = ProjectileEngine::Live(0);
  EXPECT_EQ(p->position, position);
  EXPECT_EQ(p->velocity, velocity);
  EXPECT_EQ(p->state, state);
  EXPECT_EQ(p->age, age);
  EXPECT_EQ(p->id, id);
  EXPECT_EQ(p->chainStep, 2u);
  EXPECT_EQ(p->candidates, (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(p->struckHandles, (std::vector<uint32_t>{9}));
  EXPECT_EQ(p->link->link, p);
  EXPECT_EQ(Saved(), bytes);  // what was loaded saves the same again

  sync_ = start;
  ASSERT_TRUE(LoadBytes(bytes));
  // Goes on from the script's last tick at 2000, without new launches.
  Run(2100, 4000, 100);
  const uint64_t first = SimulationHash(sync_);
  sync_ = start;
  ASSERT_TRUE(LoadBytes(bytes));
  Run(2100, 4000, 100);
  EXPECT_EQ(SimulationHash(sync_), first);
}

// The records leave out the homing radius and the key states: a load starts
// the keys again with new draws. Kept beside the records and put back, each
// flight stands in its keys as it was saved. A key's place past its track is
// refused.
TEST_F(ProjectileSave, TheKeptKeyStatesAndHomingRadiusComeBackOverTheRestartedKeys) {
  Use(Mixed());
  Script(0, 2000);
  const uint32_t live = ProjectileEngine::LiveCount();
  ASSERT_GT(live, 0u);
  // As a launch at a unit sets it from the weapon's projectile record.
  for (uint32_t i = 0; i < live; ++i) ProjectileEngine::Live(i)->homingRadius = 2.5f;
  const std::vector<uint8_t> bytes = Saved();
  auto keyStates = [] {
    Z_ByteWriter w;
    for (uint32_t i = 0; i < ProjectileEngine::LiveCount(); ++i) ProjectileEngine::Live(i)->WriteKeyState(w);
    return w.Bytes();
  };
  const std::vector<uint8_t> kept = keyStates();

  ASSERT_TRUE(LoadBytes(bytes));
  ASSERT_EQ(ProjectileEngine::LiveCount(), live);
  EXPECT_NE(keyStates(), kept);  // restarted: first keys, new draws, the default radius
  Z_ByteReader in(kept.data(), kept.size());
  // The kept states carry no projectile id: they match by position, so the load must keep the live
  // order.
  for (uint32_t i = 0; i < live; ++i) {
    ProjectileInstance::KeyState k;
    ASSERT_TRUE(ProjectileInstance::ReadKeyState(in, k)) << i;
    ASSERT_TRUE(ProjectileEngine::Live(i)->ApplyKeyState(k)) << i;
  }
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(keyStates(), kept);
  EXPECT_EQ(ProjectileEngine::Live(0)->homingRadius, 2.5f);

  ProjectileInstance* p = ProjectileEngine::Live(0);
  // One place at a time is out of range while the rest keep their defaults. The radius of 7 would
  // show if a refused state were applied in part.
  for (int32_t ProjectileInstance::KeyState::*place :
       {&ProjectileInstance::KeyState::motionKey, &ProjectileInstance::KeyState::visualNext,
        &ProjectileInstance::KeyState::transformKey}) {
    ProjectileInstance::KeyState past;
    past.homingRadius = 7.0f;
    past.*place = 99;
    EXPECT_FALSE(p->ApplyKeyState(past));
    EXPECT_EQ(p->homingRadius, 2.5f);
  }
}

TEST_F(ProjectileSave, VersionOneRecordsLoad) {
  Use(Mixed());
  ProjectileEngine::Launch(2, 0, P(10, 0, 0), P(0, 0, 1));
  ProjectileEngine::Tick(100);
  const std::vector<uint8_t> v2 = Saved();
  // One projectile: {version, count, type index}, the record, present 1, the
  // type index, the presentation record, present 0, two empty struck lists.
  Z_ByteWriter one;
  ProjectileEngine::Live(0)->WriteRecord(one);
  const size_t record = one.Size();
  const size_t sim = 12, shown = sim + record + 1 + 4;
  // Pins the layout the offsets rely on: with records of R bytes the block is 2R + 34 bytes long.
  ASSERT_EQ(v2.size(), shown + record + 1 + 8 + 8);
  // Leaves out the 8 bytes between the second present byte and the last 8, giving 2R + 26 bytes.
  // The block version stays; only the two record versions become 1.
  std::vector<uint8_t> v1(v2.begin(), v2.begin() + long(shown + record + 1));
  v1.insert(v1.end(), v2.end() - 8, v2.end());
  const uint32_t version1 = 1;
  std::memcpy(v1.data() + sim, &version1, 4);
  std::memcpy(v1.data() + shown, &version1, 4);
  ASSERT_TRUE(LoadBytes(v1));
  EXPECT_EQ(ProjectileEngine::LiveCount(), 1u);
  EXPECT_EQ(ProjectileEngine::Live(0)->age, 100u);
}

TEST_F(ProjectileSave, DamagedBlocksFailAndLeaveNoProjectile) {
  Use(Mixed());
  Script(0, 1500);
  ProjectileEngine::Live(0)->candidates = {1, 2, 3};
  const std::vector<uint8_t> good = Saved();
  ASSERT_GT(ProjectileEngine::LiveCount(), 2u);
  // Every cut is shorter than the block, starting with an empty one. Steps of 13 bytes also end
  // inside 4-byte fields.
  for (size_t n = 0; n < good.size(); n += 13) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    ASSERT_FALSE(LoadBytes(cut)) << n;
    ASSERT_EQ(ProjectileEngine::LiveCount(), 0u);
    ASSERT_EQ(ProjectileEngine::InstancesInUse(), 0u);
    ASSERT_EQ(ProjectileTypeTable::TypesInUse(), 0u);
  }
  // A good block must still load after all the failed ones.
  ASSERT_TRUE(LoadBytes(good));
  // Offsets count from the block's start, and the first record begins at 12. The candidate count's
  // sum comes to 401, so a field added or resized before it must be added there too. Its value
  // would ask for 2^31 bytes of candidates.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } damages[] = {
      {"block version", 0, 2},
      {"count beyond the bytes", 4, 100000},
      {"type index 37", 8, 37},
      {"record version 3", 12, 3},
      {"record version 0", 12, 0},
      {"state 7", 20, 7},
      {"candidate count", 12 + 4 * 6 + 4 + 7 * 16 + 2 * 64 + 3 * 16 + 1 + 8 + 2 + 4 + 16 + 4 * 6 + 1 + 4 + 4 + 1 + 4 + 4,
       0x20000000u},
  };
  for (const auto& d : damages) {
    std::vector<uint8_t> bytes = good;
    // Copied bytewise because an offset such as 401 is not aligned for a uint32_t.
    std::memcpy(bytes.data() + d.at, &d.value, 4);
    EXPECT_FALSE(LoadBytes(bytes)) << d.what;
    EXPECT_EQ(ProjectileEngine::LiveCount(), 0u) << d.what;
  }
}

}  // namespace
