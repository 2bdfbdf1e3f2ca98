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
#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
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
