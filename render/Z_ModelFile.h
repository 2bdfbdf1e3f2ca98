#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_ModelTypes.h"

class Z_ByteReader;

// Shared pieces of the engine's model file readers: the 12-byte engine header,
// the stored string form, four-float values and the key-time checks. Every
// function returns false on a short read or a bad value and leaves a reason.
class Z_ModelFile {
 public:
  // "ZRVK" and the type tag as four characters ("0ZMS", "0ZSK", ...).
  static constexpr uint32_t kMagic = 0x4B56525Au;  // "ZRVK"
  static uint32_t Tag(const char (&tag)[5]);

  static bool ReadHeader(Z_ByteReader& r, const char (&tag)[5], float& version, std::string& error);
  // u8 narrow flag, u32 count (length + 1, 0 when empty), the units with the terminator.
  static bool ReadString(Z_ByteReader& r, std::u16string& out);
  static bool ReadVector(Z_ByteReader& r, Z_StoredVector& v);
  static bool ReadQuaternion(Z_ByteReader& r, Z_StoredQuaternion& q);
  static bool ReadVectors(Z_ByteReader& r, uint32_t count, std::vector<Z_StoredVector>& out);
  static bool ReadQuaternions(Z_ByteReader& r, uint32_t count, std::vector<Z_StoredQuaternion>& out);
  static bool ReadU32s(Z_ByteReader& r, uint32_t count, std::vector<uint32_t>& out);
  static bool ReadF32s(Z_ByteReader& r, uint64_t count, std::vector<float>& out);

  // Key times must lie in 0..1 and ascend; with two keys or more the first is
  // 0 and the last 1, so every position 0..1 lies between two keys.
  static bool KeyTimesValid(const float* times, uint32_t count);
};
