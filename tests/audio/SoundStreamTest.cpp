// Sound streams serviced by hand: the capture backend renders the mix block by
// block, OnTimer services the streams and the fades read an injected clock, so
// every output sample is exact and no test sleeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "audio/OggReader.h"
#include "audio/SoundBuffer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"
#include "platform/SndMixer.h"
#include "tests/audio/SoundTestFiles.h"
#include "tests/audio/StreamTestMode.h"
#include "tools/kit/KitOgg.h"
#include "tools/kit/KitWav.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Filled in by OnEnd. When frames points at a counter, framesAtEnd keeps that counter's value at
// the moment of the callback, so a test can tell when a sound ended as well as which one. A later
// end overwrites the earlier value.
struct EndLog {
  std::vector<uint32_t> handles;
  uint64_t framesAtEnd = 0;
  uint64_t* frames = nullptr;
};
void OnEnd(uint32_t handle, void* data) {
  auto* log = static_cast<EndLog*>(data);
  // Play registers OnEnd even when its caller gives no log, so null user data is a normal case
  // here.
  if (!log) return;
  log->handles.push_back(handle);
  if (log->frames) log->framesAtEnd = *log->frames;
}

Samples Noise(uint16_t channels, uint32_t frames, uint32_t seed = 3) {
  kit::SoundShape s;
  s.kind = kit::SoundShape::Noise;
  s.channels = channels;
  s.rate = 44100;
  s.seconds = frames / 44100.0f;
  s.amplitude = 0.6f;
  s.seed = seed;
  Samples out = kit::Synthesize(s);
  // The length goes through a float number of seconds, so the synthesised count may round to a
  // neighbour of frames. The resize pins it, as the tests index samples and derive end times from
  // an exact length.
  out.resize(size_t{frames} * channels);
  return out;
}

Bytes Wav(const Samples& s, uint16_t channels = 1, uint32_t rate = 44100) {
  return kit::MakeWavPcm(s, channels, rate, 16);
}

class SoundStreamTest : public StreamTestMode {
 protected:
  // Takes the parameters by value, so what PlaySample writes back into them is lost here. Tests
  // that check the written kind call PlaySample themselves. The file must outlive the stream,
  // which reads from that memory as it plays.
  static uint32_t Play(const Bytes& file, SoundPlayParams p, EndLog* log = nullptr, float fadeIn = 0.0f,
                       float start = 0.0f) {
    return SoundStreamMixer::PlaySample(p, file.data(), static_cast<uint32_t>(file.size()), &OnEnd, log, fadeIn,
                                        start);
  }
  // A block of mixed output, then a service: what the device and the timer do in turn.
  Samples Period() {
    Samples s = Render();
    Service();
    return s;
  }

  // Outlives the streams: the shutdown in TearDown still reports their ends.
  EndLog log_;
};

TEST(SoundStreamConversion, VolumesAndPansInHundredthsOfADecibel) {
  const float inf = std::numeric_limits<float>::infinity();
  // Each halving of the volume costs 1200: 0.5 gives -1200 and 0.25 gives -2400. The floor is
  // -10000, which 1e-9 would pass by far (about 30 halvings). Out-of-range input clamps to the
  // nearer end, and a NaN counts as silence.
  struct Case {
    float in;
    int32_t volume;
  } volumes[] = {{0.0f, -10000}, {1.0f, 0}, {0.5f, -1200}, {0.25f, -2400}, {-0.3f, -10000},
                 {2.0f, 0},      {kNaN, -10000}, {inf, 0}, {-inf, -10000}, {1e-9f, -10000}};
  for (const Case& c : volumes) EXPECT_EQ(SoundStream::VolumeToAttenuation(c.in), c.volume) << c.in;
  // The size of a pan is the attenuation of what remains, 1 - |pan|: 0.5 leaves 0.5, hence 1200,
  // and 1.0 leaves nothing, hence the full 10000. The sign gives the side. A NaN is centred here,
  // not silenced.
  struct PanCase {
    float in;
    int32_t pan;
  } pans[] = {{-1.0f, -10000}, {-0.5f, -1200}, {0.0f, 0}, {0.5f, 1200}, {1.0f, 10000},
              {-7.0f, -10000}, {kNaN, 0},      {inf, 10000}, {-0.9999999f, -10000}};
  for (const PanCase& c : pans) EXPECT_EQ(SoundStream::PanToHundredths(c.in), c.pan) << c.in;
}

