// fuzz-movie-corpus <folder>: writes seed movies for the movie decoder into
// folder/movie: VP8 with Vorbis, lossless pictures with and without alpha,
// odd and tiny sizes, and a file whose timestamps jump.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitMovie.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-movie-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root = std::filesystem::path(argv[1]) / "movie";
  struct Seed {
    const char* name;
    kit::MovieSpec spec;
  };
  std::vector<Seed> seeds;
  kit::MovieSpec s;
  s.width = 32, s.height = 24, s.frames = 4;
  seeds.push_back({"vp8", s});
  s.codec = kit::MovieSpec::Codec::Ffv1;
  s.sound = false;
  seeds.push_back({"ffv1", s});
  s.alpha = true, s.width = 7, s.height = 3;
  seeds.push_back({"ffv1-alpha-odd", s});
  s.alpha = false, s.width = 1, s.height = 1, s.frames = 2;
  seeds.push_back({"tiny", s});
  s.width = 8, s.height = 8, s.frames = 4, s.gapAfterFrame = 1;
  seeds.push_back({"gap", s});
  for (const Seed& seed : seeds) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit::BuildMovie(seed.spec, bytes, error)) {
      std::fprintf(stderr, "%s: %s\n", seed.name, error.c_str());
      return 1;
    }
    WriteSeed(root, seed.name, bytes);
  }
  return 0;
}
