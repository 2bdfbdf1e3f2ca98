/*
 * Reads model files whole into memory, from disk or from an archive entry, and takes typed values
 * out of the bytes in stored order. ReadPath and ReadEntry both end in ReadWholeFile, which
 * applies the size limit; the header check and the value readers then work on one Z_ByteReader.
 * The array functions share ReadArray, which compares the stored count with the bytes left before
 * it asks for memory. After a false return an output may be partly filled.
 */
#include "render/Z_ModelFile.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileHeader.h"
#include "foundation/Z_String.h"

bool Z_ModelFile::ReadHeader(Z_ByteReader& r, const char (&tag)[5], float& version, std::string& error) {
  Z_FileHeader header;
  if (!header.ReadFrom(r)) {
    error = "short header";
    return false;
  }
  // Written before the tag is checked, so the stored number is there even when the tag is refused.
  version = header.version;
  if (!CheckFileHeader(header, Z_FileTag(tag))) {
    error = std::string("not a ") + tag + " file";
    return false;
  }
  // True just for NaN, the one float value that differs from itself.
  if (version != version) {
    error = "bad version";
    return false;
  }
  return true;
}

bool Z_ModelFile::ReadWholeFile(Z_File& file, std::vector<uint8_t>& out) {
  uint64_t size = 0;
  out.clear();
  if (!file.IsOpen() || !file.GetSize(size) || size > kMaxFileSize) return false;
  out.resize(size);
  // An empty file counts as read; there is no buffer to hand to Read then.
  return size == 0 || file.Read(out.data(), uint32_t(size), 1);
}

bool Z_ModelFile::ReadPath(const std::u16string& path, std::vector<uint8_t>& out) {
  Z_File file;
  const Z_String name(path.c_str());
  const bool ok = file.Open(name) && ReadWholeFile(file, out);
  file.Close();
  return ok;
}

bool Z_ModelFile::ReadEntry(Z_Archive* archive, uint32_t n, std::vector<uint8_t>& out) {
  Z_File file;
  const bool ok = n <= 0x7FFFFFFFu && file.OpenArchiveEntry(int32_t(n), archive) && ReadWholeFile(file, out);
  file.Close();
  return ok;
}

Z_ModelFile& Z_ModelFile::Files() {
  static Z_ModelFile files;
  return files;
}

bool Z_ModelFile::ReadString(Z_ByteReader& r, std::u16string& out) {
  out.clear();
  uint8_t narrow = 0;
  uint32_t count = 0;
  if (!r.ReadU8(narrow) || !r.ReadU32(count)) return false;
  if (count == 0) return true;
  const uint64_t unit = narrow ? 1 : 2;
  const uint8_t* p = r.Take(uint64_t(count) * unit);
  if (!p) return false;
  // The stored count includes the terminator, so a narrow count of 4 takes 4 bytes and yields at
  // most 3 characters. A zero unit earlier in the data ends the string there, though the reader
  // has already moved past the whole block.
  out.reserve(count - 1);
  for (uint32_t i = 0; i + 1 < count; ++i) {
    char16_t c = narrow ? char16_t(p[i]) : char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  return true;
}

bool Z_ModelFile::ReadVector(Z_ByteReader& r, Z_Vector& v) {
  return r.ReadF32(v.x) && r.ReadF32(v.y) && r.ReadF32(v.z) && r.ReadF32(v.w);
}

// Stored with w first, unlike the vector, which has it last.
bool Z_ModelFile::ReadQuaternion(Z_ByteReader& r, Z_Quaternion& q) {
  return r.ReadF32(q.w) && r.ReadF32(q.x) && r.ReadF32(q.y) && r.ReadF32(q.z);
}

namespace {

// The whole array's size is checked before the vector grows, so a count the
// file cannot hold fails at once instead of allocating for it.
template <class T, class ReadOne>
bool ReadArray(Z_ByteReader& r, uint64_t count, uint64_t unit, std::vector<T>& out, ReadOne readOne) {
  out.clear();
  if (!r.CanRead(count, unit)) {
    r.Fail();
    return false;
  }
  out.resize(count);
  for (auto& v : out)
    if (!readOne(v)) return false;
  return true;
}

}  // namespace

bool Z_ModelFile::ReadVectors(Z_ByteReader& r, uint32_t count, std::vector<Z_Vector>& out) {
  return ReadArray(r, count, 16, out, [&](Z_Vector& v) { return ReadVector(r, v); });
}

bool Z_ModelFile::ReadQuaternions(Z_ByteReader& r, uint32_t count, std::vector<Z_Quaternion>& out) {
  return ReadArray(r, count, 16, out, [&](Z_Quaternion& q) { return ReadQuaternion(r, q); });
}

bool Z_ModelFile::ReadU32s(Z_ByteReader& r, uint32_t count, std::vector<uint32_t>& out) {
  return ReadArray(r, count, 4, out, [&](uint32_t& v) { return r.ReadU32(v); });
}

bool Z_ModelFile::ReadF32s(Z_ByteReader& r, uint64_t count, std::vector<float>& out) {
  return ReadArray(r, count, 4, out, [&](float& v) { return r.ReadF32(v); });
}

bool Z_ModelFile::KeyTimesValid(const float* times, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const float t = times[i];
    if (!(t >= 0.0f && t <= 1.0f)) return false;  // also refuses NaN
    if (i > 0 && t < times[i - 1]) return false;
  }
  // One key alone may lie anywhere in 0..1. Times 0, 0.5, 0.5, 1 pass, since equal neighbours are
  // allowed; 0, 0.5 do not, because the last is not 1.
  if (count >= 2 && (times[0] != 0.0f || times[count - 1] != 1.0f)) return false;
  return true;
}
