#pragma once
#include <cstdint>
#include <string>

class Z_ByteReader;

// One bone of a skeleton file: name, flag bits, parent (-1 for a root) and
// two words kept as read. It carries no version word.
class Z_Bone {
 public:
  Z_Bone() { Reset(); }
  void Reset();
  bool Read(Z_ByteReader& r);

  std::u16string name;
  uint32_t flags = 0;
  int32_t parent = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
};
