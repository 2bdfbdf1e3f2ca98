#pragma once
#include "render/UVAnimationPlayer.h"
#include "ui/ScreenQuad.h"

// A screen quad whose texture and texture coordinates come from a UV
// animation's player (status icons, interface pictures).
class AnimatedScreenQuad : public ScreenQuad {
 public:
  // Binds the player afresh (0 unbinds it).
  // UV animations carry no translucency of their own: the colour's alpha
  // (SetColor) decides.
  void SetAnimation(uint32_t uvAnimation);

  void Emit(ScreenVertex* vertices, uint16_t* indices, uint16_t baseIndex) const override;
  ScreenBatchKey GetBatchKey() const override;
  ScreenBatchShape GetBatchShape() const override { return ScreenBatchShape{GetBatchKey(), 4, 6, 2, 0}; }

  UVAnimationPlayer player;
};
