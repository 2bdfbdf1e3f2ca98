#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "ui/UIBatchItem.h"

// One glyph's quad: a pixel rectangle whose edges sit on pixel boundaries
// less half a pixel, so texels map onto pixels one to one, an upright
// texture rectangle and one colour.
//
// A full screen of text is thousands of these, and the batch reads every one
// of them each frame, so a quad holds only what its four vertices are made
// of: 64 bytes laid out as four of the seven 16-byte pieces the vertices
// fill (bottom left, bottom right, top left, top right, 28 bytes each), from
// which the other three are shuffled together (UIGlyphVertices.h). Where the
// glyph stands before rounding is its text run's business.
class UIGlyphQuad : public UIBatchItem {
 public:
  UIGlyphQuad();

  void WriteVertices(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex) const override;
  void WriteVerticesMapped(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex, const int32_t fromRect[4],
                           const int32_t toRect[4]) const override;
  UIBatchState GetBatchState() const override { return StateFor(texture); }
  // Every glyph quad's state: only the texture varies.
  static UIBatchState StateFor(HZTEXTURE texture) { return UIBatchState{texture, true, true, false}; }

  // The edges of the pixel rectangle at x, y of width by height.
  void SetRect(float x, float y, float width, float height) {
    SetEdges(Edge(x), Edge(y), Edge(x + width), Edge(y + height));
  }
  void SetEdges(float left, float top, float right, float bottom) {
    p_[kLeft] = p_[kLeft2] = left;
    p_[kTop] = p_[kTop2] = top;
    p_[kRight] = p_[kRight2] = right;
    p_[kBottom] = bottom;
  }
  // A pixel coordinate truncated toward zero, less half a pixel.
  static float Edge(float v) { return Trunc(v) - 0.5f; }
  void SetColor(const Z_Color& c);
  void SetTexRect(float uLeft, float vTop, float uRight, float vBottom) {
    p_[kULeft] = uLeft;
    p_[kVTop] = vTop;
    p_[kURight] = uRight;
    p_[kVBottom] = p_[kVBottom2] = vBottom;
  }
  float ULeft() const { return p_[kULeft]; }
  float VTop() const { return p_[kVTop]; }
  float URight() const { return p_[kURight]; }
  float VBottom() const { return p_[kVBottom]; }
  // Corner texture coordinates in vertex order.
  void GetTexCoords(float bottomLeft[2], float bottomRight[2], float topLeft[2], float topRight[2]) const;
  // Vertex i (bottom left, bottom right, top left, top right) as the batch writes it.
  UIQuadVertex Vertex(uint32_t i) const;
  // The 64 bytes the vertices are made of, for the batch's writer.
  const float* Pieces() const { return p_; }

  HZTEXTURE texture = 0;

 private:
  // Where each value sits among the pieces: {left, bottom, z, rhw},
  // {colour, u left, v bottom, right}, {u right, v bottom, left, top},
  // {v top, right, top, z}. Values that occur twice are kept in both places.
  enum : uint32_t {
    kLeft = 0, kBottom = 1, kZ = 2, kRhw = 3, kColor = 4, kULeft = 5, kVBottom = 6, kRight = 7,
    kURight = 8, kVBottom2 = 9, kLeft2 = 10, kTop = 11, kVTop = 12, kRight2 = 13, kTop2 = 14, kZ2 = 15
  };
  // Toward zero; values too large to carry a fraction stay as they are (kept
  // off the library call).
  static float Trunc(float v) { return (v < 0.0f ? -v : v) < 8388608.0f ? float(int32_t(v)) : v; }

  alignas(16) float p_[16];
};
