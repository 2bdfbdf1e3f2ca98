// The streams under the real timer and SDL's dummy driver, reached from three
// threads at once as the game reaches them. A watchdog ends a deadlocked run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/SampleCache.h"
#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
#include "audio/VoicePool.h"
#include "tests/audio/SoundTestFiles.h"
#include "tools/kit/KitWav.h"

namespace {

using namespace std::chrono_literals;

// What an end callback may do: take a lock that its owner holds only while it
// does not call the streams, and record the end.
struct EndQueue {
  std::mutex lock;
  std::vector<uint32_t> ended;
};
EndQueue g_queue;

void QueueEnd(uint32_t handle, void*) {
  std::lock_guard<std::mutex> hold(g_queue.lock);
  g_queue.ended.push_back(handle);
}

std::vector<uint8_t> Sound(uint16_t channels, float seconds, uint32_t seed) {
  kit::SoundShape s;
  s.kind = kit::SoundShape::Noise;
  s.channels = channels;
  s.rate = 44100;
  s.seconds = seconds;
  s.seed = seed;
  return kit::MakeWavPcm(kit::Synthesize(s), channels, 44100, 16);
}

class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!wake_.wait_for(hold, limit, [this] { return done_; })) {
            std::fprintf(stderr, "sound stream threads deadlocked\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

TEST(SoundStreamThreads, TwentyFourStreamsUnderTheTimerAndTwoCallers) {
  Watchdog watchdog(60s);
  ASSERT_TRUE(GameAudio::Init());
  ASSERT_TRUE(SoundStreamMixer::IsInitialised());
  const std::vector<uint8_t> sounds[4] = {Sound(1, 0.15f, 1), Sound(2, 0.25f, 2), Sound(1, 0.6f, 3),
                                          Sound(2, 0.1f, 4)};
  std::atomic<uint32_t> handles[24];
  for (auto& h : handles) h = 0;
  std::atomic<bool> stop{false};

  // The loader's thread: volumes of streams and the master, as loading does.
  std::thread loader([&] {
    uint32_t i = 0;
    while (!stop) {
      SoundStreamMixer::SetVolume(handles[i % 24], (i % 10) / 10.0f, (i % 3) * 0.05f);
      if (i % 7 == 0) SoundStreamMixer::SetMasterVolume((i % 5) / 4.0f, 0.0f);
      if (i % 11 == 0) SoundStreamMixer::MuteMaster(i % 2 == 0);
      ++i;
      std::this_thread::sleep_for(200us);
    }
  });

  uint32_t started = 0, drained = 0;
  const auto end = std::chrono::steady_clock::now() + 2s;
  for (uint32_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
    const std::vector<uint8_t>& s = sounds[i % 4];
    SoundPlayParams p;
    p.priority = static_cast<int32_t>(i % 200);
    p.loop = i % 5 == 0;
    p.volume = p.baseVolume = 0.5f;
    const uint32_t h = SoundStreamMixer::PlaySample(p, s.data(), static_cast<uint32_t>(s.size()), &QueueEnd,
                                                    nullptr, (i % 4) * 0.05f, 0.0f);
    if (h) {
      ++started;
      handles[i % 24] = h;
    }
    const uint32_t other = handles[(i * 7) % 24];
    if (i % 3 == 0) SoundStreamMixer::Stop(other, i % 2 ? 0.0f : 0.1f);
    if (i % 8 == 0) SoundStreamMixer::Pause(other, 0.05f);
    if (i % 8 == 4) SoundStreamMixer::Resume(other, 0.05f);
    {
      // Drained without a call into the streams while the lock is held.
      std::lock_guard<std::mutex> hold(g_queue.lock);
      drained += static_cast<uint32_t>(g_queue.ended.size());
      g_queue.ended.clear();
    }
    std::this_thread::sleep_for(2ms);
  }
  stop = true;
  loader.join();
  GameAudio::Shutdown();  // stops what still plays: their ends are queued too
  drained += static_cast<uint32_t>(g_queue.ended.size());
  g_queue.ended.clear();
  EXPECT_GT(started, 100u);
  EXPECT_EQ(drained, started);  // every started stream ended exactly once
}

// Voices the same way: the main thread plays, stops and updates voices (voice lock,
// then stream lock), the timer ends their streams (stream lock, then the ended
// queue) and the loader's thread sets the sound-effect volume.
TEST(SoundStreamThreads, VoicesUnderTheTimerWithTheLoaderSettingVolumes) {
  Watchdog watchdog(60s);
  SoundArchive archive({Sound(1, 0.1f, 5), Sound(2, 0.2f, 6), Sound(1, 0.3f, 7)});
  ASSERT_TRUE(GameAudio::Init());
  ASSERT_TRUE(VoicePool::Init(64, 417, 0x40000, nullptr));
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    for (uint32_t i = 0; !stop; ++i) {
      VoicePool::SetSoundEffectVolume((i % 5) / 4.0f, (i % 2) * 0.1f);
      if (i % 13 == 0) VoicePool::MuteSoundEffects(i % 2 == 0, 0.0f);
      std::this_thread::sleep_for(300us);
    }
  });
  std::vector<uint32_t> voices;
  uint32_t played = 0;
  const auto end = std::chrono::steady_clock::now() + 1500ms;
  for (uint32_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
    SoundPlayParams p;
    p.priority = static_cast<int32_t>(i % 100);
    p.loop = i % 7 == 0;
    p.volume = p.baseVolume = 0.5f;
    const uint32_t h = VoicePool::Play(p, static_cast<int32_t>(i % 3), archive.Get(), 2, static_cast<int32_t>(i % 4),
                                       0.02f, false);
    if (h) {
      ++played;
      voices.push_back(h);
    }
    if (i % 4 == 0 && !voices.empty()) VoicePool::StopVoice(voices[(i / 4) % voices.size()], i % 8 ? 0.0f : 0.05f);
    VoicePool::Update();
    std::this_thread::sleep_for(2ms);
  }
  stop = true;
  loader.join();
  // Streams already fading out finish their fade on the timer's thread.
  VoicePool::StopAll(0.0f);
  for (int i = 0; i < 200 && VoicePool::AnyVoiceActive(); ++i) {
    VoicePool::Update();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(VoicePool::AnyVoiceActive());
  EXPECT_EQ(SampleCache::CountUses(), 0u);
  EXPECT_GT(played, 50u);
  VoicePool::Shutdown();
  GameAudio::Shutdown();
}
