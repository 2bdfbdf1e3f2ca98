#pragma once
#include "render/Z_ModelTypes.h"

// The few transform steps the skeleton reader needs (row vectors, translation
// in the fourth row). Kept inline and private to the model readers.
namespace model_math {

inline Z_StoredMatrix FromPositionRotation(const Z_StoredVector* p, const Z_StoredQuaternion* q) {
  Z_StoredMatrix m;
  if (q) {
    const float w = q->w, x = q->x, y = q->y, z = q->z;
    m.m[0][0] = 1 - 2 * (y * y + z * z);
    m.m[0][1] = 2 * (x * y + w * z);
    m.m[0][2] = 2 * (x * z - w * y);
    m.m[1][0] = 2 * (x * y - w * z);
    m.m[1][1] = 1 - 2 * (x * x + z * z);
    m.m[1][2] = 2 * (y * z + w * x);
    m.m[2][0] = 2 * (x * z + w * y);
    m.m[2][1] = 2 * (y * z - w * x);
    m.m[2][2] = 1 - 2 * (x * x + y * y);
  }
  if (p) {
    m.m[3][0] = p->x;
    m.m[3][1] = p->y;
    m.m[3][2] = p->z;
  }
  return m;
}

inline Z_StoredMatrix Multiply(const Z_StoredMatrix& a, const Z_StoredMatrix& b) {
  Z_StoredMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

Z_StoredQuaternion RotationOf(const Z_StoredMatrix& m);
Z_StoredQuaternion Product(const Z_StoredQuaternion& a, const Z_StoredQuaternion& b);
// False (and identity) within 1e-8 of a zero determinant.
bool Invert(const Z_StoredMatrix& m, Z_StoredMatrix& out);

}  // namespace model_math
