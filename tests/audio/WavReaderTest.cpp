// The WAV reader over kit-made, sox-made and hand-damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/WavReader.h"
#include "platform/SndTypes.h"
#include "tests/audio/SoundTestFiles.h"
#include "tools/kit/KitWav.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes a whole file in its own format, so that the reader has no conversion to do. The output
// format comes from the probed kind bits: 2 means stereo, 0x40 and 0x20 give 44100 and 22050 Hz
// with 11025 as the fallback, and 0x100 means 8-bit. A kind of 0x122 thus becomes stereo, 22050
// Hz, 8-bit. ADPCM files probe as 16-bit, the width they decode to. If the probe fails, the EXPECT
// reports it and the kind of 0 falls through to mono, 11025 Hz, 16-bit.
Bytes DecodeMemory(const Bytes& file) {
  WavReader r;
  uint32_t kind = 0;
  EXPECT_TRUE(WavReader::ProbeMemory(kind, file.data(), static_cast<uint32_t>(file.size())));
  const uint16_t ch = kind & 2 ? 2 : 1;
  const uint32_t rate = kind & 0x40 ? 44100 : kind & 0x20 ? 22050 : 11025;
  const platform::SndFormat out = platform::SndPcmFormat(ch, rate, kind & 0x100 ? 8 : 16);
  EXPECT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), &out, false));
  return DecodeAll(r);
}

// Lays samples out as a 16-bit WAV stores them, low byte first, to compare with decoded bytes. -2
// is 0xFFFE and becomes FE FF. The shift works on the unsigned value so that a negative sample
// gives its plain high byte.
Bytes Le16Bytes(const std::vector<int16_t>& s) {
  Bytes b;
  for (int16_t v : s) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  return b;
}

// The result counts the samples of all channels, not frames: 0.5 s of stereo at 44100 Hz is 44100
// values, or 88200 bytes at 16 bits. Fields not set here keep the defaults of SoundShape.
std::vector<int16_t> Tone(uint16_t channels, uint32_t rate, float seconds) {
  kit::SoundShape s;
  s.kind = kit::SoundShape::Chord;
  s.frequency = 300.0f;
  s.channels = channels;
  s.rate = rate;
  s.seconds = seconds;
  return kit::Synthesize(s);
}

// Overwrites four bytes in place, low byte first, as RIFF stores its sizes and counts. The vector
// does not grow, so at + 4 must lie within it.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The expected kinds read by digit: the last is the channel count, the middle one the rate (1, 2,
// 4 for 11025, 22050, 44100) and the first the width (1 for 8-bit, 2 for 16-bit). 0x212 is
// therefore 16-bit, 11025 Hz, stereo. ADPCM has the same kind as 16-bit PCM, so the kind alone
// does not tell the two apart.
TEST(WavReader, ProbeGivesKindBitsAndRefusesOtherTags) {
  const std::vector<int16_t> mono = Tone(1, 44100, 0.05f), stereo = Tone(2, 44100, 0.05f);
  struct Case {
    const char* name;
    Bytes file;
    bool ok;
    uint32_t kind;
  } cases[] = {
      {"kit 16 mono", kit::MakeWavPcm(mono, 1, 44100, 16), true, 0x241},
      {"kit 16 stereo", kit::MakeWavPcm(stereo, 2, 44100, 16), true, 0x242},
      {"kit 8 mono", kit::MakeWavPcm(mono, 1, 44100, 8), true, 0x141},
      {"kit 8 stereo", kit::MakeWavPcm(stereo, 2, 44100, 8), true, 0x142},
      {"kit 22050 mono", kit::MakeWavPcm(Tone(1, 22050, 0.05f), 1, 22050, 16), true, 0x221},
      {"kit 11025 stereo", kit::MakeWavPcm(Tone(2, 11025, 0.05f), 2, 11025, 16), true, 0x212},
      {"kit adpcm stereo", kit::MakeWavMsAdpcm(stereo, 2, 44100, 1024), true, 0x242},
      {"sox 16 mono", SoundData("pcm16_44100_mono.wav"), true, 0x241},
      {"sox 8 22050 stereo", SoundData("pcm8_22050_stereo.wav"), true, 0x122},
      {"sox adpcm mono", SoundData("adpcm_44100_mono.wav"), true, 0x241},
      {"sox adpcm stereo", SoundData("adpcm_44100_stereo.wav"), true, 0x242},
      {"sox float (tag 3)", SoundData("ieee_float.wav"), false, 0},
      {"ogg", SoundData("ogg_44100_mono.ogg"), false, 0},
      {"empty", Bytes(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t kind = 0;
    EXPECT_EQ(WavReader::ProbeMemory(kind, c.file.data(), static_cast<uint32_t>(c.file.size())), c.ok);
    // A refused file must also leave the kind at 0, so this check runs for the failing cases too.
    EXPECT_EQ(kind, c.kind);
  }
}

TEST(WavReader, MsAdpcmEqualsSoxByteForByte) {
  for (const char* name : {"adpcm_44100_mono", "adpcm_44100_stereo"}) {
    SCOPED_TRACE(name);
    const Bytes file = SoundData(std::string(name) + ".wav");
    const Bytes expected = SoundData(std::string(name) + ".raw");
    ASSERT_FALSE(expected.empty());
    // sox decodes every code of the last block; the reader stops at the
    // "fact" count (0.3 s), which is where the sound ends.
    const Bytes ours = DecodeMemory(file);
    const size_t channels = std::string(name).find("stereo") != std::string::npos ? 2 : 1;
    // 0.3 s at 44100 Hz is 13230 frames of 2 bytes a channel: 26460 bytes for mono and 52920 for
    // stereo.
    ASSERT_EQ(ours.size(), 13230u * 2u * channels);
    // The reference has to be the longer one: the comparison below walks the length of ours, and
    // would run past the end of a shorter reference.
    ASSERT_GT(expected.size(), ours.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin()));
    WavReader r;
    // Opening without an output format is enough to ask for the length, even for ADPCM, which
    // cannot be read that way.
    ASSERT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), nullptr, false));
    EXPECT_FLOAT_EQ(r.GetLength(), 0.3f);
  }
}

