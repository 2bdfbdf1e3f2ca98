#pragma once
#include <cstdint>

using HZTEXTURE = uint32_t;

// What must match for queued interface quads to share one draw call.
struct UIBatchState {
  HZTEXTURE texture = 0;
  bool translucent = false;
  bool blend = false;
  bool extra = false;

  bool operator==(const UIBatchState& o) const {
    return texture == o.texture && translucent == o.translucent && blend == o.blend && extra == o.extra;
  }
  bool operator!=(const UIBatchState& o) const { return !(*this == o); }
};

// The interface quad batch's vertex: a pre-transformed position, a packed
// ARGB colour and one texture coordinate pair (28 bytes).
struct UIQuadVertex {
  float x = 0.0f, y = 0.0f, z = 0.0001f;
  float rhw = 1.0000009f;  // the float with bits 0x3F800008
  uint32_t color = 0xFFFFFFFFu;
  float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(UIQuadVertex) == 28, "the batch's vertex stride");

// Anything drawn through the interface quad batch: it writes its vertices
// and indices at the batch's current position and says which state it needs.
class UIBatchItem {
 public:
  virtual ~UIBatchItem() = default;
  virtual void WriteVertices(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex) const = 0;
  // As WriteVertices, with every pixel position moved from the rectangle
  // from {left, top, right, bottom} onto the rectangle to.
  virtual void WriteVerticesMapped(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex,
                                   const int32_t fromRect[4], const int32_t toRect[4]) const = 0;
  virtual UIBatchState GetBatchState() const = 0;
  virtual uint32_t GetVertexCount() const { return 4; }
  virtual uint32_t GetIndexCount() const { return 6; }
  virtual uint32_t GetPrimitiveCount() const { return 2; }

  // A glyph's quad, whose state and vertices the batch reads itself: a full
  // screen of text is thousands of them, each otherwise a few calls.
  bool IsGlyphQuad() const { return glyphQuad_; }

 protected:
  bool glyphQuad_ = false;
};
