// Voices over test-mode streams: the capture backend renders the mix, OnTimer
// services the streams and one injected clock drives the fades and the voices'
// play time. The hearing callback is the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/SampleCache.h"
#include "audio/SoundBuffer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundStreamMixer.h"
#include "audio/VoicePool.h"
#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"
#include "platform/SndMixer.h"
#include "tests/audio/SoundTestFiles.h"
#include "tests/audio/StreamTestMode.h"
#include "tools/kit/KitWav.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

// Heard at full volume, or not at all, as the test says; the fade rule of the
// game's hearing: 0.75 s when a virtual voice becomes audible or a playing one
// inaudible.
bool g_audible = true;
void TestHearing(const SoundVoice& voice, const Z_Vector&, const Z_Vector&, const Z_Vector&, float& volume,
                 float&, float& fade) {
  fade = 0.0f;
  if (!g_audible) volume = 0.0f;
  if (volume > 0.0f && voice.state == SoundVoice::kVirtual) fade = 0.75f;
  if (volume <= 0.0f && (voice.state == SoundVoice::kPlaying || voice.state == SoundVoice::kStopping)) fade = 0.75f;
}

Samples Noise(uint32_t frames, uint32_t seed) {
  kit::SoundShape s;
  s.kind = kit::SoundShape::Noise;
  s.rate = 44100;
  s.seconds = frames / 44100.0f;
  s.amplitude = 0.6f;
  s.seed = seed;
  Samples out = kit::Synthesize(s);
  out.resize(frames);
  return out;
}

class VoicePoolTest : public StreamTestMode {
 protected:
  // Entries: 0 a 1 s noise, 1 a 0.3 s noise, 2 a flat 16000 of 0.5 s, 3 a WAV
  // without samples, 4 a 6 s noise.
  VoicePoolTest()
      : long_(Noise(44100, 3)),
        longer_(Noise(44100 * 6, 5)),
        archive_({kit::MakeWavPcm(long_, 1, 44100, 16), kit::MakeWavPcm(Noise(13230, 4), 1, 44100, 16),
                  kit::MakeWavPcm(Samples(22050, 16000), 1, 44100, 16), kit::MakeWavPcm(Samples(), 1, 44100, 16),
                  kit::MakeWavPcm(longer_, 1, 44100, 16)}) {}

  void SetUp() override {
    StreamTestMode::SetUp();
    g_audible = true;
    StreamTestMode::Up();
  }
  void TearDown() override {
    VoicePool::Shutdown();
    StreamTestMode::TearDown();
  }
  static void Up(uint32_t voices = 256) { ASSERT_TRUE(VoicePool::Init(voices, 417, 0x400000, &TestHearing)); }
  uint32_t Play(int32_t entry, SoundPlayParams p, int32_t limit = -1, int32_t counter = -1, float fadeIn = 0.0f,
                bool positional = false) {
    return VoicePool::Play(p, entry, archive_.Get(), limit, counter, fadeIn, positional);
  }
  // 40 ms of output, then the timer's service and a battle frame.
  Samples Frame() {
    Samples s = Render();
    Service();
    VoicePool::Update();
    return s;
  }
  static SoundVoice Voice(uint32_t handle) {
    SoundVoice v;
    EXPECT_TRUE(VoicePool::GetVoice(handle, v)) << handle;
    return v;
  }
  // Every voice stopped and retired, no sample still in use.
  static void ExpectAllEnded() {
    VoicePool::StopAll(0.0f);
    for (int i = 0; i < 4; ++i) VoicePool::Update();
    EXPECT_FALSE(VoicePool::AnyVoiceActive());
    EXPECT_EQ(SampleCache::CountUses(), 0u);
    EXPECT_EQ(SoundStreamMixer::ActiveCount(), 0u);
  }

  Samples long_, longer_;
  SoundArchive archive_;
};

TEST_F(VoicePoolTest, ANewVoiceStealsTheLowestVoiceBelowIt) {
  Up();
  // 16 voices on the 16 mono streams at priorities 10..25, and 240 looping
  // voices that wait blocked for a stream: all 256 busy.
  std::vector<uint32_t> streamed;
  for (int32_t i = 0; i < 16; ++i) streamed.push_back(Play(2, Params(10 + i, true)));
  for (int i = 0; i < 240; ++i) ASSERT_NE(Play(2, Params(5, true)), 0u) << i;
  for (uint32_t h : streamed) ASSERT_NE(Voice(h).stream, 0u);
  ASSERT_EQ(VoicePool::ActiveCount(), 256u);
  const uint32_t taker = Play(0, Params(50, false));
  ASSERT_NE(taker, 0u);
  EXPECT_FALSE(VoicePool::IsVoicePlaying(streamed[0]));
  EXPECT_NE(Voice(taker).stream, 0u);
  EXPECT_EQ(VoicePool::ActiveCount(), 256u);
  // Take every other voice below 50; then none is left to steal.
  for (int i = 1; i < 16; ++i) ASSERT_NE(Play(0, Params(50, false)), 0u) << i;
  EXPECT_EQ(Play(0, Params(50, false)), 0u);
  EXPECT_EQ(Play(0, Params(49, false)), 0u);
  ExpectAllEnded();
}

