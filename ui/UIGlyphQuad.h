#pragma once
#include "ui/UIQuadItem.h"

// One glyph's quad: a pixel rectangle whose edges sit on pixel boundaries
// less half a pixel, so texels map onto pixels one to one.
class UIGlyphQuad : public UIQuadItem {
 public:
  UIGlyphQuad() { glyphQuad_ = true; }
  void SetRect(float x, float y, float width, float height);
  // Inline: every glyph of every run placed goes through here.
  void SetPosition(float nx, float ny) {
    x = nx;
    y = ny;
    Place();
  }
  // As SetPosition, with the top and bottom edges a caller placing a row of
  // quads of one height worked out once for all of them.
  void SetPosition(float nx, float ny, float topEdge, float bottomEdge) {
    x = nx;
    y = ny;
    SetEdges(Edge(x), topEdge, Edge(x + width), bottomEdge);
  }
  // A pixel coordinate truncated toward zero, less half a pixel.
  static float Edge(float v) { return Trunc(v) - 0.5f; }
  void SetColor(const Z_Color& c) {
    color = c;
    SetVertexColor(c);
  }
  UIBatchState GetBatchState() const override { return StateFor(texture); }
  // Every glyph quad's state: only the texture varies.
  static UIBatchState StateFor(HZTEXTURE texture) { return UIBatchState{texture, true, true, false}; }

  // The texture first: the batch state then shares the vertices' cache lines.
  HZTEXTURE texture = 0;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  Z_Color color{0xFFFFFFFFu};

 private:
  // Toward zero; values too large to carry a fraction stay as they are (kept
  // off the library call).
  static float Trunc(float v) { return (v < 0.0f ? -v : v) < 8388608.0f ? float(int32_t(v)) : v; }
  void Place() { SetEdges(Edge(x), Edge(y), Edge(x + width), Edge(y + height)); }
};
