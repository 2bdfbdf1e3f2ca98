// The sound device's buffers per stream kind and the buffer wrapper's writes,
// mixed through the capture backend.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/SoundBuffer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundStreamMixer.h"
#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"

namespace {

// Both kinds are 44100 Hz and 16-bit and differ only in the last digit, which is the channel
// count.
constexpr uint32_t kMono = 0x241, kStereo = 0x242;

// The backend and the buffer limit are static and outlast a test, so TearDown puts both back.
// GameAudioDevice below does not use this fixture and expects to find the SDL backend.
class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { SoundDevice::backend = platform::SndBackend::Capture; }
  void TearDown() override {
    SoundDevice::Shutdown();
    SoundDevice::backend = platform::SndBackend::Sdl;
    platform::SndDevice::SetBufferLimitForTests(0);
  }
  // Gives a config with valid timer values. Only the pointers to kinds and counts are stored, so
  // the arrays must still exist when Init reads them.
  static SoundDeviceConfig Config(uint32_t kindCount, const uint32_t* kinds, const uint32_t* counts) {
    SoundDeviceConfig c;
    c.timerPeriod = 40;
    c.timerResolution = 5;
    c.kindCount = kindCount;
    c.kinds = kinds;
    c.counts = counts;
    return c;
  }
  static bool InitDefault() {
    static const uint32_t kinds[2] = {kMono, kStereo}, counts[2] = {16, 8};
    return SoundDevice::Init(Config(2, kinds, counts));
  }
  // The bytes of a buffer as the device holds them.
  static std::vector<uint8_t> Contents(SoundBuffer* b) {
    void *p1, *p2;
    uint32_t n1, n2;
    std::vector<uint8_t> out(b->Size());
    // A lock from offset 0 over the whole size does not run past the end, so the first region
    // holds everything and the second needs no copy.
    EXPECT_EQ(b->Buffer()->Lock(0, b->Size(), &p1, &n1, &p2, &n2), platform::SndResult::Ok);
    std::memcpy(out.data(), p1, n1);
    b->Buffer()->Unlock(p1, n1, p2, n2);
    return out;
  }
  // Mixes the given number of output frames. The output is stereo, so frame i lies at out[2 * i]
  // and out[2 * i + 1].
  static std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(2 * frames);
    EXPECT_TRUE(SoundDevice::Device()->Render(out.data(), frames));
    return out;
  }
};

TEST_F(SoundDeviceTest, DefaultKindsGiveSixteenMonoAndEightStereoBuffers) {
  ASSERT_TRUE(InitDefault());
  ASSERT_EQ(SoundDevice::BufferCount(), 24u);
  EXPECT_EQ(SoundDevice::Device()->BufferCount(), 24u);
  EXPECT_EQ(SoundDevice::Device()->PrimaryFormat().channels, 2);
  EXPECT_EQ(SoundDevice::Listener(), nullptr);  // no kind is three-dimensional
  // Buffers are laid out in the order of the config's kinds: 0 to 15 mono, then 16 to 23 stereo.
  for (uint32_t i = 0; i < 24; ++i) {
    SoundBuffer* b = SoundDevice::BufferAt(i);
    ASSERT_TRUE(b->HasBuffer());
    EXPECT_EQ(b->Kind(), i < 16 ? kMono : kStereo);
    EXPECT_EQ(b->Buffer()->Size(), 32768u);
    EXPECT_EQ(b->Format().channels, i < 16 ? 1 : 2);
    EXPECT_EQ(b->Format().samplesPerSecond, 44100u);
    EXPECT_EQ(b->Format().bitsPerSample, 16);
    EXPECT_EQ(b->Format().blockAlign, i < 16 ? 2 : 4);
    EXPECT_EQ(b->Format().averageBytesPerSecond, i < 16 ? 88200u : 176400u);
  }
  EXPECT_EQ(SoundDevice::TakeBuffer(0x221), nullptr);  // 22050 Hz: no such kind
  // Taking hands out the free buffers of a kind in index order. The seventeenth mono request gets
  // null although stereo buffers are still free.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(SoundDevice::TakeBuffer(kMono), SoundDevice::BufferAt(i));
  EXPECT_EQ(SoundDevice::TakeBuffer(kMono), nullptr);
  EXPECT_EQ(SoundDevice::TakeBuffer(kStereo), SoundDevice::BufferAt(16));
  // 24 buffers less 16 mono and 1 stereo.
  EXPECT_EQ(SoundDevice::FreeCount(), 7u);
  EXPECT_FALSE(InitDefault());  // already open
}

