// Sound effects by id over the voice pool and test-mode streams, with the test's
// own effect descriptions and a seeded sound generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "audio/SampleCache.h"
#include "audio/SoundDevice.h"
#include "audio/SoundSourcePool.h"
#include "audio/SoundStreamMixer.h"
#include "audio/VoicePool.h"
#include "platform/SndDevice.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/audio/SoundTestFiles.h"
#include "tests/audio/StreamTestMode.h"
#include "tools/kit/KitWav.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The effects a test defines, by id. SoundSourcePool gets Describe as a plain function pointer
// that carries no state, so the table has to be global. SetUp empties it for each test.
std::map<int32_t, SoundEffectDescription> g_effects;
// Returning false for an unknown id makes Play refuse the request with handle 0.
bool Describe(int32_t id, SoundEffectDescription& out) {
  auto it = g_effects.find(id);
  if (it == g_effects.end()) return false;
  out = it->second;
  return true;
}

// Builds an effect from a list of archive entries, where -1 marks a slot without a sample. The
// loop does not check the list's length, so it must fit d.samples. Equal lowest and highest
// volumes leave nothing to chance, which lets tests expect an exact value.
SoundEffectDescription Effect(std::initializer_list<int32_t> samples, float volume = 1.0f) {
  SoundEffectDescription d;
  uint32_t i = 0;
  for (int32_t s : samples) d.samples[i++] = s;
  d.lowestVolume = d.highestVolume = volume;
  d.priority = 50;
  return d;
}

// Runs the layers together: the streams come up first, then the voices that play on them, then the
// sources that ask for voices. TearDown goes in the opposite order. The archive is a fixture
// member, so it still exists while the pools shut down.
class SoundSourcePoolTest : public StreamTestMode {
 protected:
  SoundSourcePoolTest() : archive_(Entries()) {}
  // Ten 0.3 s sounds, each its own noise.
  static std::vector<Bytes> Entries() {
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < 10; ++i) {
      kit::SoundShape s;
      s.kind = kit::SoundShape::Noise;
      s.rate = 44100;
      s.seconds = 0.3f;
      s.seed = i + 1;
      out.push_back(kit::MakeWavPcm(kit::Synthesize(s), 1, 44100, 16));
    }
    return out;
  }
  void SetUp() override {
    StreamTestMode::SetUp();
    g_effects.clear();
    StreamTestMode::Up();
    // With a fixed seed the tests that count random picks give the same counts on every run.
    SoundDevice::SeedRandomForTests(1234);
    ASSERT_TRUE(VoicePool::Init(256, 417, 0x400000, nullptr));
    ASSERT_TRUE(SoundSourcePool::Init(256, archive_.Get(), &Describe));
  }
  void TearDown() override {
    SoundSourcePool::Shutdown();
    VoicePool::Shutdown();
    StreamTestMode::TearDown();
  }
  // 40 ms: output, the streams' service and one battle frame.
  void Frame() {
    // Sound moves up through the layers: output is rendered, the streams are serviced, then the
    // voices are updated, and the sources last, so that they see the voices as this frame left
    // them.
    Render();
    Service();
    VoicePool::Update();
    SoundSourcePool::Update();
  }
  // Stops a request at once and frees everything it used.
  static void Finish(uint32_t handle) {
    // Tests that make hundreds of requests call this after each one, so that voices and sources do
    // not pile up. The voices are updated before the sources, which can then let go of a voice
    // that has ended.
    SoundSourcePool::Stop(handle, 0.0f);
    VoicePool::Update();
    VoicePool::Update();
    SoundSourcePool::Update();
  }
  // Returns a copy of the voice's state at this moment, so a test must call it again after a
  // change. The handle must have a voice; a source waiting to repeat has none.
  static SoundVoice VoiceOf(uint32_t handle) {
    SoundVoice v;
    EXPECT_TRUE(VoicePool::GetVoice(SoundSourcePool::VoiceOf(handle), v));
    return v;
  }

  SoundArchive archive_;
};

