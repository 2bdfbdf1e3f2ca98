#include "foundation/Z_TransformKey.h"

void EvaluateTransformPosition(Z_KeySet<Z_TransformKey>& set, float time, Z_Vector& out) {
  void* current = nullptr;
  void* next = nullptr;
  const float f = set.track.EvaluatePair(time, &current, &next);
  if (!current) return;
  const Z_TransformKey& a = *static_cast<const Z_TransformKey*>(current);
  if (!a.Interpolates() || !next) {
    out = a.position;
    return;
  }
  VectorLerpClamped(a.position, static_cast<const Z_TransformKey*>(next)->position, out, f);
  out.w = 1.0f;
}

void EvaluateTransformOrientation(Z_KeySet<Z_TransformKey>& set, float time, Z_Quaternion& out) {
  void* current = nullptr;
  void* next = nullptr;
  const float f = set.track.EvaluatePair(time, &current, &next);
  if (!current) return;
  const Z_TransformKey& a = *static_cast<const Z_TransformKey*>(current);
  if (!a.Interpolates() || !next) {
    out = a.orientation;
    return;
  }
  Z_Quaternion::Slerp(a.orientation, static_cast<const Z_TransformKey*>(next)->orientation, out, f);
}
