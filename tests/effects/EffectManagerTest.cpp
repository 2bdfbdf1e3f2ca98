// The persistent effects handed out by handle, and the recorded projectile launches.
#include <gtest/gtest.h>

#include <vector>

#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/PersistentEffect.h"
#include "effects/ProjectileManager.h"
#include "scene/HandleLookups.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"

namespace {

void FixedView(Z_Vector& eye) { eye = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}; }
bool AllInView(const Z_Vector&, float) { return true; }

TEST(EffectManager, HandsOutAThousandInstancesByHandle) {
  EXPECT_EQ(EffectManager::CreateEffect(6), nullptr);  // before Init
  // Eight definitions without emitters; room for four effects.
  kit::QvxWriter writer;
  for (int i = 0; i < 8; ++i) writer.Add(u"", std::u16string(1, char16_t(u'a' + i)), kit::BuildEffect({}), false);
  KitArchiveFile archive(writer);
  ASSERT_NE(archive.Get(), nullptr);
  EffectVisuals::Capacities capacities;
  capacities.effects = 4;
  ASSERT_TRUE(EffectVisuals::Init(capacities));
  EffectDefinitionCache::Instance().SetArchive(405, archive.Get());
  EffectSystem::SetViewServices(FixedView, AllInView);
  ASSERT_TRUE(EffectManager::Init());
  std::vector<PersistentEffect*> made;
  for (uint32_t i = 0; i < EffectManager::kPoolSize; ++i) made.push_back(EffectManager::CreateEffect(6));
  EXPECT_EQ(EffectManager::CreateEffect(6), nullptr);  // full
  EXPECT_EQ(EffectManager::LiveCount(), 1000u);
  // Only the first four got a visual; the others still run as instances.
  EXPECT_NE(made[3]->GetVisual(), 0u);
  EXPECT_EQ(made[4]->GetVisual(), 0u);
  EXPECT_TRUE(made[4]->IsFinished());
  EXPECT_FALSE(made[0]->IsFinished());

  PersistentEffect* e = made[10];
  const ObjectHandle h = e->GetHandle();
  EXPECT_EQ(object_handle::KindOf(h), uint32_t(object_handle::kEffectInstance));
  EXPECT_EQ(GetEffectInstanceByHandle(h), e);
  e->SetParameter(0.6f);
  e->SetParameter(0.0f);  // kept only above 0
  EXPECT_EQ(e->GetParameter(), 0.6f);

  // Stopped: finished once the effects have played out, removed at the next
  // frame step, and its handle goes stale.
  made[0]->Stop();
  e->Stop();
  EXPECT_FALSE(made[0]->IsFinished());
  EffectSystem::Instance().Update(EffectSystem::Instance().GetTime() + 10);
  EXPECT_TRUE(made[0]->IsFinished());
  EXPECT_EQ(GetEffectInstanceByHandle(h), e);
  EffectManager::Update();
  EXPECT_EQ(GetEffectInstanceByHandle(h), nullptr);
  EXPECT_EQ(EffectManager::LiveCount(), 998u);
  EXPECT_EQ(EffectSystem::Instance().GetEffectCount(), 3u);
  PersistentEffect* again = EffectManager::CreateEffect(7);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetEffectInstanceByHandle(h), nullptr);

  EffectManager::LevelReset();
  EXPECT_EQ(EffectManager::LiveCount(), 0u);
  EXPECT_EQ(EffectSystem::Instance().GetEffectCount(), 0u);
  EffectManager::Shutdown();
  EXPECT_EQ(GetEffectInstanceSlotByHandle(h), nullptr);
  EffectSystem::Instance().DestroyAll();
  EffectSystem::SetViewServices(nullptr, nullptr);
  EffectDefinitionCache::Instance().SetArchive(0, nullptr);
  EffectVisuals::Shutdown();
}

TEST(ProjectileManager, RecordsLaunchesAfterInit) {
  const Z_Vector a{1, 2, 3, 1}, b{4, 5, 6, 1};
  EXPECT_EQ(ProjectileManager::LaunchProjectile(66, a, b, 9, 0, 0, 1000, 0, 0, nullptr), nullptr);
  ProjectileManager::Init();
  const ProjectileLaunch* l = ProjectileManager::LaunchProjectile(66, a, b, 9, 0.5f, 0, 1000, 0, 0, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->type, 66);
  EXPECT_EQ(l->target.x, 1.0f);
  EXPECT_EQ(l->source.z, 6.0f);
  EXPECT_EQ(l->value1, 0.5f);
  EXPECT_EQ(l->sourceObject, object_handle::kNone);
  for (uint32_t i = 0; i < ProjectileManager::kMaxRecorded + 5; ++i)
    ProjectileManager::LaunchProjectile(int32_t(i), a, b, 9, 0, 0, 1000, 0, 0, nullptr);
  EXPECT_EQ(ProjectileManager::Launches().size(), ProjectileManager::kMaxRecorded);
  EXPECT_EQ(ProjectileManager::Launches().front().type, 5);  // the oldest six dropped
  EXPECT_EQ(ProjectileManager::LaunchCount(), ProjectileManager::kMaxRecorded + 6);
  ProjectileManager::Shutdown();
  EXPECT_EQ(ProjectileManager::LaunchCount(), 0u);
}

}  // namespace
