// Every sound of the demo set's sound archives probes as one the game's streams play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/OggReader.h"
#include "audio/SoundBuffer.h"
#include "audio/SoundDecoder.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitSoundDemo.h"
#include "tools/kit/QvxWriter.h"

namespace {

TEST(DemoSounds, EveryEntryProbesAsPlayable) {
  const std::string path = ::testing::TempDir() + "vorns-demo-sound.QVX";
  for (const char* name : {"SoundEffects", "SpeechFX", "Dialogue", "Music"}) {
    SCOPED_TRACE(name);
    kit::QvxWriter w;
    ASSERT_TRUE(kit::AddDemoSounds(name, w));
    std::string error;
    ASSERT_TRUE(w.WriteFile(path, error)) << error;
    Z_Archive archive;
    ASSERT_TRUE(archive.Load(Z_String(path.c_str()), false));
    ASSERT_GT(archive.GetEntryCount(), 2u);
    for (uint32_t i = 0; i < archive.GetEntryCount(); ++i) {
      SCOPED_TRACE(i);
      uint32_t kind = 0;
      int32_t type = -1;
      ASSERT_TRUE(SoundDecoder::Probe(kind, type, static_cast<int32_t>(i), &archive));
      // The game's streams are 16-bit 44100 Hz, mono or stereo: nothing else plays.
      const uint32_t format = kind & 0x0FFF;
      EXPECT_TRUE(format == (kSoundKind16Bit | kSoundKind44100 | kSoundKindMono) ||
                  format == (kSoundKind16Bit | kSoundKind44100 | kSoundKindStereo))
          << std::hex << kind;
      EXPECT_EQ(type, std::string(name) == "Dialogue" || std::string(name) == "Music" ? 1 : 0);
    }
    archive.Reset();
  }
  std::remove(path.c_str());
}

// The menus never move the playlist on: the menu piece alone must keep them
// from falling silent for ten minutes. Every 10 seconds of it sound.
TEST(DemoSounds, TheMenuPieceSoundsForTenMinutes) {
  const std::string path = ::testing::TempDir() + "vorns-demo-music.QVX";
  kit::QvxWriter w;
  ASSERT_TRUE(kit::AddDemoSounds("Music", w));
  std::string error;
  ASSERT_TRUE(w.WriteFile(path, error)) << error;
  Z_Archive archive;
  ASSERT_TRUE(archive.Load(Z_String(path.c_str()), false));
  OggReader menu;
  ASSERT_TRUE(menu.OpenEntry(0, &archive));  // the menu piece is Music entry 0
  ASSERT_EQ(menu.Channels(), 2);
  ASSERT_EQ(menu.Rate(), 44100);
  EXPECT_GE(menu.GetLength(), 600.0f);
  constexpr uint64_t kWindowSamples = 10u * 44100u * 2u;
  std::vector<int16_t> buf(16384);
  std::vector<double> rms;
  double sum = 0.0;
  uint64_t inWindow = 0;
  for (int guard = 0; guard < 200000; ++guard) {
    uint32_t n = uint32_t(buf.size() * 2);
    const bool ended = menu.Read(buf.data(), n);
    for (uint32_t i = 0; i < n / 2; ++i) {
      sum += double(buf[i]) * buf[i];
      if (++inWindow == kWindowSamples) {
        rms.push_back(std::sqrt(sum / double(kWindowSamples)));
        sum = 0.0;
        inWindow = 0;
      }
    }
    if (ended) break;
  }
  ASSERT_GE(rms.size(), 60u) << "ten minutes";
  for (size_t i = 0; i < rms.size(); ++i) EXPECT_GT(rms[i], 500.0) << "silent from " << i * 10 << " s";
  menu.Close();
  archive.Reset();
  std::remove(path.c_str());
}

}  // namespace
