/*
 * Draws a quad with its player's current texture coordinates, and batches it under the player's
 * texture, or under 0 while no animation is bound.
 */
#include "ui/AnimatedScreenQuad.h"

void AnimatedScreenQuad::SetAnimation(uint32_t uvAnimation) {
  if (uvAnimation) player.SetAnimation(uvAnimation);
  else player.Reset();
}

void AnimatedScreenQuad::Emit(ScreenVertex* out, uint16_t* indices, uint16_t baseIndex) const {
  ScreenVertex current[4];
  // Emit is const, so animated coordinates go into a copy.
  for (int i = 0; i < 4; ++i) current[i] = vertices[i];
  if (player.GetAnimation()) {
    const float(&uv)[4][2] = player.UVs();
    for (int i = 0; i < 4; ++i) {
      current[i].u = uv[i][0];
      current[i].v = uv[i][1];
    }
  }
  EmitQuad(current, out, indices, baseIndex);
}

ScreenBatchKey AnimatedScreenQuad::GetBatchKey() const {
  return ScreenBatchKey{player.GetAnimation() ? player.GetTexture() : 0, translucent};
}
