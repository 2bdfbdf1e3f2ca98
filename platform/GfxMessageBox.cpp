/*
 * Prints the message to stderr before SDL is asked for the box, so it isn't lost without a
 * display.
 */
#include "platform/GfxMessageBox.h"

#include <SDL.h>

#include <cstdio>

namespace platform {

void GfxShowMessageBox(const char* caption, const char* text, GfxWindowHandle owner) {
  std::fprintf(stderr, "%s: %s", caption, text);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, static_cast<SDL_Window*>(owner));
}

}  // namespace platform
