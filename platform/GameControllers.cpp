/*
 * Opens up to four joysticks through SDL and keeps their handles, axis counts and button counts in
 * one function-local static that the methods share. Open begins with Close, so a second call
 * replaces the earlier set instead of adding to it. The count queries answer from the saved
 * numbers without asking SDL.
 */
#include "platform/GameControllers.h"

#include <SDL.h>

namespace platform {
namespace {

constexpr uint32_t kMax = 4;

struct Controllers {
  SDL_Joystick* devices[kMax] = {};
  uint32_t axes[kMax] = {}, buttons[kMax] = {};
  uint32_t count = 0;
  bool started = false;
};

Controllers& C() {
  static Controllers c;
  return c;
}

}  // namespace

uint32_t GameControllers::Open(uint32_t max) {
  Close();
  Controllers& c = C();
  if (max > kMax) max = kMax;
  if (max == 0 || SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
  c.started = true;
  // Their events would only fill the queue: nothing reads them.
  SDL_JoystickEventState(SDL_IGNORE);
  const int attached = SDL_NumJoysticks();
  for (int i = 0; i < attached && c.count < max; ++i) {
    SDL_Joystick* j = SDL_JoystickOpen(i);
    // A device that does not open is skipped without using a slot, so the filled slots stay
    // contiguous from 0.
    if (!j) continue;
    const int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j);
    c.devices[c.count] = j;
    c.axes[c.count] = axes > 0 ? uint32_t(axes) : 0;
    c.buttons[c.count] = buttons > 0 ? uint32_t(buttons) : 0;
    ++c.count;
  }
  return c.count;
}

void GameControllers::Close() {
  Controllers& c = C();
  for (uint32_t i = 0; i < c.count; ++i) SDL_JoystickClose(c.devices[i]);
  if (c.started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  c = Controllers{};
}

uint32_t GameControllers::Count() { return C().count; }
uint32_t GameControllers::AxisCount(uint32_t i) { return i < C().count ? C().axes[i] : 0; }
uint32_t GameControllers::ButtonCount(uint32_t i) { return i < C().count ? C().buttons[i] : 0; }

}  // namespace platform
