#pragma once
#include <cstdint>
#include <mutex>

#include "net/Z_NetAddress.h"

class Z_PacketBufferPool;

// One pooled packet buffer: the valid bytes are data[start, end). Buffers chain
// into one message through next; the first buffer's length is the whole chain's.
// address is the sender of a received datagram or the destination of one to send.
struct Z_PacketBuffer {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t length = 0;
  uint8_t* data = nullptr;
  Z_PacketBuffer* next = nullptr;
  Z_NetAddress address;

  // Bookkeeping: the owning pool, whether the buffer is handed out, whether it
  // sits behind another in a chain, and the free list's link.
  Z_PacketBufferPool* pool = nullptr;
  bool inUse = false;
  bool linked = false;
  Z_PacketBuffer* nextFree = nullptr;
};

// Fixed-size packet buffers for the whole network stack, allocated in blocks at
// Start (and, when the pool may grow, a block at a time when it runs out) and
// recycled through a free list: nothing is allocated per packet. Every call
// that changes a buffer takes the pool's own lock, which is always taken last.
// Operations on a buffer that is not this pool's or not handed out, and counts
// that would pass a buffer's bounds, fail and change nothing.
class Z_PacketBufferPool {
 public:
  Z_PacketBufferPool() = default;
  ~Z_PacketBufferPool();
  Z_PacketBufferPool(const Z_PacketBufferPool&) = delete;
  Z_PacketBufferPool& operator=(const Z_PacketBufferPool&) = delete;

  // Frees everything, then allocates one block of count buffers of bufferSize
  // bytes; growBy buffers are added at a time when none is free (0: never).
  bool Start(uint32_t count, uint32_t bufferSize, uint32_t growBy);
  void Stop();

  // A free buffer (cleared), or none when size exceeds the buffer size or no
  // buffer is free and the pool may not grow.
  Z_PacketBuffer* Allocate(uint32_t size);
  // Returns the buffer and every buffer chained behind it. A null buffer does
  // nothing; a buffer that is not in use, or one inside another's chain, is refused.
  bool Release(Z_PacketBuffer* buffer);
  // Free buffers, or -1 when the pool can grow.
  int32_t GetFreeCount();

  // Links buffer behind the last buffer of head's chain. Refused when buffer
  // already sits behind another, when either is inside another chain than its
  // own head, or when head is in buffer's chain (that would make a cycle).
  bool Chain(Z_PacketBuffer* head, Z_PacketBuffer* buffer);

  bool Write(Z_PacketBuffer* buffer, uint32_t length, const void* source, bool lock);
  bool SkipFront(Z_PacketBuffer* buffer, uint32_t count);
  bool TrimBack(Z_PacketBuffer* buffer, uint32_t count);
  bool SetLength(Z_PacketBuffer* buffer, uint32_t length);
  uint8_t* ResetForReceive(Z_PacketBuffer* buffer);
  uint32_t GetLength(const Z_PacketBuffer* buffer) const;
  // data + start, and the bytes of this one buffer.
  uint8_t* GetData(Z_PacketBuffer* buffer, uint32_t& length);
  // Copies the whole chain when capacity holds the first buffer's length; else 0.
  uint32_t ReadAll(Z_PacketBuffer* buffer, void* destination, uint32_t capacity);

  void SetAddress(Z_PacketBuffer* buffer, const Z_NetAddress& address);
  void GetAddress(const Z_PacketBuffer* buffer, Z_NetAddress& address) const;
  void SetAddressFromSocket(Z_PacketBuffer* buffer, int32_t socketType, const uint8_t socketAddress[16]);

  uint32_t BufferSize() const { return bufferSize_; }
  uint32_t TotalBuffers() const { return totalBuffers_; }
  uint32_t PeakInUse() const { return peakInUse_; }
  uint32_t InUse();

 private:
  struct Block {
    Block* next;
    Z_PacketBuffer* records;
    uint8_t* bytes;
  };

  bool AddBlock(uint32_t count);
  void FreeBlocks();
  bool Owns(const Z_PacketBuffer* buffer) const { return buffer && buffer->pool == this && buffer->inUse; }

  uint32_t bufferSize_ = 0;
  uint32_t totalBuffers_ = 0;
  uint32_t growBy_ = 0;
  uint32_t peakInUse_ = 0;
  uint32_t freeCount_ = 0;
  std::mutex lock_;
  uint32_t blockCount_ = 0;
  Block* blocks_ = nullptr;
  Z_PacketBuffer* freeHead_ = nullptr;
};
