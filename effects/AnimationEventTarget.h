#pragma once
#include <cstdint>
#include <initializer_list>

struct Z_Matrix;
struct Z_Vector;
class Z_ModelInstance;

// How the animation-event handlers turn an owner tag into what they act on:
// the kind of object it names, its model, its place in the world and the
// world place of one of its model's bones. Every answer checks the tag, the
// object and the bone, so a handler given the wrong kind or a bad index does
// nothing.
class AnimationEventTarget {
 public:
  static constexpr uint32_t kNoKind = 0xFFFFFFFFu;

  // The object kind of a handle tag (unit 0, building 1, object 2, visual
  // building 4, visual object 5); kNoKind for a projectile or none.
  static uint32_t KindOf(uint32_t owner);
  static bool IsKind(uint32_t owner, std::initializer_list<uint32_t> kinds);
  // The model the owner's events switch; null for other owners.
  static Z_ModelInstance* Model(uint32_t owner);
  // Position and rotation of a unit, building or object, or the presentation
  // of a projectile; false for anything else or a gone owner.
  static bool Transform(uint32_t owner, Z_Matrix& out);
  static bool Position(uint32_t owner, Z_Vector& out);
  // A bone's world transform: its pose in the model times `objectTransform`;
  // false without a model or for a bone the model lacks.
  static bool BoneTransform(const Z_ModelInstance* model, uint32_t bone, const Z_Matrix& objectTransform,
                            Z_Matrix& out);
  // The bone of an owner's model under the owner's transform.
  static bool BonePosition(uint32_t owner, uint32_t bone, Z_Vector& out);
};
