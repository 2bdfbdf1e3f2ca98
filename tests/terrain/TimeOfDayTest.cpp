// Time of day without a device: key lookups, the sunrise and sunset windows,
// and timed light changes, which must step the same on every machine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "terrain/TimeOfDay.h"

namespace {

class TimeOfDayTest : public testing::Test {
 protected:
  void SetUp() override { TimeOfDay::Reset(); }
  void TearDown() override { TimeOfDay::Reset(); }
  static TimeOfDay::Key K(float t, uint32_t colour, float intensity) {
    TimeOfDay::Key k;
    k.keyTime = t;
    k.colour = colour;
    k.intensity = intensity;
    return k;
  }
};

TEST_F(TimeOfDayTest, KeyLookups) {
  struct Case {
    std::vector<TimeOfDay::Key> keys;
    float at;
    uint32_t colour;
    float intensity;
  };
  const Case cases[] = {
      {{}, 0.3f, 0xFFFFFFFFu, 1.0f},
      // One key: the same at any time.
      {{K(0.5f, 0xFF102030u, 0.4f)}, 0.1f, 0xFF102030u, 0.4f},
      {{K(0.5f, 0xFF102030u, 0.4f)}, 0.9f, 0xFF102030u, 0.4f},
      // Before the first key: the first is both lower and upper key.
      {{K(0.25f, 0xFF000000u, 0.0f), K(0.75f, 0xFFFFFFFFu, 1.0f)}, 0.0f, 0xFF000000u, 0.0f},
      {{K(0.25f, 0xFF000000u, 0.0f), K(0.75f, 0xFFFFFFFFu, 1.0f)}, 0.5f, 0xFF7F7F7Fu, 0.5f},
      // After the last key: towards itself at 1.0, which keeps it.
      {{K(0.25f, 0xFF000000u, 0.0f), K(0.75f, 0xFFFFFFFFu, 1.0f)}, 0.9f, 0xFFFFFFFFu, 1.0f},
      // Equal times: no division, the lower key.
      {{K(0.5f, 0xFF0000FFu, 2.0f), K(0.5f, 0xFFFF0000u, 3.0f), K(0.8f, 0xFFFF0000u, 3.0f)}, 0.5f, 0xFFFF0000u,
       3.0f},
  };
  for (const Case& c : cases) {
    TimeOfDay::CopyKeys(c.keys);
    EXPECT_EQ(TimeOfDay::GetColourAt(c.at), c.colour) << c.keys.size() << " keys at " << c.at;
    EXPECT_FLOAT_EQ(TimeOfDay::GetIntensityAt(c.at), c.intensity) << c.keys.size() << " keys at " << c.at;
  }
}

TEST_F(TimeOfDayTest, WindowsAndProgress) {
  EXPECT_FLOAT_EQ(TimeOfDay::GetSunriseWindow()[0], 0.25f - 1.0f / 240);
  EXPECT_FLOAT_EQ(TimeOfDay::GetSunsetWindow()[2], 0.75f + 1.0f / 240);
  // The map's zero day length keeps the default, and the windows match it.
  TimeOfDay::SetDayLength(0.0f);
  TimeOfDay::SetSunrise(0.25f);
  TimeOfDay::SetSunset(0.75f);
  EXPECT_FLOAT_EQ(TimeOfDay::GetDayLength(), 3600.0f);
  EXPECT_FLOAT_EQ(TimeOfDay::GetSunriseWindow()[0], 0.24583334f);
  EXPECT_FLOAT_EQ(TimeOfDay::GetSunsetWindow()[2], 0.75416666f);

  TimeOfDay::SetTime(0.5f);
  EXPECT_TRUE(TimeOfDay::IsDay());
  EXPECT_FLOAT_EQ(TimeOfDay::GetDayProgress(), 0.5f);
  TimeOfDay::SetTime(0.875f);
  EXPECT_TRUE(TimeOfDay::IsNight());
  EXPECT_FLOAT_EQ(TimeOfDay::GetNightProgress(), 0.25f);
  TimeOfDay::SetTime(1.5f);  // clamped
  EXPECT_FLOAT_EQ(TimeOfDay::GetTime(), 1.0f);
  // A night of no length: no division by zero.
  TimeOfDay::SetSunrise(-0.5f);
  TimeOfDay::SetSunset(0.5f);
  TimeOfDay::SetTime(0.7f);
  EXPECT_FLOAT_EQ(TimeOfDay::GetNightProgress(), 0.0f);
}

// Runs a change through uneven ticks and returns the light after each.
std::vector<uint32_t> RunChange() {
  TimeOfDay::Reset();
  TimeOfDay::SetSunLight(0.3f, 0xFF204060u, 0.9f, 0xFFFFE0C0u);
  TimeOfDay::ChangeSunLightOverTime(1.0f, 0xFF8090A0u, 0.2f, 0xFF102040u, 1000, 5000);
  std::vector<uint32_t> out;
  for (uint32_t t : {5100u, 5133u, 5400u, 5777u, 5999u}) {
    TimeOfDay::Tick(t);
    float a = TimeOfDay::GetAmbientIntensity(), d = TimeOfDay::GetDiffuseIntensity();
    uint32_t bits[2];
    std::memcpy(&bits[0], &a, 4);
    std::memcpy(&bits[1], &d, 4);
    out.insert(out.end(), {TimeOfDay::GetAmbientColour(), TimeOfDay::GetDiffuseColour(), bits[0], bits[1]});
  }
  return out;
}

TEST_F(TimeOfDayTest, ChangeOverTimeStepsTheSameInTwoProcesses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::vector<uint32_t> v = RunChange();
    const ssize_t n = write(fds[1], v.data(), v.size() * 4);
    _exit(n == ssize_t(v.size() * 4) ? 0 : 1);
  }
  close(fds[1]);
  const std::vector<uint32_t> mine = RunChange();
  std::vector<uint32_t> theirs(mine.size());
  size_t got = 0;
  while (got < theirs.size() * 4) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(theirs.data()) + got, theirs.size() * 4 - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(got, mine.size() * 4);
  EXPECT_EQ(theirs, mine);
  // Still running at 5999, and part of the way.
  EXPECT_TRUE(TimeOfDay::IsChangeRunning());
  EXPECT_NE(TimeOfDay::GetAmbientColour(), 0xFF8090A0u);
}

