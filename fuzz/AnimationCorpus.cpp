// fuzz-animation-corpus <folder>: writes seed files for the UV-animation and
// texture-animation readers into folder/uvanimation and folder/textureanimation:
// every stream version, every play mode and shape, and texture flips.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitAnimation.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-animation-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  const std::vector<kit::UVAnimationDesc> demo = kit::DemoUVAnimations();
  for (size_t i = 0; i < demo.size(); ++i)
    for (float v : {1.0f, 2.0f, 3.0f, 2.5f})
      WriteSeed(root / "uvanimation", "demo" + std::to_string(i) + "-" + std::to_string(int(v * 10)),
          kit::BuildUVAnimation(demo[i], v));
  kit::TextureAnimationDesc flip;
  flip.frameTime = 250;
  flip.textures = {0, 1, 2, 3};
  WriteSeed(root / "textureanimation", "flip", kit::BuildTextureAnimation(flip));
  flip.playMode = 4;
  flip.textures = {7};
  WriteSeed(root / "textureanimation", "back", kit::BuildTextureAnimation(flip));
  WriteSeed(root / "textureanimation", "empty", kit::BuildTextureAnimation(kit::TextureAnimationDesc{}));
  return 0;
}
