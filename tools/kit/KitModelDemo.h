#pragma once
#include <string>
#include <vector>

namespace kit {

// The demo's procedural models: a box unit with a two-bone walk, a building
// and a tree, each with its skeleton, skin weights, animations and one
// attachment. Files go under folder/Models, Meshes, Skeletons and Weights.
bool WriteModelDemo(const std::string& folder, std::string& error);

// The relative paths WriteModelDemo writes, model definitions first.
std::vector<std::string> ModelDemoFiles();

}  // namespace kit