TEST_F(SoundDeviceTest, BadRecordsFailAndLeaveNothingOpen) {
  const uint32_t kinds[2] = {kMono, kStereo}, counts[2] = {16, 8}, none[2] = {0, 0};
  // In 32 bits 0xFFFFFFFF + 2 wraps to 1, so a check on the plain sum alone would let this config
  // through.
  const uint32_t huge[2] = {0xFFFFFFFFu, 2};  // the sum overflows 32 bits
  struct Case {
    const char* what;
    SoundDeviceConfig config;
  } cases[] = {
      {"no timer period", Config(2, kinds, counts)},
      {"no timer resolution", Config(2, kinds, counts)},
      {"kinds missing", Config(2, nullptr, counts)},
      {"counts missing", Config(2, kinds, nullptr)},
      {"no buffers", Config(2, kinds, none)},
      {"counts beyond reason", Config(2, kinds, huge)},
  };
  // Config fills in both timer values, so the first two cases are spoiled here, one field each.
  cases[0].config.timerPeriod = 0;
  cases[1].config.timerResolution = 0;
  // Each kind is 0x241 with one digit zeroed: the channels, the rate or the sample size.
  const uint32_t noChannels[1] = {0x240}, noRate[1] = {0x201}, noSize[1] = {0x041}, one[1] = {1};
  for (const uint32_t* kind : {noChannels, noRate, noSize}) {
    EXPECT_FALSE(SoundDevice::Init(Config(1, kind, one))) << std::hex << *kind;
    EXPECT_EQ(SoundDevice::Device(), nullptr);
  }
  for (const Case& c : cases) {
    EXPECT_FALSE(SoundDevice::Init(c.config)) << c.what;
    EXPECT_FALSE(SoundDevice::IsInitialised()) << c.what;
    EXPECT_EQ(SoundDevice::Device(), nullptr) << c.what;
  }
  // A buffer the device refuses fails the whole init, which gives everything back.
  platform::SndDevice::SetBufferLimitForTests(10);
  // The limit of 10 is reached among the sixteen mono buffers, so Init fails with part of its work
  // done and has to undo it.
  EXPECT_FALSE(InitDefault());
  EXPECT_EQ(SoundDevice::Device(), nullptr);
  EXPECT_EQ(SoundDevice::BufferCount(), 0u);
  EXPECT_EQ(SoundDevice::TakeBuffer(kMono), nullptr);
  platform::SndDevice::SetBufferLimitForTests(0);
  // No window is needed, and a later init works.
  EXPECT_TRUE(InitDefault());
  EXPECT_EQ(SoundDevice::BufferCount(), 24u);
}

