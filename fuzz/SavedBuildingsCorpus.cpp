// fuzz-savedbuildings-corpus <folder>: writes block 13 bodies into
// folder/savedbuildings (a version byte, then the block; see
// SavedBuildingsFuzz.cpp): the empty block, and a block with a building
// (queue, rally points, work slots, a weapon, a catapult), a ghost and a
// visual in this program's versions and in the oldest.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitSavedBuildings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-savedbuildings-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "savedbuildings";
  auto seed = [&dir](const std::string& name, const kit::BuildingsBlockDesc& d) {
    const uint8_t versions = uint8_t(((d.buildingVersion - 1) & 7) | (d.entryVersion - 1) << 3 |
                                     (d.ghostVersion - 1) << 4 | (d.catapultVersion - 1) << 5 |
                                     (d.visualVersion - 1) << 6);
    std::vector<uint8_t> bytes{versions};
    const std::vector<uint8_t> block = kit::BuildingsBlock(d);
    bytes.insert(bytes.end(), block.begin(), block.end());
    WriteSeed(dir, name, bytes);
  };
  seed("empty", {});
  for (uint32_t v : {1u, 2u}) seed("battle-" + std::to_string(v), kit::BattleBuildingsBlock(v == 1));
  return 0;
}
