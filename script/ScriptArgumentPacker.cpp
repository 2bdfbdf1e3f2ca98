/*
 * Packs 32-bit words into a fixed buffer and reads records through a borrowed pointer, whose words
 * must outlive the reading. Lengths and positions count bytes, while the arrays are indexed by
 * word.
 */
#include "script/ScriptArgumentPacker.h"

#include <cstring>

bool ScriptArgumentPacker::Push(uint32_t word) {
  if (writeLength_ >= kWordCapacity * 4) return false;
  buffer_[writeLength_ / 4] = word;
  writeLength_ += 4;
  return true;
}

bool ScriptArgumentPacker::PushFloat(float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return Push(word);
}

bool ScriptArgumentPacker::SetContents(uint32_t length, const uint32_t* words) {
  writeLength_ = 0;
  if (length % 4 != 0 || length > kWordCapacity * 4 || (length != 0 && !words)) return false;
  if (length) std::memcpy(buffer_, words, length);
  writeLength_ = length;
  return true;
}

void ScriptArgumentPacker::SetReadSource(const uint32_t* words, uint32_t lengthBytes) {
  readBuffer_ = words;
  readLength_ = words ? lengthBytes : 0;
  readPosition_ = 0;
  readFailed_ = false;
}

uint32_t ScriptArgumentPacker::ReadInt() {
  // The length is tested first because readLength_ - 4 would wrap for a shorter source. With 6
  // bytes, one word reads and the second fails.
  if (readLength_ < 4 || readPosition_ > readLength_ - 4) {
    readFailed_ = true;
    return 0;
  }
  const uint32_t word = readBuffer_[readPosition_ / 4];
  readPosition_ += 4;
  return word;
}

float ScriptArgumentPacker::ReadFloat() {
  const uint32_t word = ReadInt();
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

ScriptArgumentPacker& ScriptArgumentPacker::Global() {
  static ScriptArgumentPacker packer;
  return packer;
}
