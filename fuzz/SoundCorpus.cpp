// fuzz-sound-corpus <folder>: writes kit WAV files (PCM and MS-ADPCM, with
// extra chunks) into folder/wav and kit Ogg Vorbis files into folder/ogg.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitOgg.h"
#include "tools/kit/KitWav.h"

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
    std::vector<uint8_t> ogg;
    if (kit::EncodeOgg(pcm, ch, 11025, 0.0f, 7, ogg)) WriteSeed(root / "ogg", "ogg-" + c + ".ogg", ogg);
  }
  return 0;
}
