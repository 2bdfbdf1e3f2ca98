#pragma once
#include <cstdint>

// The keyboard as the input object reads it: a ring of key records in the
// order the window took them, with a flag telling that some are waiting, and
// the state of the 256 keys as those events left it. The window feeds both
// from its key events (without the system's own repeats), so keys pushed by a
// test behave as typed ones; the state is never read from the system.
// Main thread only.
namespace platform {

struct KeyRecord {
  uint8_t key = 0;
  bool down = false;
};

class Keyboard {
 public:
  // A ring of capacity records (at least one); the pending events are dropped.
  static bool Open(uint32_t capacity);
  static void Close();
  static bool IsOpen();

  // A key went down or up: the state follows always; the record is queued
  // only while the ring is open and has room (a full ring drops it).
  static void Push(uint32_t key, bool down);
  static bool EventsPending();
  // Takes up to max queued records, oldest first; the count taken.
  static uint32_t Read(KeyRecord* out, uint32_t max);
  // Drops every queued record.
  static void Discard();

  // The 256 key bytes: 0x80 for a key down, else 0.
  static void ReadState(uint8_t out[256]);
  static bool IsDown(uint32_t key);
  // The window lost the focus: every key counts as up.
  static void ClearState();
};

}  // namespace platform
