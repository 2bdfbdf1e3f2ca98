#pragma once
#include <bit>
#include <cstdint>

#include "foundation/Z_String.h"

// Text field of a record: the engine's string, in its stored form in files.
using DatabaseText = Z_String;

// A 4-byte field that one reader takes as an integer and another as a float:
// the bits are kept as stored and each reader picks its reading.
struct DatabaseValue {
  uint32_t bits = 0;

  int32_t Int() const { return static_cast<int32_t>(bits); }
  float Float() const { return std::bit_cast<float>(bits); }
  static DatabaseValue FromInt(int32_t v) { return {static_cast<uint32_t>(v)}; }
  static DatabaseValue FromFloat(float v) { return {std::bit_cast<uint32_t>(v)}; }
  bool operator==(const DatabaseValue&) const = default;
};

// The head every record begins with. An absent record (present == 0) has
// nothing else in its file form; its fields keep their empty values.
struct DatabaseRecord {
  uint32_t id = 0;
  uint8_t present = 0;
};