// The kit's encoder against an outside decoder: what sox hears is what we decode.
TEST(WavReader, KitMsAdpcmDecodedBySoxEqualsOurs) {
  // A non-zero status from the shell covers a missing program as well, so the test is skipped on
  // machines without it.
  if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("vorns-adpcm-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (uint16_t ch : {1, 2}) {
    SCOPED_TRACE(ch);
    const std::vector<int16_t> pcm = Tone(ch, 44100, 0.2f);
    // Scaling the block with the channels keeps 1012 frames in a block for both. The 8820 frames
    // of 0.2 s fill eight blocks and leave 724, an even count that needs no padding code, so sox,
    // which decodes every code, gets the same length as the reader.
    const Bytes file = kit::MakeWavMsAdpcm(pcm, ch, 44100, static_cast<uint16_t>(512 * ch));
    const std::string wav = (dir / "k.wav").string(), raw = (dir / "k.raw").string();
    std::string error;
    ASSERT_TRUE(kit::WriteBytes(wav, file, error));
    ASSERT_EQ(std::system(("sox " + wav + " -t raw -e signed -b 16 -L " + raw).c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    const Bytes sox((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes ours = DecodeMemory(file);
    EXPECT_EQ(ours, sox);
    EXPECT_EQ(ours.size(), pcm.size() * 2);
    // The encoder keeps the sound: every decoded sample is near its source.
    int worst = 0;
    // The second bound matters when the decode came up short: the EXPECTs above report that but do
    // not stop the test, and the loop must stay inside ours.
    for (size_t i = 0; i < pcm.size() && 2 * i + 1 < ours.size(); ++i) {
      // The two bytes combine to 0..65535, and the cast brings the sign back: FE FF gives 65534,
      // then -2.
      const int16_t v = static_cast<int16_t>(ours[2 * i] | (ours[2 * i + 1] << 8));
      worst = std::max(worst, std::abs(v - pcm[i]));
    }
    EXPECT_LT(worst, 2000);
  }
  std::filesystem::remove_all(dir);
}

TEST(WavReader, KitPcmDecodesToTheSamplesWrittenPastAnOddChunk) {
  const std::vector<int16_t> pcm = Tone(2, 22050, 0.1f);
  kit::WavOptions odd;
  // RIFF pads a chunk of odd size to an even offset, so these 7 bytes take 8 in the file. A reader
  // that skipped just the stated size would look for the next chunk one byte too early.
  odd.before.push_back({"LIST", Bytes(7, 0xAA)});
  odd.fact = true;
  EXPECT_EQ(DecodeMemory(kit::MakeWavPcm(pcm, 2, 22050, 16, odd)), Le16Bytes(pcm));
  Bytes eight;
  // 8-bit WAV samples are unsigned with silence at 128. The shift gives -128..127 and the offset
  // moves it to 0..255: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
  for (int16_t v : pcm) eight.push_back(static_cast<uint8_t>((v >> 8) + 128));
  EXPECT_EQ(DecodeMemory(kit::MakeWavPcm(pcm, 2, 22050, 8, odd)), eight);
}

TEST(WavReader, ReadsInTheMiddleAndAtTheEnd) {
  const std::vector<int16_t> pcm = Tone(2, 44100, 0.5f);  // 88200 bytes
  const Bytes file = kit::MakeWavPcm(pcm, 2, 44100, 16);
  WavReader r;
  ASSERT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), nullptr, false));
  std::vector<uint8_t> buf(32768);
  // The count goes both ways: the bytes wanted on entry, the bytes delivered on return. It has to
  // be set again before each read, or a short read would shrink the next request.
  uint32_t n = 32768;
  EXPECT_FALSE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 32768u);
  n = 32768;
  EXPECT_FALSE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 32768u);
  n = 32768;
  // The end is reported by the read that delivers the last bytes, not by an empty one after it.
  // Two full reads leave 88200 - 65536 = 22664 bytes, so a caller must use the count even when the
  // result is true.
  EXPECT_TRUE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 88200u - 65536u);
  EXPECT_EQ(0, std::memcmp(buf.data(), Le16Bytes(pcm).data() + 65536, n));
  // Reading on after the end is allowed: it reports the end again and delivers nothing.
  n = 32768;
  EXPECT_TRUE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 0u);
  // A read too small for one ADPCM block (4048 bytes) takes the frames that fit.
  const Bytes adpcm = kit::MakeWavMsAdpcm(pcm, 2, 44100, 1024);
  const platform::SndFormat out = platform::SndPcmFormat(2, 44100, 16);
  ASSERT_TRUE(r.OpenMemory(adpcm.data(), static_cast<uint32_t>(adpcm.size()), &out, false));
  // A stereo 16-bit frame is 4 bytes, so 4002 holds 1000 whole frames and the 2 bytes left over
  // stay unused. The block has 1012 frames, so the sound goes on and the read returns false.
  n = 4002;
  EXPECT_FALSE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 4000u);
  // ADPCM with no output format, or one that needs a conversion, reads nothing.
  const platform::SndFormat otherRate = platform::SndPcmFormat(2, 22050, 16);
  // The cast gives both list elements one type, which the braced list needs to be deduced.
  for (const platform::SndFormat* f : {static_cast<const platform::SndFormat*>(nullptr), &otherRate}) {
    ASSERT_TRUE(r.OpenMemory(adpcm.data(), static_cast<uint32_t>(adpcm.size()), f, false));
    n = 32768;
    // The open succeeds although nothing can be decoded. The read has to report the end, or a loop
    // that waits for it would go on without getting any bytes.
    EXPECT_TRUE(r.Read(buf.data(), n));
    EXPECT_EQ(n, 0u);
  }
}

