/*
 * Moves the 12-byte header between its fields and little-endian bytes. The file functions go
 * through a local buffer and the byte versions, so field order is set by ReadFrom and WriteTo
 * alone.
 */
#include "foundation/Z_FileHeader.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"

bool Z_FileHeader::ReadFrom(Z_ByteReader& in) {
  // Reading into locals keeps the header unchanged when the input ends early.
  uint32_t m = 0, t = 0;
  float v = 0.0f;
  if (!in.ReadU32(m) || !in.ReadU32(t) || !in.ReadF32(v)) return false;
  magic = m;
  tag = t;
  version = v;
  return true;
}

bool Z_FileHeader::Read(Z_File& file) {
  uint8_t bytes[kSize];
  if (!file.Read(bytes, 1, kSize)) return false;
  Z_ByteReader in(bytes, kSize);
  return ReadFrom(in);
}

void Z_FileHeader::WriteTo(Z_ByteWriter& out) const {
  out.WriteU32(magic);
  out.WriteU32(tag);
  out.WriteF32(version);
}

bool CheckFileHeader(const Z_FileHeader& header, uint32_t tag) {
  return header.magic == Z_FileHeader::kMagic && header.tag == tag;
}

bool WriteEngineFileHeader(Z_File& file, const Z_FileHeader& header) {
  Z_ByteWriter out;
  header.WriteTo(out);
  return file.Write(out.Data(), 1, Z_FileHeader::kSize, false);
}
