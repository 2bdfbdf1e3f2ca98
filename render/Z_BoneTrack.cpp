/*
 * Loads one bone's keys and can rebase them onto another track. Read sizes every stored array by
 * the key count, and an empty array marks a missing channel. ComposeWith pairs keys by index, not
 * by time.
 */
#include "render/Z_BoneTrack.h"

#include "foundation/Z_ByteReader.h"
#include "render/Z_ModelFile.h"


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
  // A track without keys is valid and ends here, whatever its two flags say.
  if (keyCount == 0) return true;
  if (!Z_ModelFile::ReadF32s(r, keyCount, keyTimes)) return false;
  if (hasPositions && !Z_ModelFile::ReadVectors(r, keyCount, positions)) return false;
  if (hasRotations && !Z_ModelFile::ReadQuaternions(r, keyCount, rotations)) return false;
  return true;
}

// Nothing changes on failure. On success a track with keys has both channels, even if it had only
// one before, because missing ones count as identity. Surplus reference keys are ignored.
bool Z_BoneTrack::ComposeWith(const Z_BoneTrack& reference) {
  if (reference.keyCount < keyCount) return false;
  // Results go to new arrays because the old ones are still read, and their emptiness tested,
  // inside the loop.
  std::vector<Z_Vector> newPositions(keyCount, Z_Vector{0, 0, 0, 1});
  std::vector<Z_Quaternion> newRotations(keyCount);
  Z_Matrix ref;
  ref.Identity();
  for (uint32_t k = 0; k < keyCount; ++k) {
    // The key's own transform first, then the reference key's.
    if (reference.HasRotations()) Z_Quaternion::ToMatrix(reference.rotations[k], ref);
    if (reference.HasPositions()) {
      ref.m[3][0] = reference.positions[k].x;
      ref.m[3][1] = reference.positions[k].y;
      ref.m[3][2] = reference.positions[k].z;
    }
    Z_Matrix key;
    key.Identity();
    if (HasRotations()) Z_Quaternion::ToMatrix(rotations[k], key);
    if (HasPositions()) {
      key.m[3][0] = positions[k].x;
      key.m[3][1] = positions[k].y;
      key.m[3][2] = positions[k].z;
    }
    Z_Matrix::Multiply(key, key, ref);
    Z_Matrix::GetRotation(key, newRotations[k]);
    newPositions[k] = Z_Vector{key.m[3][0], key.m[3][1], key.m[3][2], 1.0f};
  }
  positions.swap(newPositions);
  rotations.swap(newRotations);
  return true;
}
