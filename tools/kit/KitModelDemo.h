#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The demo's procedural models: a box unit with a two-bone walk, a building
// and a tree, each with its skeleton, skin weights, animations and one
// attachment. Files go under folder/Models, Meshes, Skeletons and Weights.
bool WriteModelDemo(const std::string& folder, std::string& error);

// The relative paths WriteModelDemo writes, model definitions first.
std::vector<std::string> ModelDemoFiles();

// The model archive's entries, by model id: the unit (0), the building (1)
// and the tree (2) definitions, whose files they name lie beside the archives.
constexpr int32_t kDemoUnitModel = 0;
constexpr int32_t kDemoBuildingModel = 1;
constexpr int32_t kDemoTreeModel = 2;
std::vector<std::vector<uint8_t>> ModelDemoDefinitions();

}  // namespace kit
