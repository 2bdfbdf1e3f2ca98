#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "ui/UIBatchItem.h"

// A batch item of one quad: four vertices in the order bottom left, bottom
// right, top left, top right, drawn as two triangles.
class UIQuadItem : public UIBatchItem {
 public:
  UIQuadItem();

  void WriteVertices(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex) const override;
  void WriteVerticesMapped(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex, const int32_t fromRect[4],
                           const int32_t toRect[4]) const override;

  // Corner texture coordinates in vertex order.
  void SetTexCoords(const float bottomLeft[2], const float bottomRight[2], const float topLeft[2],
                    const float topRight[2]) {
    vertices_[0].u = bottomLeft[0], vertices_[0].v = bottomLeft[1];
    vertices_[1].u = bottomRight[0], vertices_[1].v = bottomRight[1];
    vertices_[2].u = topLeft[0], vertices_[2].v = topLeft[1];
    vertices_[3].u = topRight[0], vertices_[3].v = topRight[1];
  }
  void GetTexCoords(float bottomLeft[2], float bottomRight[2], float topLeft[2], float topRight[2]) const;
  const UIQuadVertex& Vertex(uint32_t i) const { return vertices_[i & 3]; }
  const UIQuadVertex* Vertices() const { return vertices_; }

  // The writers over any four vertices (a sprite writes its current frame's,
  // a glyph quad the ones it makes from its pieces).
  static void WriteQuad(const UIQuadVertex source[4], UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex);
  static void WriteQuadMapped(const UIQuadVertex source[4], UIQuadVertex* vertices, uint16_t* indices,
                              uint16_t baseIndex, const int32_t fromRect[4], const int32_t toRect[4]);

 protected:
  void SetEdges(float left, float top, float right, float bottom) {
    vertices_[0].x = left;
    vertices_[0].y = bottom;
    vertices_[1].x = right;
    vertices_[1].y = bottom;
    vertices_[2].x = left;
    vertices_[2].y = top;
    vertices_[3].x = right;
    vertices_[3].y = top;
  }
  void SetVertexColor(const Z_Color& color) {
    for (UIQuadVertex& v : vertices_) v.color = color.argb;
  }
  void SetVertexZ(float z);

  UIQuadVertex vertices_[4];
};
