/*
 * Collects typed records in per-turn byte buffers and reduces each turn's bytes to a CRC. Each Add
 * call encodes its record, or for the turn marker the first part of it, in a small stack array and
 * appends it to the pool's current buffer, which Open has to choose beforehand. Everything goes
 * through one shared pool, where a turn of -1 marks a buffer as free. Appending drops the cached
 * CRC, and the next GetCrc computes it again over the whole length.
 */
#include "scene/SyncCheckBuffer.h"

#include <cstring>

#include "platform/PackedBlock.h"

namespace {

struct Pool {
  SyncCheckBuffer buffers[SyncCheckBuffer::kPoolSize];
  bool enabled = true;
  SyncCheckBuffer* current = nullptr;
};

Pool& P() {
  static Pool pool;
  return pool;
}

// The writers' common gate and their little-endian encoding.
class RecordBytes {
 public:
  RecordBytes(uint16_t id, uint8_t kind) { U16(id).U8(kind); }
  RecordBytes& U8(uint8_t v) {
    bytes_[size_++] = v;
    return *this;
  }
  // Shifts put the low byte first whatever the host's byte order, so U32(0x11223344) stores 44 33
  // 22 11.
  RecordBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  RecordBytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  // The float's exact bits are stored, so 0.0 and -0.0 give different bytes and a different CRC.
  RecordBytes& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  // Having no current buffer counts as success; false means that the buffer could not grow.
  bool Write() {
    SyncCheckBuffer* b = SyncCheckBuffer::Current();
    return b ? b->Append(bytes_, size_) : true;
  }

 private:
  // Three header bytes plus the largest payload, the four floats of a vector. U8 does not check
  // the bound, so a longer kind needs a larger array.
  uint8_t bytes_[3 + 16];
  uint32_t size_ = 0;
};

}  // namespace

SyncCheckBuffer::~SyncCheckBuffer() { Free(); }

// Returns the buffer to its freshly constructed state, memory included, whereas Release keeps the
// block for the next turn.
void SyncCheckBuffer::Free() {
  delete[] data_;
  data_ = nullptr;
  capacity_ = length_ = 0;
  crc_ = 0;
  crcValid_ = false;
  turn_ = -1;
}

SyncCheckBuffer* SyncCheckBuffer::Open(int32_t turn) {
  Pool& pool = P();
  if (!pool.enabled) return nullptr;
  SyncCheckBuffer* b = pool.current && pool.current->turn_ == turn ? pool.current : nullptr;
  for (int i = 0; !b && i < kPoolSize; ++i)
    if (pool.buffers[i].turn_ == -1) b = &pool.buffers[i];
  if (!b) {
    // The turn is passed by value, so Release can clear turn_ while still comparing against the
    // old number.
    for (SyncCheckBuffer& each : pool.buffers) Release(each.turn_);
    pool.enabled = false;
    pool.current = nullptr;
    return nullptr;
  }
  b->turn_ = turn;
  b->length_ = 0;
  b->crcValid_ = false;
  pool.current = b;
  return b;
}

void SyncCheckBuffer::Release(int32_t turn) {
  for (SyncCheckBuffer& b : P().buffers) {
    if (b.turn_ != turn || turn == -1) continue;
    b.turn_ = -1;
    b.length_ = 0;
    b.crc_ = 0;
    b.crcValid_ = false;
  }
}

SyncCheckBuffer* SyncCheckBuffer::Find(int32_t turn) {
  Pool& pool = P();
  if (!pool.enabled || !pool.current || turn == -1) return nullptr;
  for (SyncCheckBuffer& b : pool.buffers)
    if (b.turn_ == turn) return &b;
  return nullptr;
}

uint32_t SyncCheckBuffer::GetTurnCrc(int32_t turn) {
  SyncCheckBuffer* b = Find(turn);
  // An unknown turn gives 0, as an empty buffer does, so the result alone cannot tell them apart.
  return b ? b->GetCrc() : 0;
}

void SyncCheckBuffer::ResetAll() {
  Pool& pool = P();
  for (SyncCheckBuffer& b : pool.buffers) b.Free();
  pool.current = nullptr;
  pool.enabled = true;
}

