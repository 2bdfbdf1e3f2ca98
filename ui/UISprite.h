#pragma once
#include <cstdint>

#include "render/UVAnimationPlayer.h"
#include "ui/UIQuadItem.h"

// A textured, coloured rectangle whose texture and coordinates come from a
// UV animation: images, button faces, backgrounds, carets. Its rectangle is
// kept in fractions of the render size and converted to pixels on change;
// its edges sit on the pixel values themselves (no half-pixel shift).
class UISprite : public UIQuadItem {
 public:
  UISprite() = default;

  // Queued when forced or when the colour is not wholly transparent.
  void Draw(bool force = false);
  // Pixels from the fractions at the current render size.
  void Relayout();
  void SetPosition(float nx, float ny);
  void SetSize(float w, float h);
  void SetWidth(float w);
  void SetHeight(float h);
  void SetZ(float nz);
  void SetColor(const Z_Color& c);
  // A cached UV animation; 0 leaves the player unbound.
  void SetAnimation(uint32_t handle);
  // Keeps the rows from top to bottom (fractions of the picture's height,
  // 0 at its top) of the current picture: a band cut at a view's edge shows
  // the part of its picture that is in view instead of squeezing it whole.
  void CutPicture(float top, float bottom);

  void WriteVertices(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex) const override;
  void WriteVerticesMapped(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex, const int32_t fromRect[4],
                           const int32_t toRect[4]) const override;
  UIBatchState GetBatchState() const override;

  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float pixelX = 0.0f, pixelY = 0.0f;
  float z = 0.0001f;
  float pixelWidth = 0.0f, pixelHeight = 0.0f;
  bool translucent = false;
  bool blend = true;
  bool extra = false;
  UVAnimationPlayer animation;
  // A texture drawn whole while no animation is bound (a picture made at run
  // time, such as a level's preview); the owner keeps it alive.
  uint32_t texture = 0;
  Z_Color color{0xFFFFFFFFu};

 private:
  void UpdateEdges();
  void UpdateTranslucency();
  // The player's current corner coordinates, into a copy of the vertices.
  void CurrentVertices(UIQuadVertex out[4]) const;
};