TEST_F(SoundSourcePoolTest, ProbabilityDecidesWhetherARequestPlays) {
  struct Case {
    float probability;
    int least, most;
  } cases[] = {{0.0f, 0, 0}, {1.0f, 1000, 1000}, {0.5f, 420, 580}, {-2.0f, 0, 0}, {std::nanf(""), 0, 0}};
  // For a probability of 0.5 about 500 of 1000 requests play, with a standard deviation near 16,
  // so 420 to 580 leaves five deviations on each side. A probability below zero or not a number
  // never plays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probability);
    SoundEffectDescription d = Effect({0});
    d.probability = c.probability;
    g_effects[3] = d;
    int played = 0;
    for (int i = 0; i < 1000; ++i) {
      // A negative volume asks for the effect's own volume.
      const uint32_t h = SoundSourcePool::Play(3, -1.0f, 0.0f);
      if (h == 0) continue;
      ++played;
      Finish(h);
    }
    EXPECT_GE(played, c.least);
    EXPECT_LE(played, c.most);
    EXPECT_EQ(SoundSourcePool::ActiveCount(), 0u);
  }
  // The finished voices have also given their samples back to the cache.
  EXPECT_EQ(SampleCache::CountUses(), 0u);
  EXPECT_EQ(SoundSourcePool::Play(99, -1.0f, 0.0f), 0u);  // refused by the description
  g_effects[4] = Effect({-1, -1});
  EXPECT_EQ(SoundSourcePool::Play(4, -1.0f, 0.0f), 0u);  // no sample
}

TEST_F(SoundSourcePoolTest, OnlyTheEffectsSamplesArePickedAndEachOfThem) {
  g_effects[5] = Effect({-1, 7, -1, 9, -1, -1, -1, -1, -1, -1});
  // Registering the same entry again gives the same key, so these can be compared with the sample
  // a voice reports.
  const uint32_t key7 = SampleCache::Register(archive_.Get(), 7), key9 = SampleCache::Register(archive_.Get(), 9);
  int picks7 = 0, picks9 = 0;
  for (int i = 0; i < 200; ++i) {
    const uint32_t h = SoundSourcePool::Play(5, -1.0f, 0.0f);
    ASSERT_NE(h, 0u);
    const uint32_t sample = VoiceOf(h).sample;
    picks7 += sample == key7;
    picks9 += sample == key9;
    Finish(h);
  }
  // A pick of any other sample, or of an empty slot, would make the sum fall short of 200.
  EXPECT_EQ(picks7 + picks9, 200);
  EXPECT_GT(picks7, 60);
  EXPECT_GT(picks9, 60);
}

TEST_F(SoundSourcePoolTest, TheRequestedVolumeOrTheEffects) {
  g_effects[6] = Effect({2}, 0.6f);
  SoundEffectDescription range = Effect({2});
  range.lowestVolume = 0.2f;
  range.highestVolume = 0.4f;
  g_effects[8] = range;
  struct Case {
    int32_t id;
    float volume;
    float expected;
  } cases[] = {{6, -1.0f, 0.6f}, {6, 0.2f, 0.2f}, {6, 0.0f, 0.0f}, {8, 0.9f, 0.9f}};
  // Zero is a real request for silence, and only a negative volume falls back to the effect's. The
  // last case asks for 0.9 from an effect ranging from 0.2 to 0.4: a requested volume is not held
  // to that range.
  for (const Case& c : cases) {
    const uint32_t h = SoundSourcePool::Play(c.id, c.volume, 0.0f);
    ASSERT_NE(h, 0u);
    EXPECT_FLOAT_EQ(VoiceOf(h).params.volume, c.expected) << c.id << " " << c.volume;
    EXPECT_FLOAT_EQ(VoiceOf(h).baseVolume, c.expected);
    Finish(h);
  }
  for (int i = 0; i < 20; ++i) {
    const uint32_t h = SoundSourcePool::Play(8, -1.0f, 0.0f);
    const float v = VoiceOf(h).params.volume;
    EXPECT_GE(v, 0.2f);
    EXPECT_LE(v, 0.4f);
    Finish(h);
  }
}

