#pragma once
#include "foundation/Z_Vector.h"

struct Z_Matrix;

// The world axes a particle is drawn in: flat geometry spans right (local x)
// and up (local z) and faces along normal (local y). Built once per particle
// per draw from the camera or a direction.
struct EffectDrawFrame {
  Z_Vector right{1.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector normal{0.0f, 1.0f, 0.0f, 0.0f};
  Z_Vector up{0.0f, 0.0f, 1.0f, 0.0f};

  // Local y along the direction (the Y axis when it is zero), right-handed.
  static EffectDrawFrame Facing(const Z_Vector& direction);
  // The view plane: right and up of the camera, facing back at it.
  static EffectDrawFrame CameraFacing(const Z_Vector& cameraRight, const Z_Vector& cameraUp,
                                      const Z_Vector& cameraForward) {
    EffectDrawFrame f;
    f.right = Z_Vector{cameraRight.x, cameraRight.y, cameraRight.z, 0.0f};
    f.up = Z_Vector{cameraUp.x, cameraUp.y, cameraUp.z, 0.0f};
    f.normal = Z_Vector{cameraForward.x * -1.0f, cameraForward.y * -1.0f, cameraForward.z * -1.0f, 0.0f};
    return f;
  }
  // Up along the axis, turned about it to face the eye as far as it allows.
  static EffectDrawFrame AlongAxis(const Z_Vector& axis, const Z_Vector& toEye, const Z_Vector& cameraRight);

  // Turns right and up about the normal by an angle (radians).
  void TurnInPlane(float angle) {
    if (angle != 0.0f) TurnInPlaneBy(angle);
  }
  // Turns right and normal about up by an angle (radians).
  void TurnAboutUp(float angle) {
    if (angle != 0.0f) TurnAboutUpBy(angle);
  }
  // The point at local (x, 0, z) around a centre (inline: four per sprite).
  Z_Vector Point(const Z_Vector& centre, float x, float z) const {
    return Z_Vector{centre.x + right.x * x + up.x * z, centre.y + right.y * x + up.y * z,
                    centre.z + right.z * x + up.z * z, 1.0f};
  }
  // Rows right, normal, up scaled by scale, moved to position.
  void ToMatrix(const Z_Vector& position, float scale, Z_Matrix& out) const;

  // a x b, right-handed.
  static Z_Vector CrossOf(const Z_Vector& a, const Z_Vector& b);
  // The unit vector, or fallback when v is (nearly) zero.
  static Z_Vector UnitOr(const Z_Vector& v, const Z_Vector& fallback);

 private:
  // The turns by a non-zero angle (most particles are not turned).
  void TurnInPlaneBy(float angle);
  void TurnAboutUpBy(float angle);
};
