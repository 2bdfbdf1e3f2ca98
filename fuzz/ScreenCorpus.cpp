// fuzz-screen-corpus <folder>: writes kit screen definitions (every descriptor
// class, every body item) in every version into folder/screen.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitScreen.h"
#include "ui/ScreenDefinition.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-screen-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "screen";
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  ScreenDefinition empty;
  for (float v : {1.00f, 1.01f, 1.02f, 1.03f, 1.04f, 1.05f, 1.06f, 1.07f, 1.08f, 1.09f}) {
    kit::ScreenWriteOptions o;
    o.version = v;
    const std::string name = "v" + std::to_string(int(v * 100.0f + 0.5f));
    WriteSeed(dir, name, kit::BuildScreen(sample, o));
    WriteSeed(dir, name + "-empty", kit::BuildScreen(empty, o));
  }
  return 0;
}
