// Any bytes given as block 13 of a saved game, the buildings (the weapons,
// the catapults, the placement ghosts, the building manager with its
// building records and their production queues, the visual buildings),
// parse or fail without a crash, an overrun or a hang. The
// first byte picks the record versions: bits 0..2 the building version
// (1..6), bit 3 the production entry's, bit 4 the ghost's, bit 5 the
// catapult's and the catapult manager's, bit 6 the visual's (1 or 2).
// Building types 0..40 and weapon 0 have records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "save/SaveGameHeader.h"
#include "save/SavedBuildingsBlock.h"
#include "tools/kit/KitDatabase.h"

namespace {

bool Prepare() {
  kit::KitDatabase kdb;
  for (int i = 0; i < 41; ++i) kdb.Add<25>();
  kdb.Add<120>();
  for (int table : {25, 120}) {
    const std::vector<uint8_t> bytes = kdb.TableBytes(table);
    if (!Database::Instance().ReadTable(table, bytes.data(), bytes.size())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) std::abort();
  if (size < 1) return 0;
  SaveGameHeader table;
  table.words[80] = 1u + (data[0] & 7u) % 6u;
  table.words[86] = 1u + (data[0] >> 3 & 1u);
  table.words[87] = 1u + (data[0] >> 4 & 1u);
  table.words[89] = table.words[90] = 1u + (data[0] >> 5 & 1u);
  table.words[91] = 1u + (data[0] >> 6 & 1u);
  SaveGameHeader::current = &table;
  Z_ByteReader in(data + 1, size - 1);
  SavedBuildingsBlock::Parse(in);
  SavedBuildingsBlock::Discard();
  SaveGameHeader::current = nullptr;
  return 0;
}
