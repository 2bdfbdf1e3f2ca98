#pragma once
#include <cstdint>

// The attached game controllers: opened and counted so that they are held
// while the game runs; nothing reads them.
namespace platform {

class GameControllers {
 public:
  // Opens up to max attached controllers; the count opened (0 when the
  // system offers none or the joystick layer cannot start).
  static uint32_t Open(uint32_t max);
  static void Close();
  static uint32_t Count();
  // Axes and buttons of controller i (0 past the count).
  static uint32_t AxisCount(uint32_t i);
  static uint32_t ButtonCount(uint32_t i);
};

}  // namespace platform
