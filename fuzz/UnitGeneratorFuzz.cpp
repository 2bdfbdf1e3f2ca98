// Any bytes given as the saved unit generators (block 6) parse or fail
// cleanly, leaving the pool as it was on failure; generators that parse are
// restored, save again, and parse and restore again to the same bytes. Unit
// types 0..84 have records, except 84 (a type without one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitDatabase.h"
#include "units/UnitGeneratorPool.h"

namespace {

bool Prepare() {
  kit::KitDatabase kdb;
  for (int t = 0; t < 84; ++t) kdb.Add<24>();
  kdb.AddAbsent<24>();
  const std::vector<uint8_t> bytes = kdb.TableBytes(24);
  return Database::Instance().ReadTable(24, bytes.data(), bytes.size());
}

std::vector<uint8_t> Saved() {
  Z_ByteWriter out;
  UnitGeneratorPool::Save(out);
  return out.Bytes();
}

bool ParseAndRestore(const uint8_t* data, size_t size) {
  Z_ByteReader in(data, size);
  const bool ok = UnitGeneratorPool::Parse(in) && in.AtEnd() && UnitGeneratorPool::Restore();
  UnitGeneratorPool::DiscardParsed();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) std::abort();
  UnitGeneratorPool::Init();
  const std::vector<uint8_t> empty = Saved();
  if (!ParseAndRestore(data, size)) {
    if (Saved() != empty) std::abort();
    UnitGeneratorPool::Clear();
    return 0;
  }
  if (UnitGeneratorPool::ActiveCount() > uint32_t(UnitGeneratorPool::kCount)) std::abort();
  const std::vector<uint8_t> first = Saved();
  UnitGeneratorPool::Clear();
  if (!ParseAndRestore(first.data(), first.size())) std::abort();
  if (Saved() != first) std::abort();
  UnitGeneratorPool::Clear();
  return 0;
}
