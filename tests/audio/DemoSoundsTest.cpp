// Every sound of the demo set's sound archives probes as one the game's streams play.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace
