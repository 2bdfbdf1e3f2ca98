#pragma once
#include <cstdint>

#include "ui/ScreenVertex.h"

using HZTEXTURE = uint32_t;

// What consecutive primitives must share to be drawn by one call.
struct ScreenBatchKey {
  HZTEXTURE texture = 0;
  bool translucent = false;
  bool operator==(const ScreenBatchKey& o) const { return texture == o.texture && translucent == o.translucent; }
};

// What the batch needs of a primitive before it emits it: its key, its sizes
// and the triangles or lines it draws.
struct ScreenBatchShape {
  ScreenBatchKey key;
  uint32_t vertexCount = 0, indexCount = 0, triangleCount = 0, lineCount = 0;
};

// Something drawn in screen pixels through the screen-quad batch. The batch
// holds pointers, so a primitive stays put until the next draw; one destroyed
// while queued takes itself out of the queues.
class ScreenPrimitive {
 public:
  ScreenPrimitive() = default;
  ScreenPrimitive(const ScreenPrimitive&) = default;
  ScreenPrimitive& operator=(const ScreenPrimitive&) = default;
  virtual ~ScreenPrimitive();

  // Copies the vertices and writes the indices, each offset by baseIndex.
  virtual void Emit(ScreenVertex* vertices, uint16_t* indices, uint16_t baseIndex) const = 0;
  virtual ScreenBatchKey GetBatchKey() const = 0;
  virtual uint32_t VertexCount() const = 0;
  virtual uint32_t IndexCount() const = 0;
  virtual uint32_t TriangleCount() const { return 0; }
  virtual uint32_t LineCount() const { return 0; }
  virtual bool HasTriangles() const { return false; }
  virtual bool HasLines() const { return false; }
  // All of the above that the batch asks per primitive, in one call; the
  // default gathers them one by one.
  virtual ScreenBatchShape GetBatchShape() const {
    return ScreenBatchShape{GetBatchKey(), VertexCount(), IndexCount(), TriangleCount(), LineCount()};
  }

  // Pixel coordinates to whole pixels toward zero, for any float: values past
  // the 32-bit range (projections near the camera plane) are clamped, NaN is 0.
  static int32_t TruncPixel(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
  }
};
