// The Ogg Vorbis reader and the decoder's probe over kit-, sox- and oggenc-made files.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/OggReader.h"
#include "audio/SoundDecoder.h"
#include "tests/audio/SoundTestFiles.h"
#include "tools/kit/KitOgg.h"
#include "tools/kit/KitWav.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Synthesizes a sweep and encodes it as an Ogg Vorbis file. A failed encode is reported through
// EXPECT_TRUE, yet the bytes are still returned, so the calling test goes on. The serial only
// matters where two results are joined: chained links need different serials, which is why
// DamagedAndChainedStreams passes 1 and 2.
Bytes KitOgg(uint16_t channels, uint32_t rate, float seconds, int32_t serial = 5) {
  kit::SoundShape s;
  s.kind = kit::SoundShape::Sweep;
  s.channels = channels;
  s.rate = rate;
  s.seconds = seconds;
  Bytes out;
  EXPECT_TRUE(kit::EncodeOgg(kit::Synthesize(s), channels, rate, 0.2f, serial, out));
  return out;
}

// Type 0 stands for a wav, 1 for an Ogg file and -1 for a file that is refused. In the expected
// kinds the last digit is the channel count, 0x20 and 0x40 go with 22050 and 44100 Hz, and 0x100
// and 0x200 with 8 and 16 bits. A 48000 Hz file is still accepted, but its rate digit stays 0.
TEST(SoundDecoder, ProbeTable) {
  kit::SoundShape s;
  s.channels = 2;
  s.rate = 44100;
  s.seconds = 0.05f;
  struct Case {
    const char* name;
    Bytes file;
    int32_t type;
    uint32_t kind;
  } cases[] = {
      {"kit wav stereo", kit::MakeWavPcm(kit::Synthesize(s), 2, 44100, 16), 0, 0x242},
      {"sox wav 8-bit 22050", SoundData("pcm8_22050_stereo.wav"), 0, 0x122},
      {"sox adpcm mono", SoundData("adpcm_44100_mono.wav"), 0, 0x241},
      {"oggenc mono", SoundData("ogg_44100_mono.ogg"), 1, 0x241},
      {"oggenc stereo", SoundData("ogg_44100_stereo.ogg"), 1, 0x242},
      {"oggenc 48000 Hz", SoundData("ogg_48000_stereo.ogg"), 1, 0x202},
      {"kit ogg 22050 mono", KitOgg(1, 22050, 0.2f), 1, 0x221},
      {"sox float (tag 3)", SoundData("ieee_float.wav"), -1, 0},
      {"neither", Bytes(300, 0x4F), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t kind = 0xF000 | 0xFFF;  // the low 12 bits are cleared, the rest kept
    // No row expects 9, so a Probe that forgot to write the type would fail even on the refused
    // files.
    int32_t type = 9;
    EXPECT_EQ(SoundDecoder::Probe(kind, type, c.file.data(), static_cast<uint32_t>(c.file.size())), c.type >= 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(kind, 0xF000u | c.kind);
  }
}

TEST(OggReader, DecodesAsOggdecDoes) {
  for (const char* name : {"ogg_44100_mono", "ogg_44100_stereo"}) {
    SCOPED_TRACE(name);
    const Bytes file = SoundData(std::string(name) + ".ogg");
    const Bytes expected = SoundData(std::string(name) + ".raw");
    // Without this, a missing reference file could match a decode that gave nothing.
    ASSERT_FALSE(expected.empty());
    OggReader r;
    ASSERT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size())));
    EXPECT_EQ(DecodeAll(r, 4096), expected);
    // Bytes become seconds through 2 bytes a sample, the channels and the rate: the stereo file's
    // 123480 bytes are 30870 frames, or 0.7 s.
    EXPECT_NEAR(r.GetLength(), expected.size() / 2.0 / r.Channels() / 44100.0, 1e-4);
  }
}

// Read takes the wanted byte count in n, puts the delivered count back there, and returns true
// once the sound has ended. n must therefore be set again before each call.
TEST(OggReader, ReadsInTheMiddleAtTheEndAndAfterRewind) {
  const Bytes file = SoundData("ogg_44100_stereo.ogg");
  const Bytes expected = SoundData("ogg_44100_stereo.raw");  // 123480 bytes
  OggReader r;
  ASSERT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size())));
  std::vector<uint8_t> buf(65536);
  uint32_t n = 32768;
  EXPECT_FALSE(r.Read(buf.data(), n));
  n = 32768;
  EXPECT_FALSE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 32768u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 32768, expected.begin() + 32768));
  // 65536 bytes are 16384 stereo frames, about 0.37 s.
  EXPECT_GT(r.GetTime(), 0.3f);
  // Only 57944 of the 123480 bytes are left, so this read comes up short and reports the end.
  n = 65536;
  EXPECT_TRUE(r.Read(buf.data(), n));
  EXPECT_EQ(n, expected.size() - 65536);
  // A request for no bytes returns false even though the sound is at its end.
  n = 0;
  EXPECT_FALSE(r.Read(buf.data(), n));
  // Looping restarts from the first byte.
  r.Rewind();
  n = 1000;
  EXPECT_FALSE(r.Read(buf.data(), n));
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 1000, expected.begin()));
  EXPECT_EQ(r.Seek(0.5f), 0u);
  EXPECT_NEAR(r.GetTime(), 0.5f, 0.01f);
}