bool SyncCheckBuffer::IsPoolEnabled() { return P().enabled; }

SyncCheckBuffer* SyncCheckBuffer::Current() {
  Pool& pool = P();
  return pool.enabled ? pool.current : nullptr;
}

bool SyncCheckBuffer::AddInt(uint16_t id, int32_t value) { return RecordBytes(id, kInt).U32(uint32_t(value)).Write(); }
bool SyncCheckBuffer::AddUnsigned(uint16_t id, uint32_t value) { return RecordBytes(id, kUnsigned).U32(value).Write(); }
bool SyncCheckBuffer::AddFloat(uint16_t id, float value) { return RecordBytes(id, kFloat).F32(value).Write(); }

bool SyncCheckBuffer::AddPosition(uint16_t id, float x, float y, float z) {
  return RecordBytes(id, kPosition).F32(x).F32(y).F32(z).Write();
}

bool SyncCheckBuffer::AddVector4(uint16_t id, const float values[4]) {
  return RecordBytes(id, kVector4).F32(values[0]).F32(values[1]).F32(values[2]).F32(values[3]).Write();
}

bool SyncCheckBuffer::AddMarker(uint16_t id) { return RecordBytes(id, kMarker).Write(); }

// Appends 48 bytes: 3 of header, 41 of string (5 + 2 * 18) and 4 of turn.
bool SyncCheckBuffer::AddTurnMarker(int32_t turn) {
  SyncCheckBuffer* b = Current();
  if (!b) return true;
  static constexpr char16_t kText[] = u"*****NextTurn*****";
  RecordBytes head(kTurnMarkerId, kInt);
  if (!head.Write() || !b->AppendString(kText, sizeof(kText) / sizeof(kText[0]) - 1)) return false;
  uint8_t t[4] = {uint8_t(turn), uint8_t(uint32_t(turn) >> 8), uint8_t(uint32_t(turn) >> 16),
                  uint8_t(uint32_t(turn) >> 24)};
  return b->Append(t, 4);
}

bool SyncCheckBuffer::AppendString(const char16_t* text, uint32_t count) {
  // Reserving the whole string first keeps the appends below from failing halfway. It also refuses
  // any count for which count + 1 would wrap.
  if (!Grow(uint64_t(length_) + 2ull * count + 7)) return false;
  uint32_t stored = count + 1;
  uint8_t head[5] = {0, uint8_t(stored), uint8_t(stored >> 8), uint8_t(stored >> 16), uint8_t(stored >> 24)};
  if (!Append(head, 5)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t unit[2] = {uint8_t(text[i]), uint8_t(text[i] >> 8)};
    if (!Append(unit, 2)) return false;
  }
  return true;
}

bool SyncCheckBuffer::Grow(uint64_t needed) {
  if (needed <= capacity_) return true;
  if (needed > 0xFFFFFFFFull) return false;
  // Doubling keeps repeated small appends cheap: from 32 bytes, a need of 33 gives 64 and a need
  // of 100 gives 100. Past the 32-bit limit it falls back to the exact need.
  uint64_t grown = 2ull * capacity_;
  if (grown < needed) grown = needed;
  if (grown < 32) grown = 32;
  if (grown > 0xFFFFFFFFull) grown = needed;
  uint8_t* block = new uint8_t[grown];
  // An empty buffer may still have a null data_, which memcpy must not be given even for zero
  // bytes.
  if (length_) std::memcpy(block, data_, length_);
  delete[] data_;
  data_ = block;
  capacity_ = uint32_t(grown);
  return true;
}

bool SyncCheckBuffer::Append(const void* bytes, uint32_t n) {
  if (!Grow(uint64_t(length_) + n)) return false;
  if (n) std::memcpy(data_ + length_, bytes, n);
  length_ += n;
  crcValid_ = false;
  return true;
}

uint32_t SyncCheckBuffer::GetCrc() {
  if (!crcValid_) {
    crc_ = platform::Crc32(data_, length_);
    crcValid_ = true;
  }
  return crc_;
}
