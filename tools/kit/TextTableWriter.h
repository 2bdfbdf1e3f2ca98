#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct TextTableEntry {
  uint32_t id = 0;
  std::u16string text;
};

// A text-table file ("ZRVK", "TEXT", version, count, {id, stored string}...),
// records in the order given. The reader accepts only version 1.0; other
// values are for tests.
std::vector<uint8_t> BuildTextTable(const std::vector<TextTableEntry>& texts, float version = 1.0f);

}  // namespace kit
