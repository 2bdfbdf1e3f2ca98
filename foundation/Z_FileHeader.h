#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;

// A four-character tag as the u32 its bytes form in file order.
constexpr uint32_t Z_FileTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}

// The 12 bytes at the start of every file of the engine's own formats:
// the magic "ZRVK", a four-character type tag and an f32 layout version,
// little-endian. Readers check magic and tag with CheckFileHeader and judge
// the version against the range they accept.
struct Z_FileHeader {
  static constexpr uint32_t kSize = 12;

  static constexpr uint32_t kMagic = Z_FileTag("ZRVK");

  uint32_t magic = kMagic;
  uint32_t tag = 0;
  float version = 0.0f;

  Z_FileHeader() = default;
  Z_FileHeader(uint32_t typeTag, float dataVersion) : tag(typeTag), version(dataVersion) {}

  bool ReadFrom(Z_ByteReader& in);
  // Reads the 12 bytes at the file's position; fails on a short file.
  bool Read(Z_File& file);
  void WriteTo(Z_ByteWriter& out) const;
  // lowest <= version <= highest; never for NaN.
  bool VersionIn(float lowest, float highest) const { return version >= lowest && version <= highest; }
};

// True when the header has the magic and the given tag; the version is not looked at.
bool CheckFileHeader(const Z_FileHeader& header, uint32_t tag);

// Writes the header, which the caller has filled in, with one unflushed write.
bool WriteEngineFileHeader(Z_File& file, const Z_FileHeader& header);
