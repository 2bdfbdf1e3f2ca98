// The recorded projectile launches.
#include <gtest/gtest.h>

#include "effects/ProjectileManager.h"

namespace {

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
