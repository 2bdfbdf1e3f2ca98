#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Packs names into the engine's packed name table: u32 count, u32 byteSize
// (the whole table's size in bytes), then each name as UTF-16 ended by a 0
// unit. The names are sorted first in the engine's case-insensitive order
// (A-Z compare as a-z, every other unit by value), which lookups rely on.
std::vector<uint8_t> PackNameTable(std::vector<std::u16string> names);

}  // namespace kit
