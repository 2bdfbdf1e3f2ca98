// The weather: its lockstep tick (golden trace in two processes, with and
// without frames between ticks), the script-facing setters, lightning timing,
// gusts and blasts, and the frame part (flash, thunder, rain) through
// recording hooks.
#include <gtest/gtest.h>

#include <bit>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TerrainTestSupport.h"
#include "database/Database.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "terrain/Weather.h"
#include "terrain/WeatherHooks.h"
#include "tools/kit/KitDatabase.h"

namespace {

// Runs a Weather object against a small database the suite writes and loads once, with a recording
// struct standing in for the game. Each test calls SetUp with settings from Level, then moves one
// shared clock forward, through Ticks for the lockstep part or through Update and DrawFlash for
// the frame part. Results are read from the weather's getters and from what the hooks recorded.
// The hooks are installed statically, so they must be set before the weather is used and taken out
// before the recorder goes away.
DatabaseValue I(int32_t v) { return DatabaseValue::FromInt(v); }
DatabaseValue F(float v) { return DatabaseValue::FromFloat(v); }

// Weather records: 0 the usual one (rain 70, lightning 90 at up to ten strikes
// in two minutes, effect 3, rain sound 4, thunder 5/6/7); 1 with both
// thresholds at 100; 2 as 0 with lightning not allowed; 3 with both
// thresholds at 150, out of reach. Wind record 0 with
// loops 8 (light) and 9 (strong). Terrain set 0 with levels 0.25 and 0.75.
void WriteWeatherDatabase(const std::string& folder) {
  // The loop index below is the weather record number that tests pass to Level, so the order of
  // the Add calls matters. A record inserted in the middle would shift the meaning of each later
  // number.
  kit::KitDatabase db;
  auto& set = db.Add<16>();
  set.value1 = F(0.25f);
  set.value2 = F(0.75f);
  for (int i = 0; i < 4; ++i) {
    auto& w = db.Add<46>();
    w.rainThreshold = F(i == 1 ? 100.0f : (i == 3 ? 150.0f : 70.0f));
    w.lightningThreshold = F(i == 1 ? 100.0f : (i == 3 ? 150.0f : 90.0f));
    w.rainDensityLow = 32;
    w.rainDensityHigh = 128;
    w.rainEmitterLow = 10;
    w.rainEmitterHigh = 50;
    w.lightningAllowed = i == 2 ? 0 : 1;
    w.rainVolumeLow = F(0.2f);
    w.rainVolumeHigh = F(1.0f);
    w.lightningRateLow = 0;
    w.lightningRateHigh = 10;
    w.thunderNearSound = I(5);
    w.thunderMiddleSound = I(6);
    w.thunderFarSound = I(7);
    w.rainEffectType = I(3);
    w.rainSound = I(4);
  }
  auto& wind = db.Add<82>();
  wind.windVolumeLow = F(0.1f);
  wind.windVolumeHigh = F(0.9f);
  wind.windEventRateLow = 0;
  wind.windEventRateHigh = 6;
  wind.lightWindSound = I(8);
  wind.strongWindSound = I(9);
  std::string error;
  // A fatal assertion returns from the function it stands in, which is why this helper has to
  // return void. The writer's error text is added to the failure message.
  ASSERT_TRUE(db.Write(folder + "/Database", error)) << error;
}

// Records what the weather asks of the game; a camera over a 64 x 64 map and
// one rain emitter whose particles the test places.
struct RecordingHooks : WeatherHooks {
  // One entry per sound call, in call order. A change of volume is stored as id -1 with looped
  // set, so tests can tell it from a start, and can pick out the thunder by looking at entries
  // that are not looped.
  struct Sound {
    int32_t id;
    float volume;
    bool looped;
  };
  std::vector<Sound> played;
  std::vector<uint32_t> faded;
  std::vector<float> flashes;
  std::vector<Z_Vector> published;
  int created = 0, released = 0, stopped = 0;
  int effectToken = 0;
  Z_Vector effectPosition{};
  float limit = 0, interval = 0, value = 0, extentX = 0, extentY = 0;
  std::vector<Z_Vector> particles, putBack;
  float areaExtentX = 70, areaExtentY = 40;
  bool camera = true, visible = true, near = true;
  // Starts at 1, so no sound gets handle 0 from this recorder.
  uint32_t nextHandle = 1;
  // Holds the handles of looped sounds only, so a one-shot sound is reported as not playing.
  // Fading a sound does not remove its handle from here.
  std::vector<uint32_t> playing;

