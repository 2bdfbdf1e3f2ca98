#include "control/Input.h"

uint8_t Input::up = 0;
uint8_t Input::keys[256] = {};
uint8_t Input::screenshotRequested = 0;
uint8_t Input::paused = 0;

bool Input::Init(void*, int32_t) {
  up = 1;
  for (uint8_t& k : keys) k = 0;
  return true;
}

void Input::Shutdown() { up = 0; }

bool Input::HandleKey(uint32_t key, bool down) {
  if (key > 255) return true;
  keys[key] = down ? 1 : 0;
  if (down && (key == 0xB7 || key == 0x58)) screenshotRequested = 1;
  return true;
}
