// Sound device and buffer calls, the backends and the device lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"

using namespace platform;

namespace {

constexpr uint32_t kFlags = kSndCtrlPan | kSndCtrlVolume;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // Kept apart from old_ so that a variable set to an empty text is put back as empty, while one
    // that was not set is removed.
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace

// Each row breaks a rule of the format, size or flags and must give InvalidParam without leaving a
// buffer behind. For example, 1026 bytes is refused for 16-bit stereo because a frame takes 4
// bytes and 1026 / 4 leaves 2 over.
TEST(SndDevice, CreateBufferRefusesWhatTheMixerCannotRead) {
  SndDevice* d = SndDevice::Open(SndBackend::Capture);
  ASSERT_NE(d, nullptr);
  SndFormat badAlign = SndPcmFormat(2, 44100, 16);
  // Two channels of 16 bits need 4 bytes a frame, so an alignment of 2 contradicts the other
  // fields.
  badAlign.blockAlign = 2;
  SndFormat badTag = SndPcmFormat(1, 44100, 16);
  badTag.tag = 2;
  struct Case {
    const char* what;
    SndFormat format;
    uint32_t bytes, flags;
  } cases[] = {
      {"no channels", SndPcmFormat(0, 44100, 16), 1024, kFlags},
      {"three channels", SndPcmFormat(3, 44100, 16), 1026, kFlags},
      {"no rate", SndPcmFormat(1, 0, 16), 1024, kFlags},
      {"48000 Hz", SndPcmFormat(1, 48000, 16), 1024, kFlags},
      {"no sample size", SndPcmFormat(1, 44100, 0), 1024, kFlags},
      {"24-bit", SndPcmFormat(1, 44100, 24), 1026, kFlags},
      {"block align", badAlign, 1024, kFlags},
      {"not PCM", badTag, 1024, kFlags},
      {"part of a frame", SndPcmFormat(2, 44100, 16), 1026, kFlags},
      {"too small", SndPcmFormat(1, 44100, 8), 2, kFlags},
      {"too large", SndPcmFormat(1, 44100, 8), 0x10000000, kFlags},
      {"unknown flag", SndPcmFormat(1, 44100, 16), 1024, 0x100},
  };
  for (const Case& c : cases) {
    // Starts as a non-null dummy, never dereferenced, so the check below proves that a refused
    // call clears the pointer.
    SndBuffer* b = reinterpret_cast<SndBuffer*>(1);
    EXPECT_EQ(d->CreateBuffer(c.format, c.bytes, c.flags, &b), SndResult::InvalidParam) << c.what;
    EXPECT_EQ(b, nullptr) << c.what;
  }
  EXPECT_EQ(d->BufferCount(), 0u);

  // With a limit of one the first buffer fits and the second, with equally valid arguments, gives
  // Failed and not InvalidParam. The setter is static, so the limit would outlast this device if
  // it were not set back to 0.
  SndDevice::SetBufferLimitForTests(1);
  SndBuffer* b = nullptr;
  EXPECT_EQ(d->CreateBuffer(SndPcmFormat(1, 44100, 16), 1024, kFlags, &b), SndResult::Ok);
  EXPECT_EQ(d->CreateBuffer(SndPcmFormat(1, 44100, 16), 1024, kFlags, &b), SndResult::Failed);
  SndDevice::SetBufferLimitForTests(0);

  EXPECT_EQ(d->SetPrimaryFormat(SndPcmFormat(1, 44100, 16)), SndResult::InvalidParam);
  EXPECT_EQ(d->SetPrimaryFormat(SndPcmFormat(2, 44100, 16)), SndResult::Ok);
  d->Close();
}

TEST(SndDevice, LockGivesTwoRegionsAcrossTheEnd) {
  SndDevice* d = SndDevice::Open(SndBackend::Capture);
  SndBuffer* b = nullptr;
  ASSERT_EQ(d->CreateBuffer(SndPcmFormat(1, 44100, 16), 1000, kFlags, &b), SndResult::Ok);
  void *p1, *p2, *q1, *q2;
  uint32_t n1, n2, m1, m2;
  // Locking everything from offset 0 needs one region, so the second comes back null and empty. q1
  // is kept as the start of the storage for the pointer checks below.
  ASSERT_EQ(b->Lock(0, 1000, &q1, &m1, &q2, &m2), SndResult::Ok);
  EXPECT_EQ(m1, 1000u);
  EXPECT_EQ(q2, nullptr);
  EXPECT_EQ(m2, 0u);
  ASSERT_EQ(b->Unlock(q1, m1, q2, m2), SndResult::Ok);

  // Bytes 996 to 1005 of a 1000-byte buffer: 4 fit before the end, and the other 6 come from the
  // start.
  ASSERT_EQ(b->Lock(996, 10, &p1, &n1, &p2, &n2), SndResult::Ok);
  EXPECT_EQ(p1, static_cast<uint8_t*>(q1) + 996);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(p2, q1);
  EXPECT_EQ(n2, 6u);
  EXPECT_EQ(b->Lock(0, 10, &q1, &m1, &q2, &m2), SndResult::InvalidCall);  // already locked
  // One byte more than the 4 up to the end. The refused call leaves the lock held, which is why
  // the correct Unlock after it still succeeds.
  EXPECT_EQ(b->Unlock(p1, n1 + 1, p2, n2), SndResult::InvalidCall);       // past the end
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), SndResult::Ok);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), SndResult::InvalidCall);  // not locked

  // The offset must lie below the size and the length between 1 and the size: offset 1000, length
  // 0 and length 1001 each miss by one.
  EXPECT_EQ(b->Lock(1000, 1, &p1, &n1, &p2, &n2), SndResult::InvalidParam);
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2), SndResult::InvalidParam);
  EXPECT_EQ(b->Lock(0, 1001, &p1, &n1, &p2, &n2), SndResult::InvalidParam);
  d->Close();
}