TEST_F(VoicePoolTest, AnInstanceLimitOfOne) {
  Up();
  const uint32_t first = Play(0, Params(50, false), 1, 7);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(Play(0, Params(50, false), 1, 7), 0u);  // within 0.1 s of the first
  for (int i = 0; i < 5; ++i) Frame();                // 0.2 s
  const uint32_t second = Play(0, Params(50, false), 1, 7);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(VoicePool::InstanceCount(7), 2u);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Play(0, Params(50, false), 1, 7), 0u);  // a third: over the limit
  // Counters that do not exist count nothing and refuse nothing.
  EXPECT_NE(Play(0, Params(50, false), 0, 100000), 0u);
  EXPECT_NE(Play(0, Params(50, false), 0, 100000), 0u);
  // A negative limit never refuses, however many play.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(Play(0, Params(50, false), -1, 9), 0u);
    Frame();
    Frame();
    Frame();
  }
  EXPECT_EQ(VoicePool::InstanceCount(9), 3u);
  ExpectAllEnded();
  EXPECT_EQ(VoicePool::InstanceCount(7), 0u);
  EXPECT_EQ(VoicePool::InstanceCount(9), 0u);
}

TEST_F(VoicePoolTest, ALoopingVoiceRefusedByTheLimitStartsWhenAnInstanceEnds) {
  Up();
  const uint32_t shortOne = Play(1, Params(50, false), 0, 3);
  ASSERT_NE(shortOne, 0u);
  const uint32_t looping = Play(2, Params(50, true), 0, 3);
  ASSERT_NE(looping, 0u);  // keeps its handle while it waits
  EXPECT_EQ(Voice(looping).state, SoundVoice::kBlocked);
  EXPECT_EQ(Voice(looping).stream, 0u);
  int frames = 0;
  while (VoicePool::IsVoicePlaying(shortOne) && frames++ < 40) Frame();
  Frame();
  EXPECT_EQ(Voice(looping).state, SoundVoice::kPlaying);
  EXPECT_NE(Voice(looping).stream, 0u);
  EXPECT_EQ(VoicePool::InstanceCount(3), 1u);
  ExpectAllEnded();
}

TEST_F(VoicePoolTest, APositionalVoiceTurnsVirtualAndComesBackWhereItWouldBe) {
  Up();
  const uint32_t h = Play(4, Params(50, false), -1, -1, 0.0f, true);
  ASSERT_NE(h, 0u);
  for (int i = 0; i < 10; ++i) Frame();
  g_audible = false;
  Frame();
  EXPECT_EQ(Voice(h).state, SoundVoice::kSilenced);
  // It fades over 0.75 s, then its stream stops and it turns virtual.
  int frames = 0;
  while (Voice(h).state != SoundVoice::kVirtual && frames++ < 40) Frame();
  EXPECT_GE(frames, 18);
  EXPECT_LE(frames, 21);
  EXPECT_EQ(Voice(h).stream, 0u);
  EXPECT_EQ(SampleCache::CountUses(), 0u);  // a virtual voice holds no sample
  for (int16_t v : Frame()) ASSERT_EQ(v, 0);
  for (int i = 0; i < 73; ++i) Frame();  // 3 s
  const float before = Voice(h).elapsed;
  g_audible = true;
  Frame();
  const SoundVoice back = Voice(h);
  ASSERT_EQ(back.state, SoundVoice::kPlaying);
  EXPECT_NEAR(back.elapsed, before + 0.04f, 1e-4);
  // The stream started at the voice's play time and fades in over 0.75 s.
  const double start = std::llround(static_cast<double>(back.elapsed) * 88200.0) / 2;
  SoundStream* s = nullptr;
  for (uint32_t i = 0; i < SoundStreamMixer::StreamCount(); ++i) {
    if (SoundStreamMixer::StreamAt(i)->Handle() == back.stream) s = SoundStreamMixer::StreamAt(i);
  }
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Fade(), SoundStream::kFadeIn);
  uint64_t played = 0;
  for (int i = 0; i < 19; ++i) {
    Frame();
    played += kBlock;
  }
  EXPECT_EQ(s->Fade(), SoundStream::kFadeNone);
  const Samples block = Frame();
  const size_t at = static_cast<size_t>(start) + played;
  for (uint32_t i = 0; i < kBlock; ++i) ASSERT_EQ(block[i], longer_[at + i]) << i;
  ExpectAllEnded();
}