// Files cut at every length and played three laps, the way a looping stream
// rewinds: each lap is refused or gives whole frames, the same ones every lap.
TEST(WavReader, CutFilesLoopWholeFramesOnly) {
  // At 0.004 s a sound is about 88 frames, short enough to try a cut at every byte, through the
  // headers as well as the samples.
  const std::vector<int16_t> stereo = Tone(2, 22050, 0.004f), mono = Tone(1, 22050, 0.004f);
  struct Case {
    const char* name;
    Bytes file;
    uint16_t channels, bits;  // of the decoded frames
  } cases[] = {
      {"pcm 16-bit stereo", kit::MakeWavPcm(stereo, 2, 22050, 16), 2, 16},
      {"pcm 8-bit stereo", kit::MakeWavPcm(stereo, 2, 22050, 8), 2, 8},
      {"pcm 16-bit mono", kit::MakeWavPcm(mono, 1, 22050, 16), 1, 16},
      {"adpcm stereo", kit::MakeWavMsAdpcm(stereo, 2, 22050, 40), 2, 16},
  };
  for (const Case& c : cases) {
    const uint32_t frame = c.channels * c.bits / 8u;
    const platform::SndFormat out = platform::SndPcmFormat(c.channels, 22050, c.bits);
    const Bytes whole = DecodeMemory(c.file);
    ASSERT_GT(whole.size(), 100u);
    for (size_t length = 0; length <= c.file.size(); ++length) {
      SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(length));
      // The cut file is a copy of exactly this length, so the bytes that were cut off do not lie
      // behind it where a read past the end would find them.
      const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(length));
      WavReader r;
      if (!r.OpenMemory(cut.data(), static_cast<uint32_t>(cut.size()), &out, false)) continue;
      Bytes first;
      for (int lap = 0; lap < 3; ++lap) {
        // 6 bytes is no multiple of the 4-byte stereo frame, so such a read has to round down to
        // 4. It still holds a frame of every format in the table, so each read can move forward.
        const Bytes heard = DecodeAll(r, 6);
        ASSERT_EQ(heard.size() % frame, 0u);
        // This must come before the comparison, which reads as many bytes of whole as were heard.
        ASSERT_LE(heard.size(), whole.size());
        ASSERT_TRUE(std::equal(heard.begin(), heard.end(), whole.begin()));
        if (lap == 0) first = heard;
        ASSERT_EQ(heard, first);
        // Without this the next lap would start at the end and give nothing.
        r.Rewind();
      }
    }
  }
}