TEST_F(TimeOfDayTest, ChangeEndsOnItsLastStepOrWhenTheLightIsSet) {
  TimeOfDay::SetSunLight(0.0f, 0xFF000000u, 0.0f, 0xFF000000u);
  TimeOfDay::ChangeSunLightOverTime(1.0f, 0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu, 1000, 0);
  TimeOfDay::Tick(600);
  const float atLastStep = TimeOfDay::GetAmbientIntensity();
  EXPECT_FLOAT_EQ(atLastStep, 0.6f);
  TimeOfDay::Tick(1200);  // past the end: stops where it was
  EXPECT_FALSE(TimeOfDay::IsChangeRunning());
  EXPECT_FLOAT_EQ(TimeOfDay::GetAmbientIntensity(), atLastStep);

  TimeOfDay::ChangeSunLightOverTime(1.0f, 0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu, 1000, 2000);
  TimeOfDay::SetSunLight(0.2f, 0xFF112233u, 0.4f, 0xFF445566u);
  EXPECT_FALSE(TimeOfDay::IsChangeRunning());
  TimeOfDay::Tick(2500);
  EXPECT_EQ(TimeOfDay::GetAmbientColour(), 0xFF112233u);

  // A change of no length takes its target at once.
  TimeOfDay::ChangeSunLightOverTime(0.7f, 0xFF808080u, 0.5f, 0xFF404040u, 0, 3000);
  TimeOfDay::Tick(3000);
  EXPECT_FALSE(TimeOfDay::IsChangeRunning());
  EXPECT_FLOAT_EQ(TimeOfDay::GetAmbientIntensity(), 0.7f);
  EXPECT_EQ(TimeOfDay::GetDiffuseColour(), 0xFF404040u);
}

}  // namespace
