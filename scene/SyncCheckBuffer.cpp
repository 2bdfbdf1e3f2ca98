#include "scene/SyncCheckBuffer.h"

#include "foundation/Z_ByteWriter.h"

namespace {

struct State {
  Z_ByteWriter writer;
  bool open = false;
};

State& S() {
  static State state;
  return state;
}

}  // namespace

void SyncCheckBuffer::Open() {
  S().writer.Bytes().clear();
  S().open = true;
}

void SyncCheckBuffer::Close() { S().open = false; }
bool SyncCheckBuffer::IsOpen() { return S().open; }
void SyncCheckBuffer::Clear() { S().writer.Bytes().clear(); }

void SyncCheckBuffer::AddMarker(uint32_t id) {
  if (S().open) S().writer.WriteU32(id);
}

void SyncCheckBuffer::AddPosition(uint32_t id, float x, float y, float z) {
  if (!S().open) return;
  Z_ByteWriter& w = S().writer;
  w.WriteU32(id);
  w.WriteF32(x);
  w.WriteF32(y);
  w.WriteF32(z);
}

void SyncCheckBuffer::AddVector4(uint32_t id, const float values[4]) {
  if (!S().open) return;
  Z_ByteWriter& w = S().writer;
  w.WriteU32(id);
  for (int i = 0; i < 4; ++i) w.WriteF32(values[i]);
}

const std::vector<uint8_t>& SyncCheckBuffer::Bytes() { return S().writer.Bytes(); }
