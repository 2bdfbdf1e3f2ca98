#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;

// The keys of one bone in one skeletal animation. Positions and rotations
// are each absent when the track stores none.
class Z_BoneTrack {
 public:
  void Reset();
  void Free() { Reset(); }
  // u32 key count, u8 has positions, u8 has rotations; with keys: the key
  // times, then the positions and rotations that are present.
  bool Read(Z_ByteReader& r);
  // Replaces every key by (own key transform) x (reference key transform);
  // false when the reference holds fewer keys than this track.
  bool ComposeWith(const Z_BoneTrack& reference);

  bool HasPositions() const { return !positions.empty(); }
  bool HasRotations() const { return !rotations.empty(); }

  uint32_t keyCount = 0;
  std::vector<float> keyTimes;
  std::vector<Z_Vector> positions;
  std::vector<Z_Quaternion> rotations;
};
