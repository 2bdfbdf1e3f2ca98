#include "script/ScriptEventRecord.h"

#include <cstring>

#include "script/ScriptArgumentPacker.h"

void ScriptEventRecord::Reset() {
  words.reset();
  type = kScriptEventNone;
  length = 0;
  owner = nullptr;
}

void ScriptEventRecord::Fill(uint32_t eventType, ScriptArgumentPacker& packer) {
  Reset();
  type = eventType;
  length = packer.WriteLength();
  if (length) {
    words = std::make_unique<uint32_t[]>(length / 4);
    std::memcpy(words.get(), packer.Words(), length);
  }
  packer.Reset();
}
