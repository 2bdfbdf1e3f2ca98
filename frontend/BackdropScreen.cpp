#include "frontend/BackdropScreen.h"

void (*BackdropScreen::weatherOnHook)() = nullptr;
void (*BackdropScreen::lightningHook)() = nullptr;

BackdropScreen& BackdropScreen::Instance() {
  static BackdropScreen screen;
  return screen;
}

bool BackdropScreen::Create(int32_t index) {
  if (!UIScreen::Create(index)) return false;
  if (weatherOnHook) weatherOnHook();
  return true;
}

void BackdropScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  if (!started_) {
    started_ = true;
    nextStrike_ = now + kFirstStrikeMs;
  }
  // The strike is due once now has passed it.
  if (int32_t(now - nextStrike_) <= 0) return;
  if (lightningHook) lightningHook();
  // Draws of 0..32767, as the strike gaps were always spread.
  nextStrike_ = now + kMinGapMs + (random_.Next() & 0x7FFFu) % kGapSpreadMs;
}