TEST_F(SoundStreamTest, OnlySoundsOfAConfiguredKindPlay) {
  Up();
  SoundPlayParams p = Params();
  // Mono and 0.1 s long like the sound that plays further down; the sample rate is what differs,
  // and it is enough for a refusal.
  const Bytes slow = Wav(Noise(1, 2205), 1, 22050);
  EXPECT_EQ(SoundStreamMixer::PlaySample(p, slow.data(), static_cast<uint32_t>(slow.size()), nullptr, nullptr, 0, 0),
            0u);
  const Bytes garbage(500, 0x33);
  EXPECT_EQ(Play(garbage, Params()), 0u);
  p = Params();
  p.kind = 0x8000;  // flag bits are kept: no stream has this kind
  const Bytes mono = Wav(Noise(1, 4410));
  EXPECT_EQ(SoundStreamMixer::PlaySample(p, mono.data(), static_cast<uint32_t>(mono.size()), nullptr, nullptr, 0, 0),
            0u);
  p = Params();
  const uint32_t h = SoundStreamMixer::PlaySample(p, mono.data(), static_cast<uint32_t>(mono.size()), nullptr,
                                                  nullptr, 0, 0);
  EXPECT_NE(h, 0u);
  // PlaySample reports the kind it settled on through the caller's parameters, which is why this
  // test passes p itself and resets it before each attempt.
  EXPECT_EQ(p.kind, 0x241);
  EXPECT_EQ(p.decoder, 0);
  EXPECT_TRUE(SoundStreamMixer::IsActive(h));
  EXPECT_FLOAT_EQ(SoundStreamMixer::GetLength(h), 0.1f);
}

TEST_F(SoundStreamTest, HigherPriorityTakesOverTheLowestStream) {
  Up();
  const Bytes stereo = Wav(Noise(2, 44100), 2);
  // The log belongs to the fixture, not to this function, because eight looping streams are still
  // active when the test returns and report their ends later.
  EndLog& log = log_;
  std::vector<uint32_t> handles;
  for (int i = 0; i < 8; ++i) handles.push_back(Play(stereo, Params(100, true), &log));
  for (uint32_t h : handles) ASSERT_NE(h, 0u);
  EXPECT_EQ(Play(stereo, Params(75, true), &log), 0u);
  EXPECT_EQ(Play(stereo, Params(100, true), &log), 0u);  // not below: refused
  EXPECT_TRUE(log.handles.empty());
  // 150 is above the eight streams at 100, so one must give way. Its end is reported inside this
  // call, with no service in between.
  const uint32_t taker = Play(stereo, Params(150, true), &log);
  ASSERT_NE(taker, 0u);
  ASSERT_EQ(log.handles.size(), 1u);  // the victim's callback, at once
  EXPECT_EQ(log.handles[0], handles[0]);  // the first of the lowest
  EXPECT_FALSE(SoundStreamMixer::IsActive(handles[0]));
  EXPECT_EQ(SoundStreamMixer::GetPriority(taker), 150);
  // A negative priority compares as a large one: it takes over too...
  const uint32_t negative = Play(stereo, Params(-1, true), &log);
  // Compared as unsigned, -1 is 0xFFFFFFFF, above both 100 and 150. The victim is the next of the
  // streams still at 100, handles[1].
  ASSERT_NE(negative, 0u);
  EXPECT_EQ(log.handles.back(), handles[1]);
  // ...and nothing takes it over: the largest positive priority takes over the
  // seven others, then nothing more.
  for (int i = 0; i < 7; ++i) ASSERT_NE(Play(stereo, Params(0x7FFFFFFF, true), &log), 0u);
  // Six streams at 100 and the one at 150 have given way by now. What is left is seven equals,
  // which an equal priority cannot displace, and the -1, which compares higher than 0x7FFFFFFF.
  EXPECT_EQ(Play(stereo, Params(0x7FFFFFFF, true), &log), 0u);
  EXPECT_TRUE(SoundStreamMixer::IsActive(negative));
  EXPECT_EQ(SoundStreamMixer::ActiveCount(), 8u);
}

