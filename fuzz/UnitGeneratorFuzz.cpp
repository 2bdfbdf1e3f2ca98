// Any bytes given as the saved unit generators load or fail cleanly, leaving
// an empty pool on failure; generators that load save again and load again to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "units/UnitGeneratorPool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_ByteReader in(data, size);
  if (!UnitGeneratorPool::Load(in)) {
    if (UnitGeneratorPool::ActiveCount() != 0) std::abort();
    return 0;
  }
  if (UnitGeneratorPool::ActiveCount() > uint32_t(UnitGeneratorPool::kCount)) std::abort();
  Z_ByteWriter first;
  UnitGeneratorPool::Save(first);
  Z_ByteReader again(first.Bytes().data(), first.Bytes().size());
  if (!UnitGeneratorPool::Load(again) || !again.AtEnd()) std::abort();
  Z_ByteWriter second;
  UnitGeneratorPool::Save(second);
  if (first.Bytes() != second.Bytes()) std::abort();
  UnitGeneratorPool::Clear();
  return 0;
}
