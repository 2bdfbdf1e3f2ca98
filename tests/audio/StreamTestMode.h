#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
#include "platform/SndDevice.h"
#include "platform/SndMixer.h"

// Streams without their timer thread: the capture backend renders the mix block
// by block, Service runs the timer's work and the fades read the fixture's clock,
// so every output sample is exact and no test sleeps.
class StreamTestMode : public ::testing::Test {
 protected:
  static constexpr uint32_t kBlock = 1764;  // output frames in one 40 ms period

  void SetUp() override {
    SoundDevice::backend = platform::SndBackend::Capture;
    SoundStreamMixer::runTimer = false;
    SoundStreamMixer::tickSource = &Clock;
    clock_ = 1000;
  }
  void TearDown() override {
    SoundStreamMixer::Shutdown();
    SoundDevice::Shutdown();
    SoundDevice::backend = platform::SndBackend::Sdl;
    SoundStreamMixer::runTimer = true;
    SoundStreamMixer::tickSource = nullptr;
  }

  static uint32_t Clock() { return clock_; }
  // The game's streams, or those of the record.
  static void Up() { Up(GameAudio::StreamConfig()); }
  static void Up(const SoundDeviceConfig& c) {
    ASSERT_TRUE(SoundDevice::Init(c));
    ASSERT_TRUE(SoundStreamMixer::Init(c));
  }
  static SoundDeviceConfig Config(uint32_t kindCount, const uint32_t* kinds, const uint32_t* counts) {
    SoundDeviceConfig c = GameAudio::StreamConfig();
    c.kindCount = kindCount;
    c.kinds = kinds;
    c.counts = counts;
    return c;
  }
  static SoundPlayParams Params(int32_t priority = 50, bool loop = false, float volume = 1.0f) {
    SoundPlayParams p;
    p.priority = priority;
    p.loop = loop ? 1 : 0;
    p.volume = p.baseVolume = volume;
    return p;
  }
  // The left channel of frames mixed output frames.
  std::vector<int16_t> Render(uint32_t frames = kBlock) {
    std::vector<int16_t> out(2 * size_t{frames});
    EXPECT_TRUE(SoundDevice::Device()->Render(out.data(), frames));
    rendered_ += frames;
    std::vector<int16_t> left(frames);
    for (uint32_t i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
  }
  // One period: the clock moves on and the streams are serviced.
  static void Service() {
    clock_ += 40;
    SoundStreamMixer::OnTimer();
  }
  // The active stream of a handle, null when none.
  static SoundStream* StreamOf(uint32_t handle) {
    for (uint32_t i = 0; i < SoundStreamMixer::StreamCount(); ++i) {
      SoundStream* s = SoundStreamMixer::StreamAt(i);
      if (s->Handle() == handle && s->State() != SoundStream::kIdle) return s;
    }
    return nullptr;
  }
  // What a constant sample of 16000 becomes at a stream volume (one stream, centre).
  static double Heard(float volume) {
    return 16000.0 * platform::SndMixer::GainOf(SoundStream::VolumeToAttenuation(volume));
  }

  static inline uint32_t clock_ = 0;
  uint64_t rendered_ = 0;
};