TEST_F(SoundStreamTest, ASoundEndsOnceItsLastByteHasPlayed) {
  Up();
  const Samples sound = Noise(1, 44100);  // 1.0 s
  EndLog& log = log_;
  // The callback runs inside a service, so it reads the number of frames rendered up to that
  // service.
  log.frames = &rendered_;
  const Bytes file = Wav(sound);  // plays from this memory
  const uint32_t h = Play(file, Params(), &log);
  ASSERT_NE(h, 0u);
  Samples out;
  // One second is 25 periods of 40 ms. The limit of 40 makes a sound that never ends fail the test
  // instead of hanging it.
  for (int i = 0; i < 40 && log.handles.empty(); ++i) {
    const Samples block = Period();
    out.insert(out.end(), block.begin(), block.end());
  }
  ASSERT_EQ(log.handles.size(), 1u);
  EXPECT_EQ(log.handles[0], h);
  // Within one period of the last sample.
  EXPECT_GE(log.framesAtEnd, 44100u);
  EXPECT_LT(log.framesAtEnd, 44100u + kBlock);
  ASSERT_GE(out.size(), sound.size());
  // What was rendered after the last sample must be zero, so neither old buffer contents nor a
  // second lap may leak into the final blocks.
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], i < sound.size() ? sound[i] : 0) << i;
  }
  EXPECT_FALSE(SoundStreamMixer::IsActive(h));
  EXPECT_EQ(SoundStreamMixer::ActiveCount(), 0u);
  // Keeps rendering after the end, to show that the buffer has stopped and does not come round to
  // the sound again.
  for (int i = 0; i < 10; ++i) {
    for (int16_t v : Period()) ASSERT_EQ(v, 0);
  }
}