  bool TerrainExtent(float& w, float& d) override {
    w = d = 64.0f;
    return true;
  }
  void PublishWind(const Z_Vector& v) override { published.push_back(v); }
  void* CreateEffect(int32_t type) override {
    ++created;
    // Only type 3, the rain effect written into the weather records, yields an effect. The token's
    // address serves as an opaque pointer that is not null; nothing in the recorder reads through
    // it.
    return type == 3 ? &effectToken : nullptr;
  }
  bool IsEffectFinished(void*) override { return false; }
  void StopEffect(void*) override { ++stopped; }
  void ReleaseEffect(void*) override { ++released; }
  void SetEffectPosition(void*, const Z_Vector& p) override { effectPosition = p; }
  bool SetFirstEmitter(void*, uint32_t l, float i, float v, float x, float y) override {
    limit = float(l), interval = i, value = v, extentX = x, extentY = y;
    return true;
  }
  uint32_t EmitterCount(void*) override { return 1; }
  void PutEmitterArea(void*, uint32_t, const EmitterArea& area) override {
    // Copies the particles, because the area only points at them. The rain test compares this copy
    // with the particles after the wrap.
    putBack.assign(area.particles, area.particles + area.count);
  }
  bool GetEmitterArea(void*, uint32_t, EmitterArea& area) override {
    // The area is centred where the weather last put the effect, so moving the effect also moves
    // the box the particles must lie in.
    area.centre = effectPosition;
    area.extentX = areaExtentX;
    area.extentY = areaExtentY;
    // Hands out the test's own vector rather than a copy, so positions changed in place show up in
    // particles after the Update. The vector must not be resized while the weather holds this
    // pointer.
    area.particles = particles.data();
    area.count = uint32_t(particles.size());
    return true;
  }
  bool GetRainView(Z_Vector& eye, Z_Vector& target, Z_Vector& direction, float& x) override {
    if (!camera) return false;
    // The eye looks along +y at a target 40 units ahead on the ground plane. On the 64-deep map
    // that point, y = 50 + 40 = 90, lies outside, which makes the rain test exercise the clamp at
    // the map's edge.
    eye = {10, 50, 30, 1};
    target = {10, 90, 0, 1};
    direction = {0, 1, 0, 0};
    x = 70;
    return true;
  }
  bool IsNearView(const Z_Vector&) override { return near; }
  bool IsVisibleToLocalPlayer(const Z_Vector&) override { return visible; }
  uint32_t PlaySound(int32_t id, float volume) override {
    played.push_back({id, volume, false});
    return nextHandle++;
  }
  uint32_t PlaySoundLooped(int32_t id, float volume) override {
    played.push_back({id, volume, true});
    playing.push_back(nextHandle);
    return nextHandle++;
  }
  void SetSoundVolume(uint32_t, float volume) override { played.push_back({-1, volume, true}); }
  void FadeOutSound(uint32_t h, float) override { faded.push_back(h); }
  bool IsSoundPlaying(uint32_t h) override {
    for (uint32_t p : playing)
      if (p == h) return true;
    return false;
  }
  void DrawScreenFlash(float level, float) override { flashes.push_back(level); }
};

// Settings with the humidity chosen by the test and the wind fixed at 10 to 60, starting at 30.
// The direction (0.8, 0.6) has length 1. Tests that need other wind values change the returned
// struct before SetUp.
Weather::LevelSettings Level(float hMin, float hMax, float hStart, int32_t weatherRecord = 0) {
  Weather::LevelSettings s;
  s.humidityMin = hMin;
  s.humidityMax = hMax;
  s.humidityStart = hStart;
  s.windMin = 10;
  s.windMax = 60;
  s.windStart = 30;
  s.windDirection = {0.8f, 0.6f, 0, 0};
  s.directionSpread = 40;
  s.weatherRecord = weatherRecord;
  s.windRecord = 0;
  return s;
}

// The database is shared by the whole suite, while generator, hooks, weather and clock are new for
// each test. The fixed seed makes the random strikes, gusts and classes repeat from run to run, so
// the statistical tolerances below do not flicker.
class WeatherTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = terrain_test::DemoFolder() + "/weather";
    WriteWeatherDatabase(folder_);
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  }
  static void TearDownTestSuite() {
    ClearDatabase();
    platform::SetBaseFolder("");
  }
  void SetUp() override {
    sync_.Seed(77);
    // The weather draws from this generator by pointer, so a test can read its draw count to see
    // whether a call consumed lockstep random numbers.
    weather_.SetRandom(&sync_);
    Weather::SetHooks(&hooks_);
  }
  void TearDown() override {
    // Clearing comes first, while the hooks are still installed, so whatever it asks of the game
    // reaches a live recorder. The static pointer is then reset because hooks_ is destroyed with
    // the fixture.
    weather_.Clear();
    Weather::SetHooks(nullptr);
  }
  // n ticks of ms each, from the current game time.
  void Ticks(int n, uint32_t ms = 100) {
    // The clock advances before each tick and keeps its value between calls. Tests that also run
    // frames add to the same now_, so time never steps back between the two parts.
    for (int i = 0; i < n; ++i) weather_.Tick(now_ += ms);
  }

  static inline std::string folder_;
  Z_Random sync_;
  RecordingHooks hooks_;
  Weather weather_;
  uint32_t now_ = 1000;
};

