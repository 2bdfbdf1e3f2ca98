// The software mixer read sample by sample through the capture backend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"
#include "platform/SndListener.h"

using namespace platform;

namespace {

// Gives each test a capture device of its own, so buffers left over from one test are not heard in
// the next. The helpers build buffers with known samples and pull the mix out on demand, which
// keeps the results independent of timing.
class Mixer : public ::testing::Test {
 protected:
  void SetUp() override { device_ = SndDevice::Open(SndBackend::Capture); }
  void TearDown() override {
    // The active state is set through a static call and not on the device, so a test that ends
    // early while inactive would silence the ones after it.
    SndDevice::SetAppActive(true);
    device_->Close();
  }

  SndBuffer* Make(const SndFormat& f, uint32_t bytes, uint32_t flags = kSndCtrlPan | kSndCtrlVolume) {
    SndBuffer* b = nullptr;
    EXPECT_EQ(device_->CreateBuffer(f, bytes, flags, &b), SndResult::Ok);
    return b;
  }
  // n may not exceed the buffer's size. A failed ASSERT here leaves only this helper; the calling
  // test goes on.
  static void Fill(SndBuffer* b, const void* bytes, uint32_t n) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(0, n, &p1, &n1, &p2, &n2), SndResult::Ok);
    // A lock from offset 0 never wraps, so the first region holds all n bytes and the second needs
    // no copy.
    std::memcpy(p1, bytes, n1);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), SndResult::Ok);
  }
  // A 16-bit buffer (mono or stereo, 44100 Hz) that holds one frame value repeated.
  SndBuffer* Constant(int16_t left, int16_t right, uint16_t channels = 1, uint32_t flags = kSndCtrlPan | kSndCtrlVolume) {
    std::vector<int16_t> s(512 * channels);
    // In stereo the odd samples are the right side. In mono every sample takes left and right is
    // ignored, so Constant(10000, 0) is a steady 10000.
    for (size_t i = 0; i < s.size(); ++i) s[i] = channels == 2 && i % 2 ? right : left;
    SndBuffer* b = Make(SndPcmFormat(channels, 44100, 16), static_cast<uint32_t>(s.size() * 2), flags);
    Fill(b, s.data(), static_cast<uint32_t>(s.size() * 2));
    return b;
  }
  std::vector<int16_t> Render(uint32_t frames) {
    // Filled with a value that isn't silence, so frames the mixer leaves unwritten can't pass for
    // zeros.
    std::vector<int16_t> out(2 * frames, 0x5555);
    EXPECT_TRUE(device_->Render(out.data(), frames));
    return out;
  }
  SndDevice* device_ = nullptr;
};

// The level is in hundredths of a decibel and amplitude goes by 10^(dB/20), hence the 2000. From
// 10000, -600 gives 5012, -1000 gives 3162 and -1200 gives 2512.
int16_t Scaled(int v, int hundredthsDb) { return static_cast<int16_t>(std::lround(v * std::pow(10.0, hundredthsDb / 2000.0))); }

// Volume lowers both sides; a negative pan lowers the right and a positive one the left, while the
// other side keeps its level. The last row adds the two up: the left loses 600 for volume and 600
// for pan.
TEST_F(Mixer, VolumeAndPanScaleEachChannel) {
  struct Case {
    int32_t volume, pan;
    int16_t left, right;
  } cases[] = {
      {0, 0, 10000, 10000},
      {-600, 0, Scaled(10000, -600), Scaled(10000, -600)},
      {-10000, 0, 0, 0},
      {0, -10000, 10000, 0},
      {0, 10000, 0, 10000},
      {0, -600, 10000, Scaled(10000, -600)},
      {-600, 600, Scaled(10000, -1200), Scaled(10000, -600)},
  };
  SndBuffer* b = Constant(10000, 0);
  ASSERT_EQ(b->Play(), SndResult::Ok);
  // The buffer keeps playing from case to case. Since all its samples are equal the cursor doesn't
  // matter, and the very first frame must already have the new level.
  for (const Case& c : cases) {
    ASSERT_EQ(b->SetVolume(c.volume), SndResult::Ok);
    ASSERT_EQ(b->SetPan(c.pan), SndResult::Ok);
    std::vector<int16_t> out = Render(64);
    for (uint32_t i = 0; i < 64; ++i) {
      ASSERT_NEAR(out[2 * i], c.left, 1) << "volume " << c.volume << " pan " << c.pan;
      ASSERT_NEAR(out[2 * i + 1], c.right, 1) << "volume " << c.volume << " pan " << c.pan;
    }
  }
  // Volume ends at 0, so a buffer can only be made quieter; pan runs from -10000 to 10000.
  EXPECT_EQ(b->SetVolume(1), SndResult::InvalidParam);
  EXPECT_EQ(b->SetPan(-10001), SndResult::InvalidParam);
}

