/*
 * Reports an error to the installed hook or, without one, to the debug output and, where there is
 * a display, to a modal SDL box.
 */
#include "platform/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/Debugger.h"

namespace platform {
namespace {

std::atomic<MessageBoxHook> g_hook{nullptr};

}  // namespace

bool DisplayAvailable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x11 && *x11) || (wayland && *wayland);
}

void ShowErrorBox(const char* caption, const char* text) {
  if (!caption) caption = "";
  if (!text) text = "";
  // Loaded once, so that a hook cleared by another thread cannot turn null between the test and
  // the call.
  MessageBoxHook hook = g_hook.load();
  if (hook) {
    hook(caption, text);
    return;
  }
  DebugOutput(caption);
  DebugOutput(": ");
  DebugOutput(text);
  size_t len = std::strlen(text);
  if (len == 0 || text[len - 1] != '\n') DebugOutput("\n");
  if (DisplayAvailable()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

void SetMessageBoxHook(MessageBoxHook hook) { g_hook.store(hook); }

}  // namespace platform