// ---- Golden trace ----

uint64_t Mix(uint64_t h, float f) {
  // Works on the float's bits, so even a difference in the last place or in the sign of zero
  // changes the hash. Multiplying by an odd number is one-to-one in 64 bits, so once two traces
  // differ, equal values later on cannot bring them together again.
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return (h ^ bits) * 1099511628211ull;
}

// 3000 seeded ticks of 100 ms with scripted pushes and blasts; frames (flash,
// thunder, rain, sounds) run between the ticks. The hash covers humidity,
// wind, direction, strikes, gusts at fixed points and blast pushes.
uint64_t GoldenTrace(int framesBetweenTicks, uint32_t& syncDraws, uint32_t& localDraws, uint32_t& strikes) {
  // Each run builds its own generator, hooks and weather, so runs start from the same state
  // whatever ran before in the process.
  Z_Random sync;
  sync.Seed(20261214);
  RecordingHooks hooks;
  Weather::SetHooks(&hooks);
  Weather w;
  w.SetRandom(&sync);
  w.SetUp(4, Level(40, 100, 95), 1000);
  uint64_t h = 1469598103934665603ull;
  const Z_Vector points[3] = {{3, 4, 0, 1}, {31.5f, 12.25f, 0, 1}, {60, 59, 0, 1}};
  for (uint32_t i = 0; i < 3000; ++i) {
    const uint32_t now = 1000 + (i + 1) * 100;
    if (i == 700) w.SetDesiredHumidity(true, 100, 20);
    if (i == 1500) w.SetDesiredWindDirection(false, Z_Vector{-1, 0, 0, 0});
    if (i == 2000) w.SetDesiredWindSpeed(true, 95, -1);
    // Gives twelve blasts, at i = 0, 250 and so on to 2750. The x coordinate varies with i, for
    // example 28 at i = 0 and 250 % 7 + 28 = 33 at i = 250.
    if (i % 250 == 0) w.AddBlast(Z_Vector{float(i % 7) + 28, 12, 0, 1}, 3.0f, 5.0f, 2.0f);
    w.Tick(now);
    for (int f = 0; f < framesBetweenTicks; ++f) {
      // With five frames the last is at now + 4 × 17 = now + 68, still before the next tick at now
      // + 100, so time stays in order for both parts.
      w.Update(now + uint32_t(f) * 17);
      w.DrawFlash();
    }
    // The values are hashed after the frames have run. A frame that touched any of this lockstep
    // state would therefore change the hash compared with a run without frames.
    for (float v : {w.GetHumidity(), w.GetWindSpeed(), w.GetWindDirection().x, w.GetWindDirection().y,
                    float(w.StrikeCount()), float(w.LightningTimer()), float(w.ActiveBlastCount())})
      h = Mix(h, v);
    for (const Z_Vector& p : points) {
      const Z_Vector wind = w.GetWindVectorAt(p);
      h = Mix(Mix(Mix(h, w.GetGustAt(p.x, p.y)), wind.x), wind.y);
    }
  }
  syncDraws = sync.DrawCount();
  localDraws = w.LocalRandom().DrawCount();
  strikes = w.StrikeCount();
  // The local recorder is about to go out of scope, so the static pointer must not keep its
  // address.
  Weather::SetHooks(nullptr);
  return h;
}

TEST_F(WeatherTest, GoldenTraceIsTheSameInTwoProcessesAndWithAnyFramesBetweenTicks) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The child gets a copy of the process and sends its hash through the pipe. Eight bytes fit into
  // the pipe's buffer, so the child can finish without waiting for the parent to read.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint32_t a, b, c;
    const uint64_t h = GoldenTrace(0, a, b, c);
    const ssize_t written = write(pipeEnds[1], &h, sizeof h);
    // Leaves without running exit handlers or flushing the stdio buffers copied from the parent,
    // which would otherwise print test output twice. The exit code tells the parent whether the
    // whole hash was written.
    _exit(written == ssize_t(sizeof h) ? 0 : 1);
  }
  // The parent must close its own write end before reading. Otherwise a child that died without
  // writing would leave the read waiting for ever instead of returning 0.
  close(pipeEnds[1]);
  uint32_t sync0, local0, strikes0, sync1, local1, strikes1, sync5, local5, strikes5;
  const uint64_t h0 = GoldenTrace(0, sync0, local0, strikes0);
  const uint64_t h1 = GoldenTrace(1, sync1, local1, strikes1);
  const uint64_t h5 = GoldenTrace(5, sync5, local5, strikes5);
  uint64_t fromChild = 0;
  EXPECT_EQ(read(pipeEnds[0], &fromChild, sizeof fromChild), ssize_t(sizeof fromChild));
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fromChild, h0);
  EXPECT_EQ(h1, h0);
  EXPECT_EQ(h5, h0);
  // Frames drew from their own generator only.
  EXPECT_EQ(sync1, sync0);
  EXPECT_EQ(sync5, sync0);
  // With no frames at all the local generator stays untouched, while the next check makes sure
  // that the frames of the third run really drew from it and the comparison is not an empty one.
  EXPECT_EQ(local0, 0u);
  EXPECT_GT(local5, 0u);
  EXPECT_GT(strikes0, 2u);  // the forced humidity took it over the lightning threshold
}

