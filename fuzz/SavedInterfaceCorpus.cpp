// fuzz-savedinterface-corpus <folder>: writes the interface's and the mission
// log's saved records, each after the byte that names its version and whether
// the log follows, into folder/savedinterface.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitSavedInterface.h"

namespace {

std::vector<uint8_t> Seed(const kit::InterfaceBlockDesc& d) {
  std::vector<uint8_t> out = {uint8_t((d.version - 1) | (d.withLog ? 4u : 0u))};
  const std::vector<uint8_t> body = kit::InterfaceBlock(d);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-savedinterface-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "savedinterface";
  // A main objective with two children and a grandchild, placed markers,
  // hero slots, a running timer and both log lists.
  kit::InterfaceBlockDesc d;
  kit::ObjectiveNodeDesc main;
  main.textId = 10;
  main.type = 1;
  main.location[0] = 40.0f;
  main.children.resize(2);
  main.children[0].textId = 11;
  main.children[0].complete = 1;
  main.children[1].textId = 12;
  main.children[1].children.resize(1);
  main.children[1].children[0].textId = 13;
  main.children[1].children[0].persistent = 1;
  d.root.children = {main};
  d.slots = {31, -1, 4, -1, -1, 84};
  d.timerRemaining = 90000;
  d.timerRunning = 1;
  d.markers = {kit::MinimapMarkerDesc{{40.0f, 0.0f, 0.0f, 1.0f}, 1}, kit::MinimapMarkerDesc{{7.0f, 8.0f, 9.0f, 1.0f}, 4}};
  d.dialogue = {u"Ana: we hold the ford", u"Bren: %s"};
  d.hints = {u"Build a well"};
  WriteSeed(dir, "tree-v4-log", Seed(d));
  d.withLog = false;
  WriteSeed(dir, "tree-v4", Seed(d));
  for (uint32_t version : {1u, 2u, 3u}) {
    kit::InterfaceBlockDesc old = d;
    old.version = version;
    WriteSeed(dir, "tree-v" + std::to_string(version), Seed(old));
  }
  kit::InterfaceBlockDesc slots;
  slots.slots = {1, 2, 3, 4, 5, 6, 7, 8};
  WriteSeed(dir, "eight-slots", Seed(slots));
  // A chain 32 levels deep.
  kit::InterfaceBlockDesc deep;
  kit::ObjectiveNodeDesc* node = &deep.root;
  for (int i = 1; i < 32; ++i) {
    node->children.push_back({});
    node = &node->children.back();
    node->textId = i;
  }
  WriteSeed(dir, "deep", Seed(deep));
  return 0;
}
