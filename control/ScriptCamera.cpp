#include "control/ScriptCamera.h"

uint8_t ScriptCamera::active = 0;
Z_Vector ScriptCamera::eye{0.0f, 0.0f, 0.0f, 1.0f};