// ---- Setters ----

TEST_F(WeatherTest, HumidityLimitsPushEachOther) {
  // The minimum is held within 0 to 99 and the maximum within 1 to 100. A limit moves the other
  // only when it passes it: a minimum of 99 lifts the maximum from 60 to 100, but 59.5 leaves 60
  // alone.
  struct Case {
    bool setMin;
    float x, min, max;
  } cases[] = {
      {true, 99, 99, 100}, {true, 150, 99, 100}, {true, -5, 0, 60},  {true, 59.5f, 59.5f, 60.0f},
      {false, 1, 0, 1},    {false, -3, 0, 1},    {false, 50, 20, 50}, {false, 130, 20, 100},
  };
  for (const Case& c : cases) {
    weather_.SetUp(4, Level(20, 60, 40), now_);
    if (c.setMin) weather_.SetMinHumidity(c.x);
    else weather_.SetMaxHumidity(c.x);
    EXPECT_EQ(weather_.HumidityMin(), c.min) << c.setMin << " " << c.x;
    EXPECT_EQ(weather_.HumidityMax(), c.max) << c.setMin << " " << c.x;
  }
}

TEST_F(WeatherTest, ForcedHumidityAboveTheMaximumIsReachedHeldAndReleased) {
  weather_.SetUp(4, Level(20, 60, 50), now_);
  Ticks(1, 40);
  // The ramp moves by a fixed amount per tick, not per elapsed time. From 50 to 100 over ten
  // seconds it is 50 / 100 = 0.5 a tick, so it arrives after about 100 ticks, which is 4 seconds
  // at 40 ms. The rest of the ten seconds is the hold.
  weather_.SetDesiredHumidity(true, 100, 10);
  int arrival = -1;
  for (int i = 0; i < 250 && arrival < 0; ++i) {
    Ticks(1, 40);
    if (weather_.GetHumidity() == 100.0f) arrival = i;
  }
  ASSERT_GE(arrival, 0);
  EXPECT_NEAR(arrival, 100, 2);  // (100 - 50) / (10000 × 0.01) per tick
  Ticks(1, 40);
  EXPECT_FALSE(weather_.HumidityForced());
  // Held at 100 until its ten seconds are over, then back within the limits.
  Ticks(120, 40);
  EXPECT_EQ(weather_.GetHumidity(), 100.0f);
  // About 222 ticks, or 8.9 seconds, have passed since the setter, so the value was still held
  // above. These 30 bring it to about 10.1 seconds, past the end of the hold, and the target falls
  // back into 20 to 60.
  Ticks(30, 40);
  EXPECT_GE(weather_.HumidityTarget(), 20.0f);
  EXPECT_LE(weather_.HumidityTarget(), 60.0f);
  EXPECT_LT(weather_.GetHumidity(), 100.0f);
  Ticks(10000, 40);
  EXPECT_LE(weather_.GetHumidity(), 60.0f);
}

TEST_F(WeatherTest, ZeroSecondsReachesTheTargetAtOnce) {
  weather_.SetUp(4, Level(0, 100, 50), now_);
  weather_.SetDesiredHumidity(false, 70, 0);
  weather_.SetDesiredWindSpeed(true, 90, 0);
  // Read before any tick, so the setter itself must apply the value. The ticks afterwards guard
  // against a step computed as distance over zero seconds, which would turn the value infinite or
  // NaN.
  EXPECT_EQ(weather_.GetHumidity(), 70.0f);
  EXPECT_EQ(weather_.GetWindSpeed(), 90.0f);
  Ticks(50);
  EXPECT_TRUE(std::isfinite(weather_.GetHumidity()));
  EXPECT_TRUE(std::isfinite(weather_.GetWindSpeed()));
}

