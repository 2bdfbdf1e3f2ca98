#include "platform/AppWindow.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

#include "platform/GfxGLDevice.h"

namespace platform {
namespace {

SDL_Window* gWindow = nullptr;
bool gVideoUp = false;
std::atomic<int> gCloseRequests{0};

void OnCloseSignal(int) { gCloseRequests.fetch_add(1); }

bool TakeCloseRequest(AppMessage& out) {
  int n = gCloseRequests.load();
  while (n > 0) {
    if (gCloseRequests.compare_exchange_weak(n, n - 1)) {
      out.kind = AppMessageKind::Close;
      out.key = 0;
      return true;
    }
  }
  return false;
}

bool Translate(const SDL_Event& e, AppMessage& out) {
  out.key = 0;
  switch (e.type) {
    case SDL_QUIT:
      out.kind = AppMessageKind::Close;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.kind = AppMessageKind::Close;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.kind = AppMessageKind::Activate;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.kind = AppMessageKind::Deactivate;
      else out.kind = AppMessageKind::Other;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = e.type == SDL_KEYDOWN ? AppMessageKind::KeyDown : AppMessageKind::KeyUp;
      out.key = AppWindow::KeyCodeFromScancode(e.key.keysym.scancode);
      return true;
    default:
      out.kind = AppMessageKind::Other;
      return true;
  }
}

}  // namespace

void* AppWindow::Create(const char* title, int width, int height) {
  if (gWindow) return gWindow;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
  gVideoUp = true;
  // SDL installs its own SIGINT/SIGTERM handlers with SDL_INIT_EVENTS; ours take over.
  InstallCloseSignals();
  // The GL device's context needs its attributes in force when the window is made.
  GfxGLDevice::SetContextAttributes();
  gWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  if (!gWindow) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    gVideoUp = false;
  }
  return gWindow;
}

void AppWindow::Destroy() {
  if (gWindow) SDL_DestroyWindow(gWindow);
  gWindow = nullptr;
  if (gVideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  gVideoUp = false;
}

void* AppWindow::Handle() { return gWindow; }

bool AppWindow::PeekMessage(AppMessage& out) {
  if (TakeCloseRequest(out)) return true;
  if (!gVideoUp) return false;
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return false;
  return Translate(e, out);
}

bool AppWindow::WaitMessage(AppMessage& out) {
  for (;;) {
    if (TakeCloseRequest(out)) return true;
    if (!gVideoUp) {
      SDL_Delay(50);
      continue;
    }
    SDL_Event e;
    // A short timeout so that a signal's close request is seen promptly.
    if (SDL_WaitEventTimeout(&e, 50)) return Translate(e, out);
  }
}

void AppWindow::InstallCloseSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void AppWindow::RequestClose() { gCloseRequests.fetch_add(1); }

void AppWindow::SetScreenSaverEnabled(bool enabled) {
  if (!gVideoUp) return;
  if (enabled) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

void AppWindow::ShowCursor(bool shown) {
  if (gVideoUp) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void AppWindow::ConfineCursor(bool confined) {
  if (gWindow) SDL_SetWindowGrab(gWindow, confined ? SDL_TRUE : SDL_FALSE);
}

void AppWindow::GetScreenSize(int& width, int& height) {
  width = 1024;
  height = 768;
  SDL_DisplayMode mode;
  if (gVideoUp && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    width = mode.w;
    height = mode.h;
  }
}

uint32_t AppWindow::KeyCodeFromScancode(int scancode) {
  // The engine numbers keys as the PC keyboard's set-1 scan codes.
  static const struct {
    int sdl;
    uint8_t key;
  } kMap[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},  {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},      {SDL_SCANCODE_F2, 0x3C},     {SDL_SCANCODE_F3, 0x3D},
      {SDL_SCANCODE_F4, 0x3E},      {SDL_SCANCODE_F5, 0x3F},     {SDL_SCANCODE_F6, 0x40},
      {SDL_SCANCODE_F7, 0x41},      {SDL_SCANCODE_F8, 0x42},     {SDL_SCANCODE_F9, 0x43},
      {SDL_SCANCODE_F10, 0x44},     {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x9D},   {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_LALT, 0x38},    {SDL_SCANCODE_RALT, 0xB8},
  };
  for (const auto& m : kMap)
    if (m.sdl == scancode) return m.key;
  return 0;
}

}  // namespace platform
