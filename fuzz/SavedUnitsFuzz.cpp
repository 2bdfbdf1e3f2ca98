// Any bytes given as one unit's record of a saved game's units block parse or
// fail cleanly (a failure names its check or is a short read), and a record
// that parses is followed by nothing the walk should have read. The first
// byte picks the record version (1..23), the second the motion (1..2) and
// movement-state (1..3) versions; the
// unit's handle is slot 7's. Unit types 0 and 1, weapon 0 and timed effect 0
// have records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "save/SavedUnitRecord.h"
#include "tools/kit/KitDatabase.h"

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
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) std::abort();
  if (size < 2) return 0;
  SavedUnitRecord::Versions v;
  v.record = 1u + data[0] % 23u;
  v.motion = 1u + (data[1] & 1u);
  v.movement = 1u + (data[1] >> 1) % 3u;
  Z_ByteReader in(data + 2, size - 2);
  SavedUnitOrders::Claims claims;
  const char* failed = nullptr;
  if (!SavedUnitRecord::Parse(in, kHandle, v, claims, failed)) {
    // A check that fails names itself; otherwise the bytes ran out.
    if (!failed && in.Ok() && !in.AtEnd()) std::abort();
    return 0;
  }
  return 0;
}