TEST_F(WeatherTest, PausedWeatherIgnoresEverySetterButTheLimits) {
  weather_.SetUp(4, Level(20, 60, 40), now_);
  weather_.SetRunning(false);
  EXPECT_EQ(weather_.GetHumidity(), 0.0f);
  EXPECT_EQ(weather_.GetWindSpeed(), 0.0f);
  const Z_Vector direction = weather_.GetWindDirection();
  // Taken after pausing, so the later comparison covers the setters and the ticks. A paused setter
  // that still drew a number would shift the lockstep random sequence.
  const uint32_t draws = sync_.DrawCount();
  weather_.SetHumidity(50);
  weather_.SetDesiredHumidity(true, 90, -1);
  weather_.SetWindSpeedNow(40);
  weather_.SetDesiredWindSpeed(false, 40, -1);
  weather_.SetWindDirectionNow(Z_Vector{0, 1, 0, 0});
  weather_.SetDesiredWindDirection(true, Z_Vector{0, 1, 0, 0});
  weather_.FlashLightning(nullptr, true);
  weather_.SetMinHumidity(30);
  weather_.SetMaxHumidity(50);
  Ticks(20);
  EXPECT_EQ(weather_.GetHumidity(), 0.0f);
  EXPECT_EQ(weather_.HumidityTarget(), 0.0f);
  EXPECT_EQ(weather_.GetWindSpeed(), 0.0f);
  EXPECT_EQ(weather_.GetWindDirection(), direction);
  EXPECT_FALSE(weather_.HumidityForced() || weather_.DirectionForced() || weather_.FlashRequested());
  EXPECT_EQ(sync_.DrawCount(), draws);
  EXPECT_EQ(weather_.HumidityMin(), 30.0f);
  EXPECT_EQ(weather_.HumidityMax(), 50.0f);
}

TEST_F(WeatherTest, RainFractionFollowsTheThreshold) {
  // The fraction runs from the threshold to 100: for record 0 at humidity 85 it is (85 - 70) /
  // (100 - 70) = 0.5. Reaching the threshold already counts as rain, with fraction 0. With a
  // threshold of 100 the span is zero, and the result must still be 0 instead of a division by
  // zero.
  struct Case {
    int32_t record;
    float humidity, fraction;
    bool raining;
  } cases[] = {{0, 50, 0, false},   {0, 70, 0, true},    {0, 85, 0.5f, true},
               {0, 100, 1, true},   {1, 99, 0, false},   {1, 100, 0, true},
               {3, 50, 0, false},   {3, 100, 0, false}};
  for (const Case& c : cases) {
    weather_.SetUp(4, Level(0, 100, c.humidity, c.record), now_);
    EXPECT_FLOAT_EQ(weather_.GetRainFraction(), c.fraction) << c.record << " " << c.humidity;
    EXPECT_EQ(weather_.IsRaining(), c.raining) << c.record << " " << c.humidity;
  }
}

// ---- Lightning ----

TEST_F(WeatherTest, FirstStrikeFourSecondsAfterTheThresholdThenOnePerTwoMinutes) {
  weather_.SetUp(4, Level(80, 80, 80), now_);
  Ticks(30);
  EXPECT_EQ(weather_.LightningRate(), 0.0f);
  EXPECT_EQ(weather_.StrikeCount(), 0u);
  // Humidity held at 91, over a threshold of 90: one strike per 120 s, from
  // the first tick on.
  weather_.SetUp(4, Level(91, 91, 91), now_);
  Ticks(1);
  // The rate is per two minutes: (91 - 90) / (100 - 90) of the way from 0 to 10 strikes gives 1.
  EXPECT_FLOAT_EQ(weather_.LightningRate(), 1.0f);
  const uint32_t crossed = now_;
  std::vector<uint32_t> strikes;
  while (strikes.size() < 60) {
    const uint32_t before = weather_.StrikeCount();
    Ticks(1);
    if (weather_.StrikeCount() != before) strikes.push_back(now_);
  }
  EXPECT_EQ(strikes[0] - crossed, 4000u);
  uint64_t total = 0;
  for (size_t i = 1; i < strikes.size(); ++i) {
    const uint32_t gap = strikes[i] - strikes[i - 1];
    // Gaps are spread around the mean of 120 seconds by up to half of it either way. The 4 second
    // wait for the first strike is no gap, so the loop starts at index 1.
    EXPECT_GE(gap, 60000u);
    EXPECT_LE(gap, 180000u);
    total += gap;
  }
  EXPECT_NEAR(double(total) / double(strikes.size() - 1), 120000.0, 15000.0);
}

TEST_F(WeatherTest, ThresholdsOfOneHundredOrMoreGiveNoLightningAndBoundedTimers) {
  // In record 1 the humidity of 100 does reach the threshold, but no span is left above it to
  // scale a rate. In record 3 it cannot be reached. The 200 ticks last 20 seconds, well beyond the
  // 4 second delay of a first strike.
  for (int32_t record : {1, 3}) {
    weather_.SetUp(4, Level(60, 100, 100, record), now_);
    for (int i = 0; i < 200; ++i) {
      Ticks(1);
      ASSERT_EQ(weather_.LightningRate(), 0.0f) << record;
      ASSERT_LE(weather_.LightningTimer(), 4000) << record;
    }
    EXPECT_EQ(weather_.StrikeCount(), 0u);
  }
}

// ---- Wind, gusts and blasts ----

