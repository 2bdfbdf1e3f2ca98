// Any bytes given as one unit's record of a saved game's units block parse or
// fail cleanly (a failure names its check or is a short read), and a record
// that parses is followed by nothing the walk should have read. A record the
// walk accepts is then restored into the slot its handle names, live or in
// limbo, as the units block's restore does, and the level is cleared again.
// The first byte picks the record version (1..23 from its low seven bits)
// and, with its top bit, a unit in limbo; the second the motion (1..2) and
// movement-state (1..3) versions. The unit's handle is slot 7's. Unit types
// 0 and 1, weapon 0 and timed effect 0 have records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "save/SavedUnitRecord.h"
#include "scene/SpatialIndexes.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr uint32_t kHandle = 7;

bool Prepare() {
  kit::KitDatabase kdb;
  kdb.Add<24>();
  kdb.Add<24>();
  kdb.Add<29>();
  kdb.Add<123>();
  for (int table : {24, 29, 123}) {
    const std::vector<uint8_t> bytes = kdb.TableBytes(table);
    if (!Database::Instance().ReadTable(table, bytes.data(), bytes.size())) return false;
  }
  // The restore puts the unit back into the world's indexes.
  if (!SpatialIndexes::SizeForMap(256.0f, 256.0f) || !UnitManager::Init()) return false;
  UnitManager::LevelInit();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) std::abort();
  if (size < 2) return 0;
  SavedUnitRecord::Versions v;
  v.record = 1u + (data[0] & 0x7Fu) % 23u;
  v.motion = 1u + (data[1] & 1u);
  v.movement = 1u + (data[1] >> 1) % 3u;
  const bool limbo = (data[0] & 0x80u) != 0;
  Z_ByteReader in(data + 2, size - 2);
  SavedUnitOrders::Claims claims;
  SavedUnitRecord::Gathered gathered;
  const char* failed = nullptr;
  if (!SavedUnitRecord::Parse(in, kHandle, v, claims, gathered, failed)) {
    // A check that fails names itself; otherwise the bytes ran out.
    if (!failed && in.Ok() && !in.AtEnd()) std::abort();
    return 0;
  }
  Unit* unit = UnitManager::TakeSlotForLoad(static_cast<int32_t>(kHandle));
  if (!unit) std::abort();  // the level cleared after every input frees it
  unit->handle = kHandle;
  Z_ByteReader again(data + 2, static_cast<size_t>(in.Tell()));
  // A record the walk accepted reads whole again; a link the restore cannot
  // take back fails it by name, never as a short read.
  const bool restored = SavedUnitRecord::Restore(again, *unit, limbo, v, gathered, failed);
  if (!restored && !failed) std::abort();
  if (restored && !again.AtEnd()) std::abort();
  UnitManager::AppendLoadedUnit(unit, limbo);
  UnitManager::LevelInit();
  return 0;
}
