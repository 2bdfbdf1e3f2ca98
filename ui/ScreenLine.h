#pragma once
#include "foundation/Z_Color.h"
#include "ui/ScreenPrimitive.h"

// A one-pixel line between two screen points, drawn in the line pass.
class ScreenLine : public ScreenPrimitive {
 public:
  // The end points as given: no rounding, no half-pixel offset.
  void SetPoints(float x1, float y1, float x2, float y2);
  void SetColor(const Z_Color& color);

  void Emit(ScreenVertex* vertices, uint16_t* indices, uint16_t baseIndex) const override;
  ScreenBatchKey GetBatchKey() const override { return ScreenBatchKey{0, translucent}; }
  uint32_t VertexCount() const override { return 2; }
  uint32_t IndexCount() const override { return 2; }
  uint32_t LineCount() const override { return 1; }
  bool HasLines() const override { return true; }

  ScreenVertex vertices[2];
  bool translucent = false;
};