TEST_F(WeatherTest, WindPlusGustStaysWithinZeroToOneHundred) {
  weather_.SetUp(4, Level(40, 80, 60), now_);
  weather_.SetDesiredWindSpeed(true, 98, 30);
  // A generator of its own, so picking test points does not disturb the weather's sequence. The
  // points range beyond the 64 x 64 map on all sides.
  Z_Random points;
  points.Seed(5);
  for (int i = 0; i < 1500; ++i) {
    Ticks(1);
    for (int k = 0; k < 4; ++k) {
      const Z_Vector p{points.RangeFloat(-50, 150), points.RangeFloat(-50, 150), 0, 1};
      const float total = weather_.GetWindSpeedAt(p);
      ASSERT_GE(total, 0.0f);
      ASSERT_LE(total, 100.0f);
    }
  }
}

// The grass asks for the wind at every tuft through one sampler a frame:
// each point gives GetWindVectorAt's bits, through gust switches (and their
// blending), blasts, strong wind, a zero direction and far points.
TEST_F(WeatherTest, AFramesWindSamplerGivesTheWindVectorsBits) {
  weather_.SetUp(4, Level(40, 80, 60), now_);
  weather_.SetDesiredWindSpeed(true, 90, 20);
  Z_Random points;
  points.Seed(9);
  // Compares bit patterns, since == would accept 0.0 for -0.0 and would reject two equal NaNs.
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  for (int i = 0; i < 1200; ++i) {
    Ticks(1, 37);
    if (i % 150 == 0) weather_.AddBlast(Z_Vector{50, 50, 0, 1}, 6.0f, 4.0f, 1.0f);
    if (i == 900) weather_.SetWindDirectionNow(Z_Vector{0, 0, 0, 0});
    // Built anew in each step, after the tick, the blast and the direction change, so the sampler
    // and GetWindVectorAt answer from the same state.
    const Weather::WindSampler sampler = weather_.MakeWindSampler();
    for (int k = 0; k < 6; ++k) {
      const float range = k == 5 ? 4.0e6f : 120.0f;
      const Z_Vector p{points.RangeFloat(-range, range), points.RangeFloat(-range, range), 0, 1};
      const Z_Vector expected = weather_.GetWindVectorAt(p), got = sampler.At(p);
      ASSERT_EQ(bits(got.x), bits(expected.x)) << i << " " << p.x << "," << p.y;
      ASSERT_EQ(bits(got.y), bits(expected.y)) << i;
      ASSERT_EQ(bits(got.z), bits(expected.z)) << i;
    }
  }
}

TEST_F(WeatherTest, GustsVanishWithoutRoomBetweenTheWindLimitsAndStayFiniteLate) {
  Weather::LevelSettings s = Level(40, 80, 60);
  s.windMin = s.windMax = s.windStart = 35;
  weather_.SetUp(4, s, now_);
  Ticks(40);  // several gust switches
  EXPECT_EQ(weather_.CurrentGust().frequency, 0.0f);
  EXPECT_EQ(weather_.GetGustAt(12.5f, 40.0f), 0.0f);
  // Late in a long battle the table index passes 32 bits.
  weather_.SetUp(4, Level(40, 80, 60), 4000000000u);
  // The fixture's clock must match the start time given to SetUp, or the next tick would jump far
  // back in time.
  now_ = 4000000000u;
  Ticks(60);
  const float g = weather_.GetGustAt(1.0e6f, -3.0e5f);
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_LE(std::fabs(g), 100.0f);
}

TEST_F(WeatherTest, BlastsPushInTheirRingGrowAndDecay) {
  weather_.SetUp(4, Level(40, 80, 60), now_);
  weather_.AddBlast(Z_Vector{10, 10, 0, 1}, 2.0f, 6.0f, 3.0f);
  Ticks(1, 1000);  // strength 3, radius 2: the ring is 2..4 from the centre
  struct Case {
    float x, y, pushX, pushY;
  } cases[] = {{13, 10, 3, 0}, {10, 7, 0, -3}, {11, 10, 0, 0}, {15, 10, 0, 0}};
  // The distances are 3, 3, 1 and 5. Only the first two lie in the ring from 2 to 4, and they are
  // pushed straight away from the centre with the full strength of 3. The other two lie inside and
  // beyond it.
  for (const Case& c : cases) {
    const Z_Vector push = weather_.GetBlastPushAt(Z_Vector{c.x, c.y, 0, 1});
    EXPECT_NEAR(push.x, c.pushX, 1e-5f) << c.x << "," << c.y;
    EXPECT_NEAR(push.y, c.pushY, 1e-5f) << c.x << "," << c.y;
  }
  // The strength falls by 3 a second, so after the second one it is 6 - 2 × 3 = 0 and the blast is
  // no longer active.
  Ticks(1, 1000);
  EXPECT_EQ(weather_.ActiveBlastCount(), 0u);
  for (int i = 0; i < 6; ++i) weather_.AddBlast(Z_Vector{0, 0, 0, 1}, 1, 1, 1);
  EXPECT_EQ(weather_.ActiveBlastCount(), Weather::kBlastCount);
}