// Reads smaller than a frame, or leaving less than one at their end, go on to
// the real end with every byte in its place.
TEST(OggReader, ReadsOfAnySizeGiveTheWholeSound) {
  const Bytes file = SoundData("ogg_44100_stereo.ogg");
  const Bytes expected = SoundData("ogg_44100_stereo.raw");
  ASSERT_FALSE(expected.empty());
  // A stereo frame has 4 bytes: 2 and 3 are less than one, 4 is exactly one, 1001 is 250 frames
  // and a byte, and 32766 is 8191 frames and 2 bytes.
  for (uint32_t step : {2u, 3u, 4u, 1001u, 32766u}) {
    SCOPED_TRACE(step);
    OggReader r;
    ASSERT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size())));
    EXPECT_EQ(DecodeAll(r, step), expected);
    // A rewind drops the part of a frame still waiting.
    uint32_t n = 3;
    uint8_t b[3];
    r.Rewind();
    // Three bytes leave the fourth of the first frame waiting. If the next rewind kept it, every
    // later byte would be one place off.
    r.Read(b, n);
    r.Rewind();
    EXPECT_EQ(DecodeAll(r, step), expected);
  }
}

TEST(SoundDecoder, MemoryAndEntryGiveTheSameBytes) {
  const Bytes ogg = KitOgg(2, 44100, 0.6f);
  const Bytes wav = SoundData("adpcm_44100_mono.wav");
  SoundArchive archive({wav, ogg});
  for (int32_t entry : {0, 1}) {
    SCOPED_TRACE(entry);
    const Bytes& file = entry == 0 ? wav : ogg;
    uint32_t kind = 0, kindEntry = 0;
    int32_t type = -1, typeEntry = -1;
    ASSERT_TRUE(SoundDecoder::Probe(kind, type, file.data(), static_cast<uint32_t>(file.size())));
    ASSERT_TRUE(SoundDecoder::Probe(kindEntry, typeEntry, entry, archive.Get()));
    EXPECT_EQ(kind, kindEntry);
    EXPECT_EQ(type, typeEntry);
    // The bit 2 is set in a stereo kind such as 0x242 and clear in a mono one such as 0x241.
    const platform::SndFormat out = platform::SndPcmFormat(kind & 2 ? 2 : 1, 44100, 16);
    SoundDecoder a, b;
    ASSERT_TRUE(a.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), type, &out, false));
    ASSERT_TRUE(b.OpenEntry(entry, archive.Get(), type, &out, false));
    const Bytes m = DecodeAll(a, 8192), e = DecodeAll(b, 8192);
    // Guards the comparison below against two short or empty results that happen to agree.
    EXPECT_GT(m.size(), 20000u);
    EXPECT_EQ(m, e);
    EXPECT_FLOAT_EQ(a.GetLength(), b.GetLength());
  }
  SoundDecoder d;
  // Type 2 is neither wav nor Ogg. After the refusal a read must deliver nothing and leave the
  // null buffer alone.
  EXPECT_FALSE(d.OpenMemory(ogg.data(), static_cast<uint32_t>(ogg.size()), 2, nullptr, false));
  uint32_t n = 100;
  EXPECT_FALSE(d.Read(nullptr, n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(d.GetLength(), 0.0f);
}

// Damaged streams are refused or end; a chained file whose second link has
// another format ends at the change.
TEST(OggReader, DamagedAndChainedStreams) {
  const Bytes good = KitOgg(1, 22050, 0.5f);
  for (size_t cut : {size_t{0}, size_t{27}, size_t{200}, good.size() / 2}) {
    SCOPED_TRACE(cut);
    Bytes b(good.begin(), good.begin() + static_cast<long>(cut));
    OggReader r;
    // Both outcomes are allowed, a refusal or a shorter sound. The whole file holds 11025 mono
    // samples, which is 22050 bytes.
    if (r.OpenMemory(b.data(), static_cast<uint32_t>(b.size()))) {
      EXPECT_LT(DecodeAll(r).size(), 22050u);
    }
  }
  Bytes flipped = good;
  // Damages one byte in every 97 over the last quarter, leaving the headers at the front intact.
  for (size_t i = good.size() * 3 / 4; i < good.size(); i += 97) flipped[i] ^= 0x5A;
  OggReader r;
  if (r.OpenMemory(flipped.data(), static_cast<uint32_t>(flipped.size()))) {
    EXPECT_LE(DecodeAll(r).size(), 22050u * 2u);
  }

  const Bytes first = KitOgg(1, 22050, 0.3f, 1), second = KitOgg(2, 44100, 0.3f, 2);
  Bytes chained = first;
  chained.insert(chained.end(), second.begin(), second.end());
  // The same reader is opened again, whatever became of the damaged stream before it.
  ASSERT_TRUE(r.OpenMemory(chained.data(), static_cast<uint32_t>(chained.size())));
  EXPECT_EQ(r.Channels(), 1);
  const Bytes data = DecodeAll(r, 3000);
  // The first link alone: 0.3 s at 22050 Hz and 2 bytes a sample is 13230 bytes, give or take 32
  // samples.
  EXPECT_NEAR(static_cast<double>(data.size()), 0.3 * 22050 * 2, 64.0);
  uint32_t n = 3000;
  std::vector<uint8_t> buf(n);
  // Asking again after the end must not step into the second link.
  EXPECT_TRUE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 0u);
}

}  // namespace