TEST(SndDevice, LostBufferRefusesUntilRestored) {
  SndDevice* d = SndDevice::Open(SndBackend::Capture);
  SndBuffer* b = nullptr;
  ASSERT_EQ(d->CreateBuffer(SndPcmFormat(1, 44100, 8), 64, kFlags, &b), SndResult::Ok);
  ASSERT_EQ(b->Play(), SndResult::Ok);
  b->MarkLostForTests();
  // The buffer was playing, yet the status is the lost flag alone, with no playing or looping bit
  // beside it.
  EXPECT_EQ(b->GetStatus(), static_cast<uint32_t>(kSndBufferLost));
  EXPECT_EQ(b->Play(), SndResult::Lost);
  void *p1, *p2;
  uint32_t n1, n2;
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2), SndResult::Lost);
  EXPECT_EQ(b->Restore(), SndResult::Ok);
  EXPECT_EQ(b->Play(), SndResult::Ok);
  EXPECT_EQ(b->GetStatus(), static_cast<uint32_t>(kSndPlaying | kSndLooping));
  ASSERT_EQ(b->Lock(0, 64, &p1, &n1, &p2, &n2), SndResult::Ok);
  // 0x80 is the midpoint of unsigned 8-bit samples; zero bytes would be the lowest level, not
  // silence.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(static_cast<uint8_t*>(p1)[i], 0x80);  // restored as silence
  b->Unlock(p1, n1, p2, n2);
  d->Close();
}

// One thread rewrites a whole buffer with one value at a time while another mixes
// it: a mix of one buffer's worth must see a single write, never parts of two.
TEST(SndDevice, WriterAndMixerNeverSeeTornWrites) {
  SndDevice* d = SndDevice::Open(SndBackend::Capture);
  constexpr uint32_t kFrames = 1024;
  SndBuffer* b = nullptr;
  ASSERT_EQ(d->CreateBuffer(SndPcmFormat(1, 44100, 16), kFrames * 2, kFlags, &b), SndResult::Ok);
  b->Play();
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    // k runs from 1 to 127 and then back to 1, so the largest sample is 0x7F7F, which still fits a
    // positive int16_t.
    for (int k = 1; !stop.load(); k = k % 127 + 1) {
      void *p1, *p2;
      uint32_t n1, n2;
      // A refused lock goes back to the loop condition, so the writer still notices stop.
      if (b->Lock(0, kFrames * 2, &p1, &n1, &p2, &n2) != SndResult::Ok) continue;
      const int16_t v = static_cast<int16_t>(0x0101 * k);  // both bytes alike
      int16_t* s = static_cast<int16_t*>(p1);
      for (uint32_t i = 0; i < kFrames; ++i) s[i] = v;
      b->Unlock(p1, n1, p2, n2);
      writes.fetch_add(1);
      std::this_thread::yield();
    }
  });
  int mixes = 0, torn = 0;
  std::thread mixer([&] {
    // The buffer holds exactly kFrames frames, so one render passes over each of them once,
    // wherever the cursor stands; two interleaved channels make it 2 * kFrames samples.
    std::vector<int16_t> out(2 * kFrames);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
      d->Render(out.data(), kFrames);
      ++mixes;
      for (int16_t s : out)
        if (s != out[0] || (s & 0xFF) != ((s >> 8) & 0xFF)) ++torn;
    }
  });
  // The mixer ends by its own clock, but the writer ends only on stop, so stop must be set before
  // the writer is joined. mixes and torn are plain ints and may be read only after the mixer's
  // join.
  mixer.join();
  stop.store(true);
  writer.join();
  EXPECT_EQ(torn, 0);
  // Without these lower bounds the test would also pass if one of the threads hardly ran.
  EXPECT_GT(mixes, 10);
  EXPECT_GT(writes.load(), 10);
  d->Close();
}