TEST_F(SoundStreamTest, LoopingSoundsRepeatWithoutAGap) {
  Up();
  // 0.3 s: no whole number of buffers or periods.
  const Samples wavSound = Noise(1, 13230);
  Samples oggSound = Noise(1, 13230, 9);
  Bytes ogg;
  ASSERT_TRUE(kit::EncodeOgg(oggSound, 1, 44100, 0.3f, 4, ogg));
  // Ogg is lossy, so the synthesised noise cannot be compared with the output. Decoding the file
  // once up front gives the exact samples that the stream has to reproduce.
  OggReader reader;  // what the decoder makes of it is the sound
  ASSERT_TRUE(reader.OpenMemory(ogg.data(), static_cast<uint32_t>(ogg.size())));
  const Bytes decoded = DecodeAll(reader);
  oggSound.assign(reinterpret_cast<const int16_t*>(decoded.data()),
                  reinterpret_cast<const int16_t*>(decoded.data() + decoded.size()));
  // Guards the comparison below, which takes an index modulo this size: a failed decode must not
  // leave an empty or tiny reference.
  ASSERT_GT(oggSound.size(), 10000u);
  // A data chunk that ends one byte into a frame: that byte never plays, or
  // every second lap would be shifted by it.
  Bytes oddData(reinterpret_cast<const uint8_t*>(wavSound.data()),
                reinterpret_cast<const uint8_t*>(wavSound.data() + wavSound.size()));
  oddData.push_back(0x55);
  // The data chunk holds 26461 bytes: 13230 frames of 2 bytes, plus the stray one. The expected
  // output is still that of the even file.
  const Bytes oddWav = kit::MakeRiff(
      {{"fmt ", kit::WavFormatBytes(1, 1, 44100, 88200, 2, 16, nullptr)}, {"data", oddData}});
  struct Case {
    const char* name;
    Bytes file;
    // A reference, so the sample vectors above must stay alive and unchanged while the cases run.
    const Samples& sound;
  } cases[] = {{"wav", Wav(wavSound), wavSound}, {"wav ending mid-frame", oddWav, wavSound}, {"ogg", ogg, oggSound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndLog& log = log_;
    // The cases share the fixture's log, and the counts below are per case.
    log.handles.clear();
    const uint32_t h = Play(c.file, Params(50, true), &log);
    ASSERT_NE(h, 0u);
    Samples out;
    for (int i = 0; i < 50; ++i) {  // 2 s: more than six times round
      const Samples block = Period();
      out.insert(out.end(), block.begin(), block.end());
    }
    // Noise makes a lap that is a single sample short or long show up as a mismatch right after
    // the seam, at index 13230 for the wav cases.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], c.sound[i % c.sound.size()]) << i;
    EXPECT_TRUE(log.handles.empty());
    SoundStreamMixer::Stop(h, 0.0f);
    EXPECT_EQ(log.handles.size(), 1u);
    Render(SoundBuffer::kBytes);  // whatever the next case's buffer held has played out
    Service();
  }
}

TEST_F(SoundStreamTest, StopFadesOutInPeriodStepsAndSetVolumeMovesItsStart) {
  Up();
  // A constant level turns each output sample into a direct reading of the gain.
  const Bytes flat = Wav(Samples(22050, 16000));
  EndLog& log = log_;
  const uint32_t h = Play(flat, Params(50, true), &log);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Period()[100], 16000);
  SoundStreamMixer::Stop(h, 2.0f);
  EXPECT_TRUE(SoundStreamMixer::IsActive(h));  // stopping
  // The service comes before the render here, the reverse of Period, so block k is heard at the
  // level that service k has just set, 0.04 * k seconds into the fade.
  for (int k = 1; k <= 50; ++k) {
    SCOPED_TRACE(k);
    if (k == 26) SoundStreamMixer::SetVolume(h, 0.5f, 0.0f);  // one second in
    Service();
    const Samples block = Render();
    if (k == 50) {
      // Two seconds: stopped, the callback has run and the buffer is silent.
      EXPECT_EQ(log.handles.size(), 1u);
      for (int16_t v : block) ASSERT_EQ(v, 0);
      break;
    }
    EXPECT_TRUE(log.handles.empty());
    const float t = 0.04f * k;
    const float from = k < 26 ? 1.0f : 0.5f;
    // The volume change replaces the level the fade started from but not its clock. At k = 25 the
    // gain is 1.0 * (1 - 0.5) = 0.5; at k = 26 it is 0.5 * (1 - 0.52) = 0.24, still reaching zero
    // at two seconds.
    const float v = from * (1.0f - t / 2.0f);
    EXPECT_NEAR(block[0], Heard(v), 2.0);
    EXPECT_EQ(block[0], block[kBlock - 1]);  // one level per period
  }
  EXPECT_FALSE(SoundStreamMixer::IsActive(h));
}