// The sum has to be taken in more than 16 bits and clamped at the end: 30000 + 30000 gives 32767,
// where a 16-bit wrap would give -5536.
TEST_F(Mixer, BuffersSumAndSaturate) {
  struct Case {
    int16_t a, b, out;
  } cases[] = {{1000, 2000, 3000}, {30000, 30000, 32767}, {-30000, -30000, -32768}, {32767, -32768, -1}};
  for (const Case& c : cases) {
    SndBuffer* x = Constant(c.a, c.a);
    SndBuffer* y = Constant(c.b, c.b);
    x->Play();
    y->Play();
    std::vector<int16_t> out = Render(16);
    for (int16_t s : out) ASSERT_EQ(s, c.out) << c.a << " + " << c.b;
    // Released in each round, or the pair would go on playing and be added to the next case.
    device_->ReleaseBuffer(x);
    device_->ReleaseBuffer(y);
  }
}

TEST_F(Mixer, EightBitIsUnsignedAndStereoKeepsItsSides) {
  const uint8_t mono[4] = {0x80, 0xFF, 0x00, 0x81};
  SndBuffer* b = Make(SndPcmFormat(1, 44100, 8), 4);
  Fill(b, mono, 4);
  b->Play();
  std::vector<int16_t> out = Render(4);
  // A byte b becomes (b - 128) * 256: 0x80 is silence, 0xFF gives 32512, 0x00 gives -32768 and
  // 0x81 gives 256.
  const int16_t expect[4] = {0, 127 * 256, -32768, 256};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[2 * i], expect[i]);
    EXPECT_EQ(out[2 * i + 1], expect[i]);  // mono reaches both channels
  }
  // Must go before the stereo buffer plays, because the mix would hold both.
  device_->ReleaseBuffer(b);

  SndBuffer* s = Constant(1234, -4321, 2);
  s->Play();
  out = Render(8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[2 * i], 1234);
    EXPECT_EQ(out[2 * i + 1], -4321);
  }
}

TEST_F(Mixer, LowerRatesAreInterpolatedToTheOutputRate) {
  // A ramp at 22050 Hz: every second output frame lies halfway between two samples.
  std::vector<int16_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<int16_t>(i * 1000 - 32000);
  SndBuffer* b = Make(SndPcmFormat(1, 22050, 16), 128);
  Fill(b, ramp.data(), 128);
  b->Play();
  // Eight output frames reach source position 3.5 and so need samples 0 to 4 only; the jump from
  // the ramp's end back to its start stays out of the way.
  std::vector<int16_t> out = Render(8);
  // Samples are 1000 apart and the output takes half steps: -32000, -31500, -31000 and so on.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], -32000 + i * 500) << i;
  device_->ReleaseBuffer(b);

  // A 1 kHz tone keeps its pitch at 11025 and 22050 Hz: 2000 zero crossings a second.
  for (uint32_t rate : {11025u, 22050u}) {
    std::vector<int16_t> tone(rate);  // one second: a whole number of periods, so it loops cleanly
    for (uint32_t i = 0; i < rate; ++i)
      tone[i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * 1000.0 * (i + 0.25) / rate)));
    SndBuffer* t = Make(SndPcmFormat(1, rate, 16), rate * 2);
    Fill(t, tone.data(), rate * 2);
    t->Play();
    // One second of output uses up the one-second buffer exactly once at either rate.
    std::vector<int16_t> sec = Render(44100);
    int crossings = 0;
    // Compares the signs of neighbouring left samples, with zero counted as positive. 1000 periods
    // cross zero twice each, and the tolerance of 2 allows for the ends of the stretch.
    for (uint32_t i = 1; i < 44100; ++i) crossings += (sec[2 * i - 2] < 0) != (sec[2 * i] < 0);
    EXPECT_NEAR(crossings, 2000, 2) << rate;
    device_->ReleaseBuffer(t);
  }
}