TEST_F(VoicePoolTest, SoundEffectVolumeAndMute) {
  Up();
  const uint32_t h = Play(2, Params(50, true));
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Frame()[0], 16000);
  VoicePool::MuteSoundEffects(true, 0.0f);
  for (int16_t v : Frame()) ASSERT_EQ(v, 0);
  VoicePool::SetSoundEffectVolume(0.5f, 0.0f);
  EXPECT_FLOAT_EQ(VoicePool::GetSoundEffectVolume(), 0.5f);
  for (int16_t v : Frame()) ASSERT_EQ(v, 0);
  VoicePool::MuteSoundEffects(false, 0.0f);
  const double half = 16000.0 * platform::SndMixer::GainOf(SoundStream::VolumeToAttenuation(0.5f));
  EXPECT_NEAR(Frame()[0], half, 2.0);
  // A voice started now is at 0.5 too.
  VoicePool::StopVoice(h, 0.0f);
  const uint32_t later = Play(2, Params(50, true));
  Frame();
  EXPECT_NEAR(Frame()[0], half, 2.0);
  EXPECT_FLOAT_EQ(Voice(later).params.volume, 0.5f);
  VoicePool::SetSoundEffectVolume(std::nanf(""), 0.0f);
  EXPECT_EQ(VoicePool::GetSoundEffectVolume(), 0.0f);
  ExpectAllEnded();
}

// Steals queue more stream ends between two updates than there are voices; none
// may be lost, and every voice gives its sample back once.
TEST_F(VoicePoolTest, ThreeHundredStealsInOneFrame) {
  Up(16);
  for (int i = 0; i < 16; ++i) ASSERT_NE(Play(2, Params(1, true)), 0u);
  for (int32_t i = 0; i < 300; ++i) ASSERT_NE(Play(i % 2 ? 0 : 2, Params(2 + i, true)), 0u) << i;
  EXPECT_EQ(VoicePool::ActiveCount(), 16u);
  VoicePool::StopAll(0.0f);
  VoicePool::Update();
  VoicePool::Update();
  EXPECT_FALSE(VoicePool::AnyVoiceActive());
  EXPECT_EQ(SampleCache::CountUses(), 0u);
}

TEST_F(VoicePoolTest, SoundsThatCannotPlayGiveTheirSampleBack) {
  Up();
  EXPECT_EQ(Play(3, Params(50, false)), 0u);  // no length
  EXPECT_EQ(Play(3, Params(50, true)), 0u);
  EXPECT_EQ(Play(9, Params(50, false)), 0u);  // no such entry
  EXPECT_EQ(VoicePool::Play(Params(50, false), 0, nullptr, -1, -1, 0.0f, false), 0u);
  EXPECT_EQ(SampleCache::CountUses(), 0u);
  // A virtual voice stopped, a blocked one stopped, a voice that ends.
  g_audible = false;
  const uint32_t virt = Play(0, Params(50, true), -1, -1, 0.0f, true);
  EXPECT_EQ(Voice(virt).state, SoundVoice::kVirtual);
  g_audible = true;
  const uint32_t first = Play(1, Params(50, false), 0, 4);
  const uint32_t blocked = Play(1, Params(50, true), 0, 4);
  EXPECT_EQ(Voice(blocked).state, SoundVoice::kBlocked);
  VoicePool::StopVoice(virt, 0.0f);
  VoicePool::StopVoice(blocked, 0.0f);
  for (int i = 0; i < 20 && VoicePool::IsVoicePlaying(first); ++i) Frame();
  Frame();
  EXPECT_FALSE(VoicePool::AnyVoiceActive());
  EXPECT_EQ(SampleCache::CountUses(), 0u);
  EXPECT_EQ(VoicePool::InstanceCount(4), 0u);
}

TEST_F(VoicePoolTest, ALoopingVirtualVoiceWrapsItsPlayTime) {
  Up();
  g_audible = false;
  const uint32_t h = Play(1, Params(50, true), -1, -1, 0.0f, true);  // 0.3 s
  ASSERT_NE(h, 0u);
  for (int i = 0; i < 31; ++i) Frame();  // 1.24 s
  const float e = Voice(h).elapsed;
  EXPECT_GE(e, 0.0f);
  EXPECT_LE(e, 0.3f);
  EXPECT_NEAR(e, 0.04f, 0.01f);
  ExpectAllEnded();
}

}  // namespace
