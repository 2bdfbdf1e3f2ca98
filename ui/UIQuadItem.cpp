#include "ui/UIQuadItem.h"

#include <cmath>
#include <cstring>

namespace {

// Stored one by one: gathering them in a local array first made the compiler
// build the words on the stack and read them straight back, a stall per quad.
void WriteIndices(uint16_t* indices, uint16_t b) {
  indices[0] = b;
  indices[1] = indices[3] = uint16_t(b + 1);
  indices[2] = indices[5] = uint16_t(b + 2);
  indices[4] = uint16_t(b + 3);
}

// p moved from [from0, from1] onto [to0, to1], truncated; an empty source
// span leaves the target's start.
float Map(float p, int32_t from0, int32_t from1, int32_t to0, int32_t to1) {
  const float span = float(from1 - from0);
  if (span == 0.0f) return float(to0);
  return std::trunc((p - float(from0)) / span * float(to1 - to0)) + float(to0);
}

}  // namespace

UIQuadItem::UIQuadItem() {
  const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    vertices_[i].u = uv[i][0];
    vertices_[i].v = uv[i][1];
  }
}

void UIQuadItem::WriteVertices(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex) const {
  WriteQuad(vertices_, vertices, indices, baseIndex);
}

void UIQuadItem::WriteVerticesMapped(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex,
                                     const int32_t from[4], const int32_t to[4]) const {
  WriteQuadMapped(vertices_, vertices, indices, baseIndex, from, to);
}

void UIQuadItem::WriteQuad(const UIQuadVertex source[4], UIQuadVertex* vertices, uint16_t* indices,
                           uint16_t baseIndex) {
  std::memcpy(vertices, source, 4 * sizeof(UIQuadVertex));
  WriteIndices(indices, baseIndex);
}

void UIQuadItem::WriteQuadMapped(const UIQuadVertex source[4], UIQuadVertex* vertices, uint16_t* indices,
                                 uint16_t baseIndex, const int32_t from[4], const int32_t to[4]) {
  for (int i = 0; i < 4; ++i) {
    vertices[i] = source[i];
    vertices[i].x = Map(source[i].x, from[0], from[2], to[0], to[2]);
    vertices[i].y = Map(source[i].y, from[1], from[3], to[1], to[3]);
  }
  WriteIndices(indices, baseIndex);
}

void UIQuadItem::GetTexCoords(float bl[2], float br[2], float tl[2], float tr[2]) const {
  float* c[4] = {bl, br, tl, tr};
  for (int i = 0; i < 4; ++i) {
    c[i][0] = vertices_[i].u;
    c[i][1] = vertices_[i].v;
  }
}

void UIQuadItem::SetVertexZ(float z) {
  for (UIQuadVertex& v : vertices_) v.z = z;
}
