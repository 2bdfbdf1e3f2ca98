#include "render/Z_BoneTrack.h"

#include "foundation/Z_ByteReader.h"
#include "render/Z_ModelFile.h"
#include "render/Z_ModelMath.h"

void Z_BoneTrack::Reset() {
  keyCount = 0;
  keyTimes.clear();
  positions.clear();
  rotations.clear();
}

bool Z_BoneTrack::Read(Z_ByteReader& r) {
  Reset();
  uint8_t hasPositions = 0, hasRotations = 0;
  if (!r.ReadU32(keyCount) || !r.ReadU8(hasPositions) || !r.ReadU8(hasRotations)) return false;
  if (keyCount == 0) return true;
  if (!Z_ModelFile::ReadF32s(r, keyCount, keyTimes)) return false;
  if (hasPositions && !Z_ModelFile::ReadVectors(r, keyCount, positions)) return false;
  if (hasRotations && !Z_ModelFile::ReadQuaternions(r, keyCount, rotations)) return false;
  return true;
}

bool Z_BoneTrack::ComposeWith(const Z_BoneTrack& reference) {
  if (reference.keyCount < keyCount) return false;
  std::vector<Z_StoredVector> newPositions(keyCount);
  std::vector<Z_StoredQuaternion> newRotations(keyCount);
  for (uint32_t k = 0; k < keyCount; ++k) {
    const Z_StoredMatrix ref = model_math::FromPositionRotation(
        reference.HasPositions() ? &reference.positions[k] : nullptr,
        reference.HasRotations() ? &reference.rotations[k] : nullptr);
    const Z_StoredMatrix own = model_math::FromPositionRotation(HasPositions() ? &positions[k] : nullptr,
                                                                HasRotations() ? &rotations[k] : nullptr);
    const Z_StoredMatrix k2 = model_math::Multiply(own, ref);
    newRotations[k] = model_math::RotationOf(k2);
    newPositions[k] = {k2.m[3][0], k2.m[3][1], k2.m[3][2], 1.0f};
  }
  positions.swap(newPositions);
  rotations.swap(newRotations);
  return true;
}
