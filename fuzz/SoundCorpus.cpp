// fuzz-sound-corpus <folder>: writes kit WAV files (PCM and MS-ADPCM, with
// extra chunks) into folder/wav and kit Ogg Vorbis files into folder/ogg.
// Some WAV seeds carry the WAV target's trailer: the output format and the
// read sizes it is read with.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitOgg.h"
#include "tools/kit/KitWav.h"

namespace {

// The WAV target's trailer: a format byte, then eight 16-bit read sizes.
std::vector<uint8_t> WithTrailer(std::vector<uint8_t> file, uint8_t choice, const std::vector<uint16_t>& sizes) {
  file.push_back(choice);
  for (size_t i = 0; i < 8; ++i) {
    const uint16_t v = sizes[i % sizes.size()];
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-sound-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  kit::SoundShape s;
  s.seconds = 0.02f;
  for (uint16_t ch : {1, 2}) {
    s.channels = ch;
    s.rate = 11025;
    const std::vector<int16_t> pcm = kit::Synthesize(s);
    kit::WavOptions o;
    o.fact = true;
    o.before.push_back({"LIST", std::vector<uint8_t>(3, 7)});
    const std::string c = std::to_string(ch);
    WriteSeed(root / "wav", "pcm8-" + c + ".wav", kit::MakeWavPcm(pcm, ch, 11025, 8, o));
    WriteSeed(root / "wav", "pcm16-" + c + ".wav", kit::MakeWavPcm(pcm, ch, 11025, 16));
    WriteSeed(root / "wav", "adpcm-" + c + ".wav", kit::MakeWavMsAdpcm(pcm, ch, 11025, static_cast<uint16_t>(64 * ch)));
    // MS-ADPCM at 22050 and 44100 Hz read at its own rate, in reads of every
    // size around a block; PCM read 8-bit at another rate, byte by byte.
    for (uint32_t rate : {22050u, 44100u}) {
      const std::string r = std::to_string(rate);
      WriteSeed(root / "wav", "adpcm-" + c + "-" + r + "-own.wav",
                WithTrailer(kit::MakeWavMsAdpcm(pcm, ch, rate, static_cast<uint16_t>(256 * ch)), 0,
                            {3, 1000, 1024, 2048, 4096, 32768, 65535, 7}));
    }
    WriteSeed(root / "wav", "pcm16-" + c + "-small-reads.wav",
              WithTrailer(kit::MakeWavPcm(pcm, ch, 11025, 16), 0x0A, {1, 2, 3, 5}));
    std::vector<uint8_t> ogg;
    if (kit::EncodeOgg(pcm, ch, 11025, 0.0f, 7, ogg)) WriteSeed(root / "ogg", "ogg-" + c + ".ogg", ogg);
  }
  return 0;
}
