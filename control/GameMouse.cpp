#include "control/GameMouse.h"

int32_t GameMouse::mode = 0;