TEST_F(WeatherTest, ZeroWindDirectionGivesZeroVectors) {
  Weather::LevelSettings s = Level(40, 80, 60);
  s.windDirection = Z_Vector{0, 0, 0, 0};
  weather_.SetUp(4, s, now_);
  Ticks(1300);  // past a direction change
  // The direction is set to zero again because the ticks above may have given it a new one. The
  // tick that follows is needed so that the last published wind comes from the zero direction.
  // Scaling a zero vector to length 1 would give NaN, which the comparisons would catch.
  weather_.SetWindDirectionNow(Z_Vector{0, 0, 0, 0});
  Ticks(1);
  const Z_Vector v = weather_.GetWindVectorAt(Z_Vector{5, 5, 0, 1});
  EXPECT_EQ(v, (Z_Vector{0, 0, 0, 0}));
  ASSERT_FALSE(hooks_.published.empty());
  EXPECT_EQ(hooks_.published.back(), (Z_Vector{0, 0, 0, 0}));
}

// ---- Frame part ----

// Frames of 10 ms until the flash ends; the levels drawn.
std::vector<float> RunFlash(Weather& w, RecordingHooks& hooks, uint32_t& now) {
  // Old levels are dropped so the result covers this strike only. At least one frame runs, and the
  // limit of 100 frames, one second, keeps a flash that never ends from hanging the test.
  hooks.flashes.clear();
  for (int i = 0; i < 100 && (w.FlashRequested() || i == 0); ++i) {
    w.Update(now += 10);
    w.DrawFlash();
  }
  return hooks.flashes;
}

TEST_F(WeatherTest, ForcedFlashesAreAlwaysNearAndBright) {
  weather_.SetUp(4, Level(40, 60, 50), now_);
  for (int i = 0; i < 40; ++i) {
    weather_.FlashLightning(nullptr, true);
    EXPECT_EQ(RunFlash(weather_, hooks_, now_), (std::vector<float>{0.4f, 0.2f, 0.4f, 0.2f}));
    EXPECT_LT(weather_.StrikeClass(), 10);
    EXPECT_FALSE(weather_.StrikeForced());
  }
  // Each thunder followed within three seconds, always the near one.
  for (int i = 0; i < 300; ++i) weather_.Update(now_ += 10);
  int thunder = 0;
  // Looped entries are wind or rain sounds and volume changes, so what remains is thunder. Sound 5
  // is the near one in the weather records.
  for (const auto& s : hooks_.played)
    if (!s.looped) {
      EXPECT_EQ(s.id, 5);
      ++thunder;
    }
  EXPECT_GE(thunder, 1);
}

TEST_F(WeatherTest, UnforcedFlashesShowByStrikeClass) {
  weather_.SetUp(4, Level(40, 60, 50), now_);
  int bright = 0, dim = 0, none = 0;
  for (int i = 0; i < 400; ++i) {
    weather_.FlashLightning(nullptr, false);
    const std::vector<float> levels = RunFlash(weather_, hooks_, now_);
    const int c = weather_.StrikeClass();
    // Classes below 15 flash bright, 15 to 44 at half those levels, and from 45 on nothing is
    // drawn.
    if (c < 15) {
      EXPECT_EQ(levels, (std::vector<float>{0.4f, 0.2f, 0.4f, 0.2f}));
      ++bright;
    } else if (c < 45) {
      EXPECT_EQ(levels, (std::vector<float>{0.2f, 0.1f, 0.2f, 0.1f}));
      ++dim;
    } else {
      EXPECT_TRUE(levels.empty());
      ++none;
    }
  }
  // For 400 strikes at a chance of 0.45 the standard deviation is about 0.025, so the tolerance of
  // 0.08 is a little over three of them.
  EXPECT_NEAR((bright + dim) / 400.0, 0.45, 0.08);
  EXPECT_GT(bright, 0);
  EXPECT_GT(none, 0);
}

TEST_F(WeatherTest, StrikesThatCannotShowDoNotFlash) {
  weather_.SetUp(4, Level(40, 60, 50, 2), now_);  // lightning not allowed
  weather_.FlashLightning(nullptr, false);
  EXPECT_TRUE(RunFlash(weather_, hooks_, now_).empty());
  EXPECT_FALSE(weather_.FlashRequested());
  weather_.FlashLightning(nullptr, true);  // forced strikes still show
  EXPECT_EQ(RunFlash(weather_, hooks_, now_).size(), 4u);
  // A strike at a point the local player cannot see.
  hooks_.visible = false;
  // This part does not go through RunFlash, so the levels left from the previous strike must be
  // cleared by hand. Forcing a strike overrides the record's ban on lightning but not the
  // visibility check.
  hooks_.flashes.clear();
  const Z_Vector at{20, 20, 0, 1};
  weather_.FlashLightning(&at, true);
  for (int i = 0; i < 30; ++i) {
    weather_.Update(now_ += 10);
    weather_.DrawFlash();
  }
  EXPECT_TRUE(hooks_.flashes.empty());
}