TEST_F(SoundSourcePoolTest, ARepeatingEffectPlaysAgainAfterItsDelayUnderOneHandle) {
  // Between repetitions the handle stays valid, but IsPlaying is false and VoiceOf gives 0 until
  // the next voice starts.
  SoundEffectDescription d = Effect({1});
  d.repeat = 1;
  d.shortestDelay = 2.0f;
  d.longestDelay = 5.0f;
  g_effects[10] = d;
  const uint32_t h = SoundSourcePool::Play(10, -1.0f, 0.0f);
  ASSERT_NE(h, 0u);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int frames = 0;
    while (SoundSourcePool::IsPlaying(h) && frames++ < 50) Frame();
    ASSERT_FALSE(SoundSourcePool::IsPlaying(h));
    const uint32_t ended = clock_;
    // The limit of 300 frames is 12 s and includes the frames spent playing, well above the
    // longest delay of 5 s, which is 125 frames.
    while (SoundSourcePool::VoiceOf(h) == 0 && frames++ < 300) {
      EXPECT_FALSE(SoundSourcePool::IsPlaying(h));
      Frame();
    }
    ASSERT_NE(SoundSourcePool::VoiceOf(h), 0u);
    EXPECT_TRUE(SoundSourcePool::IsPlaying(h));
    EXPECT_GE(clock_ - ended, 2000u);
    EXPECT_LE(clock_ - ended, 5000u + 120u);  // the end is seen up to a frame or two late
  }
  // Stopped during the delay, the source is freed by the next update.
  int frames = 0;
  while (SoundSourcePool::IsPlaying(h) && frames++ < 50) Frame();
  // One more frame lets the source drop its ended voice. The delay lasts at least 2 s, so the next
  // repetition cannot have begun yet.
  Frame();
  ASSERT_EQ(SoundSourcePool::VoiceOf(h), 0u);
  // No voice is left to fade, so an update of the sources is enough and the voices need none.
  SoundSourcePool::Stop(h, 0.0f);
  SoundSourcePool::Update();
  EXPECT_EQ(SoundSourcePool::ActiveCount(), 0u);
  EXPECT_FALSE(SoundSourcePool::IsLooping(h));
}

// A looped building sound is turned down while it plays: its voice at once,
// and every repetition after; a handle no longer playing changes nothing.
TEST_F(SoundSourcePoolTest, AVolumeSetWhilePlayingHoldsForTheRepetitions) {
  SoundEffectDescription d = Effect({1}, 0.8f);
  d.repeat = 1;
  // Without a delay the next repetition comes within the 100 frames allowed below.
  d.shortestDelay = d.longestDelay = 0.0f;
  g_effects[10] = d;
  const uint32_t h = SoundSourcePool::Play(10, -1.0f, 0.0f);
  ASSERT_NE(h, 0u);
  // Kept to recognise the repetition: it has begun when the source's voice is neither this one nor
  // 0.
  const uint32_t first = SoundSourcePool::VoiceOf(h);
  SoundSourcePool::SetVolume(h, 0.25f);
  EXPECT_FLOAT_EQ(VoiceOf(h).params.volume, 0.25f);
  EXPECT_FLOAT_EQ(VoiceOf(h).baseVolume, 0.25f);
  int frames = 0;
  while ((SoundSourcePool::VoiceOf(h) == first || SoundSourcePool::VoiceOf(h) == 0) && frames++ < 100) Frame();
  ASSERT_NE(SoundSourcePool::VoiceOf(h), 0u) << "the effect repeated";
  // The new voice must take the volume that was set and not start again at the effect's 0.8.
  EXPECT_FLOAT_EQ(VoiceOf(h).params.volume, 0.25f);
  // A volume that is not a number counts as silence.
  SoundSourcePool::SetVolume(h, std::nanf(""));
  EXPECT_FLOAT_EQ(VoiceOf(h).params.volume, 0.0f);
  Finish(h);
  SoundSourcePool::SetVolume(h, 0.5f);  // gone: nothing to set
  EXPECT_EQ(SoundSourcePool::ActiveCount(), 0u);
}

