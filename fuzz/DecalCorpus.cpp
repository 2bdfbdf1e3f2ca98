// fuzz-decal-corpus <folder>: writes kit decal records of versions 1..3 and
// ground decal records into folder/decal.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitDecal.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-decal-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "decal";
  kit::DecalRecordDesc d;
  d.position[0] = d.position[1] = 20;
  d.baseSize[0] = 16;
  d.baseSize[1] = 8;
  d.scale[0] = d.scale[1] = d.startScale[0] = d.startScale[1] = 0.5f;
  d.endScale[0] = d.endScale[1] = 2;
  d.growTime = 1000;
  d.maxAlpha = 1;
  d.lifetime = 3000;
  d.fadeOutTime = 500;
  d.rotation = 0.7f;
  d.alwaysVisible = 0;
  d.followWater = 1;
  // One description serves all three versions, so the seeds differ only in the version number and
  // in what the builder writes for it.
  for (uint32_t version : {1u, 2u, 3u}) {
    d.version = version;
    WriteSeed(dir, "decal-v" + std::to_string(version), kit::BuildDecalRecord(d));
  }
  // The ground record takes its decal from d after the loop, so it carries version 3.
  kit::GroundDecalRecordDesc g;
  g.decal = d;
  // The kind sits above the low 21 bits: 6 << 21 is 0x00C00000, which leaves the slot bits zero.
  g.scene.handle = 6u << 21;  // kind 6, slot 0, active
  g.type = 0;
  WriteSeed(dir, "ground-decal", kit::BuildGroundDecalRecord(g));
  return 0;
}