// A write that passes the end of the 32768-byte buffer continues at its start. One larger than the
// buffer is refused whole and leaves the write cursor where it was.
TEST_F(SoundDeviceTest, WritesWrapAndOversizedWritesAreRefused) {
  ASSERT_TRUE(InitDefault());
  SoundBuffer* b = SoundDevice::TakeBuffer(kMono);
  std::vector<uint8_t> fill(32000, 0x11), data(1000);
  for (uint32_t i = 0; i < 1000; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(b->Write(fill.data(), 32000));
  ASSERT_EQ(b->WriteCursor(), 32000u);
  // 768 bytes fit behind offset 32000 and the other 232 go to the front, which puts the cursor at
  // 232.
  ASSERT_TRUE(b->Write(data.data(), 1000));
  EXPECT_EQ(b->WriteCursor(), 232u);
  std::vector<uint8_t> got = Contents(b);
  EXPECT_EQ(std::memcmp(got.data() + 32000, data.data(), 768), 0);
  EXPECT_EQ(std::memcmp(got.data(), data.data() + 768, 232), 0);
  // The first byte after the wrapped part still has the earlier fill, so the write stopped where
  // it should.
  EXPECT_EQ(got[232], 0x11);

  EXPECT_FALSE(b->Write(data.data(), 32769));
  EXPECT_FALSE(b->WriteSilence(32769));
  EXPECT_EQ(b->WriteCursor(), 232u);
  EXPECT_TRUE(b->WriteSilence(32768));  // a whole buffer comes back to the same place
  EXPECT_EQ(b->WriteCursor(), 232u);
}

TEST_F(SoundDeviceTest, SilenceMatchesTheSampleSize) {
  const uint32_t kinds[2] = {0x141, 0x241}, counts[2] = {1, 1};
  ASSERT_TRUE(SoundDevice::Init(Config(2, kinds, counts)));
  for (uint32_t kind : kinds) {
    SoundBuffer* b = SoundDevice::TakeBuffer(kind);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> junk(32768, 0x11);
    // Filling the whole buffer brings the cursor back to 0, so the silence lands on bytes 0 to 99
    // and byte 100 keeps the junk.
    ASSERT_TRUE(b->Write(junk.data(), 32768));
    ASSERT_TRUE(b->WriteSilence(100));
    std::vector<uint8_t> got = Contents(b);
    // 8-bit samples are unsigned with their middle at 0x80, while 16-bit samples are signed and
    // rest at 0. Zero bytes in an 8-bit buffer would be a full negative swing.
    const uint8_t silence = kind == 0x141 ? 0x80 : 0;
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(got[i], silence) << std::hex << kind;
    EXPECT_EQ(got[100], 0x11);
  }
}

TEST_F(SoundDeviceTest, LostBuffersAreRestoredToPlayAndWrite) {
  ASSERT_TRUE(InitDefault());
  SoundBuffer* b = SoundDevice::TakeBuffer(kMono);
  std::vector<int16_t> tone(16384, 10000);
  // The buffer is lost twice, once before Write and once before Play, because each call has to
  // restore it without help from the caller.
  b->Buffer()->MarkLostForTests();
  ASSERT_TRUE(b->Write(tone.data(), 32768));
  b->Buffer()->MarkLostForTests();
  ASSERT_TRUE(b->Play());
  // Play's restore gives back silence: write again, and it is heard.
  b->Rewind();
  ASSERT_TRUE(b->Write(tone.data(), 32768));
  std::vector<int16_t> out = Render(100);
  EXPECT_EQ(out[0], 10000);
  // The right channel of the last of the 100 frames: a mono sound reaches both sides at full
  // level.
  EXPECT_EQ(out[199], 10000);
  // 100 mono frames of 2 bytes each.
  EXPECT_EQ(b->GetPlayCursor(), 200u);
  b->Rewind();
  EXPECT_EQ(b->GetPlayCursor(), 0u);
  EXPECT_EQ(b->WriteCursor(), 0u);
}

TEST_F(SoundDeviceTest, ThreeDimensionalKindsGetAListenerAndTheirSettings) {
  // This is the mono kind 0x241 with 0x1000 added, which makes the buffers three-dimensional and
  // gives the device a listener.
  const uint32_t kinds[1] = {0x1241}, counts[1] = {2};
  ASSERT_TRUE(SoundDevice::Init(Config(1, kinds, counts)));
  ASSERT_NE(SoundDevice::Listener(), nullptr);
  SoundBuffer* b = SoundDevice::TakeBuffer(0x1241);
  std::vector<int16_t> tone(16384, 10000);
  ASSERT_TRUE(b->Write(tone.data(), 32768));
  b->SetMinDistance(10);
  b->SetMaxDistance(100);
  b->SetPosition(0, 0, 20);
  b->SetVolume(-600);
  b->SetPan(-10000);  // no pan on a 3-D buffer
  ASSERT_TRUE(b->Play());
  std::vector<int16_t> out = Render(4);
  // Distance 20 with a minimum of 10 halves 10000 to 5000, and -600 hundredths of a decibel
  // multiply that by 0.501, giving 2506. Equal sides also show that the pan to the far left was
  // ignored.
  EXPECT_NEAR(out[0], 2506, 1);  // half for twice the minimum distance, times 10^-0.3
  EXPECT_NEAR(out[1], 2506, 1);
  b->SetPosition(0, 0, 101);  // muted beyond the maximum distance
  EXPECT_EQ(Render(4)[0], 0);
}

TEST_F(SoundDeviceTest, SoundRandomIsSeededAndBounded) {
  SoundDevice::SeedRandomForTests(77);
  uint32_t first[4];
  for (uint32_t& v : first) v = SoundRandomBelow(1000);
  SoundDevice::SeedRandomForTests(77);
  for (uint32_t v : first) EXPECT_EQ(SoundRandomBelow(1000), v);
  // A bound of zero leaves no value to choose from and gives 0.
  EXPECT_EQ(SoundRandomBelow(0), 0u);
  for (int i = 0; i < 100; ++i) {
    const float f = SoundRandomRange(2.0f, 3.0f);
    EXPECT_GE(f, 2.0f);
    EXPECT_LE(f, 3.0f);
  }
}

// The facade opens the device over SDL (the dummy driver here) and starts the
// streams, with sound disabled as well, and closes them.
TEST(GameAudioDevice, InitOpensTheDeviceEvenWithoutSound) {
  for (uint8_t enabled : {1, 0}) {
    // The flag is shared by the whole program, so it is set back to 1 after the loop.
    GameAudio::enabled = enabled;
    ASSERT_TRUE(GameAudio::Init());
    ASSERT_TRUE(SoundDevice::IsInitialised());
    EXPECT_EQ(SoundDevice::Device()->Backend(), platform::SndBackend::Sdl);
    EXPECT_EQ(SoundDevice::BufferCount(), 24u);
    // The streams have every buffer, and their timer runs.
    EXPECT_TRUE(SoundStreamMixer::IsInitialised());
    EXPECT_EQ(SoundStreamMixer::StreamCount(), 24u);
    EXPECT_EQ(SoundDevice::FreeCount(), 0u);
    EXPECT_TRUE(GameAudio::Init());  // once is enough
    // One call closes the streams and the device, so the second round starts from nothing open.
    GameAudio::Shutdown();
    EXPECT_FALSE(SoundStreamMixer::IsInitialised());
    EXPECT_FALSE(SoundDevice::IsInitialised());
    EXPECT_EQ(SoundDevice::Device(), nullptr);
  }
  GameAudio::enabled = 1;
}

}  // namespace
