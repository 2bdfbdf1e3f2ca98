// fuzz-scriptstate-corpus <folder>: writes saved script states into
// folder/scriptstate, each after its version byte.
#include <cstdio>
#include <filesystem>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitScriptState.h"

namespace {

// Puts the version in front as one byte, since the target takes its first byte modulo 4 as the
// version and loads the rest as the block; versions 1 to 3 come through that unchanged.
std::vector<uint8_t> Seed(const kit::KitScriptState& state) {
  std::vector<uint8_t> bytes = {uint8_t(state.version)};
  const std::vector<uint8_t> block = kit::KitScriptStateBytes(state);
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-scriptstate-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "scriptstate";
  kit::KitScriptState state;
  state.queued = {{0, 5, 11, 12}, {0, 0, 3, 4000}};
  state.scripts.resize(1);
  // This reference is used again for the groups seed, so state.scripts must not be resized after
  // this point.
  kit::KitScriptState::Script& script = state.scripts[0];
  script.data = {7, 0, 0, 0};
  script.events = {{1, 0, {1, 2000}}, {1, 2, {0x00010003u, 0x41200000u, 0x41a00000u, 0}},
                   {1, 25, {0x00010004u, 1}}, {1, 38, {0x00010005u, 2, 9}}, {1, 56, {}}};
  kit::KitScriptState::Group group{{0x00010003u, 0x00010004u}, 1001};
  script.groups.groups = {group, {{}, 1002}};
  // Equal to the number of the last group above, 1002.
  script.groups.idCounter = 1002;
  state.objectIds = {{4, u"Well"}, {9, u"Tower"}};
  state.countdownStart = 1000;
  state.countdownLength = 30000;
  state.countdownState = 2;
  state.countdownText = u"Hold";
  state.disabledTypes = {3, 100};
  WriteSeed(dir, "v3", Seed(state));
  state.version = 2;
  WriteSeed(dir, "v2", Seed(state));
  // The same state is altered in place from seed to seed, so the order of the writes matters:
  // oldPairs is filled only after the v3 and v2 seeds are written.
  state.version = 1;
  state.oldPairs = {1, 2, 3, 4};
  WriteSeed(dir, "v1", Seed(state));
  // A long group and more groups than the table holds.
  state.version = 3;
  script.groups.groups.clear();
  for (uint32_t g = 0; g < 33; ++g) {
    kit::KitScriptState::Group many{{}, 2000 + g};
    // Group 0 gets 70 units, all with value 0; groups 1 to 32 get one unit each, whose value is
    // the group's index.
    many.units.assign(g == 0 ? 70 : 1, g);
    script.groups.groups.push_back(many);
  }
  WriteSeed(dir, "groups", Seed(state));
  return 0;
}
