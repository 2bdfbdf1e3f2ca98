// Fire alerts: nearby fires share a marker, at most eight markers.
#include <gtest/gtest.h>

#include "hud/FireAlerts.h"

namespace {

TEST(FireAlerts, NearbyObjectsShareAMarkerUpToEight) {
  FireAlerts::Clear();
  EXPECT_TRUE(FireAlerts::Add(1, {0, 0, 0, 1}));
  EXPECT_FALSE(FireAlerts::Add(1, {0, 0, 0, 1}));  // already alerted
  EXPECT_TRUE(FireAlerts::Add(2, {6, 8, 0, 1}));   // exactly 10 away: joins
  EXPECT_EQ(FireAlerts::MarkerCount(), 1);
  EXPECT_EQ(FireAlerts::MarkerAt(0).objects, 2u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(FireAlerts::Add(10 + i, {100.0f * float(i + 1), 0, 0, 1}));
  EXPECT_EQ(FireAlerts::MarkerCount(), 8);
  EXPECT_FALSE(FireAlerts::Add(30, {5000, 0, 0, 1}));  // no ninth marker
  EXPECT_TRUE(FireAlerts::Add(31, {703, 0, 0, 1}));    // but a nearby one still joins
  EXPECT_FALSE(FireAlerts::Contains(30));

  // A marker goes with its last object, and its place is free again.
  FireAlerts::Remove(1);
  EXPECT_EQ(FireAlerts::MarkerCount(), 8);
  FireAlerts::Remove(2);
  EXPECT_EQ(FireAlerts::MarkerCount(), 7);
  EXPECT_TRUE(FireAlerts::Add(30, {5000, 0, 0, 1}));
  FireAlerts::Remove(99);  // unknown: nothing
  EXPECT_EQ(FireAlerts::MarkerCount(), 8);
  FireAlerts::Clear();
  EXPECT_EQ(FireAlerts::MarkerCount(), 0);
}

}  // namespace
