/*
 * Checks that switching a walkable surface off clears the standing flag of the units on it and
 * leaves units on another surface alone.
 */
#include <gtest/gtest.h>

#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tests/units/UnitManagerFixture.h"

namespace {

using SurfaceUnits = UnitManagerTest;

TEST_F(SurfaceUnits, DeactivatingASurfaceDropsTheUnitsStandingOnIt) {
  WalkableSurfaceManager::Reset();
  WalkableSurfaceSet* deck = surface_test::MakeSet(surface_test::Strip(90, 10, 90, 110, {1, 1, 1}));
  WalkableSurfaceSet* other = surface_test::MakeSet(surface_test::Strip(90, 10, 90, 110, {5, 5, 5}));
  ASSERT_TRUE(deck && other);
  // A unit names its surface by the owner's handle, while SetActive takes the set's id. The two
  // decks cover the same ground, so only the handles 77 and 78 tell the units apart, not their
  // positions.
  deck->ownerHandle = 77;
  other->ownerHandle = 78;
  Unit* on = Create(kSoldier, 1, 100.0f, 100.0f);
  Unit* elsewhere = Create(kSoldier, 1, 104.0f, 100.0f);
  on->onWalkableSurface = elsewhere->onWalkableSurface = 1;
  on->walkableSurface = 77;
  elsewhere->walkableSurface = 78;
  ASSERT_TRUE(WalkableSurfaceManager::SetActive(deck->id, false));
  EXPECT_EQ(on->onWalkableSurface, 0);
  EXPECT_EQ(elsewhere->onWalkableSurface, 1);
  // Switching it on again drops nobody.
  on->onWalkableSurface = 1;
  ASSERT_TRUE(WalkableSurfaceManager::SetActive(deck->id, true));
  EXPECT_EQ(on->onWalkableSurface, 1);
  EXPECT_FALSE(WalkableSurfaceManager::SetActive(999, false));
  WalkableSurfaceManager::Reset();
}

}  // namespace