TEST(SndDevice, NullBackendMovesCursorsInRealTime) {
  SndDevice* d = SndDevice::Open(SndBackend::Null);
  ASSERT_NE(d, nullptr);
  SndBuffer* b = nullptr;
  ASSERT_EQ(d->CreateBuffer(SndPcmFormat(1, 44100, 16), 88200, kFlags, &b), SndResult::Ok);
  int16_t out[2];
  EXPECT_FALSE(d->Render(out, 1));  // only the capture backend renders on demand
  b->Play();
  d->PlayPrimary();
  const auto start = std::chrono::steady_clock::now();
  uint32_t play = 0;
  // Polls up to 200 times, 10 ms or more apart, and stops at the first movement, which gives the
  // backend at least two seconds to start.
  for (int i = 0; i < 200 && play == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b->GetCurrentPosition(&play);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(play, 0u);
  // No faster than real time (one second of sound is the whole buffer).
  EXPECT_LE(play, static_cast<uint32_t>((seconds + 0.02) * 88200));
  d->Close();
}

TEST(SndDevice, SdlWithoutADeviceRunsSilentOnTheNullBackend) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  ::testing::internal::CaptureStderr();
  SndDevice* d = SndDevice::Open(SndBackend::Sdl);
  // Ends the capture before the first assert, so a failed assert can't leave stderr redirected for
  // later tests.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Backend(), SndBackend::Null);
  EXPECT_NE(err.find("no sound device"), std::string::npos) << err;
  EXPECT_EQ(d->PlayPrimary(), SndResult::Ok);
  d->Close();
}

// SDL's disk driver writes the mixed stream to a file: a known pattern played at
// -6 dB and panned right arrives scaled, the left 6 dB lower again.
TEST(SndDevice, SdlDiskDriverWritesTheMixedStream) {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char dir[] = "/tmp/vorns-snd-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/out.raw";
  {
    // Both variables must be set before Open, since SDL reads them when it starts its audio.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv out("SDL_DISKAUDIOFILE", file);
    SndDevice* d = SndDevice::Open(SndBackend::Sdl);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Backend(), SndBackend::Sdl);
    const int16_t pattern[8] = {10000, -8000, 6000, -4000, 2000, 0, 12000, -12000};
    SndBuffer* b = nullptr;
    // 64 copies of the 8-sample pattern make 1024 bytes, or 512 mono frames.
    ASSERT_EQ(d->CreateBuffer(SndPcmFormat(1, 44100, 16), 8 * 2 * 64, kFlags, &b), SndResult::Ok);
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(0, 8 * 2 * 64, &p1, &n1, &p2, &n2), SndResult::Ok);
    for (int i = 0; i < 64; ++i) std::memcpy(static_cast<uint8_t*>(p1) + 16 * i, pattern, 16);
    b->Unlock(p1, n1, p2, n2);
    // Both values are hundredths of a decibel. Volume takes 6 dB off both sides and the pan to the
    // right another 6 off the left, so the sample 10000 arrives as 2512 left and 5012 right.
    b->SetVolume(-600);
    b->SetPan(600);
    b->Play();
    d->PlayPrimary();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Closed before the file is read, so that the device no longer writes to it.
    d->Close();
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    // SDL writes silence while the device is still paused; the mix starts after it.
    size_t start = 0;
    while (2 * start + 1 < s.size() && s[2 * start] == 0 && s[2 * start + 1] == 0) ++start;
    // The pattern opens with a non-zero sample, so start falls on its first frame. 1024 frames are
    // two rounds of the 512-frame buffer, which puts the loop point under test as well.
    ASSERT_GE(s.size() / 2 - start, 1024u);
    for (size_t f = 0; start + f < s.size() / 2; ++f) {
      const int v = pattern[f % 8];
      ASSERT_NEAR(s[2 * (start + f)], std::lround(v * std::pow(10.0, -0.6)), 1) << "frame " << f;
      ASSERT_NEAR(s[2 * (start + f) + 1], std::lround(v * std::pow(10.0, -0.3)), 1) << "frame " << f;
    }
  }
  // The file goes first because rmdir removes only an empty folder.
  std::remove(file.c_str());
  rmdir(dir);
}
