#include <gtest/gtest.h>

#include "effects/AnimationEventHooks.h"
#include "game/AnimationEventServices.h"
#include "game/WeatherStrikeQueue.h"
#include "terrain/Weather.h"

namespace {

// Requests come out oldest first across the ring's wrap; a full ring drops
// the newest; the game's animation-event hook feeds it; Clear empties it.
TEST(WeatherStrikeQueue, KeepsRequestsInOrderUpToItsCapacity) {
  WeatherStrikeQueue::Clear();
  WeatherStrikeQueue::Strike s;
  EXPECT_FALSE(WeatherStrikeQueue::Take(s));
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(WeatherStrikeQueue::Queue(Z_Vector{float(i), 0, 0, 1}, i, 0, 0));
  ASSERT_TRUE(WeatherStrikeQueue::Take(s));
  EXPECT_EQ(s.a, 0u);
  for (uint32_t i = 3; i < 1 + WeatherStrikeQueue::kCapacity; ++i)
    ASSERT_TRUE(WeatherStrikeQueue::Queue(Z_Vector{float(i), 0, 0, 1}, i, i + 1, i + 2)) << i;
  EXPECT_FALSE(WeatherStrikeQueue::Queue(Z_Vector{}, 99, 0, 0));
  EXPECT_EQ(WeatherStrikeQueue::Count(), WeatherStrikeQueue::kCapacity);
  for (uint32_t i = 1; i < 1 + WeatherStrikeQueue::kCapacity; ++i) {
    ASSERT_TRUE(WeatherStrikeQueue::Take(s));
    EXPECT_EQ(s.a, i);
    EXPECT_EQ(s.position.x, float(i));
  }
  EXPECT_FALSE(WeatherStrikeQueue::Take(s));

  AnimationEventServices::Install();
  const auto strike = AnimationEventHooks::Current().queueWeatherStrike;
  ASSERT_NE(strike, nullptr);
  strike(Z_Vector{4, 5, 6, 1}, 7, 8, 9);
  AnimationEventServices::Uninstall();
  ASSERT_EQ(WeatherStrikeQueue::Count(), 1u);
  ASSERT_TRUE(WeatherStrikeQueue::Take(s));
  EXPECT_EQ(s.position.y, 5.0f);
  EXPECT_EQ(s.c, 9u);
  WeatherStrikeQueue::Queue(Z_Vector{}, 1, 2, 3);
  WeatherStrikeQueue::Clear();
  EXPECT_EQ(WeatherStrikeQueue::Count(), 0u);
}

// The frame hands every waiting request to the weather as an unforced strike
// and empties the queue; a paused weather flashes nothing but the requests
// are gone all the same.
TEST(WeatherStrikeQueue, HandsItsRequestsToTheWeatherAsStrikes) {
  Weather& weather = Weather::Instance();
  weather.Clear();
  WeatherStrikeQueue::Clear();
  EXPECT_EQ(WeatherStrikeQueue::HandOver(weather), 0u);
  EXPECT_FALSE(weather.FlashRequested());
  WeatherStrikeQueue::Queue(Z_Vector{1, 2, 3, 1}, 0, 0, 0);
  WeatherStrikeQueue::Queue(Z_Vector{4, 5, 6, 1}, 1, 1, 1);
  EXPECT_EQ(WeatherStrikeQueue::HandOver(weather), 2u);
  EXPECT_EQ(WeatherStrikeQueue::Count(), 0u);
  EXPECT_TRUE(weather.FlashRequested());
  EXPECT_FALSE(weather.StrikeForced());

  weather.Clear();
  weather.SetRunning(false);
  WeatherStrikeQueue::Queue(Z_Vector{1, 2, 3, 1}, 0, 0, 0);
  EXPECT_EQ(WeatherStrikeQueue::HandOver(weather), 1u);
  EXPECT_FALSE(weather.FlashRequested());
  weather.Clear();
}

}  // namespace