TEST_F(WeatherTest, RainFollowsTheCameraAndStopsWhenDry) {
  weather_.SetUp(4, Level(85, 85, 85), now_);
  Ticks(1);
  // Particles far outside the area come back inside in one step each.
  hooks_.particles = {{10 + 70 + 1000.5f, 40, 0, 1}, {-5000, 95, 0, 1}, {10, 40, 0, 1}};
  weather_.Update(now_ += 10);
  ASSERT_EQ(hooks_.created, 1);
  EXPECT_EQ(hooks_.limit, 256.0f);
  EXPECT_FLOAT_EQ(hooks_.value, 30.0f);               // 10 + 0.5 × (50 − 10)
  EXPECT_FLOAT_EQ(hooks_.interval, 1000.0f / 80.0f);  // density 32 + 0.5 × 96
  EXPECT_EQ(hooks_.extentX, 70.0f);
  EXPECT_EQ(hooks_.extentY, 40.0f);
  EXPECT_EQ(hooks_.effectPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(hooks_.effectPosition.y, 63.99f);  // eye + 40 ahead, clamped into the map
  const Z_Vector c = hooks_.effectPosition;
  for (const Z_Vector& p : hooks_.particles) {
    EXPECT_GE(p.x, c.x - 70);
    EXPECT_LE(p.x, c.x + 70);
    EXPECT_GE(p.y, c.y - 40);
    EXPECT_LE(p.y, c.y + 40);
  }
  // The box is 140 wide and 1000.5 = 7 × 140 + 20.5, so the particle lands 20.5 from the left
  // edge, at 10 - 70 + 20.5 = -39.5.
  EXPECT_FLOAT_EQ(hooks_.particles[0].x, c.x - 70 + std::fmod(1000.5f, 140.0f));
  ASSERT_EQ(hooks_.putBack.size(), 3u) << "the wrapped positions go back to the effect";
  EXPECT_EQ(hooks_.putBack[0].x, hooks_.particles[0].x);
  ASSERT_FALSE(hooks_.played.empty());
  EXPECT_EQ(hooks_.played[0].id, 4);
  // Humidity 85 is half way from 70 to 100, so the volume is 0.2 + 0.5 × (1.0 - 0.2) = 0.6.
  EXPECT_FLOAT_EQ(hooks_.played[0].volume, 0.6f);
  // An area of extent 0 leaves the particles alone (and ends).
  hooks_.areaExtentX = 0;
  hooks_.particles = {{1.0e9f, 2, 0, 1}};
  weather_.Update(now_ += 10);
  // With a width of zero there is nothing to wrap by: a remainder would be NaN and a loop stepping
  // by the width would not end. The position must come through unchanged.
  EXPECT_EQ(hooks_.particles[0].x, 1.0e9f);
  EXPECT_EQ(hooks_.created, 1);
  // Dry weather: the sound fades, the effect stops.
  weather_.SetMaxHumidity(50);
  // The maximum went first and pushed the old minimum of 85 down, so this call leaves both limits
  // at 50. The humidity is then set directly, and no tick is needed before the next frame.
  weather_.SetMinHumidity(50);
  weather_.SetHumidity(50);
  weather_.Update(now_ += 10);
  EXPECT_EQ(hooks_.faded.size(), 1u);
  EXPECT_EQ(hooks_.stopped, 1);
  EXPECT_EQ(weather_.RainEffect(), nullptr);
}

TEST_F(WeatherTest, WindSoundSwitchesToTheStrongLoopAboveEighty) {
  weather_.SetUp(4, Level(40, 60, 50), now_);
  weather_.SetWindSpeedNow(30);
  weather_.Update(now_ += 10);
  weather_.Update(now_ += 10);
  // The first frame starts the loop and the second only adjusts its volume. At humidity 50 it is
  // dry, so no rain sound is among the entries.
  ASSERT_EQ(hooks_.played.size(), 2u);
  EXPECT_EQ(hooks_.played[0].id, 8);
  EXPECT_FLOAT_EQ(hooks_.played[0].volume, 0.1f + 0.3f * 0.8f);
  EXPECT_EQ(hooks_.played[1].id, -1);  // volume set on the playing loop
  // Forcing lets the speed go over the level's maximum of 60, and zero seconds makes it apply
  // before the next frame.
  weather_.SetDesiredWindSpeed(true, 85, 0);
  weather_.Update(now_ += 10);
  EXPECT_EQ(hooks_.faded.size(), 1u);
  EXPECT_EQ(hooks_.played.back().id, 9);
}

}  // namespace
