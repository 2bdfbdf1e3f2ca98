#pragma once
#include <cstdint>
#include <vector>

class Z_Archive;
class Z_File;

// Reading an interface resource whole before parsing it.
class UIArchiveEntry {
 public:
  // Far beyond any interface file; a bigger one is refused before it is read.
  static constexpr uint64_t kMaxSize = 64ull << 20;

  // Entry `entry` of the archive, whole; false without an archive, for an
  // entry that cannot be opened or read, or one past the size limit.
  static bool Read(int32_t entry, Z_Archive* archive, std::vector<uint8_t>& bytes);
  // An open file from its position to its end.
  static bool ReadRest(Z_File& file, std::vector<uint8_t>& bytes);
};