TEST_F(SoundSourcePoolTest, DelaysBelowZeroOrNotANumberMeanNoWait) {
  for (float shortest : {-5.0f, std::nanf("")}) {
    SoundEffectDescription d = Effect({1});
    d.repeat = 1;
    d.shortestDelay = shortest;
    d.longestDelay = -1.0f;
    g_effects[11] = d;
    const uint32_t h = SoundSourcePool::Play(11, -1.0f, 0.0f);
    ASSERT_NE(h, 0u);
    int frames = 0;
    while (SoundSourcePool::IsPlaying(h) && frames++ < 50) Frame();
    Frame();
    // Two frames are 80 ms, so a delay of even a tenth of a second would leave the source silent
    // here.
    Frame();
    EXPECT_TRUE(SoundSourcePool::IsPlaying(h)) << shortest;
    Finish(h);
  }
}

// Every draw comes from the sound generator: the same seed, the same choices.
TEST_F(SoundSourcePoolTest, DrawsComeFromTheSoundGenerator) {
  SoundEffectDescription d = Effect({0, 1, 2, 3, 4});
  d.probability = 0.7f;
  d.lowestVolume = 0.1f;
  d.highestVolume = 0.9f;
  g_effects[12] = d;
  std::vector<std::pair<uint32_t, float>> first;
  for (int run = 0; run < 2; ++run) {
    // Both runs start from the same seed, so they must make the same draws in the same order.
    SoundDevice::SeedRandomForTests(99);
    std::vector<std::pair<uint32_t, float>> got;
    for (int i = 0; i < 100; ++i) {
      const uint32_t h = SoundSourcePool::Play(12, -1.0f, 0.0f);
      if (h == 0) {
        // Requests that did not play are recorded too, so the runs are also compared on which ones
        // were turned down.
        got.emplace_back(0, 0.0f);
        continue;
      }
      got.emplace_back(VoiceOf(h).sample, VoiceOf(h).params.volume);
      Finish(h);
    }
    if (run == 0) first = got;
    else EXPECT_EQ(got, first);
  }
}

// Lockstep: a thousand requests leave every synchronised generator where it was.
TEST_F(SoundSourcePoolTest, SoundNeverDrawsFromTheSynchronisedGenerators) {
  SoundEffectDescription d = Effect({0, 1, 2, 3});
  // Probability, sample, volume and delay all have a range here, so each of them is left to
  // chance.
  d.probability = 0.6f;
  d.lowestVolume = 0.2f;
  d.highestVolume = 0.8f;
  d.repeat = 1;
  d.shortestDelay = 0.0f;
  d.longestDelay = 0.1f;
  g_effects[13] = d;
  // Takes one number from the general generator and one from each purpose's. That moves them all
  // on, so the generators are seeded again after the reference draws.
  auto draws = [] {
    std::vector<uint32_t> v;
    v.push_back(SynchronisedRandoms::General().Next());
    for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) {
      v.push_back(SynchronisedRandoms::PurposeAt(n)->Next());
    }
    return v;
  };
  SynchronisedRandoms::Seed(77);
  const std::vector<uint32_t> untouched = draws();
  SynchronisedRandoms::Seed(77);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t h = SoundSourcePool::Play(13, -1.0f, 0.0f);
    // Every tenth request goes through a frame while it may still be playing, so the updates are
    // covered as well as Play and Stop.
    if (i % 10 == 0) Frame();
    if (h) Finish(h);
  }
  // One draw by the sound code from any of these generators would shift that generator's next
  // number.
  EXPECT_EQ(draws(), untouched);
}

}  // namespace
