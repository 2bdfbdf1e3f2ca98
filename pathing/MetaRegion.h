#pragma once
#include <cstdint>
#include <vector>

class Z_ByteReader;

// A set of mutually reachable regions of a stored region set.
class MetaRegion {
 public:
  static constexpr uint32_t kVersion = 100;

  // Reads one stored metaregion. False on a short read, a member count the
  // bytes left cannot hold, or a version other than 100; why names the fault.
  bool Load(Z_ByteReader& in, const char*& why);

  uint32_t version = kVersion;
  uint32_t id = 0xFFFF;
  int32_t value = -1;
  std::vector<uint32_t> regionIds;
};
