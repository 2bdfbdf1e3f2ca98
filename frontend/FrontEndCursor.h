#pragma once
#include <cstdint>

class UICursorSprite;

// The mouse pointer of the front end, while no battle cursor is active:
// cursor kCursor of the cursor cache on a sprite in front of everything,
// following the mouse. One for the whole program.
class FrontEndCursor {
 public:
  static constexpr uint32_t kCursor = 54;

  // Takes the cursor from the cache and binds it (false when it cannot be
  // had; the cursor then stays away). A second Create keeps the first.
  static bool Create();
  // Unbinds the sprite and gives the cursor back.
  static void Release();
  static bool IsCreated();
  // Unless hidden: the sprite takes the mouse position (the window's last
  // one, 0,0 before the mouse was seen) and its animation the tick count
  // now. The animation follows the clock, so a frame that updates twice
  // plays no faster.
  static void Update(uint32_t now);
  // Queues the sprite for this frame's interface batch unless hidden.
  static void Draw();
  static void SetHidden(bool hidden);
  static bool IsHidden();
  static const UICursorSprite& Sprite();
};