// A legal block of 12000 bytes that holds 16000 samples (32000 decoded bytes,
// more than a quarter of a stream's read asks for): every read size gets the
// whole sound, block by block or in parts of a block.
TEST(WavReader, WideAdpcmBlocksArriveWhateverTheReadSize) {
  const std::vector<int16_t> pcm = Tone(1, 22050, 2.0f);  // 44100 frames: two blocks and a short one
  // A mono block has a 7-byte header that holds two samples, then two codes a byte: (8006 - 7) * 2
  // + 2 = 16000.
  const uint16_t narrow = 8006;                            // exactly 16000 samples a block
  ASSERT_EQ(kit::MsAdpcmSamplesPerBlock(1, narrow), 16000u);
  const Bytes reference = kit::MakeWavMsAdpcm(pcm, 1, 22050, narrow);
  const Bytes blocks = kit::EncodeMsAdpcm(pcm, 1, narrow);
  // The same encoded blocks, spread out: each full one is filled up from 8006 to 12000 bytes, so
  // the sound should decode exactly like the reference. The last block, with the remaining 12100
  // samples, stays short because no block follows it.
  Bytes wide;
  for (size_t at = 0; at < blocks.size(); at += narrow) {
    const size_t len = std::min<size_t>(narrow, blocks.size() - at);
    wide.insert(wide.end(), blocks.begin() + static_cast<std::ptrdiff_t>(at),
                blocks.begin() + static_cast<std::ptrdiff_t>(at + len));
    if (len == narrow) wide.resize(wide.size() + (12000 - narrow), 0);  // codes past the count: unused
  }
  // The extra bytes are made for the narrow block, so the header declares 16000 samples for a
  // block of 12000 bytes that could hold 23988. The reader has to stop at the declared count and
  // skip the rest of the block.
  Bytes extra = kit::MsAdpcmExtra(1, narrow);
  Bytes fact(4);
  Put32(fact, 0, 44100);
  // The byte rate follows from the wide block: 22050 * 12000 / 16000 = 16537.5, cut to 16537.
  const Bytes file = kit::MakeRiff({{"fmt ", kit::WavFormatBytes(2, 1, 22050, 16537, 12000, 4, &extra)},
                                    {"fact", fact},
                                    {"data", wide}});
  const Bytes expected = DecodeMemory(reference);
  ASSERT_EQ(expected.size(), 88200u);
  const platform::SndFormat out = platform::SndPcmFormat(1, 22050, 16);
  // The sizes sit around the 32000 bytes a block decodes to: more than a block, exactly one, a
  // part of one, and an odd size that does not end on a 2-byte frame.
  for (uint32_t step : {32768u, 32000u, 4094u, 1001u}) {
    SCOPED_TRACE(step);
    WavReader r;
    ASSERT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), &out, false));
    EXPECT_EQ(DecodeAll(r, step), expected);
    // Rewound part-way through a block, the next read starts the sound again.
    r.Rewind();
    std::vector<uint8_t> buf(step);
    uint32_t n = step;
    r.Read(buf.data(), n);
    r.Rewind();
    EXPECT_EQ(DecodeAll(r, step), expected);
  }
}