// The expected cursor is the source frames consumed times the frame size, modulo the buffer size.
// In the third case 1200 frames of 4 bytes are 4800, which wraps at 4000 to 800; in the last, 250
// source frames of 2 bytes are 500, which wraps at 400 to 100.
TEST_F(Mixer, CursorAdvancesByTheBytesConsumedAndWraps) {
  struct Case {
    SndFormat format;
    uint32_t bytes, frames, cursor;
  } cases[] = {
      {SndPcmFormat(1, 44100, 16), 1000, 100, 200},
      {SndPcmFormat(1, 44100, 16), 1000, 550, 100},  // 550 frames of 500 wrap to frame 50
      {SndPcmFormat(2, 44100, 16), 4000, 1200, 800},
      {SndPcmFormat(1, 22050, 16), 1000, 100, 100},  // half a source frame per output frame
      {SndPcmFormat(2, 11025, 8), 400, 1000, 100},   // 250 source frames, 200 in the buffer
  };
  for (const Case& c : cases) {
    SndBuffer* b = Make(c.format, c.bytes);
    b->Play();
    Render(c.frames);
    uint32_t play = 0;
    b->GetCurrentPosition(&play);
    EXPECT_EQ(play, c.cursor) << c.bytes << " bytes, " << c.frames << " frames";
    // Stopped, it keeps its cursor and is not heard.
    b->Stop();
    // A moving cursor would show here, since 300 frames are no whole number of rounds in any of
    // the cases.
    Render(300);
    b->GetCurrentPosition(&play);
    EXPECT_EQ(play, c.cursor);
    device_->ReleaseBuffer(b);
  }
  SndBuffer* b = Make(SndPcmFormat(2, 44100, 16), 400);
  // The argument comes to 397, and the frame below it starts at 396, the last one in the buffer.
  EXPECT_EQ(b->SetCurrentPosition(402 - 4 - 1), SndResult::Ok);  // rounds down to a frame
  uint32_t play = 0;
  b->GetCurrentPosition(&play);
  EXPECT_EQ(play, 396u);
  EXPECT_EQ(b->SetCurrentPosition(400), SndResult::InvalidParam);
}

TEST_F(Mixer, StoppedAndUnfocusedBuffersAreSilent) {
  SndBuffer* plain = Constant(8000, 0);
  SndBuffer* global = Constant(1000, 0, 1, kSndCtrlVolume | kSndGlobalFocus);
  plain->Play();
  global->Play();
  // 8000 and 1000 add up while the application is active. Once it is inactive only the buffer made
  // with kSndGlobalFocus is left, and both are still playing.
  EXPECT_EQ(Render(4)[0], 9000);
  SndDevice::SetAppActive(false);
  EXPECT_EQ(Render(4)[0], 1000);
  SndDevice::SetAppActive(true);
  plain->Stop();
  global->Stop();
  std::vector<int16_t> out = Render(4);
  for (int16_t s : out) EXPECT_EQ(s, 0);
}

