#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Z_Archive;

// Where the resource caches read their files: a loose file by path, or entry
// n of an archive. The engine's file layer stands behind it; tests hand the
// caches files from memory.
class Z_ResourceSource {
 public:
  virtual ~Z_ResourceSource() = default;
  virtual bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) = 0;
  virtual bool ReadEntry(Z_Archive* archive, uint32_t n, std::vector<uint8_t>& out) = 0;
};