TEST(WavReader, SeekTimeAtAndRewind) {
  const std::vector<int16_t> pcm = Tone(1, 22050, 1.0f);  // 44100 bytes, 1 s
  const Bytes file = kit::MakeWavPcm(pcm, 1, 22050, 16);
  WavReader r;
  ASSERT_TRUE(r.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), nullptr, false));
  EXPECT_FLOAT_EQ(r.GetLength(), 1.0f);
  // Times are derived from byte positions. This sound plays 44100 bytes a second, so 22050 bytes
  // are 0.5 s.
  EXPECT_FLOAT_EQ(r.TimeAt(22050, false), 0.5f);
  // With looping, the position is first reduced by the data size: 55125 - 44100 = 11025 bytes, or
  // 0.25 s. Without it, the time runs on past the length.
  EXPECT_FLOAT_EQ(r.TimeAt(44100 + 11025, true), 0.25f);
  EXPECT_FLOAT_EQ(r.TimeAt(44100 + 11025, false), 1.25f);
  // Seeks land on whole blocks and clamp to the data.
  EXPECT_EQ(r.Seek(0.5f), 22050u);
  std::vector<uint8_t> buf(4);
  uint32_t n = 4;
  r.Read(buf.data(), n);
  // The bytes combine to an unsigned value, so the sample is cast to unsigned as well; a negative
  // one would not match otherwise.
  EXPECT_EQ(buf[0] | (buf[1] << 8), static_cast<uint16_t>(pcm[11025]));
  EXPECT_EQ(r.Seek(-3.0f), 0u);
  // The far clamp is the end of the data, not the last block, so the read that follows delivers
  // nothing.
  EXPECT_EQ(r.Seek(9.0f), 44100u);
  n = 4;
  EXPECT_TRUE(r.Read(buf.data(), n));
  EXPECT_EQ(n, 0u);
  r.Rewind();
  n = 4;
  EXPECT_FALSE(r.Read(buf.data(), n));
  EXPECT_EQ(buf[0] | (buf[1] << 8), static_cast<uint16_t>(pcm[0]));
  // ADPCM: a seek starts at a block, and decoding from there is the block's own.
  const Bytes adpcm = kit::MakeWavMsAdpcm(pcm, 1, 22050, 256);
  const platform::SndFormat out = platform::SndPcmFormat(1, 22050, 16);
  ASSERT_TRUE(r.OpenMemory(adpcm.data(), static_cast<uint32_t>(adpcm.size()), &out, false));
  const Bytes whole = DecodeAll(r);
  // An ADPCM block carries its own starting state, so decoding can begin at any block without the
  // ones before it. The seek also has to work on a reader that has already reached its end.
  r.Seek(0.3f);
  const Bytes tail = DecodeAll(r);
  // Equal remainders mean that the part skipped is a whole number of blocks, each 500 samples or
  // 1000 bytes. The tail must then match the end of the full decode.
  ASSERT_EQ(tail.size() % 1000, whole.size() % 1000);  // 500 samples a block
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size())));
}

TEST(WavReader, MemoryAndEntryGiveTheSameBytes) {
  const Bytes adpcm = SoundData("adpcm_44100_stereo.wav");
  const Bytes pcm = kit::MakeWavPcm(Tone(1, 11025, 0.3f), 1, 11025, 8);
  SoundArchive archive({adpcm, pcm});
  // This matches the ADPCM entry but not the other one, which is mono, 8-bit and 11025 Hz. PCM
  // must still deliver bytes when the format differs, unlike ADPCM.
  const platform::SndFormat out = platform::SndPcmFormat(2, 44100, 16);
  for (int32_t entry : {0, 1}) {
    SCOPED_TRACE(entry);
    const Bytes& file = entry == 0 ? adpcm : pcm;
    uint32_t kind = 0;
    EXPECT_TRUE(WavReader::ProbeEntry(kind, entry, archive.Get()));
    EXPECT_EQ(kind, entry == 0 ? 0x242u : 0x111u);
    WavReader a, b;
    ASSERT_TRUE(a.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), &out, false));
    ASSERT_TRUE(b.OpenEntry(entry, archive.Get(), &out, false));
    const Bytes fromMemory = DecodeAll(a, 9000), fromEntry = DecodeAll(b, 9000);
    EXPECT_FALSE(fromMemory.empty());
    EXPECT_EQ(fromMemory, fromEntry);
  }
  WavReader r;
  // The archive holds entries 0 and 1. An entry outside it and a null archive are both refused at
  // open.
  EXPECT_FALSE(r.OpenEntry(7, archive.Get(), nullptr, false));
  EXPECT_FALSE(r.OpenEntry(0, nullptr, nullptr, false));
}

