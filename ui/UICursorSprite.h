#pragma once
#include <cstdint>

#include "ui/UISprite.h"

struct CursorRecord;

// The mouse pointer drawn as a sprite: a cursor record gives the picture,
// size and click point, and the sprite is moved so that the click point lies
// on the pointer. The holder advances the sprite's animation and draws it.
class UICursorSprite {
 public:
  UICursorSprite() { sprite.extra = true; }
  ~UICursorSprite() { Unbind(); }
  UICursorSprite(const UICursorSprite&) = delete;
  UICursorSprite& operator=(const UICursorSprite&) = delete;

  // Unbinds, then takes the record of a cursor cache handle; false for none.
  bool Bind(uint32_t cursorHandle);
  // Gives back the animation; the cursor handle stays its holder's to release.
  void Unbind();
  void SetAnimationIndex(int32_t index);
  // Pointer position in fractions of the screen.
  void SetPosition(float nx, float ny);
  void SetPixelPosition(float px, float py);
  void SetDepth(float z) { sprite.SetZ(z); }
  void Relayout() { sprite.Relayout(); }
  const CursorRecord* GetRecord() const;

  uint32_t cursor = 0;
  UISprite sprite;
  uint32_t animation = 0;
  int32_t animationIndex = -1;
  float x = 0.0f, y = 0.0f;
  bool bound = true;
};
