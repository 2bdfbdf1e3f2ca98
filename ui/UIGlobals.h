#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// Interface-wide settings and state that widgets read while they lay out and
// draw: set at start-up or by the screen drawing pass, never per widget.
class UIGlobals {
 public:
  // How labels break their lines: 0 at spaces, 1 anywhere (languages that do
  // not separate words with spaces). Set at start-up from the language.
  static int32_t lineBreakMode;
  // The eye of the renderer's view when the current screen's 3D pass began;
  // scene widgets place themselves relative to it.
  static Z_Vector eyePosition;
  // The camera frame of that view, each normalised: right, up and back (the
  // opposite of the view direction).
  static Z_Vector cameraRight;
  static Z_Vector cameraUp;
  static Z_Vector cameraBack;
};
