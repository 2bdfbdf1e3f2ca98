#pragma once
#include <cstdint>

// A pinned-list record: a particle's number and a second word kept as read.
struct ClothPinned {
  uint32_t number = 0;
  uint32_t kept = 0;
  bool operator==(const ClothPinned& o) const { return number == o.number && kept == o.kept; }
};