// Each damage opens cleanly or is refused; nothing reads past the file.
TEST(WavReader, DamagedFilesFailCleanly) {
  const std::vector<int16_t> pcm = Tone(1, 22050, 0.1f);
  const Bytes good = kit::MakeWavPcm(pcm, 1, 22050, 16);  // fmt at 12, data at 36
  const Bytes extra = kit::MsAdpcmExtra(1, 256);
  auto fmt = [&](uint16_t tag, uint16_t ch, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits,
                 const Bytes* x) { return kit::WavFormatBytes(tag, ch, rate, avg, align, bits, x); };
  // Wraps one zero-filled block in an ADPCM file, so that the extra bytes and the block size are
  // what decides whether it opens. x is a copy, and its address is used only during the call.
  auto adpcmWith = [&](Bytes x, uint16_t align) {
    return kit::MakeRiff({{"fmt ", fmt(2, 1, 22050, 11100, align, 4, &x)}, {"data", Bytes(align, 0)}});
  };
  Bytes hugeRiff = good;
  // The RIFF size is at offset 4, the fmt size at 16, the data size at 40 and the samples start at
  // 44. The damage below overwrites these fields and leaves the file's length as it was.
  Put32(hugeRiff, 4, 0xFFFFFFF0u);
  Bytes hugeData = good;
  Put32(hugeData, 40, 0xFFFFFFF8u);  // offset + 8 + size wraps 32 bits
  Bytes hugeFmt = good;
  Put32(hugeFmt, 16, 0x7FFFFFFFu);
  Bytes fewCoefs = extra;
  // Byte 2 is the low byte of the coefficient count, which is 7 in an intact header.
  fewCoefs[2] = 6;
  Bytes tooManySamples = extra;
  // The first two bytes are the samples per block, low byte first: 0x01FF is 511, while 256 bytes
  // of mono hold (256 - 7) * 2 + 2 = 500.
  tooManySamples[0] = 0xFF;
  tooManySamples[1] = 0x01;  // 511 samples in 256 bytes
  Bytes shortExtra = extra;
  shortExtra.resize(20);
  struct Case {
    const char* name;
    Bytes file;
    bool opens;
  } cases[] = {
      {"RIFF size beyond the file", hugeRiff, true},
      {"data size wraps", hugeData, true},
      {"fmt beyond the file", hugeFmt, false},
      {"fmt of 14 bytes", kit::MakeRiff({{"fmt ", Bytes(14, 1)}, {"data", Bytes(8, 0)}}), false},
      {"fact of 2 bytes", kit::MakeRiff({{"fmt ", fmt(1, 1, 22050, 44100, 2, 16, nullptr)}, {"fact", Bytes(2, 9)},
                                         {"data", Bytes(8, 0)}}), true},
      {"0 channels", kit::MakeRiff({{"fmt ", fmt(1, 0, 22050, 44100, 2, 16, nullptr)}, {"data", Bytes(8, 0)}}), false},
      {"0 Hz", kit::MakeRiff({{"fmt ", fmt(1, 1, 0, 44100, 2, 16, nullptr)}, {"data", Bytes(8, 0)}}), false},
      {"0 bytes a second", kit::MakeRiff({{"fmt ", fmt(1, 1, 22050, 0, 2, 16, nullptr)}, {"data", Bytes(8, 0)}}), false},
      {"0 block align", kit::MakeRiff({{"fmt ", fmt(1, 1, 22050, 44100, 0, 16, nullptr)}, {"data", Bytes(8, 0)}}), false},
      {"no fmt", kit::MakeRiff({{"data", Bytes(8, 0)}}), false},
      {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false},
      {"cut header", Bytes{'R', 'I', 'F', 'F', 4, 0}, false},
      {"adpcm extra missing", kit::MakeRiff({{"fmt ", fmt(2, 1, 22050, 11100, 256, 4, nullptr)}}), false},
      {"adpcm extra cut", adpcmWith(shortExtra, 256), false},
      {"adpcm 6 coefficients", adpcmWith(fewCoefs, 256), false},
      {"adpcm samples beyond block", adpcmWith(tooManySamples, 256), false},
      {"adpcm block too small", adpcmWith(extra, 6), false},
      {"adpcm block above scratch", adpcmWith(kit::MsAdpcmExtra(1, 16400), 16400), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavReader r;
    const platform::SndFormat out = platform::SndPcmFormat(1, 22050, 16);
    EXPECT_EQ(r.OpenMemory(c.file.data(), static_cast<uint32_t>(c.file.size()), &out, false), c.opens);
    if (!c.opens) continue;
    const Bytes data = DecodeAll(r);
    // The file size is a fair limit because the cases that open are all PCM, whose decoded bytes
    // are the stored ones; ADPCM would grow.
    EXPECT_LE(data.size(), c.file.size());
    // A data chunk claiming more than exists is cut to the bytes that do.
    if (c.file.size() == good.size()) {
      // Of the cases that open, the two with an overwritten size are as long as the good file.
      // Both must still give all its samples, that is, everything after the 44 header bytes.
      EXPECT_EQ(data.size(), good.size() - 44);
    }
    r.Seek(1000.0f);
    // After a seek far beyond the end the time must still be a usable number; the comparison also
    // fails for NaN.
    EXPECT_GE(r.TimeAt(12345, true), 0.0f);
  }
}

TEST(WavReader, AdpcmFaultsEndTheSoundOrGiveNoMore) {
  const std::vector<int16_t> pcm = Tone(1, 22050, 0.1f);
  const platform::SndFormat out = platform::SndPcmFormat(1, 22050, 16);
  Bytes file = kit::MakeWavMsAdpcm(pcm, 1, 22050, 256);
  const std::string text(file.begin(), file.end());
  // Skips the tag and the size to reach the first block. Going back from there, the data header
  // takes 8 bytes and the fact chunk 12, so the fact tag is at data - 20 and its count at data -
  // 12.
  const size_t data = text.find("data") + 8;  // "fact" ends just before it
  ASSERT_EQ(text.substr(data - 20, 4), "fact");
  WavReader r;
  // A predictor index outside the 7 coefficients in the second block.
  Bytes badPredictor = file;
  // A mono block starts with its predictor index, and valid ones are 0 to 6. The first block still
  // decodes to 500 samples, or 1000 bytes, and the sound ends there.
  badPredictor[data + 256] = 7;
  ASSERT_TRUE(r.OpenMemory(badPredictor.data(), static_cast<uint32_t>(badPredictor.size()), &out, false));
  EXPECT_EQ(DecodeAll(r).size(), 1000u);
  // A fact count beyond what the blocks hold makes no bytes appear.
  Bytes bigFact = file;
  Put32(bigFact, data - 12, 1000000);
  ASSERT_TRUE(r.OpenMemory(bigFact.data(), static_cast<uint32_t>(bigFact.size()), &out, false));
  // 2205 frames: four whole blocks, and a last one of 109 bytes holding 206
  // frames (its last code is the encoder's padding).
  EXPECT_EQ(DecodeAll(r).size(), 4u * 1000u + 206u * 2u);
  // A fact count below it cuts the decode there.
  Bytes smallFact = file;
  // 700 frames are one whole block and 200 frames of the second, so the decode stops inside a
  // block after 1400 bytes.
  Put32(smallFact, data - 12, 700);
  ASSERT_TRUE(r.OpenMemory(smallFact.data(), static_cast<uint32_t>(smallFact.size()), &out, false));
  EXPECT_EQ(DecodeAll(r, 2000).size(), 1400u);
  // No data chunk: opens, reads nothing, and a looping TimeAt gives 0.
  const Bytes noData = kit::MakeRiff({{"fmt ", kit::WavFormatBytes(1, 1, 22050, 44100, 2, 16, nullptr)}});
  ASSERT_TRUE(r.OpenMemory(noData.data(), static_cast<uint32_t>(noData.size()), &out, false));
  EXPECT_TRUE(DecodeAll(r).empty());
  // With no data there is no length to wrap by, so the looping time must be 0 rather than the
  // result of dividing by zero.
  EXPECT_EQ(r.TimeAt(5000, true), 0.0f);
  EXPECT_EQ(r.Seek(1.0f), 0u);
}

}  // namespace
