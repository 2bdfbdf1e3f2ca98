#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;

// A rigid body a model carries for its cloths: where it sits, its kind and
// the kind's own collider data.
class Z_ClothColliderDef {
 public:
  static constexpr int32_t kNone = -1;

  bool Read(Z_ByteReader& r);
  void Release();

  Z_Vector position{0, 0, 0, 1};
  Z_Quaternion rotation;
  int32_t kind = kNone;
  std::u16string name;  // at most 31 characters
  // The first index names the bone the collider rides on (-1: placed
  // relative to the model); the second is kept as read.
  int32_t index1 = -1;
  int32_t index2 = -1;
  // The collider's saved form, kept whole until the cloth system builds the
  // live collider from it. Empty for kind -1.
  std::vector<uint8_t> colliderData;

  // Saved-form size of a collider kind (0, 1, 3, 4); 0 for any other.
  static uint32_t ColliderDataSize(int32_t kind);
};
