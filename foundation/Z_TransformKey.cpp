#include "foundation/Z_TransformKey.h"

namespace {

// The current key and, when it blends, the next one with the fraction (the
// blends clamp it to 0..1); false before the first key.
bool Pair(Z_KeySet<Z_TransformKey>& set, float time, const Z_TransformKey*& a, const Z_TransformKey*& b, float& t) {
  void* current = nullptr;
  void* next = nullptr;
  const float f = set.track.EvaluatePair(time, &current, &next);
  if (!current) return false;
  a = static_cast<const Z_TransformKey*>(current);
  b = a->Interpolates() ? static_cast<const Z_TransformKey*>(next) : nullptr;
  t = f;
  return true;
}

}  // namespace

void EvaluateTransformPosition(Z_KeySet<Z_TransformKey>& set, float time, Z_Vector& out) {
  const Z_TransformKey* a = nullptr;
  const Z_TransformKey* b = nullptr;
  float t = 0.0f;
  if (!Pair(set, time, a, b, t)) return;
  out = a->position;
  if (b) VectorLerpClamped(a->position, b->position, out, t);
  out.w = 1.0f;
}

void EvaluateTransformOrientation(Z_KeySet<Z_TransformKey>& set, float time, Z_Quaternion& out) {
  const Z_TransformKey* a = nullptr;
  const Z_TransformKey* b = nullptr;
  float t = 0.0f;
  if (!Pair(set, time, a, b, t)) return;
  if (b) Z_Quaternion::Slerp(a->orientation, b->orientation, out, t);
  else out = a->orientation;
}
