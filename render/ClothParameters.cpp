/*
 * Converts the cloth parameter block to and from its stored bytes, one field at a time, so padding
 * in the struct has no influence. Read and Write go through the same fields in the same order; a
 * change to one must be made in the other, or every later field shifts.
 */
#include "render/ClothParameters.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

void WriteVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}

}  // namespace

// The size is checked before the first field, so input that is too short leaves the parameters
// untouched. The chain then reads strictly from left to right, as && requires, and stops at the
// first failure.
bool ClothParameters::Read(Z_ByteReader& in) {
  if (!in.CanRead(kSize)) return false;
  return in.ReadU8(selfCollision) && in.ReadU8(colliders) && in.ReadU8(globalWind) && in.ReadU8(ownWind) &&
         in.ReadBytes(unused4, sizeof unused4) && ReadVector(in, ownWindVector) && in.ReadF32(kept32) &&
         in.ReadF32(kept36) && in.ReadBytes(unused40, sizeof unused40) && in.ReadU8(kept48) &&
         in.ReadBytes(unused49, sizeof unused49) && in.ReadF32(kept52) &&
         in.ReadBytes(unused56, sizeof unused56) && ReadVector(in, gravity) && in.ReadF32(damping) &&
         in.ReadU8(drag) && in.ReadBytes(unused85, sizeof unused85) && in.ReadF32(dragCoefficient) &&
         in.ReadF32(selfCollisionDistance) && in.ReadU16(columns) && in.ReadU16(rows) &&
         in.ReadU16(maxSubStepMs) && in.ReadBytes(unused102, sizeof unused102);
}

void ClothParameters::Write(Z_ByteWriter& out) const {
  out.WriteU8(selfCollision);
  out.WriteU8(colliders);
  out.WriteU8(globalWind);
  out.WriteU8(ownWind);
  // The unused bytes hold the later fields at their offsets: 4 switches, these 12 bytes and a
  // 16-byte vector put kept32 at byte 32.
  out.WriteBytes(unused4, sizeof unused4);
  WriteVector(out, ownWindVector);
  out.WriteF32(kept32);
  out.WriteF32(kept36);
  out.WriteBytes(unused40, sizeof unused40);
  out.WriteU8(kept48);
  out.WriteBytes(unused49, sizeof unused49);
  out.WriteF32(kept52);
  out.WriteBytes(unused56, sizeof unused56);
  WriteVector(out, gravity);
  out.WriteF32(damping);
  out.WriteU8(drag);
  out.WriteBytes(unused85, sizeof unused85);
  out.WriteF32(dragCoefficient);
  out.WriteF32(selfCollisionDistance);
  out.WriteU16(columns);
  out.WriteU16(rows);
  out.WriteU16(maxSubStepMs);
  out.WriteBytes(unused102, sizeof unused102);
}
