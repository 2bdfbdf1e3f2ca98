#include "save/ReplayFile.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"

ReplayFile& ReplayFile::Instance() {
  static ReplayFile file;
  return file;
}

bool ReplayFile::StartRecording() {
  bytes_.clear();
  readAt_ = 0;
  byteTotal_ = 0;
  playing_ = false;
  recording_ = true;
  open_ = true;
  return true;
}

bool ReplayFile::WriteRecord(const uint8_t* bytes, uint32_t length) {
  if (!recording_ || !open_ || (length != 0 && !bytes)) return false;
  byteTotal_ += length + 4;
  for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(length >> (8 * i)));
  bytes_.insert(bytes_.end(), bytes, bytes + length);
  return true;
}

namespace {
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
}  // namespace

bool ReplayFile::WritePlayerDroppedRecord(int32_t slot) {
  uint8_t r[12];
  PutU32(r, kSpecialMarker);
  PutU32(r + 4, kKindDropped);
  PutU32(r + 8, uint32_t(slot));
  return WriteRecord(r, 12);
}

bool ReplayFile::WriteEndRecord() {
  uint8_t r[8];
  PutU32(r, kSpecialMarker);
  PutU32(r + 4, kKindEnd);
  return WriteRecord(r, 8);
}

bool ReplayFile::FinishRecording() {
  if (!open_) return false;
  WriteEndRecord();
  open_ = recording_ = playing_ = false;
  return true;
}

bool ReplayFile::OpenForPlayback() {
  recording_ = false;
  readAt_ = 0;
  open_ = playing_ = true;
  return true;
}

bool ReplayFile::ReadRecord(uint8_t* buffer, uint32_t capacity, uint32_t& length) {
  length = 0;
  if (!playing_ || !open_) return false;
  Z_ByteReader in(bytes_.data() + readAt_, bytes_.size() - readAt_);
  if (!in.ReadU32(length) || length == 0) return false;
  if (in.Remaining() < length) {
    readAt_ = bytes_.size();
    return false;
  }
  readAt_ += 4ull + length;
  if (length > capacity || !buffer) return false;
  std::memcpy(buffer, bytes_.data() + readAt_ - length, length);
  return true;
}

uint32_t ReplayFile::GetRecordKind(const uint8_t* record, uint32_t length) {
  if (length < 4 || GetU32(record) != kSpecialMarker) return kKindTurn;
  return length >= 8 ? GetU32(record + 4) : 0;
}

int32_t ReplayFile::GetDroppedPlayer(const uint8_t* record, uint32_t length) {
  if (length < 12 || GetU32(record) != kSpecialMarker || GetU32(record + 4) != kKindDropped) return -1;
  uint32_t slot = GetU32(record + 8);
  return slot < 10 ? int32_t(slot) : -1;
}
