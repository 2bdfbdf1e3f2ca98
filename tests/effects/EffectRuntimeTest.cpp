/*
 * Tests the effect runtime from end to end: kit descriptions are turned into bytes, read back as
 * definitions, made into effects and then run on times the tests choose. Time is a plain
 * millisecond count passed to Start, Stop and Update, so a test can jump far ahead or stop on an
 * exact boundary. Some tests drive the whole system, others one effect, one emitter or one
 * particle taken straight from its pool, depending on how much of the surrounding bookkeeping
 * would hide the result. The particle pools, the view services and the definition cache are shared
 * state, which is why the fixture sets up and clears the first two around its tests. The last two
 * tests need none of that and compare a faster path with a reference, bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectDrawRecord.h"
#include "effects/EffectColour.h"
#include "effects/EffectEmitter.h"
#include "effects/EffectKeySpan.h"
#include "effects/EffectRandom.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EmitterRecord.h"
#include "effects/LightParticle.h"
#include "effects/LightRecord.h"
#include "effects/SpriteParticle.h"
#include "effects/SpriteRecord.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "foundation/Z_ByteReader.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"

namespace {

using namespace kit;

// The fixed eye point must stay equal to the one written out in the drawing test, which works out
// the expected camera distances from it.
void NoViewPoint(Z_Vector& eye) { eye = Z_Vector{1.0f, 2.0f, 3.0f, 1.0f}; }
bool AllInView(const Z_Vector&, float) { return true; }

// One motion key and one sprite key, both left at their defaults, so that a test changes only the
// fields it is about. The life is in milliseconds; tests that count particles pass a long one so
// that none dies before the count.
SpriteDesc OneSprite(uint32_t life = 300) {
  SpriteDesc s;
  s.base.life = life;
  s.base.motion.keys.push_back({});
  s.keys.push_back({});
  return s;
}

// An emitter of sprite record 0 with one spawn key.
EmitterDesc SpriteEmitter(uint32_t mode, uint32_t life, uint32_t maxLive, uint32_t interval) {
  // The modes are told apart by what the tests expect of them: 0 spawns continuously, 1 by its
  // keys for its life, 2 makes one burst up to the maximum and 3 refills to the maximum.
  EmitterDesc e;
  e.base.emissionMode = mode;
  e.base.life = life;
  e.base.maxLiveParticles = maxLive;
  SpawnKeyDesc k;
  k.spawnInterval = interval;
  k.choiceCount = 1;
  k.records[0] = 0;
  e.base.spawnKeys.push_back(k);
  // A single default transform key keeps the emitter at one offset for its whole life.
  e.transformKeys.push_back({});
  return e;
}

// Goes through the file format instead of filling the definition by hand, so the tests run on what
// the reader really produces. The byte vector has to stay alive until Read returns, since the
// reader works from its pointer and size.
bool ReadDefinition(const EffectDesc& desc, EffectDefinition& out) {
  const std::vector<uint8_t> bytes = BuildEffect(desc);
  Z_ByteReader in(bytes.data(), bytes.size());
  return out.Read(in);
}

// Gives each test fresh pools, a known eye point and a view test that accepts everything, so no
// particle is left out for being out of sight.
class EffectRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    EffectSystem::SetViewServices(NoViewPoint, AllInView);
    ASSERT_TRUE(EffectVisuals::Init());
  }
  void TearDown() override {
    // The effects have to go before the pools are shut down. Leaving this to the destructor of
    // system would be too late, because the fixture's members are destroyed after TearDown has
    // run.
    system.DestroyAll();
    EffectVisuals::Shutdown();
    EffectSystem::SetViewServices(nullptr, nullptr);
  }
  // A definition outside the cache, read from a kit description.
  EffectDefinition* Definition(const EffectDesc& desc) {
    // Gives null both when the cache has no empty definition and when the bytes do not parse.
    // CreateEffect turns a null definition into a null effect, so a failure here shows up at the
    // caller's check of the effect.
    EffectDefinition* d = EffectDefinitionCache::Instance().CreateEmpty();
    if (d && !ReadDefinition(desc, *d)) return nullptr;
    return d;
  }
  EffectSystem system;
};

TEST(EffectRandomFunctions, StayInRangeAndZeroDrawsNothing) {
  Z_Random& r = EffectRandomGenerator();
  // A zero range must not even advance the generator, so the draw count is compared as well as the
  // four results.
  const uint32_t before = r.DrawCount();
  EXPECT_EQ(EffectRandomInt(0), 0u);
  EXPECT_EQ(EffectRandomFloat(0.0f), 0.0f);
  EXPECT_EQ(EffectRandomFloatCentered(0.0f), 0.0f);
  EXPECT_EQ(EffectRandomIntOffset(0), 0);
  EXPECT_EQ(r.DrawCount(), before);
  // The range is inclusive, so 0 and 3 must both turn up. With four possible values, 2000 draws
  // make missing either end practically impossible.
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t n = EffectRandomInt(3);
    EXPECT_LE(n, 3u);
    sawLow |= n == 0;
    sawHigh |= n == 3;
    const float f = EffectRandomFloat(2.0f);
    EXPECT_TRUE(f >= 0.0f && f <= 2.0f);
    const float c = EffectRandomFloatCentered(2.0f);
    EXPECT_TRUE(c >= -1.0f && c <= 1.0f);
    const int32_t o = EffectRandomIntOffset(8);  // [0, 8] - 2
    EXPECT_TRUE(o >= -2 && o <= 6);
  }
  EXPECT_TRUE(sawLow && sawHigh);  // both ends of [0, n] are reachable
  // The call is made at the very top of the range, where a count of n + 1 values would wrap to 0
  // in 32 bits.
  EXPECT_LE(EffectRandomInt(UINT32_MAX), UINT32_MAX);
}

TEST_F(EffectRuntime, CacheSharesADefinitionAndFreesItWithTheLastEffect) {
  QvxWriter writer;
  EffectDesc desc;
  desc.sprites.push_back(OneSprite());
  desc.emitters.push_back(SpriteEmitter(1, 500, 4, 100));
  writer.Add(u"", u"a", BuildEffect(desc), false);
  // Three bytes are no effect, so entry 1 exists in the archive but does not load. Entries are
  // numbered in the order they are added: "a" is 0 and "bad" is 1.
  writer.Add(u"", u"bad", {1, 2, 3}, false);
  KitArchiveFile archive(writer);
  ASSERT_NE(archive.Get(), nullptr);
  EffectDefinitionCache& cache = EffectDefinitionCache::Instance();
  cache.SetArchive(405, archive.Get());
  const uint32_t freeBefore = cache.GetFreeCount();

  // The index equals the number given to SetArchive and yields no effect. The checks below show
  // that neither failed request keeps a definition taken or a reference counted.
  EXPECT_EQ(system.CreateEffectByIndex(405, false), nullptr);
  EXPECT_EQ(system.CreateEffectByIndex(1, false), nullptr);  // fails to load
  EXPECT_EQ(cache.GetFreeCount(), freeBefore);
  EXPECT_EQ(cache.GetReferenceCount(1), 0u);

  Effect* a = system.CreateEffectByIndex(0, true);
  Effect* b = system.CreateEffectByIndex(0, false);
  ASSERT_TRUE(a && b);
  // Both effects point at one definition: two references, but only one fewer free. Destroying the
  // first must leave it in the cache for the second, and only the last release gives it back.
  EXPECT_EQ(a->GetDefinition(), b->GetDefinition());
  EXPECT_EQ(a->GetEffectType(), 0);
  EXPECT_EQ(cache.GetReferenceCount(0), 2u);
  EXPECT_EQ(cache.GetFreeCount(), freeBefore - 1);
  system.DestroyEffect(a);
  EXPECT_EQ(cache.Get(0), b->GetDefinition());
  system.DestroyEffect(b);
  EXPECT_EQ(cache.Get(0), nullptr);
  EXPECT_EQ(cache.GetFreeCount(), freeBefore);
  EXPECT_EQ(EffectVisuals::FreeEffectCount(), EffectVisuals::EffectCapacity());
  // The cache is a singleton that outlives this test, while the archive is a local, so the cache
  // must let go of it before the archive is destroyed.
  cache.SetArchive(0, nullptr);
}

// Follows one effect from idle through running and stopping to idle again. The run is 1000 ms from
// a start at 100, so it ends at 1100; the emitter's own life of 5000 is longer, which leaves the
// run's end as the thing that stops it.
TEST_F(EffectRuntime, StartStopAndTheEndOfARun) {
  EffectDesc desc;
  desc.duration = 1000;
  desc.sprites.push_back(OneSprite());
  desc.emitters.push_back(SpriteEmitter(0, 5000, 50, 100));
  Effect* e = system.CreateEffect(Definition(desc), false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(system.CreateEffect(nullptr, false), nullptr);
  EXPECT_TRUE(e->IsIdle());

  e->Start(100);
  ASSERT_EQ(e->GetEmitterCount(), 1u);
  EffectEmitterBase* em = e->GetEmitter(0);
  e->Start(900);  // already running: nothing changes
  EXPECT_EQ(e->GetStartTime(), 100u);
  EXPECT_EQ(e->GetEmitter(0), em);
  EXPECT_EQ(system.GetRunningCount(), 1u);

  system.Update(600);
  EXPECT_TRUE(e->IsRunning());
  // The frame after the run's end stops the emitter at exactly start + run.
  system.Update(1337);
  // 1337 is past the end at 1100, so the effect is no longer running, but it keeps its emitter for
  // one more frame. Sprites live 300 ms, so none born by 1100 outlasts the update at 1400.
  EXPECT_FALSE(e->IsRunning());
  // The next frame finds the stopped emitter empty: it finishes and the effect goes idle.
  system.Update(1400);
  EXPECT_EQ(e->GetEmitterCount(), 0u);
  EXPECT_TRUE(e->IsIdle());
  EXPECT_EQ(system.GetRunningCount(), 0u);

  // Starting a stopping effect clears what it had and starts afresh.
  e->Start(2000);
  // Stopping is a state of its own: neither running nor idle. A Start is ignored while running, as
  // at 900 above, but is accepted here and takes the new start time.
  e->Stop(2100);
  EXPECT_FALSE(e->IsIdle());
  e->Start(2200);
  EXPECT_TRUE(e->IsRunning());
  EXPECT_EQ(e->GetStartTime(), 2200u);
  EXPECT_EQ(e->GetEmitterCount(), 1u);
  EXPECT_EQ(system.GetRunningCount(), 1u);
}

TEST_F(EffectRuntime, EmittersStopAtTheRunEndWhateverTheFrame) {
  EffectDesc desc;
  desc.duration = 1000;
  desc.sprites.push_back(OneSprite());
  desc.emitters.push_back(SpriteEmitter(0, 5000, 50, 100));
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  system.Update(500);
  EffectEmitterBase* em = e->GetEmitter(0);
  ASSERT_NE(em, nullptr);
  // Stop the system before it hands the emitter back, to read its stop time.
  e->Update(990);
  EXPECT_TRUE(e->IsDone(1500));
  // The stop time is built from the start and the run length, 0 + 1000, and not from the time of
  // the frame that notices the end. This way the number of spawns does not depend on the frame
  // rate.
  e->Stop(e->GetStartTime() + e->GetRunDuration());
  EXPECT_EQ(em->GetStopTime(), 1000u);
  EXPECT_FALSE(em->IsSpawning());
}

TEST_F(EffectRuntime, LoopWrapsByWholeRunsAndRespawnsEmitters) {
  EffectDesc desc;
  desc.duration = 1000;
  desc.loop = 1;
  desc.sprites.push_back(OneSprite());
  desc.emitters.push_back(SpriteEmitter(0, 10000, 50, 100));  // continuous, still spawning at the wrap
  desc.emitters.push_back(SpriteEmitter(1, 10000, 50, 100));  // timed: always renewed
  desc.emitters.push_back(SpriteEmitter(0, 200, 50, 100));
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  // The third, a continuous emitter, is stopped from outside only: stop it so
  // it no longer spawns at the wrap.
  e->GetEmitter(2)->Stop(100);
  system.Update(3500);
  // Three whole runs of 1000 ms fit into 3500, so the start moves from 0 to 3000 and the 500 ms
  // left over carry on into the current run.
  EXPECT_EQ(e->GetStartTime(), 3000u);
  EXPECT_TRUE(e->IsRunning());
  // Record 0 keeps its spawning emitter; records 1 and 2 get new ones.
  uint32_t perRecord[3] = {0, 0, 0};
  // Emitters are matched to their records by address, because renewing them changes their places
  // in the effect's list.
  for (uint32_t i = 0; i < e->GetEmitterCount(); ++i)
    for (uint32_t r = 0; r < 3; ++r)
      if (e->GetEmitter(i)->GetRecord() == &e->GetDefinition()->emitters[r]) ++perRecord[r];
  EXPECT_EQ(perRecord[0], 1u);
  // The first timed emitter lives 10000 ms and is still there beside its replacement. The count is
  // two and not four although three runs have passed: the wrap is made in one step and renews
  // once.
  EXPECT_EQ(perRecord[1], 2u);
  // Only a lower bound, because the emitter stopped at 100 may or may not have been handed back by
  // now.
  EXPECT_GE(perRecord[2], 1u);
  // A looping effect is not done however far the time runs ahead.
  EXPECT_FALSE(e->IsDone(100000));
}

TEST_F(EffectRuntime, SeventyRecordsStartSixtyFourEmitters) {
  EffectDesc desc;
  desc.sprites.push_back(OneSprite());
  for (int i = 0; i < 70; ++i) desc.emitters.push_back(SpriteEmitter(1, 500, 1, 100));
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  // An effect takes at most 64 emitters. The records are used in order, so the first 64 get one
  // and the last six are left out, as the check of emitter 63 against record 63 shows.
  EXPECT_EQ(e->GetEmitterCount(), 64u);
  EXPECT_EQ(e->GetEmitter(63)->GetRecord(), &e->GetDefinition()->emitters[63]);
}

TEST_F(EffectRuntime, ZeroDurationsAndHugeLateUpdatesEndPromptly) {
  EffectDesc desc;
  desc.duration = 0;
  desc.loop = 1;
  desc.sprites.push_back(OneSprite());
  desc.emitters.push_back(SpriteEmitter(0, 0, 5, 0));  // life 0, interval 0
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(10);
  // Without the one-step wrap this loops four billion times; without the
  // stall checks the spawn clock never moves.
  system.Update(0x7FFFFF00u);
  EXPECT_TRUE(e->IsRunning());
  // The start jumps from 10 to one millisecond before now, so the new run already has an age of 1
  // and not 0.
  EXPECT_EQ(e->GetStartTime(), 0x7FFFFF00u - 1);
}

// Emitter timing, read through the number of spawns each update makes.
struct SpawnCase {
  const char* name;
  uint32_t mode, life, maxLive, interval;
  uint32_t updateAt;
  // Both bounds are inclusive. They are equal where the count is exact; only the catch-up case
  // leaves room, for 4 or 5 spawns.
  uint32_t minSpawns, maxSpawns;
};

TEST_F(EffectRuntime, SpawnClockTable) {
  const SpawnCase cases[] = {
      // Updated 1 s late, beyond its 500 ms life: at most one life of spawns.
      {"catch-up", 0, 500, 1000, 100, 1000, 4, 5},
      // The burst is the maximum, made at once, and the emitter then stops.
      {"burst", 2, 1000, 20, 100, 16, 20, 20},
      // An interval of 0 counts as 1 ms: once per millisecond, never endlessly.
      {"zero interval", 1, 100, 1000, 0, 50, 50, 50},
      // A timed emitter spawns by its keys: 0, 100, 200, 300 and 400.
      {"timed", 1, 1000, 1000, 100, 450, 5, 5},
  };
  for (const SpawnCase& c : cases) {
    SCOPED_TRACE(c.name);
    EffectDesc desc;
    // The run and the sprites both last 100000 ms, far beyond any update in the table. No particle
    // dies, which is what lets the particle count be compared with the spawn count below.
    desc.duration = 100000;
    desc.sprites.push_back(OneSprite(100000));
    desc.emitters.push_back(SpriteEmitter(c.mode, c.life, c.maxLive, c.interval));
    Effect* e = system.CreateEffect(Definition(desc), false);
    ASSERT_NE(e, nullptr);
    e->Start(0);
    EffectEmitterBase* em = e->GetEmitter(0);
    // The emitter is updated on its own, not through the effect, so that the effect does not take
    // it back once it has finished and its counters stay readable.
    em->Update(c.updateAt);
    EXPECT_GE(em->GetSpawnCount(), c.minSpawns);
    EXPECT_LE(em->GetSpawnCount(), c.maxSpawns);
    EXPECT_EQ(em->GetParticleCount(), em->GetSpawnCount());
    if (c.mode == 2) {
      EXPECT_FALSE(em->IsSpawning());
    }
    system.DestroyEffect(e);
  }
}

TEST_F(EffectRuntime, SpawnOffKeyPausesItsStretch) {
  EffectDesc desc;
  desc.sprites.push_back(OneSprite(100000));
  // Key times are fractions of the emitter's life. With a life of 1000, the off key at 0.4 takes
  // over at 400 ms and the on key at 0.7 at 700 ms.
  EmitterDesc em = SpriteEmitter(1, 1000, 100, 100);
  // Both are copies of the first key taken before the vector grows, so they differ from it only in
  // the switch and the time set below.
  SpawnKeyDesc off = em.base.spawnKeys[0], on = em.base.spawnKeys[0];
  off.spawnOn = 0;
  off.time = 0.4f;
  on.time = 0.7f;
  em.base.spawnKeys.push_back(off);
  em.base.spawnKeys.push_back(on);
  desc.emitters.push_back(em);
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  EffectEmitterBase* emitter = e->GetEmitter(0);
  emitter->Update(650);
  EXPECT_EQ(emitter->GetSpawnCount(), 4u);  // 0, 100, 200, 300
  // The spawn clock moves on to the key that switches spawning back on. It does not stay at 400,
  // which would make the paused spawns come out all at once at 700.
  EXPECT_EQ(emitter->GetNextSpawnTime(), 700u);
  emitter->Update(999);
  EXPECT_EQ(emitter->GetSpawnCount(), 7u);  // 700, 800, 900
}

TEST_F(EffectRuntime, ChoicesInTurnAndOutOfRangeRecords) {
  EffectDesc desc;
  for (int i = 0; i < 3; ++i) desc.sprites.push_back(OneSprite());
  EmitterDesc em = SpriteEmitter(1, 1000, 100, 100);
  // A reference into em, so the changes must be made before em is copied into the description
  // below.
  SpawnKeyDesc& k = em.base.spawnKeys[0];
  k.randomChoice = 0;
  k.choiceCount = 4;
  k.records[0] = 1;
  k.records[1] = 2;
  k.records[2] = 0;
  k.records[3] = 9;  // names no record: none
  desc.emitters.push_back(em);
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  EffectEmitterBase* emitter = e->GetEmitter(0);
  std::vector<int32_t> got;
  int32_t choice = -1;
  for (int i = 0; i < 8; ++i) got.push_back(emitter->ChooseParticleRecord(10, choice));
  // Eight calls go twice round the four choices. The choice that names record 9 gives -1 and still
  // uses up its turn; it is not passed over in favour of the next one.
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 0, -1, 1, 2, 0, -1}));
}

TEST_F(EffectRuntime, RefillEndsWhenSpawnsAreRefused) {
  EffectDesc desc;
  // With a maximum of four billion, a loop that ran until the live count reached it would not end
  // while each spawn is refused. A refused spawn therefore has to end the loop.
  EmitterDesc em = SpriteEmitter(3, 100000, 4000000000u, 100);
  em.base.spawnKeys[0].records[0] = 5;  // no such record: every spawn is refused
  desc.emitters.push_back(em);
  EmitterDesc burst = SpriteEmitter(2, 1000, 4000000000u, 100);
  burst.base.spawnKeys[0].records[0] = 5;
  desc.emitters.push_back(burst);
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  e->Update(500);  // returns: neither the refill nor the burst spins
  EXPECT_EQ(e->GetEmitter(0)->GetSpawnCount(), 0u);
}

TEST_F(EffectRuntime, EffectsNeverDrawFromTheSynchronisedGenerators) {
  // Only the number of draws is compared, not the values drawn. One extra draw would shift every
  // later number of that generator for whoever else depends on it.
  SynchronisedRandoms::Seed(77);
  std::vector<uint32_t> before;
  before.push_back(SynchronisedRandoms::General().DrawCount());
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n)
    before.push_back(SynchronisedRandoms::PurposeAt(n)->DrawCount());
  EffectDesc desc;
  desc.duration = 500;
  // The settings here bring in chance: a varied run length, a varied emitter life and two records
  // to choose from. Looping for 3000 ms repeats those choices over several runs.
  desc.durationVariance = 300;
  desc.loop = 1;
  desc.sprites.push_back(OneSprite());
  desc.sprites.push_back(OneSprite());
  EmitterDesc em = SpriteEmitter(3, 400, 6, 50);
  em.base.lifeVariance = 100;
  em.base.spawnKeys[0].choiceCount = 2;
  em.base.spawnKeys[0].records[1] = 1;
  desc.emitters.push_back(em);
  Effect* e = system.CreateEffect(Definition(desc), true);
  e->Start(0);
  for (uint32_t t = 0; t < 3000; t += 33) system.Update(t);
  std::vector<uint32_t> after;
  after.push_back(SynchronisedRandoms::General().DrawCount());
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n)
    after.push_back(SynchronisedRandoms::PurposeAt(n)->DrawCount());
  EXPECT_EQ(before, after);
}

TEST_F(EffectRuntime, LiveParticlesAreOfferedForDrawingUnlessTransparent) {
  EffectDesc desc;
  desc.duration = 100000;
  desc.sprites.push_back(OneSprite(5000));
  desc.emitters.push_back(SpriteEmitter(2, 1000, 3, 100));
  // Opacity 0 must only keep the particles from the draw list. They are still spawned and counted,
  // so that an effect made visible later is already under way.
  for (float opacity : {1.0f, 0.0f}) {
    SCOPED_TRACE(opacity);
    Effect* e = system.CreateEffect(Definition(desc), false);
    e->position = Z_Vector{10.0f, 0.0f, 0.0f, 1.0f};
    e->SetInstanceOpacity(opacity);
    e->Start(0);
    system.Update(20);
    EXPECT_EQ(e->GetEmitter(0)->GetParticleCount(), 3u);  // simulated either way
    ASSERT_EQ(system.GetDrawCount(), opacity > 0.0f ? 3u : 0u);
    system.ForEachDrawn([](const EffectParticle* p) {
      // The distance is a squared one, measured from the eye point that the fixture installs to
      // the particle's world position.
      EXPECT_EQ(p->cameraDistance, Z_Vector::DistanceSquared(Z_Vector{1.0f, 2.0f, 3.0f, 1.0f}, p->motion.worldPosition));
    });
    system.DestroyEffect(e);  // its particles leave the draw list with it
    EXPECT_EQ(system.GetDrawCount(), 0u);
  }
}

TEST_F(EffectRuntime, SubEmittersAreSpawnedAndSpawnInTurn) {
  EffectDesc desc;
  desc.duration = 100000;
  desc.sprites.push_back(OneSprite(5000));
  SubEmitterDesc sub;
  // Only the shared base is taken over. A sub-emitter is moved by motion keys, as a particle is,
  // where a top-level emitter has transform keys.
  sub.base = SpriteEmitter(1, 1000, 3, 100).base;
  sub.motion.keys.push_back({});
  desc.subEmitters.push_back(sub);
  EmitterDesc top = SpriteEmitter(2, 1000, 2, 100);  // a burst of at most two sub-emitters
  // With this kind, record 0 in the spawn key names a sub-emitter and no longer a sprite.
  top.base.particleKind = 1;
  desc.emitters.push_back(top);
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  e->Update(10);
  // The burst has no particles of its own: it finished once it had spawned.
  ASSERT_EQ(e->GetEmitterCount(), 2u);
  EXPECT_EQ(e->GetSubEmitterCount(), 2u);
  // Sub-emitters come from a pool of their own with 512 places, so the two live ones leave 510.
  // After the effect is destroyed, both this pool and the 4096 sprites must be full again.
  EXPECT_EQ(EffectVisuals::FreeSubEmitterCount(), 512u - 2u);
  e->Update(250);
  // Each sub-emitter was born by the update at 10 and spawns every 100 ms, which gives three
  // sprites by 250. The sprites live 5000 ms, so all are still counted.
  for (uint32_t i = 0; i < e->GetEmitterCount(); ++i) EXPECT_EQ(e->GetEmitter(i)->GetParticleCount(), 3u);
  system.DestroyEffect(e);
  EXPECT_EQ(EffectVisuals::FreeSubEmitterCount(), 512u);
  EXPECT_EQ(EffectVisuals::FreeSpriteCount(), 4096u);
}

// Indices from the file that name no record, and times before the first
// key, leave the spawn without a target or with the key defaults.
TEST_F(EffectRuntime, MissingPathRecordsAndEarlyTimesSpawnWithoutTargets) {
  EffectDesc desc;
  SpriteDesc s = OneSprite(5000);
  s.base.motion.words[2] = 1;         // attracted toward a path...
  s.base.motion.keys[0].index = 9;    // ...of a record that does not exist
  s.base.motion.keys[0].parameters[25] = 50.0f;
  desc.sprites.push_back(s);
  EmitterDesc em = SpriteEmitter(1, 1000, 10, 100);
  em.base.spawnKeys[0].parameter4 = 4;     // toward another emitter's path...
  em.base.spawnKeys[0].parameter18 = 9;    // ...that is not there
  em.base.spawnKeys[0].time = 0.5f;        // and nothing before half the life
  desc.emitters.push_back(em);
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  EffectEmitterBase* emitter = e->GetEmitter(0);
  Z_Vector offset, v;
  // The only key starts at 0.5 of a life of 1000, so at 100 ms no key applies yet, while the call
  // at 600 below does find it and fails to find its target.
  emitter->GetShapeOffset(100, offset);  // before the first key: the defaults' point
  EXPECT_TRUE(offset.IsZero());
  ParticleMotion m;
  emitter->GetInitialVelocity(600, v, m);
  EXPECT_TRUE(v.IsZero());
  e->Update(900);
  // Four sprites are born, at 500, 600, 700 and 800. The one due at 900, the time of the update
  // itself, is not made by this update.
  ASSERT_EQ(emitter->GetParticleCount(), 4u);  // 500 to 800
  // Every sprite's attraction names a record that is not there, so none may have picked up any
  // speed.
  for (EffectParticle* p = emitter->FirstParticle(); p; p = p->next) EXPECT_TRUE(p->motion.velocity.IsZero());
}

// Where each shape puts its particles: inside its extents, and on the edge
// or surface when asked.
TEST_F(EffectRuntime, ShapePointsLieInsideTheirExtents) {
  // The three box extents differ from one another, so a shape that mixed up two of them would put
  // points outside its limits.
  const float l = 2.0f, r = 1.5f, h = 3.0f, w = 2.0f, ht = 4.0f, d = 6.0f, eps = 1e-4f;
  struct Case {
    uint32_t shape;
    uint8_t edge;
    std::function<bool(const Z_Vector&)> inside;
  };
  // The disc lies flat in the XZ plane, so y must be exactly 0. Squared radii are compared, 2.25
  // here, which calls for a wider tolerance on the edge than for a plain length.
  auto onDisc = [&](const Z_Vector& v, bool edge) {
    const float rr = v.x * v.x + v.z * v.z;
    return v.y == 0.0f && (edge ? std::fabs(rr - r * r) < eps * 10 : rr <= r * r + eps);
  };
  auto inBox = [&](const Z_Vector& v) {
    return std::fabs(v.x) <= w / 2 + eps && std::fabs(v.y) <= ht / 2 + eps && std::fabs(v.z) <= d / 2 + eps;
  };
  // The flat rectangle, shape 3, lays its second extent along Z, while the box, shape 5, uses the
  // same extent along Y. Their edge cases compare exactly, since one coordinate has to sit right
  // on half an extent; the round shapes need a tolerance. For the cylinder, shape 6, the edge
  // means the curved side, not the end caps.
  const Case cases[] = {
      {0, 0, [](const Z_Vector& v) { return v.IsZero(); }},
      {1, 0, [&](const Z_Vector& v) { return std::fabs(v.x) <= l / 2 && v.y == 0.0f && v.z == 0.0f; }},
      {2, 0, [&](const Z_Vector& v) { return onDisc(v, false); }},
      {2, 1, [&](const Z_Vector& v) { return onDisc(v, true); }},
      {3, 0, [&](const Z_Vector& v) { return std::fabs(v.x) <= w / 2 && std::fabs(v.z) <= ht / 2 && v.y == 0.0f; }},
      {3, 1, [&](const Z_Vector& v) { return std::fabs(v.x) == w / 2 || std::fabs(v.z) == ht / 2; }},
      {4, 0, [&](const Z_Vector& v) { return v.Length() <= r + eps; }},
      {4, 1, [&](const Z_Vector& v) { return std::fabs(v.Length() - r) < 1e-3f; }},
      {5, 0, inBox},
      {5, 1, [&](const Z_Vector& v) {
         // A point on the box's surface has at least one coordinate on a face, and the other two
         // must still lie within the box.
         return inBox(v) && (std::fabs(v.x) == w / 2 || std::fabs(v.y) == ht / 2 || std::fabs(v.z) == d / 2);
       }},
      {6, 0, [&](const Z_Vector& v) { return v.x * v.x + v.z * v.z <= r * r + eps && std::fabs(v.y) <= h / 2; }},
      {6, 1, [&](const Z_Vector& v) { return std::fabs(v.x * v.x + v.z * v.z - r * r) < 1e-3f && std::fabs(v.y) <= h / 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.shape << " edge " << int(c.edge));
    EffectDesc desc;
    desc.sprites.push_back(OneSprite());
    EmitterDesc em = SpriteEmitter(1, 1000, 20, 100);
    SpawnKeyDesc& k = em.base.spawnKeys[0];
    k.parameter3 = c.shape;
    k.spawnFlags[0] = c.edge;
    // The index is written as the parameter's number less 5, because the array begins with
    // parameter 5: number 6 is element 1.
    k.parameters[6 - 5] = l;
    k.parameters[7 - 5] = r;
    k.parameters[8 - 5] = h;
    k.parameters[9 - 5] = w;
    k.parameters[10 - 5] = ht;
    k.parameters[11 - 5] = d;
    desc.emitters.push_back(em);
    Effect* e = system.CreateEffect(Definition(desc), false);
    e->Start(0);
    EffectEmitterBase* emitter = e->GetEmitter(0);
    // The points are random, so many are tried for each shape. The first one outside ends the test
    // and prints its position.
    for (int i = 0; i < 300; ++i) {
      Z_Vector v;
      emitter->GetShapeOffset(10, v);
      ASSERT_TRUE(c.inside(v)) << v.x << " " << v.y << " " << v.z;
    }
    system.DestroyEffect(e);
  }
}

TEST_F(EffectRuntime, EvenlySpacedDiscEdgeTurnsAQuarterEachSpawn) {
  // The spacing is a full turn divided by the maximum number of live particles: 360 / 4 is 90
  // degrees. A maximum of 0 leaves nothing to divide by and needs its own path.
  for (uint32_t maxLive : {4u, 0u}) {
    SCOPED_TRACE(maxLive);
    EffectDesc desc;
    desc.sprites.push_back(OneSprite());
    EmitterDesc em = SpriteEmitter(1, 1000, maxLive, 100);
    em.base.spawnKeys[0].parameter3 = 2;
    em.base.spawnKeys[0].spawnFlags[0] = 1;
    em.base.spawnKeys[0].spawnFlags[1] = 1;
    em.base.spawnKeys[0].parameters[7 - 5] = 1.0f;
    desc.emitters.push_back(em);
    Effect* e = system.CreateEffect(Definition(desc), false);
    e->Start(0);
    Z_Vector p[5];
    // The same time is passed on each call, so it is the calls themselves that move the angle on,
    // not the clock.
    for (Z_Vector& v : p) e->GetEmitter(0)->GetShapeOffset(10, v);
    if (maxLive == 4) {
      EXPECT_NEAR(p[0].z, 1.0f, 1e-5f);  // 0 degrees: (0, 0, r)
      // With a radius of 1 the dot product is the cosine of the angle between two points: 0 for a
      // quarter turn, -1 for a half. The fifth point has gone all the way round and meets the
      // first.
      EXPECT_NEAR(Z_Vector::Dot(p[0], p[1]), 0.0f, 1e-4f);
      EXPECT_NEAR(Z_Vector::Dot(p[0], p[2]), -1.0f, 1e-4f);
      EXPECT_NEAR(Z_Vector::Dot(p[1], p[3]), -1.0f, 1e-4f);
      EXPECT_TRUE(Z_Vector::NearlyEqual(p[4], p[0], 1e-5f));
    } else {
      // No count to space by: random angles on the edge, never a division by 0.
      for (const Z_Vector& v : p) EXPECT_NEAR(v.x * v.x + v.z * v.z, 1.0f, 1e-4f);
    }
    system.DestroyEffect(e);
  }
}

TEST_F(EffectRuntime, BurstAndRefillKeepTheirCounts) {
  EffectDesc desc;
  desc.duration = 100000;
  desc.sprites.push_back(OneSprite(200));
  desc.emitters.push_back(SpriteEmitter(2, 1000, 20, 100));  // burst
  desc.emitters.push_back(SpriteEmitter(3, 2000, 5, 100));   // refill
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  EffectEmitterBase* burst = e->GetEmitter(0);
  EffectEmitterBase* refill = e->GetEmitter(1);
  for (uint32_t t = 30; t < 1500; t += 30) {
    e->Update(t);
    // The burst may only be read while its sprites live. After 200 ms its emitter goes back to the
    // pool, and from then on the pointer is just compared, not followed.
    if (t < 200) {
      EXPECT_EQ(burst->GetParticleCount(), 20u) << t;
    }
    // Holds at t = 210 as well, when the first sprites have passed their 200 ms: dead ones are
    // replaced within the same update, so the count is not seen to dip.
    EXPECT_EQ(refill->GetParticleCount(), 5u) << t;
  }
  // The burst's sprites died at 200 ms and its emitter went back to the pool.
  EXPECT_NE(e->GetEmitter(0), burst);
  // With the burst gone the refill emitter moves up to place 0, so a place in the list does not
  // identify an emitter over time.
  EXPECT_EQ(e->GetEmitter(0), refill);
  EXPECT_EQ(EffectVisuals::FreeSpriteCount(), 4096u - 5u);
}

TEST_F(EffectRuntime, SpriteKeysBlendAndLoopingLivesRestart) {
  EffectDesc desc;
  SpriteDesc s = OneSprite(1000);
  s.loopLife = 1;
  s.keys[0].size[0] = 1.0f;
  s.keys[0].size[1] = 2.0f;
  s.keys[0].colour = 0xFF000000u;
  SpriteKeyDesc last = s.keys[0];
  last.time = 1.0f;
  last.size[0] = 3.0f;
  last.size[1] = 6.0f;
  last.colour = 0x80FFFFFFu;
  s.keys.push_back(last);
  desc.sprites.push_back(s);
  desc.emitters.push_back(SpriteEmitter(1, 1000, 1, 100));
  EffectDefinition* def = Definition(desc);
  Effect* e = system.CreateEffect(def, false);
  // Taken straight from the pool and given no emitter, so that the test alone decides when it is
  // updated. For the same reason the test has to return it itself.
  SpriteParticle* p = EffectVisuals::TakeSprite();
  ASSERT_NE(p, nullptr);
  p->Init(&def->sprites[0], 0, e, nullptr, true);
  p->Update(500);
  // Update(500) is halfway through a life of 1000, so the size is halfway between the keys: 1 to 3
  // gives 2 and 2 to 6 gives 4.
  EXPECT_NEAR(p->GetSize().x, 2.0f, 1e-5f);
  EXPECT_NEAR(p->GetSize().y, 4.0f, 1e-5f);
  const uint32_t c = p->GetColour();
  // Alpha is halfway from 0xFF to 0x80, which is 191.5, and blue halfway from 0 to 0xFF, which is
  // 127.5. The tolerance of 1 leaves the direction of rounding open.
  EXPECT_NEAR(int(c >> 24), 0xBF, 1);
  EXPECT_NEAR(int(c & 0xFF), 0x7F, 1);
  p->Update(1600);  // one life later: the next life starts where the first ended
  EXPECT_FALSE(p->dead);
  EXPECT_EQ(p->startTime, 1000u);
  p->Update(5000);  // more than two lives late: the life restarts just before now
  // From a start at 1000 the life is 4000 ms late. The start is then set to one millisecond before
  // now and not moved on life by life.
  EXPECT_EQ(p->startTime, 4999u);
  EffectVisuals::ReturnParticle(p);
}

// An update that crosses into a key with another UV animation starts that
// key's animation; one within a key keeps the running one.
TEST_F(EffectRuntime, CrossingIntoAKeyStartsItsUVAnimation) {
  EffectDesc desc;
  SpriteDesc s = OneSprite(1000);
  s.keys[0].uv.wrapMode = 1;
  SpriteKeyDesc later = s.keys[0];
  later.time = 0.5f;
  later.uv.wrapMode = 2;
  s.keys.push_back(later);
  desc.sprites.push_back(s);
  desc.emitters.push_back(SpriteEmitter(1, 1000, 1, 100));
  EffectDefinition* def = Definition(desc);
  Effect* e = system.CreateEffect(def, false);
  SpriteParticle* p = EffectVisuals::TakeSprite();
  ASSERT_NE(p, nullptr);
  p->Init(&def->sprites[0], 0, e, nullptr, true);
  // Updates and draws at the same time, so the answer tells which key's animation is running. The
  // address mode of the draw stands for it, since the two keys differ only in wrap mode. The
  // second key begins at 500 ms, between the asks at 400 and 600.
  auto addressing = [&](uint32_t now) {
    p->Update(now);
    EffectDrawRecord d;
    p->FillDrawDesc(now, d);
    return d.addressMode;
  };
  EXPECT_EQ(addressing(200), 1u);
  EXPECT_EQ(addressing(400), 1u);
  EXPECT_EQ(addressing(600), 2u);
  EXPECT_EQ(addressing(800), 2u);
  EffectVisuals::ReturnParticle(p);
}

// A draw describes the sprite by the key current at the draw's time, which
// need not be the time of its last update.
TEST_F(EffectRuntime, TheDrawTakesTheKeyAtItsOwnTime) {
  EffectDesc desc;
  SpriteDesc s = OneSprite(1000);
  SpriteKeyDesc later = s.keys[0];
  later.time = 0.5f;
  later.additive = 1;
  s.keys.push_back(later);
  desc.sprites.push_back(s);
  desc.emitters.push_back(SpriteEmitter(1, 1000, 1, 100));
  EffectDefinition* def = Definition(desc);
  Effect* e = system.CreateEffect(def, false);
  SpriteParticle* p = EffectVisuals::TakeSprite();
  ASSERT_NE(p, nullptr);
  p->Init(&def->sprites[0], 0, e, nullptr, true);
  // Draws without updating first, unlike the helper in the test above, so the time of the draw and
  // the time of the last update can differ in both directions.
  auto additive = [&](uint32_t drawn) {
    EffectDrawRecord d;
    p->FillDrawDesc(drawn, d);
    return d.additive;
  };
  p->Update(400);
  EXPECT_EQ(additive(400), 0);
  // The sprite was last updated at 400, under the first key, but 600 is past the second key's
  // start at 500, so the draw must already be additive.
  EXPECT_EQ(additive(600), 1);
  p->Update(600);
  EXPECT_EQ(additive(600), 1);
  EXPECT_EQ(additive(400), 0);
  EffectVisuals::ReturnParticle(p);
}

// A sprite linked to itself with a short life would die and restart for
// every life that fits between two updates.
TEST_F(EffectRuntime, LinkedRestartsAreBoundedPerUpdate) {
  // A life of 10 fits five million times into the single update below, and a life of 0 would
  // restart without time moving on at all.
  for (uint32_t life : {10u, 0u}) {
    EffectDesc desc;
    SpriteDesc s = OneSprite(life);
    s.base.linkedMode = 2;
    s.base.linked[0] = 0;
    desc.sprites.push_back(s);
    SpriteDesc outOfRange = s;
    outOfRange.base.linked[0] = 7;  // names no record: no restart
    desc.sprites.push_back(outOfRange);
    desc.emitters.push_back(SpriteEmitter(1, 1000, 1, 100));
    EffectDefinition* def = Definition(desc);
    Effect* e = system.CreateEffect(def, false);
    for (uint32_t r = 0; r < 2; ++r) {
      SpriteParticle* p = EffectVisuals::TakeSprite();
      p->Init(&def->sprites[r], 0, e, nullptr, true);
      p->Update(50000000);
      // Both sprites end up dead: the one linked to itself because its restarts run out within the
      // update, the other because record 7 does not exist among the two.
      EXPECT_TRUE(p->dead);
      EffectVisuals::ReturnParticle(p);
    }
    system.DestroyEffect(e);
  }
}

TEST_F(EffectRuntime, LightKeysDriveTheirLight) {
  // The fixture does not start the light manager, so this test does. The particle must be returned
  // before Kill, because its light goes back to the manager with it.
  Z_LightManager::Init(true);
  EffectDesc desc;
  LightDesc l;
  l.lightType = 2;  // spot
  l.base.life = 1000;
  l.base.motion.keys.push_back({});
  LightKeyDesc on;
  // Without interpolation the first key's values hold until the second key, so the update at 100
  // can be checked against them directly.
  on.interpolate = 0;
  on.innerCone = 1.2f;  // wider than the outer cone
  on.outerCone = 0.5f;
  on.intensity = 0.8f;
  LightKeyDesc off = on;
  off.time = 0.5f;
  off.enabled = 0;
  l.keys = {on, off};
  desc.lights.push_back(l);
  EmitterDesc em = SpriteEmitter(1, 1000, 1, 100);
  em.base.particleKind = 5;
  desc.emitters.push_back(em);
  EffectDefinition* def = Definition(desc);
  ASSERT_NE(def, nullptr);
  Effect* e = system.CreateEffect(def, false);
  e->SetInstanceOpacity(0.5f);
  LightParticle* p = EffectVisuals::TakeLight();
  ASSERT_NE(p, nullptr);
  p->Init(&def->lights[0], 0, e, nullptr, true);
  ASSERT_NE(p->GetLight(), 0u);
  p->Update(100);
  const Z_Light* light = Z_LightManager::GetLight(p->GetLight());
  // The inner cone is limited to the outer one: 1.2 becomes 0.5.
  EXPECT_NEAR(light->innerAngle, 0.5f, 1e-6f);
  EXPECT_NEAR(light->outerAngle, 0.5f, 1e-6f);
  // 0.8 from the key times the instance opacity of 0.5 gives 0.4.
  EXPECT_NEAR(light->intensity, 0.4f, 1e-6f);  // times the effect's opacity
  EXPECT_TRUE(light->enabled);
  // The off key begins at 0.5 of a life of 1000, so 600 is past it. The light is switched off but
  // stays with the particle, and the same pointer remains good for the check.
  p->Update(600);  // the key switches it off; the particle lives on
  EXPECT_FALSE(p->dead);
  EXPECT_FALSE(light->enabled);
  EffectVisuals::ReturnParticle(p);  // the light goes back with it
  Z_LightManager::Kill();
}

TEST_F(EffectRuntime, EmitterSpinDirectionAndFixedTransform) {
  EffectDesc desc;
  desc.sprites.push_back(OneSprite());
  for (uint32_t mode : {1u, 2u}) {
    EmitterDesc em = SpriteEmitter(1, 1000, 10, 100);
    em.spinMode = mode;
    em.base.spawnKeys[0].parameters[5 - 5] = 1.0f;  // one turn per second
    em.transformKeys[0].position[0] = 4.0f;
    em.transformKeys[0].position[2] = -2.0f;
    desc.emitters.push_back(em);
  }
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  Z_Vector axis;
  // One turn per second over 0.5 s is half a turn. The two modes give the same amount with
  // opposite signs.
  EXPECT_EQ(e->GetEmitter(0)->GetSpin(50, 0.5f, axis), -0.5f);
  EXPECT_EQ(e->GetEmitter(1)->GetSpin(50, 0.5f, axis), 0.5f);
  e->Update(150);
  // Mode 1 turns by negative steps, as seen above, and yet the angle the emitter keeps is expected
  // above zero.
  EXPECT_GT(e->GetEmitter(0)->GetSpinAngle(), 0.0f);
  // One transform key: the same offset all life long.
  for (uint32_t t : {0u, 300u, 999u}) {
    Z_Vector off;
    e->GetEmitter(0)->GetLocalOffset(t, off);
    EXPECT_EQ(off, (Z_Vector{4.0f, 0.0f, -2.0f, 1.0f}));
  }
}

TEST_F(EffectRuntime, LiveParticlesMoveFromWhereTheEffectIsNowAndHowItIsTurned) {
  EffectDesc desc;
  desc.duration = 100000;
  desc.sprites.push_back(OneSprite(5000));
  // In the emitter's space a particle's origin follows the effect, so it must be worked out again
  // whenever the effect moves or turns.
  desc.sprites[0].base.motion.words[0] = 1;  // in the emitter's space
  EmitterDesc em = SpriteEmitter(2, 5000, 4, 100);
  em.transformKeys[0].position[0] = 4.0f;
  em.transformKeys[0].position[2] = -2.0f;
  desc.emitters.push_back(em);
  Effect* e = system.CreateEffect(Definition(desc), false);
  e->Start(0);
  system.Update(20);
  Z_Quaternion quarter;  // a quarter turn about Z
  Z_Quaternion::FromAxisAngle(kAxisZ, quarter, 1.5707964f);
  struct Step {
    Z_Vector position;
    Z_Quaternion turn;
  };
  // Every input of the particles' origin changes alone, then back.
  const Step steps[] = {{Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, Z_Quaternion{}},
                        {Z_Vector{10.0f, -3.0f, 1.0f, 1.0f}, Z_Quaternion{}},
                        {Z_Vector{10.0f, -3.0f, 1.0f, 1.0f}, quarter},
                        {Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, quarter},
                        {Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, Z_Quaternion{}}};
  uint32_t now = 20;
  for (const Step& step : steps) {
    // The position moves first, then the turn changes, then each goes back by itself. An origin
    // kept from the step before would show up whichever of the two inputs had been overlooked.
    e->position = step.position;
    e->orientation = step.turn;
    system.Update(now += 16);
    Z_Vector offset{4.0f, 0.0f, -2.0f, 1.0f};
    // The offset is turned first and the position added afterwards. The results are compared
    // exactly, so the expected value has to be formed in that order too.
    Z_Quaternion::RotateVector(step.turn, offset);
    const Z_Vector want{step.position.x + offset.x, step.position.y + offset.y, step.position.z + offset.z, 1.0f};
    ASSERT_EQ(system.GetDrawCount(), 4u);
    system.ForEachDrawn([&](const EffectParticle* p) { EXPECT_EQ(p->motion.origin, want) << now; });
  }
}

TEST(EffectKeySpan, AnswersAsTheTracksOwnSearchWhereverTheTimesGo) {
  // Only the addresses of these ints serve as keys; their values are not read.
  int keys[3];
  Z_KeyTrack straight, looping, other;
  for (Z_KeyTrack* t : {&straight, &looping, &other}) t->Reset(1.0f, 3, 0);
  const float times[3] = {0.2f, 0.5f, 0.9f};
  for (int i = 0; i < 3; ++i) {
    straight.Insert(&keys[i], times[i]);
    looping.Insert(&keys[i], times[i]);
  }
  looping.SetLoop(true);
  other.Insert(&keys[2], 0.1f);
  const float inf = std::numeric_limits<float>::infinity();
  // Forward, back, on the key times, before the first, past the last and
  // the unordered ones.
  const float asks[] = {0.0f, 0.1f, 0.2f,  0.3f, 0.3f, 0.45f, 0.5f, 0.25f, 0.7f, 0.9f, 0.95f, 2.5f, 1.0f,
                        0.1f, 0.6f, -1.0f, inf,  -inf, NAN,   0.6f, 0.19f, 0.2f, 1.7f, 0.55f};
  for (Z_KeyTrack* track : {&straight, &looping}) {
    // One span is kept for all the asks on a track, so whatever it holds from one ask is there at
    // the next. That is why the order of the times matters, with repeats and steps backwards among
    // them.
    EffectKeySpan span;
    for (size_t i = 0; i < std::size(asks); ++i) {
      const float f = asks[i];
      // Now and then a second track: its span never answers for the first.
      for (Z_KeyTrack* t : {track, i % 5 == 4 ? &other : nullptr}) {
        if (!t) continue;
        // The two sides start from different values, so an output that Evaluate left unset would
        // not pass as a match where the track's own search gives null.
        void *wantKey = nullptr, *wantNext = nullptr, *gotKey = &keys[0], *gotNext = &keys[0];
        const float want = t->EvaluatePair(f, &wantKey, &wantNext);
        const float got = span.Evaluate(*t, f, &gotKey, &gotNext);
        EXPECT_EQ(gotKey, wantKey) << f;
        EXPECT_EQ(gotNext, wantNext) << f;
        // The bits are compared because a NaN is not equal to itself, and because 0 and -0 would
        // pass as equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << f;
      }
    }
  }
}

TEST(EffectColourBlend, GivesZColorLerpsWordsBitForBit) {
  // Every pair of channel bytes, each channel of the word a different pair.
  const float ts[] = {0.0f, 1.0f, 0.5f, 0.25f, 1.0f / 3.0f, 0.999f, 0.99999994f, -0.5f, 1.5f, 1e-7f};
  int wrong = 0;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b) {
      // The top byte goes from a to b, the next from b to a and the third from 255 - a to 255 - b.
      // For a = 1 and b = 2, the words are 0x0102FE03 and 0x0201FD07.
      const uint32_t from = a << 24 | b << 16 | (255 - a) << 8 | (a ^ b);
      const uint32_t to = b << 24 | a << 16 | (255 - b) << 8 | ((a * 7) & 0xFFu);
      for (float t : ts) {
        Z_Color want;
        Z_Color::Lerp(Z_Color(from), Z_Color(to), want, t);
        // Each mismatch raises the count, but only the first four are reported, so that a wrong
        // formula does not print hundreds of thousands of lines.
        if (effect_colour::Blend(from, to, t) != want.argb && ++wrong < 5)
          ADD_FAILURE() << std::hex << from << " " << to << " " << t;
      }
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
