#pragma once
#include "ui/UIQuadItem.h"

// One glyph's quad: a pixel rectangle whose edges sit on pixel boundaries
// less half a pixel, so texels map onto pixels one to one.
class UIGlyphQuad : public UIQuadItem {
 public:
  void SetRect(float x, float y, float width, float height);
  void SetPosition(float x, float y);
  void SetColor(const Z_Color& color);
  UIBatchState GetBatchState() const override { return UIBatchState{texture, true, true, false}; }

  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  Z_Color color{0xFFFFFFFFu};
  HZTEXTURE texture = 0;

 private:
  void Place();
};
