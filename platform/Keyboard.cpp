/*
 * Keeps one process-wide ring of key events and, apart from it, a table of which keys are down,
 * both fed by Push. Opening or closing the ring leaves the table alone.
 */
#include "platform/Keyboard.h"

#include <cstring>
#include <memory>

namespace platform {
namespace {

struct Ring {
  std::unique_ptr<KeyRecord[]> records;
  uint32_t capacity = 0, head = 0, count = 0;
  uint8_t state[256] = {};
};

Ring& R() {
  static Ring ring;
  return ring;
}

}  // namespace

bool Keyboard::Open(uint32_t capacity) {
  Ring& r = R();
  if (capacity == 0) return false;
  r.records.reset(new KeyRecord[capacity]);
  r.capacity = capacity;
  r.head = r.count = 0;
  return true;
}

void Keyboard::Close() {
  Ring& r = R();
  r.records.reset();
  r.capacity = r.head = r.count = 0;
}

bool Keyboard::IsOpen() { return R().capacity != 0; }

void Keyboard::Push(uint32_t key, bool down) {
  Ring& r = R();
  if (key > 255) return;
  r.state[key] = down ? 0x80 : 0;
  // The state is already updated here, so a full ring cannot leave a released key marked as down.
  // A closed ring has capacity 0 and also stops here, before the remainder below would divide by
  // zero.
  if (r.count >= r.capacity) return;
  // With capacity 8, head 6 and count 3 the record goes to slot 9 % 8 = 1.
  KeyRecord& slot = r.records[(r.head + r.count) % r.capacity];
  slot.key = uint8_t(key);
  slot.down = down;
  ++r.count;
}

bool Keyboard::EventsPending() { return R().count != 0; }

uint32_t Keyboard::Read(KeyRecord* out, uint32_t max) {
  Ring& r = R();
  uint32_t n = 0;
  for (; n < max && r.count > 0; ++n) {
    out[n] = r.records[r.head];
    r.head = (r.head + 1) % r.capacity;
    --r.count;
  }
  return n;
}

void Keyboard::Discard() { R().head = R().count = 0; }

void Keyboard::ReadState(uint8_t out[256]) { std::memcpy(out, R().state, 256); }

bool Keyboard::IsDown(uint32_t key) { return key < 256 && R().state[key] != 0; }

void Keyboard::ClearState() { std::memset(R().state, 0, 256); }

}  // namespace platform
