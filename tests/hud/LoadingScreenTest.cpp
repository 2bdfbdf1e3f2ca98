// The loading screen's bar on a fake clock: it stays at 0 while the loader
// has done nothing, fills in no less than four seconds, never leaves 0..1,
// keeps its smoothed pace after a stall, and starts again at 0 when shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "hud/LoadingScreen.h"

namespace {

uint32_t gNow = 0;
uint32_t Now() { return gNow; }

class LoadingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadingScreen::clockHook = &Now;
    gNow = 0xFFFFF000u;  // the frames below cross the clock's wrap
    screen_.OnShow();
  }
  // Frames of 16 ms at the target.
  void Frames(int n, float target) {
    for (int i = 0; i < n; ++i) {
      gNow += 16;
      screen_.Step(gNow, target);
      ASSERT_GE(screen_.ShownProgress(), 0.0f);
      ASSERT_LE(screen_.ShownProgress(), 1.0f);
    }
  }
  LoadingScreen screen_;
};

TEST_F(LoadingScreenTest, TheBarStaysAtZeroAndFillsInNoLessThanFourSeconds) {
  Frames(300, 0.0f);
  EXPECT_EQ(screen_.ShownProgress(), 0.0f);
  int frames = 0;
  while (screen_.ShownProgress() < 1.0f && frames < 10000) {
    Frames(1, 1.0f);
    ++frames;
  }
  EXPECT_GE(frames * 16, 4000);
  EXPECT_EQ(screen_.ShownProgress(), 1.0f);
  // Past the end the bar holds at 1, whatever the target says.
  Frames(100, 1.5f);
  EXPECT_EQ(screen_.ShownProgress(), 1.0f);
}

TEST_F(LoadingScreenTest, AFrameAfterAStallMovesByTheSmoothedStep) {
  Frames(50, 0.5f);
  const float before = screen_.ShownProgress();
  const float speed = screen_.ProgressSpeed();
  ASSERT_GT(speed, 0.0001f);
  gNow += 5000;
  screen_.Step(gNow, 0.5f);
  const float allowed = std::min(5000 * 0.00025f, 0.5f - before);
  EXPECT_NEAR(screen_.ShownProgress() - before, speed + (allowed - speed) * 0.01f, 1e-6f);
}

TEST_F(LoadingScreenTest, ShowingItAgainStartsTheBarAtZero) {
  Frames(400, 1.0f);
  ASSERT_GT(screen_.ShownProgress(), 0.5f);
  screen_.OnShow();
  EXPECT_EQ(screen_.ShownProgress(), 0.0f);
  Frames(10, 1.0f);
  EXPECT_GT(screen_.ShownProgress(), 0.0f);
  EXPECT_LT(screen_.ShownProgress(), 0.05f);
}

}  // namespace
