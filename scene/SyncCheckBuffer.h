#pragma once
#include <cstdint>
#include <vector>

// The turn's sync-check buffer: while sync checking is on, simulation code
// appends records of its state and the session hashes the turn's bytes and
// compares them with its peers'. Each record is its 32-bit id followed by its
// values, little-endian. Main thread only.
class SyncCheckBuffer {
 public:
  // Sync checking on (the buffer emptied) and off.
  static void Open();
  static void Close();
  static bool IsOpen();
  // Empties the buffer; it stays open or closed.
  static void Clear();

  static void AddMarker(uint32_t id);
  static void AddPosition(uint32_t id, float x, float y, float z);
  static void AddVector4(uint32_t id, const float values[4]);

  static const std::vector<uint8_t>& Bytes();
};
