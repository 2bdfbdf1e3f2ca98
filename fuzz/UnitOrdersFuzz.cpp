// Any bytes given as a unit's saved order controller parse or fail cleanly,
// leaving the pools as they were on failure; a controller that parses is
// restored, saves again, and parses and restores again to the same bytes.
// The first byte picks the record versions (controller 1..2, order 1..3,
// suborder 1..6); the unit is 0x00000005. Building types 0..2 have records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SavedUnitOrders.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr uint32_t kUnit = 5;

Unit* Prepare() {
  kit::KitDatabase kdb;
  for (int t = 0; t < 3; ++t) kdb.Add<25>();
  const std::vector<uint8_t> bytes = kdb.TableBytes(25);
  if (!Database::Instance().ReadTable(25, bytes.data(), bytes.size())) return nullptr;
  if (!UnitOrderPool::Create() || !UnitSuborderPool::Create()) return nullptr;
  // Never destroyed: the fuzzer's process ends with it.
  Unit* u = new Unit();
  u->SetHandle(kUnit);
  return u;
}

bool ParseAndRestore(const uint8_t* data, size_t size, const SavedUnitOrders::Versions& v, Unit& u) {
  Z_ByteReader in(data, size);
  SavedUnitOrders::Claims claims;
  SavedUnitOrders parsed;
  const char* failed = nullptr;
  return ParseUnitOrders(in, kUnit, v, claims, parsed, failed) && in.AtEnd() && RestoreUnitOrders(parsed, u, failed);
}

std::vector<uint8_t> Saved(const Unit& u, const SavedUnitOrders::Versions& v) {
  Z_ByteWriter out;
  SaveUnitOrders(u.orderController, out, v);
  return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Unit* unit = Prepare();
  if (!unit) std::abort();
  if (size == 0) return 0;
  SavedUnitOrders::Versions v;
  v.controller = 1u + (data[0] & 1u);
  v.order = 1u + (data[0] >> 1 & 3u) % 3u;
  v.suborder = 1u + (data[0] >> 3) % 6u;
  if (!ParseAndRestore(data + 1, size - 1, v, *unit)) {
    unit->orderController.Clear();
    if (UnitOrderPool::UsedCount() != 0 || UnitSuborderPool::UsedCount() != 0) std::abort();
    return 0;
  }
  const std::vector<uint8_t> first = Saved(*unit, v);
  unit->orderController.Clear();
  if (!ParseAndRestore(first.data(), first.size(), v, *unit)) std::abort();
  if (Saved(*unit, v) != first) std::abort();
  unit->orderController.Clear();
  return 0;
}
