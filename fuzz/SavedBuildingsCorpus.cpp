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
  for (uint32_t v : {1u, 2u}) {
    kit::BuildingsBlockDesc d;
    if (v == 1) d.buildingVersion = d.entryVersion = d.ghostVersion = d.catapultVersion = d.catapultManagerVersion = d.visualVersion = 1;
    constexpr uint32_t kBuilding = 1u << 21 | 4;
    d.weapons.emplace_back();
    d.weapons[0].building = kBuilding;
    d.catapults.emplace_back();
    d.catapults[0].building = kBuilding;
    d.catapults[0].hasShot = true;
    kit::SavedBuildingDesc b;
    b.handle = b.base.base.scene.handle = b.placement.handle = kBuilding;
    b.type = 39;
    b.hasCatapult = true;
    b.queue = {{1, 3, {1, 2, 3}}, {2, 4, {}}, {3, 5, {}}};
    b.rally = {{}};
    b.oldRallySet = 1;
    b.slots = {{}, {}};
    b.garrison = {7};
    b.weapons = {0};
    b.techniqueTypes = {3};
    d.buildings.push_back(b);
    d.ghosts.emplace_back();
    d.ghosts[0].handle = d.ghosts[0].scene.handle = 7u << 21 | 2;
    d.visuals.emplace_back();
    d.visuals[0].handle = d.visuals[0].scene.handle = 4u << 21 | 3;
    d.visuals[0].building = kBuilding;
    d.visualLists[0] = {4u << 21 | 3};
    seed("battle-" + std::to_string(v), d);
  }
  return 0;
}