TEST_F(SoundStreamTest, PauseAndResumeWithFadesContinueWhereItPaused) {
  Up();
  const Samples sound = Noise(1, 44100 * 3);
  const Bytes file = Wav(sound);  // plays from this memory
  const uint32_t h = Play(file, Params());
  ASSERT_NE(h, 0u);
  SoundBuffer* buffer = StreamOf(h)->Buffer();
  uint64_t consumed = 0;  // source frames the buffer has played
  auto period = [&] {
    const uint32_t before = buffer->GetPlayCursor();
    Samples s = Render();
    // The cursor runs round a ring, so kBytes is added before the subtraction to keep a wrapped
    // difference positive. This holds as long as a period plays less than one full ring. The final
    // 2 is the bytes in a mono 16-bit frame.
    consumed += (buffer->GetPlayCursor() + SoundBuffer::kBytes - before) % SoundBuffer::kBytes / 2;
    Service();
    return s;
  };
  for (int i = 0; i < 5; ++i) period();
  SoundStreamMixer::Pause(h, 0.5f);
  // Counts the calls to period: the loop tests the state first, so the counter stops as soon as
  // the stream is paused. 0.5 s over 40 ms is 12.5, so the 13th service is the first past the end
  // of the fade. A stream that never pauses leaves 21.
  int periods = 0;
  while (StreamOf(h)->State() != SoundStream::kPaused && periods++ < 20) period();
  EXPECT_EQ(periods, 13);  // 0.5 s of 40 ms services
  const uint64_t atPause = consumed;
  const float position = SoundStreamMixer::GetPosition(h);
  for (int i = 0; i < 10; ++i) {
    for (int16_t v : period()) ASSERT_EQ(v, 0);
  }
  // Silence alone could come from a muted buffer that plays on; an unchanged count shows that the
  // cursor stood still.
  EXPECT_EQ(consumed, atPause);
  EXPECT_TRUE(SoundStreamMixer::IsActive(h));
  SoundStreamMixer::Resume(h, 0.5f);
  for (int i = 0; i < 13; ++i) period();
  EXPECT_EQ(StreamOf(h)->Fade(), SoundStream::kFadeNone);
  EXPECT_GE(SoundStreamMixer::GetPosition(h), position);
  // The sound is mono, does not loop and began at its first frame, so the frames consumed are also
  // the index of the next sample due. An exact match at full volume shows that the pause neither
  // skipped nor repeated anything.
  const uint64_t next = consumed;
  const Samples block = period();
  for (uint32_t i = 0; i < kBlock; ++i) ASSERT_EQ(block[i], sound[next + i]) << i;
}

TEST_F(SoundStreamTest, MasterMuteVolumeAndUnmute) {
  Up();
  const Bytes flat = Wav(Samples(22050, 16000));
  const uint32_t loud = Play(flat, Params(50, true, 1.0f));
  const uint32_t soft = Play(flat, Params(50, true, 0.5f));
  ASSERT_NE(loud, 0u);
  ASSERT_NE(soft, 0u);
  Period();
  SoundStreamMixer::MuteMaster(true);
  for (int16_t v : Period()) ASSERT_EQ(v, 0);
  // While muted, a new master volume is stored and reported but not heard; the unmute below brings
  // it into effect.
  SoundStreamMixer::SetMasterVolume(0.3f, 0.0f);
  EXPECT_FLOAT_EQ(SoundStreamMixer::GetMasterVolume(), 0.3f);
  for (int16_t v : Period()) ASSERT_EQ(v, 0);
  SoundStreamMixer::MuteMaster(false);
  // Read before any service, so the unmute itself must have updated the buffers. Stream and master
  // volumes multiply: 1.0 * 0.3 here and 0.5 * 0.3 = 0.15 for the soft one.
  EXPECT_EQ(StreamOf(loud)->Buffer()->Buffer()->Volume(), SoundStream::VolumeToAttenuation(0.3f));
  EXPECT_EQ(StreamOf(soft)->Buffer()->Buffer()->Volume(), SoundStream::VolumeToAttenuation(0.15f));
  EXPECT_NEAR(Period()[0], Heard(0.3f) + Heard(0.15f), 2.0);
  // A stream started now starts at the master volume too.
  SoundStreamMixer::Stop(soft, 0.0f);
  const uint32_t later = Play(flat, Params(50, true, 1.0f));
  EXPECT_EQ(StreamOf(later)->Buffer()->Buffer()->Volume(), SoundStream::VolumeToAttenuation(0.3f));
  // Not a number, from a script or a setting, is silence.
  SoundStreamMixer::SetMasterVolume(kNaN, 0.0f);
  EXPECT_EQ(SoundStreamMixer::GetMasterVolume(), 0.0f);
  Period();
  for (int16_t v : Period()) ASSERT_EQ(v, 0);
  SoundStreamMixer::SetMasterVolume(7.0f, 0.0f);
  EXPECT_EQ(SoundStreamMixer::GetMasterVolume(), 1.0f);
}

