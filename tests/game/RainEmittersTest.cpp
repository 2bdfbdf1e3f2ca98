// The weather's hold on its rain effect: the first emitter retuned, and live
// particles handed out for wrapping and taken back.
#include <gtest/gtest.h>

#include <vector>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectEmitterBase.h"
#include "effects/EffectParticle.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EmitterRecordBase.h"
#include "effects/SpawnKey.h"
#include "foundation/Z_ByteReader.h"
#include "game/RainEmitters.h"
#include "tools/kit/KitEffect.h"

namespace {

void EyeAtOrigin(Z_Vector& eye) { eye = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}; }
bool AllInView(const Z_Vector&, float) { return true; }

// One emitter of long-lived sprites spawned on a 1 x 1 rectangle every 50 ms.
EffectDefinition* RainDefinition() {
  // The sprite's life of 5000 and the emitter's of 10000 far outlast the 400 ms the test runs.
  kit::EffectDesc desc;
  desc.duration = 10000;
  kit::SpriteDesc sprite;
  sprite.base.life = 5000;
  sprite.base.motion.keys.push_back({});
  sprite.keys.push_back({});
  desc.sprites.push_back(sprite);
  kit::EmitterDesc emitter;
  emitter.base.life = 10000;
  emitter.base.maxLiveParticles = 50;
  kit::SpawnKeyDesc key;
  key.spawnInterval = 50;
  // Speed 2 with variance 3; the variance starts high enough for the retuning below to have to cut
  // it.
  key.parameter1 = 2.0f;
  key.parameter2 = 3.0f;
  key.parameter3 = 3;  // rectangle
  key.choiceCount = 1;
  key.records[0] = 0;
  emitter.base.spawnKeys.push_back(key);
  emitter.transformKeys.push_back({});
  desc.emitters.push_back(emitter);
  const std::vector<uint8_t> bytes = kit::BuildEffect(desc);
  // The description goes through its byte form and the normal reader. The result is null when the
  // cache gives no definition or the read fails.
  EffectDefinition* d = EffectDefinitionCache::Instance().CreateEmpty();
  Z_ByteReader in(bytes.data(), bytes.size());
  return d && d->Read(in) ? d : nullptr;
}

class RainEmittersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EffectSystem::SetViewServices(EyeAtOrigin, AllInView);
    ASSERT_TRUE(EffectVisuals::Init());
  }
  void TearDown() override {
    // The system is a member and outlives this call, so its effects are destroyed here, while the
    // visuals are still up. The view services are static and would otherwise carry over into later
    // tests.
    system.DestroyAll();
    EffectVisuals::Shutdown();
    EffectSystem::SetViewServices(nullptr, nullptr);
  }
  EffectSystem system;
};

TEST_F(RainEmittersTest, TheFirstEmitterTakesTheRainsSettingsAndItsParticlesMoveWhereTheyAreWrapped) {
  Effect* rain = system.CreateEffect(RainDefinition(), false);
  ASSERT_NE(rain, nullptr);
  WeatherHooks::EmitterArea area;
  std::vector<Z_Vector> positions;
  EXPECT_FALSE(RainEmitters::TuneFirst(*rain, 256, 20.0f, 3.0f, 8.0f, 6.0f)) << "not started: no emitter";
  EXPECT_FALSE(RainEmitters::Area(*rain, 0, area, positions));

  // Away from the origin, so that a mix-up of world and local positions can show.
  rain->position = Z_Vector{30.0f, 20.0f, 5.0f, 1.0f};
  rain->Start(0);
  // 400 ms at one spawn every 50 ms leaves room for about eight particles; the test needs at least
  // three.
  system.Update(400);
  ASSERT_EQ(RainEmitters::Count(*rain), 1u);
  EffectEmitterBase& emitter = *rain->GetEmitter(0);
  ASSERT_GT(emitter.GetParticleCount(), 2u);

  ASSERT_TRUE(RainEmitters::TuneFirst(*rain, 256, 12.5f, 1.0f, 8.0f, 6.0f));
  // A reference into the emitter's own record, so the checks after each later retuning read the
  // current values through it.
  const SpawnKey& key = *const_cast<EmitterRecordBase*>(emitter.GetRecord())->spawnKeys.Find(0.0f);
  EXPECT_EQ(emitter.GetRecord()->maxLiveParticles, 256u);
  // 12.5 loses its fraction. The variance of 3 is cut to 2 x 1 = 2.
  EXPECT_EQ(key.spawnInterval, 12u);
  EXPECT_EQ(key.parameter1, 1.0f);
  EXPECT_EQ(key.parameter2, 2.0f) << "the variance stays within twice the speed";
  EXPECT_EQ(key.Parameter(9), 8.0f);
  EXPECT_EQ(key.Parameter(10), 6.0f);
  // Below a millisecond, negative or not a number: the interval stays, the
  // speed and the area are 0.
  ASSERT_TRUE(RainEmitters::TuneFirst(*rain, 256, 0.5f, -4.0f, -1.0f, -2.0f));
  // 0.5 would become an interval of 0, so the earlier 12 stands.
  EXPECT_EQ(key.spawnInterval, 12u);
  EXPECT_EQ(key.parameter1, 0.0f);
  EXPECT_EQ(key.parameter2, 0.0f);
  EXPECT_EQ(key.Parameter(9), 0.0f);
  EXPECT_EQ(key.Parameter(10), 0.0f);
  // Brings back the 8 by 6 area that the checks below expect.
  ASSERT_TRUE(RainEmitters::TuneFirst(*rain, 256, 12.5f, 1.0f, 8.0f, 6.0f));

  ASSERT_TRUE(RainEmitters::Area(*rain, 0, area, positions));
  EXPECT_EQ(area.extentX, 8.0f);
  EXPECT_EQ(area.extentY, 6.0f);
  Z_Vector centre;
  emitter.GetWorldPosition(centre);
  EXPECT_EQ(area.centre.x, centre.x);
  EXPECT_EQ(area.centre.y, centre.y);
  uint32_t live = 0;
  // Dead particles can still be in the list; only live ones are handed out.
  for (const EffectParticle* p = emitter.FirstParticle(); p; p = p->next) live += !p->dead;
  ASSERT_EQ(area.count, live);
  // Every particle moved by the wrap keeps moving from its new place.
  for (uint32_t i = 0; i < area.count; ++i) {
    area.particles[i].x += 100.0f;
    area.particles[i].y -= 50.0f;
  }
  // Local positions are noted before the take-back, which is what shifts them.
  std::vector<Z_Vector> before;
  for (const EffectParticle* p = emitter.FirstParticle(); p; p = p->next)
    if (!p->dead) before.push_back(p->motion.localPosition);
  RainEmitters::TakeBack(*rain, 0, area);
  // Pairs the n-th live particle with the n-th entry handed out. This holds because no update runs
  // in between to change the list.
  uint32_t k = 0;
  for (const EffectParticle* p = emitter.FirstParticle(); p; p = p->next) {
    if (p->dead) continue;
    EXPECT_EQ(p->motion.worldPosition.x, area.particles[k].x);
    EXPECT_EQ(p->motion.worldPosition.y, area.particles[k].y);
    // The local position moves by the same offset as the world one; being computed, it is compared
    // with a tolerance.
    EXPECT_FLOAT_EQ(p->motion.localPosition.x, before[k].x + 100.0f);
    EXPECT_FLOAT_EQ(p->motion.localPosition.y, before[k].y - 50.0f);
    ++k;
  }
  EXPECT_EQ(k, area.count);
}

}  // namespace
