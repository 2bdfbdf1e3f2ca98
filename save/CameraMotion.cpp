/*
 * Writes a motion field by field and reads it back in the same order, so Save and Load have to
 * change together. Load does not call Finite; a caller that needs finite vectors has to ask
 * separately.
 */
#include "save/CameraMotion.h"

#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {
void WriteMotionVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}
bool ReadMotionVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}
}  // namespace

void CameraMotion::Save(Z_ByteWriter& out) const {
  for (const Z_Vector& v : vectors) WriteMotionVector(out, v);
  for (uint32_t w : words) out.WriteU32(w);
  out.WriteU8(flag);
}

bool CameraMotion::Load(Z_ByteReader& in, uint32_t version) {
  *this = CameraMotion{};
  if (version < 1 || version > kVersion) return false;
  for (Z_Vector& v : vectors)
    if (!ReadMotionVector(in, v)) return false;
  for (uint32_t& w : words)
    if (!in.ReadU32(w)) return false;
  // Version 1 ends here without a read and keeps the 0 from the reset: 2 * 16 + 6 * 4 = 56 bytes
  // consumed.
  return version < 2 || in.ReadU8(flag);
}

bool CameraMotion::Finite() const {
  for (const Z_Vector& v : vectors)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return false;
  return true;
}