// Past the minimum distance the level is minimum / distance: 10 / 20 gives 5000. Past the maximum
// it is either muted or held at minimum / maximum, 10 / 30 giving 3333. A source fully to one side
// loses 10 dB on the far side. Cone angles are full widths, so 90 and 180 mean 45 and 90 degrees
// off the axis; 67.5 degrees lies midway and gets half of the -1000. A zero axis has no effect on
// the level.
TEST_F(Mixer, ThreeDimensionalDistanceSideAndCone) {
  struct Case {
    const char* what;
    SndVector source;
    float minDistance, maxDistance;
    bool mute;
    SndVector cone;  // cone axis; inside 90, outside 180 degrees, outside volume -1000
    int16_t left, right;
  } cases[] = {
      {"inside the minimum distance", {0, 0, 5}, 10, 100, true, {0, 0, 0}, 10000, 10000},
      {"twice the minimum distance", {0, 0, 20}, 10, 100, true, {0, 0, 0}, 5000, 5000},
      {"beyond the maximum, muted", {0, 0, 40}, 10, 30, true, {0, 0, 0}, 0, 0},
      {"beyond the maximum, held", {0, 0, 40}, 10, 30, false, {0, 0, 0}, 3333, 3333},
      {"to the right", {20, 0, 0}, 20, 100, true, {0, 0, 0}, Scaled(10000, -1000), 10000},
      {"to the left", {-20, 0, 0}, 20, 100, true, {0, 0, 0}, 10000, Scaled(10000, -1000)},
      {"facing the listener", {0, 0, 10}, 10, 100, true, {0, 0, -1}, 10000, 10000},
      {"edge of the inside cone", {0, 0, 10}, 10, 100, true, {1, 0, -1}, 10000, 10000},
      {"halfway between the cones", {0, 0, 10}, 10, 100, true, {2.41421356f, 0, -1}, Scaled(10000, -500),
       Scaled(10000, -500)},
      {"edge of the outside cone", {0, 0, 10}, 10, 100, true, {1, 0, 0}, Scaled(10000, -1000), Scaled(10000, -1000)},
      {"facing away", {0, 0, 10}, 10, 100, true, {0, 0, 1}, Scaled(10000, -1000), Scaled(10000, -1000)},
  };
  // Each case seen from a moved and turned listener too: the direction is taken in
  // the listener's frame (front -x, top +y puts its right at +z).
  for (int turned = 0; turned < 2; ++turned) {
    // The unturned round must come first: it relies on the listener's initial placement, and the
    // turned round never puts that back.
    for (const Case& c : cases) {
      const uint32_t flags = kSndCtrl3D | kSndCtrlVolume | (c.mute ? uint32_t{kSndMuteAtMaxDistance} : 0u);
      SndBuffer* b = Constant(10000, 0, 1, flags);
      SndVector at = c.source, cone = c.cone;
      if (turned) {
        device_->Listener()->SetPosition({5, 7, -3});
        device_->Listener()->SetOrientation({-1, 0, 0}, {0, 1, 0});
        // (x, y, z) in the listener's frame is (5 - z, 7 + y, -3 + x) in the world.
        at = {5 - c.source.z, 7 + c.source.y, -3 + c.source.x};
        // The cone axis is a direction, so it is turned like the position but not shifted: (1, 0,
        // -1) becomes (1, 0, 1).
        cone = {-c.cone.z, c.cone.y, c.cone.x};
      }
      ASSERT_EQ(b->SetPosition(at), SndResult::Ok);
      ASSERT_EQ(b->SetMinDistance(c.minDistance), SndResult::Ok);
      ASSERT_EQ(b->SetMaxDistance(c.maxDistance), SndResult::Ok);
      ASSERT_EQ(b->SetConeAngles(90, 180), SndResult::Ok);
      ASSERT_EQ(b->SetConeOrientation(cone), SndResult::Ok);
      ASSERT_EQ(b->SetConeOutsideVolume(-1000), SndResult::Ok);
      ASSERT_EQ(b->SetVelocity({100, 0, 0}), SndResult::Ok);  // no Doppler shift
      b->Play();
      std::vector<int16_t> out = Render(8);
      for (int i = 0; i < 8; ++i) {
        ASSERT_NEAR(out[2 * i], c.left, 1) << c.what << (turned ? ", turned" : "");
        ASSERT_NEAR(out[2 * i + 1], c.right, 1) << c.what << (turned ? ", turned" : "");
      }
      device_->ReleaseBuffer(b);
    }
  }
  SndBuffer* flat = Constant(1, 0);
  // A setter whose control flag was not given at creation answers InvalidCall, even for a valid
  // value. InvalidParam is for bad values: an inside cone wider than the outside one, or a minimum
  // distance of 0.
  EXPECT_EQ(flat->SetPosition({1, 2, 3}), SndResult::InvalidCall);
  SndBuffer* solid = Constant(1, 0, 1, kSndCtrl3D);
  EXPECT_EQ(solid->SetConeAngles(200, 100), SndResult::InvalidParam);
  EXPECT_EQ(solid->SetMinDistance(0), SndResult::InvalidParam);
  EXPECT_EQ(solid->SetPan(0), SndResult::InvalidCall);
}

}  // namespace
