/*
 * Hands out fixed-size packet buffers cut from heap blocks and recycles them through a singly
 * linked free list. A buffer leaves the list in Allocate, is filled, perhaps chained behind
 * others, and comes back with its chain through Release. One mutex guards the list, the counters
 * and the buffers' offsets; AddBlock and FreeBlocks take no lock and rely on their caller to hold
 * it.
 */
#include "net/Z_PacketBufferPool.h"

#include <cstring>
#include <new>

namespace {
// Leaves data, pool and nextFree alone, since they belong to the record's place in the pool and
// not to one use of it. With inUse false, Owns refuses the buffer, so a second Release of it
// fails.
void ClearRecord(Z_PacketBuffer& b) {
  b.start = b.end = b.length = 0;
  b.next = nullptr;
  b.address = Z_NetAddress();
  b.inUse = false;
  b.linked = false;
}
}  // namespace

Z_PacketBufferPool::~Z_PacketBufferPool() { Stop(); }

// The old blocks go first, so even a refused Start leaves the pool empty and older buffer pointers
// dangling. bufferSize_ must be set before AddBlock, which sizes the block's bytes with it.
bool Z_PacketBufferPool::Start(uint32_t count, uint32_t bufferSize, uint32_t growBy) {
  std::lock_guard<std::mutex> guard(lock_);
  FreeBlocks();
  if (count == 0 || bufferSize == 0) return false;
  bufferSize_ = bufferSize;
  growBy_ = growBy;
  if (!AddBlock(count)) {
    FreeBlocks();
    return false;
  }
  return true;
}

void Z_PacketBufferPool::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  FreeBlocks();
}

bool Z_PacketBufferPool::AddBlock(uint32_t count) {
  Block* block = new (std::nothrow) Block{nullptr, nullptr, nullptr};
  if (!block) return false;
  block->records = new (std::nothrow) Z_PacketBuffer[count];
  // The product is taken in 64 bits: 70000 buffers of 70000 bytes need 4,900,000,000, which would
  // wrap in 32.
  block->bytes = new (std::nothrow) uint8_t[uint64_t(count) * bufferSize_];
  if (!block->records || !block->bytes) {
    delete[] block->records;
    delete[] block->bytes;
    delete block;
    return false;
  }
  // Free buffers are handed out in record order.
  for (uint32_t i = count; i-- > 0;) {
    // Pushing at the front while counting down leaves record 0 at the head. With 1500-byte
    // buffers, record 2 gets the bytes from offset 3000.
    Z_PacketBuffer& b = block->records[i];
    b.data = block->bytes + uint64_t(i) * bufferSize_;
    b.pool = this;
    b.nextFree = freeHead_;
    freeHead_ = &b;
  }
  block->next = blocks_;
  blocks_ = block;
  ++blockCount_;
  totalBuffers_ += count;
  freeCount_ += count;
  return true;
}

// Buffers still handed out are freed as well, so their holders must be done with them. A
// bufferSize_ of 0 makes Allocate fail until the next successful Start.
void Z_PacketBufferPool::FreeBlocks() {
  while (blocks_) {
    Block* next = blocks_->next;
    delete[] blocks_->records;
    delete[] blocks_->bytes;
    delete blocks_;
    blocks_ = next;
  }
  blockCount_ = 0;
  totalBuffers_ = freeCount_ = peakInUse_ = 0;
  bufferSize_ = growBy_ = 0;
  freeHead_ = nullptr;
}

// size is only checked against the fixed buffer size; it reserves nothing. A failed growth looks
// to the caller like an exhausted pool.
Z_PacketBuffer* Z_PacketBufferPool::Allocate(uint32_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  if (size > bufferSize_ || bufferSize_ == 0) return nullptr;
  if (!freeHead_ && (growBy_ == 0 || !AddBlock(growBy_))) return nullptr;
  Z_PacketBuffer* b = freeHead_;
  freeHead_ = b->nextFree;
  b->nextFree = nullptr;
  --freeCount_;
  ClearRecord(*b);
  b->inUse = true;
  const uint32_t inUse = totalBuffers_ - freeCount_;
  if (inUse > peakInUse_) peakInUse_ = inUse;
  return b;
}

bool Z_PacketBufferPool::Release(Z_PacketBuffer* buffer) {
  if (!buffer) return true;
  std::lock_guard<std::mutex> guard(lock_);
  // A linked buffer is refused because the one before it in the chain would keep pointing at a
  // freed record.
  if (!Owns(buffer) || buffer->linked) return false;
  while (buffer) {
    // next is read before ClearRecord wipes it. Releasing the chain A, B, C leaves C at the head
    // of the free list, so C is handed out next.
    Z_PacketBuffer* next = buffer->next;
    ClearRecord(*buffer);
    buffer->nextFree = freeHead_;
    freeHead_ = buffer;
    ++freeCount_;
    buffer = next;
  }
  return true;
}

