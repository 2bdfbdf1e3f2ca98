#pragma once
// Event records made from their packed words, for the script tests and bench.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"

namespace script_test {

// A float argument as the packed word it travels in.
inline uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

inline std::unique_ptr<ScriptEventRecord> MakeRecord(uint32_t type, const std::vector<uint32_t>& words) {
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  packer.Reset();
  for (uint32_t w : words) packer.Push(w);
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(type, packer);
  return record;
}

}  // namespace script_test
