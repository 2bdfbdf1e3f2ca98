#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The demo's procedural models: a box unit with a two-bone walk, a building,
// a tree and a flagpole hung with the demo cloth banner, each with its skeleton, skin weights, animations and one
// attachment. Files go under folder/Models, Meshes, Skeletons and Weights.
bool WriteModelDemo(const std::string& folder, std::string& error);

// The relative paths WriteModelDemo writes, model definitions first.
std::vector<std::string> ModelDemoFiles();

// The model archive's entries, by model id: the unit (0), the building (1),
// the tree (2) and the banner (3) definitions, whose files they name lie beside the archives.
constexpr int32_t kDemoUnitModel = 0;
constexpr int32_t kDemoBuildingModel = 1;
constexpr int32_t kDemoTreeModel = 2;
constexpr int32_t kDemoBannerModel = 3;
std::vector<std::vector<uint8_t>> ModelDemoDefinitions();

}  // namespace kit
