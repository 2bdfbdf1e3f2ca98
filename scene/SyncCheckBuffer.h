#pragma once
#include <cstdint>

// Per-turn buffers of typed state records. While sync checking is on the
// session opens the buffer of each new turn, the simulation appends records of
// what it computed, and the CRC-32 of a turn's bytes travels with the turn's
// packet so every machine compares it with its own. A pool of 10 buffers is
// reused turn after turn; when it runs out it disables itself for the rest of
// the battle (a missing buffer only means no comparison). Main thread only.
//
// A record is a u16 id, a u8 kind and the kind's payload, little-endian.
class SyncCheckBuffer {
 public:
  static constexpr int kPoolSize = 10;
  enum Kind : uint8_t { kInt = 0, kUnsigned = 1, kFloat = 3, kPosition = 5, kVector4 = 6, kMarker = 11 };
  static constexpr uint16_t kTurnMarkerId = 0xFFFF;

  // ---- the pool ----
  // Makes the turn's buffer current and empty (the current one when it
  // already has the turn, else the first free one). With none free, every
  // buffer is released, the pool disabled and nothing is current.
  static SyncCheckBuffer* Open(int32_t turn);
  static void Release(int32_t turn);
  // None when the pool is disabled, nothing is current or no buffer has the turn.
  static SyncCheckBuffer* Find(int32_t turn);
  static uint32_t GetTurnCrc(int32_t turn);
  // Frees every buffer and its memory, clears the current one, enables the pool.
  static void ResetAll();
  static bool IsPoolEnabled();
  static SyncCheckBuffer* Current();

  // ---- record writers: no-ops (true) unless the pool is on and a buffer current ----
  static bool AddInt(uint16_t id, int32_t value);
  static bool AddUnsigned(uint16_t id, uint32_t value);
  static bool AddFloat(uint16_t id, float value);
  static bool AddPosition(uint16_t id, float x, float y, float z);
  static bool AddVector4(uint16_t id, const float values[4]);
  static bool AddMarker(uint16_t id);
  // The record that ends a turn: id 0xFFFF, kind 0, "*****NextTurn*****" in
  // its stored string form, then the turn.
  static bool AddTurnMarker(int32_t turn);

  // ---- one buffer ----
  // The stored form of a string: byte 0, u32 count + 1, the UTF-16 units.
  bool AppendString(const char16_t* text, uint32_t count);
  bool Append(const void* bytes, uint32_t n);
  // CRC-32 of the used bytes, cached until the buffer changes (0 when empty).
  uint32_t GetCrc();

  const uint8_t* Data() const { return data_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  int32_t Turn() const { return turn_; }

  SyncCheckBuffer() = default;
  ~SyncCheckBuffer();
  SyncCheckBuffer(const SyncCheckBuffer&) = delete;
  SyncCheckBuffer& operator=(const SyncCheckBuffer&) = delete;

 private:
  void Free();
  bool Grow(uint64_t needed);

  bool crcValid_ = false;
  uint32_t crc_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  int32_t turn_ = -1;
};
