#pragma once
#include <cstdint>

// One byte range of a message being sent.
struct Z_SendSegment {
  uint32_t length = 0;
  const void* data = nullptr;
  Z_SendSegment* next = nullptr;
};

// A message as a chain of byte ranges that senders build on the stack. Each
// layer puts its header in front as a new first segment and takes it off again
// after the send, so nothing is copied until the connection gathers the chain
// into one packet buffer.
struct Z_SendList {
  uint32_t total = 0;
  Z_SendSegment* first = nullptr;
  Z_SendSegment* last = nullptr;

  void Append(Z_SendSegment& segment) {
    segment.next = nullptr;
    if (last) last->next = &segment; else first = &segment;
    last = &segment;
    total += segment.length;
  }
  void AddFront(Z_SendSegment& segment) {
    segment.next = first;
    first = &segment;
    if (!last) last = &segment;
    total += segment.length;
  }
  // Takes the first segment off (the header a layer put in front).
  void RemoveFront() {
    if (!first) return;
    total -= first->length;
    first = first->next;
    if (!first) last = nullptr;
  }
};
