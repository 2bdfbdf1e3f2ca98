#pragma once
#include "foundation/Z_Color.h"
#include "ui/ScreenPrimitive.h"

// A textured (or untextured) screen rectangle: vertices bottom-left,
// bottom-right, top-left, top-right, edges on whole pixels less half a pixel.
class ScreenQuad : public ScreenPrimitive {
 public:
  // Queues a primitive on the global screen-quad batch: triangles, else
  // lines, else nothing.
  static void Queue(const ScreenPrimitive* primitive);

  // uvCorners: four (u, v) pairs in vertex order; none gives the whole texture upright.
  void SetRect(float x, float y, float width, float height, const float (*uvCorners)[2] = nullptr);
  void SetRectKeepUVs(float x, float y, float width, float height);
  void SetColor(const Z_Color& color);

  void Emit(ScreenVertex* vertices, uint16_t* indices, uint16_t baseIndex) const override;
  ScreenBatchKey GetBatchKey() const override { return ScreenBatchKey{texture, translucent}; }
  uint32_t VertexCount() const override { return 4; }
  uint32_t IndexCount() const override { return 6; }
  uint32_t TriangleCount() const override { return 2; }
  bool HasTriangles() const override { return true; }
  ScreenBatchShape GetBatchShape() const override { return ScreenBatchShape{{texture, translucent}, 4, 6, 2, 0}; }

  ScreenVertex vertices[4];
  HZTEXTURE texture = 0;  // set by the owner; none draws untextured
  bool translucent = false;

 protected:
  static void EmitQuad(const ScreenVertex (&quad)[4], ScreenVertex* out, uint16_t* indices, uint16_t baseIndex);
};
