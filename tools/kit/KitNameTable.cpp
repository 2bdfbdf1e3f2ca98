/*
 * Sorts names under a case fold and writes them into one byte buffer behind an eight-byte header.
 */
#include "tools/kit/KitNameTable.h"

#include <algorithm>

#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

std::vector<uint8_t> PackNameTable(std::vector<std::u16string> names) {
  // Stable, so names that are equal under the fold, such as "Map" and "MAP", keep the caller's
  // order.
  std::stable_sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
  });
  Z_ByteWriter w;
  w.WriteU32(static_cast<uint32_t>(names.size()));
  w.WriteU32(0);
  for (const std::u16string& name : names) {
    w.WriteChar16(name.data(), name.size());
    w.WriteU16(0);
  }
  // The size is known only once the last name is written, so the zero at offset 4 is replaced
  // here. No names gives 8; the single name "Ab" gives 8 + 3 * 2 = 14.
  w.PatchU32(4, static_cast<uint32_t>(w.Size()));
  return w.Bytes();
}

}  // namespace kit
