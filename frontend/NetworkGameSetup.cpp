/*
 * Gives the screens one way to the game's setup: reads and writes go to installed functions, or to
 * a single static copy while those are null. Set takes the whole struct, so changing one field
 * means Get, edit, Set.
 */
#include "frontend/NetworkGameSetup.h"

void (*NetworkGameSetup::read)(NetworkGameSetup& out) = nullptr;
void (*NetworkGameSetup::write)(const NetworkGameSetup& in) = nullptr;
void (*NetworkGameSetup::resetSlots)() = nullptr;
void (*NetworkGameSetup::takeHostSlot)() = nullptr;

NetworkGameSetup& NetworkGameSetup::Held() {
  static NetworkGameSetup held;
  return held;
}

NetworkGameSetup NetworkGameSetup::Get() {
  if (!read) return Held();
  NetworkGameSetup out;
  read(out);
  return out;
}

void NetworkGameSetup::Set(const NetworkGameSetup& setup) {
  if (write) write(setup);
  else Held() = setup;
}

void NetworkGameSetup::ResetSlots() {
  if (resetSlots) resetSlots();
}

void NetworkGameSetup::TakeHostSlot() {
  if (takeHostSlot) takeHostSlot();
}

Z_String NetworkGameSetup::Cut(const Z_String& text) {
  Z_String out = text;
  // A text of 31 characters passes whole; one of 32 loses its last.
  if (out.GetLength() > kNameLength) out.Substring(0, kNameLength);
  return out;
}
