#include "control/ScriptCamera.h"

uint8_t ScriptCamera::active = 0;
Z_Vector ScriptCamera::eye{0.0f, 0.0f, 0.0f, 1.0f};
Z_Vector ScriptCamera::target{0.0f, 0.0f, 0.0f, 1.0f};

void ScriptCamera::GetViewDirection(Z_Vector& up, Z_Vector& direction) {
  up = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
  direction = Z_Vector{target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f};
  direction.Normalize();
}