int32_t Z_PacketBufferPool::GetFreeCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return growBy_ != 0 ? -1 : int32_t(freeCount_);
}

uint32_t Z_PacketBufferPool::InUse() {
  std::lock_guard<std::mutex> guard(lock_);
  return totalBuffers_ - freeCount_;
}

bool Z_PacketBufferPool::Chain(Z_PacketBuffer* head, Z_PacketBuffer* buffer) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Owns(head) || !Owns(buffer) || head->linked || buffer->linked) return false;
  for (const Z_PacketBuffer* b = buffer; b; b = b->next)
    if (b == head) return false;
  Z_PacketBuffer* last = head;
  while (last->next) last = last->next;
  last->next = buffer;
  buffer->linked = true;
  // buffer may bring its own chain, which its length already counts: a head of 100 bytes joined by
  // a chain of 60 becomes 160.
  head->length += buffer->length;
  return true;
}

bool Z_PacketBufferPool::Write(Z_PacketBuffer* buffer, uint32_t length, const void* source, bool lock) {
  std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
  if (lock) guard.lock();
  // Subtracting from the buffer size avoids the overflow that end + length could have: with end at
  // 1400 of 1500, 101 bytes are refused. With lock false the caller must keep others away from the
  // buffer.
  if (!Owns(buffer) || length > bufferSize_ - buffer->end || (length > 0 && !source)) return false;
  if (length > 0) std::memcpy(buffer->data + buffer->end, source, length);
  buffer->end += length;
  buffer->length = buffer->end - buffer->start;
  return true;
}

bool Z_PacketBufferPool::SkipFront(Z_PacketBuffer* buffer, uint32_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  // On a chain's head, length covers the chain while end - start covers this buffer, and count
  // must fit both: a head with 20 bytes of its own and a length of 100 refuses 30.
  if (!Owns(buffer) || count > buffer->length || count > buffer->end - buffer->start) return false;
  buffer->start += count;
  buffer->length -= count;
  return true;
}

bool Z_PacketBufferPool::TrimBack(Z_PacketBuffer* buffer, uint32_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Owns(buffer) || count > buffer->length || count > buffer->end - buffer->start) return false;
  buffer->end -= count;
  buffer->length -= count;
  return true;
}

bool Z_PacketBufferPool::SetLength(Z_PacketBuffer* buffer, uint32_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  // length is measured from data, not from start: with start at 3, a length of 103 leaves 100
  // valid bytes.
  if (!Owns(buffer) || length > bufferSize_ || length < buffer->start) return false;
  buffer->end = length;
  buffer->length = length - buffer->start;
  return true;
}

uint8_t* Z_PacketBufferPool::ResetForReceive(Z_PacketBuffer* buffer) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Owns(buffer)) return nullptr;
  buffer->start = buffer->end = buffer->length = 0;
  return buffer->data;
}

uint32_t Z_PacketBufferPool::GetLength(const Z_PacketBuffer* buffer) const { return buffer ? buffer->length : 0; }

uint8_t* Z_PacketBufferPool::GetData(Z_PacketBuffer* buffer, uint32_t& length) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Owns(buffer)) {
    length = 0;
    return nullptr;
  }
  length = buffer->end - buffer->start;
  return buffer->data + buffer->start;
}

uint32_t Z_PacketBufferPool::ReadAll(Z_PacketBuffer* buffer, void* destination, uint32_t capacity) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Owns(buffer) || capacity < buffer->length || !destination) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint64_t copied = 0;
  for (const Z_PacketBuffer* b = buffer; b; b = b->next) {
    const uint32_t n = b->end - b->start;
    // The head's length bounds the copy even if a buffer of the chain grew after chaining.
    if (copied + n > capacity) break;
    std::memcpy(out + copied, b->data + b->start, n);
    copied += n;
  }
  return uint32_t(copied);
}

void Z_PacketBufferPool::SetAddress(Z_PacketBuffer* buffer, const Z_NetAddress& address) {
  if (buffer) buffer->address = address;
}

void Z_PacketBufferPool::GetAddress(const Z_PacketBuffer* buffer, Z_NetAddress& address) const {
  address = buffer ? buffer->address : Z_NetAddress();
}

void Z_PacketBufferPool::SetAddressFromSocket(Z_PacketBuffer* buffer, int32_t socketType,
                                              const uint8_t socketAddress[16]) {
  if (buffer) Z_NetAddress::FromSocketAddress(socketType, buffer->address, socketAddress);
}
