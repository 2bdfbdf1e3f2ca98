#pragma once
#include "platform/GfxTypes.h"

namespace platform {

// A message box with an OK button, owned by `owner` when given. Returns at
// once when no display can show one.
void GfxShowMessageBox(const char* caption, const char* text, GfxWindowHandle owner);

}  // namespace platform
