// fuzz-savedunits-corpus <folder>: writes single unit records into
// folder/savedunits (two version bytes, then the record; see
// SavedUnitsFuzz.cpp), one for each record version the kit names (the newest
// also as a unit in limbo), and records whose order controller holds queues
// (the target reads the newest order forms).
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitSavedUnits.h"
#include "tools/kit/KitUnitOrders.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-savedunits-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "savedunits";
  struct Versions {
    uint32_t record, motion, movement;
  };
  for (const Versions& v : {Versions{1, 1, 1}, Versions{5, 1, 2}, Versions{9, 2, 2}, Versions{17, 2, 3},
                            Versions{23, 2, 3}}) {
    kit::UnitRecordDesc d;
    d.version = v.record;
    d.motion = v.motion;
    d.movement = v.movement;
    d.object.scene.handle = d.orders.unit = 7;
    d.patrol = {{1, 2, 0, 1}, {3, 4, 0, 1}};
    d.patrolCurrent = 0;
    d.gear = {0};
    d.techniques = {2};
    d.instances = {0};
    d.effects = {{}};
    d.meleeOverride = 0;
    d.meleeAttackers = {0x00200001u};
    std::vector<uint8_t> bytes{uint8_t(v.record - 1), uint8_t((v.motion - 1) | (v.movement - 1) << 1)};
    const std::vector<uint8_t> record = kit::UnitRecord(d);
    bytes.insert(bytes.end(), record.begin(), record.end());
    WriteSeed(dir, "unit-" + std::to_string(v.record), bytes);
    // The newest record once more, restored as a unit in limbo.
    if (v.record == 23) {
      bytes[0] |= 0x80u;
      WriteSeed(dir, "unit-limbo-" + std::to_string(v.record), bytes);
    }
  }
  // Field 13 with its queues: orders, a suborder, volley targets, in the
  // newest forms, in the newest record version and the oldest.
  for (uint32_t record : {23u, 1u}) {
    kit::UnitRecordDesc d;
    d.version = record;
    d.motion = record == 1 ? 1 : 2;
    d.movement = record == 1 ? 1 : 3;
    d.object.scene.handle = 7;
    d.orders = kit::MixedOrders(7, 20);
    std::vector<uint8_t> bytes{uint8_t(record - 1), uint8_t((d.motion - 1) | (d.movement - 1) << 1)};
    const std::vector<uint8_t> body = kit::UnitRecord(d);
    bytes.insert(bytes.end(), body.begin(), body.end());
    WriteSeed(dir, "unit-orders-" + std::to_string(record), bytes);
  }
  return 0;
}
