#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitWav.h"
#include "tools/kit/QvxWriter.h"

// Every byte a reader gives, in reads of step bytes, up to the read that ends.
template <class Reader>
std::vector<uint8_t> DecodeAll(Reader& r, uint32_t step = 32768) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(step);
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t n = step;
    const bool ended = r.Read(buf.data(), n);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    if (ended) break;
  }
  return out;
}

// A mono 16-bit 44100 Hz chord of its own pitch: a sound the game's streams play,
// told apart from the others by its frequency and length.
inline std::vector<uint8_t> ChordWav(float seconds, uint32_t seed, float frequency, float amplitude = 0.5f) {
  kit::SoundShape s;
  s.kind = kit::SoundShape::Chord;
  s.frequency = frequency;
  s.frequency2 = 2.0f * frequency;
  s.channels = 1;
  s.rate = 44100;
  s.seconds = seconds;
  s.amplitude = amplitude;
  s.seed = seed;
  return kit::MakeWavPcm(kit::Synthesize(s), 1, 44100, 16);
}

// Files of tests/data/sound, and archives of sounds in a temporary folder.
inline std::vector<uint8_t> SoundData(const std::string& name) {
  std::ifstream in(std::string(VORNS_TEST_DATA_DIR) + "/sound/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SoundArchive {
 public:
  explicit SoundArchive(const std::vector<std::vector<uint8_t>>& entries) {
    static int serial = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("vorns-sound-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(folder_);
    kit::QvxWriter w;
    for (size_t i = 0; i < entries.size(); ++i) {
      w.Add(u"Sounds", u"s" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".wav", entries[i], false);
    }
    std::string error;
    const std::string path = (folder_ / "Sounds.QVX").string();
    w.WriteFile(path, error);
    archive_.Load(Z_String(path.c_str()), true);
  }
  ~SoundArchive() {
    archive_.Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  Z_Archive* Get() { return &archive_; }

 private:
  std::filesystem::path folder_;
  Z_Archive archive_;
};