TEST_F(SoundStreamTest, FadesThatAreNotANumberActAtOnce) {
  Up();
  const Bytes flat = Wav(Samples(22050, 16000));
  EndLog& log = log_;
  const uint32_t h = Play(flat, Params(50, true), &log, kNaN);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Period()[0], 16000);  // no fade-in
  SoundStreamMixer::SetVolume(h, 0.5f, kNaN);
  EXPECT_NEAR(Period()[0], Heard(0.5f), 2.0);
  SoundStreamMixer::SetVolume(h, kNaN, 0.0f);
  for (int16_t v : Period()) ASSERT_EQ(v, 0);
  // An endless fade would never bring the stream to its end, so it counts as no fade, and the
  // callback has run by the time Stop returns.
  SoundStreamMixer::Stop(h, std::numeric_limits<float>::infinity());
  EXPECT_EQ(log.handles.size(), 1u);
}

// One mono stream, so each sound reuses the buffer the one before it wrote.
TEST_F(SoundStreamTest, NoFragmentOfAnEarlierSoundIsHeard) {
  // With a single stream in the pool, a new sound has no other buffer to go to.
  const uint32_t kinds[1] = {0x241}, counts[1] = {1};
  Up(Config(1, kinds, counts));
  const Bytes loud = Wav(Samples(44100, 20000));
  const Bytes empty = Wav(Samples());
  EndLog& log = log_;
  // Takes the total number of ends expected so far, since the log is not cleared between cases. A
  // fatal assertion in here leaves only the lambda, not the test.
  auto silentUntilEnd = [&](size_t ends) {
    for (int i = 0; i < 20 && log.handles.size() < ends; ++i) {
      for (int16_t v : Period()) ASSERT_EQ(v, 0);
    }
    EXPECT_EQ(log.handles.size(), ends);
  };
  struct Case {
    const char* name;
    bool loop;
  } cases[] = {{"empty sound after a stop", false}, {"empty sound that loops", true}};
  size_t ends = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t first = Play(loud, Params(), &log);
    ASSERT_NE(first, 0u);
    // Proves that the buffer really holds loud data; without that, the silence checked afterwards
    // would show nothing.
    EXPECT_EQ(Period()[0], 20000);
    SoundStreamMixer::Stop(first, 0.0f);
    ++ends;
    // A looping sound with nothing to loop ends like one that does not loop.
    ASSERT_NE(Play(empty, Params(50, c.loop), &log), 0u);
    silentUntilEnd(++ends);
  }
  // Taken over by an empty sound of higher priority.
  ASSERT_NE(Play(loud, Params(10), &log), 0u);
  EXPECT_EQ(Period()[0], 20000);
  ASSERT_NE(Play(empty, Params(20), &log), 0u);
  // Two ends are due: the loud sound's from the takeover itself, then the empty one's own, which
  // silentUntilEnd waits for.
  ++ends;
  silentUntilEnd(++ends);
}

TEST_F(SoundStreamTest, LengthsOfSamplesAndEntries) {
  Up();
  const Samples half = Noise(1, 22050);
  Bytes ogg;
  ASSERT_TRUE(kit::EncodeOgg(half, 1, 44100, 0.3f, 2, ogg));
  struct Case {
    const char* name;
    Bytes file;
    float seconds;
  } cases[] = {
      {"pcm", Wav(half), 0.5f},
      {"adpcm", kit::MakeWavMsAdpcm(half, 1, 44100, 1024), 0.5f},
      {"ogg", ogg, 0.5f},
      {"garbage", Bytes(400, 0x52), 0.0f},
      {"nothing", Bytes(), 0.0f},
  };
  std::vector<Bytes> entries;
  for (const Case& c : cases) entries.push_back(c.file);
  // Built in the order of the cases, so entry i must report the same length as file i read
  // directly from memory.
  SoundArchive archive(entries);
  for (int32_t i = 0; i < 5; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SoundStreamMixer::GetSampleLength(c.file.data(), static_cast<uint32_t>(c.file.size())), c.seconds,
                1e-3);
    EXPECT_NEAR(SoundStreamMixer::GetEntryLength(i, archive.Get()), c.seconds, 1e-3);
  }
  // An index past the entries and a missing archive both give a length of zero, the same answer as
  // for unreadable data.
  EXPECT_EQ(SoundStreamMixer::GetEntryLength(99, archive.Get()), 0.0f);
  EXPECT_EQ(SoundStreamMixer::GetEntryLength(0, nullptr), 0.0f);
  // An entry plays as a stream like a sample.
  SoundPlayParams p = Params();
  const uint32_t h = SoundStreamMixer::PlayEntry(p, 0, archive.Get(), nullptr, nullptr, 0, 0);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(p.kind, 0x241);
  SoundStreamMixer::Stop(h, 0.0f);  // before the archive goes
}

TEST_F(SoundStreamTest, StartingPartWayIn) {
  Up();
  const Samples sound = Noise(1, 44100);
  const Bytes file = Wav(sound);  // plays from this memory
  const uint32_t h = Play(file, Params(), nullptr, 0.0f, 0.5f);
  ASSERT_NE(h, 0u);
  // The position counts from the beginning of the sound, not from where playback began, and is
  // right before anything has been rendered. Half a second at 44100 Hz is sample 22050, the first
  // one heard.
  EXPECT_FLOAT_EQ(SoundStreamMixer::GetPosition(h), 0.5f);
  const Samples block = Period();
  for (uint32_t i = 0; i < kBlock; ++i) ASSERT_EQ(block[i], sound[22050 + i]) << i;
}

TEST_F(SoundStreamTest, NothingWorksBeforeInitAndInitChecksItsRecord) {
  SoundPlayParams p = Params();
  const Bytes mono = Wav(Noise(1, 4410));
  EXPECT_EQ(SoundStreamMixer::PlaySample(p, mono.data(), static_cast<uint32_t>(mono.size()), nullptr, nullptr, 0, 0),
            0u);
  EXPECT_EQ(SoundStreamMixer::GetSampleLength(mono.data(), static_cast<uint32_t>(mono.size())), 0.0f);
  EXPECT_EQ(SoundStreamMixer::GetMasterVolume(), 0.0f);
  // There is nothing to assert: the call just has to return without streams to service.
  SoundStreamMixer::OnTimer();
  // The device gets 16 and 8 buffers; asking the mixer for 17 of the first kind exceeds them by
  // one.
  const uint32_t kinds[2] = {0x241, 0x242}, counts[2] = {16, 8}, more[2] = {17, 8};
  ASSERT_TRUE(SoundDevice::Init(Config(2, kinds, counts)));
  EXPECT_FALSE(SoundStreamMixer::Init(Config(2, kinds, more)));  // one stream would have no buffer
  SoundDevice::Shutdown();
  ASSERT_TRUE(SoundDevice::Init(Config(2, kinds, counts)));
  SoundDeviceConfig noPeriod = Config(2, kinds, counts);
  noPeriod.timerPeriod = 0;
  EXPECT_FALSE(SoundStreamMixer::Init(noPeriod));
  // Succeeds on the same device right after a refused Init, so a refusal must leave nothing behind
  // that blocks the next attempt.
  EXPECT_TRUE(SoundStreamMixer::Init(Config(2, kinds, counts)));
  // A second Init is refused while the first is in force, and the 16 + 8 = 24 streams stay as they
  // were.
  EXPECT_FALSE(SoundStreamMixer::Init(Config(2, kinds, counts)));
  EXPECT_EQ(SoundStreamMixer::StreamCount(), 24u);
}

}  // namespace
