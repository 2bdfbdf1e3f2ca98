#include "platform/GfxWindow.h"

#include <SDL.h>

#include "platform/GfxGLDevice.h"

namespace platform {

GfxWindowHandle GfxCreateWindow(const char* title, int width, int height, bool visible) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  // The surface format is chosen with the window, so the GL attributes come first.
  GfxGLDevice::SetContextAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  SDL_Window* w = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!w) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return w;
}

void GfxDestroyWindow(GfxWindowHandle window) {
  if (!window) return;
  SDL_DestroyWindow(static_cast<SDL_Window*>(window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace platform
