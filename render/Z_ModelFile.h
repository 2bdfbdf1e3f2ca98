#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_ResourceSource.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_Archive;
class Z_ByteReader;
class Z_File;

// Shared pieces of the engine's model file readers: the 12-byte engine header,
// the stored string form, four-float values and the key-time checks. Every
// function returns false on a short read or a bad value and leaves a reason.
class Z_ModelFile : public Z_ResourceSource {
 public:
  // Model files are read whole; anything larger is refused.
  static constexpr uint64_t kMaxFileSize = 256ull << 20;
  static bool ReadWholeFile(Z_File& file, std::vector<uint8_t>& out);
  // The engine's files: a disk file by path, or entry n of an archive.
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override;
  bool ReadEntry(Z_Archive* archive, uint32_t n, std::vector<uint8_t>& out) override;
  // The source every cache reads from unless given another.
  static Z_ModelFile& Files();

  static bool ReadHeader(Z_ByteReader& r, const char (&tag)[5], float& version, std::string& error);
  // u8 narrow flag, u32 count (length + 1, 0 when empty), the units with the terminator.
  static bool ReadString(Z_ByteReader& r, std::u16string& out);
  static bool ReadVector(Z_ByteReader& r, Z_Vector& v);
  static bool ReadQuaternion(Z_ByteReader& r, Z_Quaternion& q);
  static bool ReadVectors(Z_ByteReader& r, uint32_t count, std::vector<Z_Vector>& out);
  static bool ReadQuaternions(Z_ByteReader& r, uint32_t count, std::vector<Z_Quaternion>& out);
  static bool ReadU32s(Z_ByteReader& r, uint32_t count, std::vector<uint32_t>& out);
  static bool ReadF32s(Z_ByteReader& r, uint64_t count, std::vector<float>& out);

  // Key times must lie in 0..1 and ascend; with two keys or more the first is
  // 0 and the last 1, so every position 0..1 lies between two keys.
  static bool KeyTimesValid(const float* times, uint32_t count);
};
