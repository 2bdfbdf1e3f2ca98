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
                    const float topRight[2]);
  void GetTexCoords(float bottomLeft[2], float bottomRight[2], float topLeft[2], float topRight[2]) const;
  const UIQuadVertex& Vertex(uint32_t i) const { return vertices_[i & 3]; }

 protected:
  // The writers over any four vertices (a sprite writes its current frame's).
  static void WriteQuad(const UIQuadVertex source[4], UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex);
  static void WriteQuadMapped(const UIQuadVertex source[4], UIQuadVertex* vertices, uint16_t* indices,
                              uint16_t baseIndex, const int32_t fromRect[4], const int32_t toRect[4]);
  void SetEdges(float left, float top, float right, float bottom);
  void SetVertexColor(const Z_Color& color);
  void SetVertexZ(float z);

  UIQuadVertex vertices_[4];
};
