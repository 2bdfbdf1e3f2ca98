/*
 * Defines the shared view and line-break state; the initial camera looks along +y with z up.
 */
#include "ui/UIGlobals.h"

int32_t UIGlobals::lineBreakMode = 0;
Z_Vector UIGlobals::eyePosition{0.0f, 0.0f, 0.0f, 1.0f};
Z_Vector UIGlobals::cameraRight{1.0f, 0.0f, 0.0f, 1.0f};
Z_Vector UIGlobals::cameraUp{0.0f, 0.0f, 1.0f, 1.0f};
Z_Vector UIGlobals::cameraBack{0.0f, -1.0f, 0.0f, 1.0f};
