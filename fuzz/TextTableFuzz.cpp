// Any bytes given as a text-table file load or fail cleanly; a loaded table
// answers lookups of every id it holds.
#include <cstddef>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_TextTable table;
  if (!table.LoadFromBytes(data, size)) return 0;
  // The ids in file order follow the 16-byte head: look each one up again.
  Z_ByteReader in(data, size);
  in.Skip(16);
  Z_String text;
  for (uint32_t i = 0; i < table.GetTextCount() && i < 256; ++i) {
    uint32_t id = 0;
    if (!in.ReadU32(id) || !text.Load(in)) break;
    Z_String found;
    if (!Z_TextTable::GetText(&table, id, found)) __builtin_trap();
  }
  return 0;
}
