// fuzz-unitorders-corpus <folder>: writes saved order controllers into
// folder/unitorders (a version byte, then the record; see UnitOrdersFuzz.cpp).
#include <bit>
#include <cstdio>
#include <filesystem>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitUnitOrders.h"

namespace {

uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

// The version byte for controller c, order o and suborder s.
std::vector<uint8_t> Seed(uint8_t c, uint8_t o, uint8_t s, const kit::UnitOrdersDesc& d) {
  std::vector<uint8_t> bytes{uint8_t((c - 1) | (o - 1) << 1 | (s - 1) << 3)};
  const std::vector<uint8_t> record = kit::UnitOrdersRecord(d);
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-unitorders-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "unitorders";
  kit::UnitOrdersDesc d;
  d.unit = 5;
  WriteSeed(dir, "empty", Seed(2, 3, 6, d));
  // A worker harvesting on its way to a building, a construction behind it.
  kit::UnitOrderDesc harvest;
  harvest.key = 14;
  harvest.unit = 5;
  harvest.type = 13;
  harvest.members = {0x00200001u, 0xFFFFFFFFu, 0x00400003u};
  kit::UnitOrderDesc build = harvest;
  build.key = 15;
  build.type = 12;
  build.members = kit::PlacementWords(40, 50, 0);
  build.members.insert(build.members.begin(), {0xFFFFFFFFu, 0xFFFFFFFFu, 1});
  kit::UnitOrderDesc idle = harvest;
  idle.key = 16;
  idle.type = 0;
  idle.members.clear();
  d.orders = {harvest, build, idle};
  kit::UnitSuborderDesc walk;
  walk.key = 100;
  walk.unit = 5;
  walk.type = 19;
  walk.parentOrder = 14;
  walk.members = {0x00200001u, F(10), F(11), F(0), 2, 47, F(1.5f)};
  d.suborders = {walk};
  d.volleyTargets = {0x00200001u, 7};
  WriteSeed(dir, "worker", Seed(2, 3, 6, d));
  // The oldest forms: no own slots, no Flag1, no collision words, no parent.
  kit::UnitOrdersDesc old;
  old.version = 1;
  old.orderVersion = 1;
  old.suborderVersion = 1;
  old.unit = 5;
  kit::UnitOrderDesc bombard = harvest;
  bombard.type = 17;
  bombard.members = {F(1), F(2), F(3)};
  old.orders = {bombard, idle};
  walk.members.resize(5);
  kit::UnitSuborderDesc engage = walk;
  engage.key = 101;
  engage.type = 6;
  engage.members = {3, F(1), F(2), F(0.5f), F(4), 0};
  old.suborders = {walk, engage};
  WriteSeed(dir, "oldest", Seed(1, 1, 1, old));
  return 0;
}
