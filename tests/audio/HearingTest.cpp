// How a positional voice is heard: distance between the inner and the outer
// distance, the local player's sight, the side it lies on, the nearest point of
// a path, and the fades as a voice is heard again or lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/GameAudioHooks.h"
#include "audio/SoundVoice.h"
#include "foundation/Z_Vector.h"

namespace {

// Slot 2 plays; it cannot see the ground at x < -100.
class Sight : public GameAudioHooks {
 public:
  int32_t LocalPlayerSlot() override { return 2; }
  bool IsPositionInLOS(int32_t player, float x, float) override {
    asked = player;
    return x >= -100.0f;
  }
  int32_t asked = -1;
};

struct Heard {
  float volume, pan, fade;
};

class HearingTest : public ::testing::Test {
 protected:
  void SetUp() override { GameAudio::InstallHooks(&sight_); }
  void TearDown() override { GameAudio::InstallHooks(nullptr); }

  // A voice of base volume 0.8 and pan 0.3 at the position (or along the path),
  // inner distance 10 and outer 30; the listener at the origin looks along +y
  // (tilted down: only the ground direction counts).
  static Heard Hear(const Z_Vector& at, const std::vector<Z_Vector>& path = {},
                    int32_t state = SoundVoice::kPlaying, float inner = 10.0f, float outer = 30.0f,
                    const Z_Vector& direction = {0, 3, -1, 0}, const Z_Vector& up = {0, 0, 1, 0}) {
    SoundVoice v;
    v.positional = 1;
    v.state = state;
    v.params.position = at;
    v.params.points = path.empty() ? nullptr : path.data();
    v.params.pointCount = static_cast<uint32_t>(path.size());
    v.params.innerDistance = inner;
    v.params.outerDistance = outer;
    Heard h{0.8f, 0.3f, -1.0f};
    GameAudio::ComputeHearing(v, {0, 0, 0, 1}, direction, up, h.volume, h.pan, h.fade);
    return h;
  }

  Sight sight_;
};

TEST_F(HearingTest, DistanceSightAndSide) {
  struct Case {
    const char* what;
    Z_Vector at;
    float volume, pan;
  } cases[] = {
      {"inside the inner distance, straight ahead", {0, 5, 0, 1}, 0.8f, 0.0f},
      {"halfway between the distances", {0, 20, 0, 1}, 0.4f, 0.0f},
      {"exactly at the outer distance", {0, 30, 0, 1}, 0.0f, 0.0f},
      {"beyond the outer distance: silent, still panned", {-40, 0, 0, 1}, 0.0f, -1.0f},
      {"left at the inner distance", {-10, 0, 0, 1}, 0.8f, -1.0f},
      {"right beyond the inner distance", {12, 5, 0, 1}, 0.8f * (1.0f - (13.0f - 10.0f) / 20.0f), 1.0f},
      {"left, half the inner distance", {-5, 5, 0, 1}, 0.8f, -0.5f},
      {"behind and right", {4, -2, 0, 1}, 0.8f, 0.4f},
      {"in fog: silent, the pan as it was", {-150, 0, 0, 1}, 0.0f, 0.3f},
  };
  for (const Case& c : cases) {
    const Heard h = Hear(c.at);
    EXPECT_NEAR(h.volume, c.volume, 1e-5f) << c.what;
    EXPECT_NEAR(h.pan, c.pan, 1e-4f) << c.what;  // the direction is normalised approximately
  }
  EXPECT_EQ(sight_.asked, 2);  // the local player's sight
}

// Looking straight down, the sides come from where the top of the screen is.
TEST_F(HearingTest, AViewStraightDownTakesItsSidesFromTheCameraUp) {
  const Z_Vector down{0, 0, -1, 0};
  struct Case {
    const char* what;
    Z_Vector up, at;
    float pan;
  } cases[] = {
      {"up +y, sound left", {0, 1, 0, 0}, {-5, 5, 0, 1}, -0.5f},
      {"up +y, sound right", {0, 1, 0, 0}, {5, 5, 0, 1}, 0.5f},
      {"up +x, +y is left", {1, 0, 0, 0}, {0, 5, 0, 1}, -0.5f},
      {"up -x, +y is right", {-1, 0, 0, 0}, {0, 5, 0, 1}, 0.5f},
  };
  for (const Case& c : cases) {
    const Heard h = Hear(c.at, {}, SoundVoice::kPlaying, 10.0f, 30.0f, down, c.up);
    EXPECT_NEAR(h.pan, c.pan, 1e-4f) << c.what;
  }
}

TEST_F(HearingTest, APathIsHeardFromItsNearestPoint) {
  // No inner distance: the volume tells the distance (0.8 * (1 - d / 30)).
  const std::vector<Z_Vector> path = {{-50, 20, 0, 1}, {50, 20, 0, 1}, {50, 80, 0, 1}};
  auto along = [&](const Z_Vector& voiceAt) { return Hear(voiceAt, path, SoundVoice::kPlaying, 0.0f, 30.0f); };
  // From the first segment: (0, 20), 20 away.
  EXPECT_NEAR(along({0, 0, 0, 1}).volume, 0.8f * (1.0f - 20.0f / 30.0f), 1e-5f);
  // The listener is fixed, so move the path instead: shifted by (-70, -60), the
  // second segment's (50, 60) -> (-20, 0) is nearest, 20 away; the first
  // segment's nearest point is about 45 away.
  std::vector<Z_Vector> shifted = path;
  for (Z_Vector& p : shifted) p = {p.x - 70.0f, p.y - 60.0f, 0, 1};
  const Heard h = Hear({0, 0, 0, 1}, shifted, SoundVoice::kPlaying, 0.0f, 30.0f);
  EXPECT_NEAR(h.volume, 0.8f * (1.0f - 20.0f / 30.0f), 1e-5f);
  EXPECT_EQ(h.pan, -1.0f);  // (-20, 0) lies to the left
  // One point: that point, not the voice's position.
  const Heard one = Hear({0, 0, 0, 1}, {{0, 20, 0, 1}});
  EXPECT_NEAR(one.volume, 0.4f, 1e-5f);
}

TEST_F(HearingTest, VoicesFadeWhenHeardAgainOrLost) {
  struct Case {
    int32_t state;
    bool heard;
    float fade;
  } cases[] = {
      {SoundVoice::kVirtual, true, 0.75f},   {SoundVoice::kPlaying, true, 0.0f},
      {SoundVoice::kSilenced, true, 0.0f},   {SoundVoice::kPlaying, false, 0.75f},
      {SoundVoice::kStopping, false, 0.75f}, {SoundVoice::kVirtual, false, 0.0f},
      {SoundVoice::kSilenced, false, 0.0f},  {SoundVoice::kBlocked, false, 0.0f},
  };
  for (const Case& c : cases) {
    const Heard h = Hear(c.heard ? Z_Vector{0, 5, 0, 1} : Z_Vector{0, 50, 0, 1}, {}, c.state);
    EXPECT_EQ(h.fade, c.fade) << "state " << c.state << (c.heard ? " heard" : " unheard");
  }
}

}  // namespace
