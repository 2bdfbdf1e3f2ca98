/*
 * Keeps an array of textured walls sorted by falling inset, and one vertex buffer that mirrors it
 * slot for slot. A new box takes its texture in LoadedTexture and its slot in Place, then
 * RebuildVertexBuffer writes the geometry. Draw finds a box's vertices from its slot alone, so a
 * change of order needs a rebuild before the next Draw. All state is static, and a nonzero texture
 * handle in a slot is one use the list must give back.
 */
#include "hud/MatteBoxList.h"

#include <cmath>
#include <cstring>

#include "foundation/Z_Matrix.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

MatteBoxList::Services MatteBoxList::services;
MatteBox MatteBoxList::boxes_[MatteBoxList::kMaxBoxes];
uint32_t MatteBoxList::count_ = 0;
HZMATERIAL MatteBoxList::material_ = 0;
HZVERTEXBUFFER MatteBoxList::vertexBuffer_ = 0;

namespace {

HZTEXTURE MatteTexture(int32_t index) {
  if (index < 0) return 0;
  return Z_TextureManager::GetIndexedTexture(index);
}

void MatteWorldSize(float& width, float& height) {
  width = height = 0.0f;
  if (MatteBoxList::services.worldSize) MatteBoxList::services.worldSize(width, height);
}

constexpr uint32_t kMatteWhite = 0xFFFFFFFFu;

}  // namespace

bool MatteBoxList::Init() {
  // A repeated Init deletes the earlier material first, so its handle is not lost.
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  material_ = Z_MaterialManager::CreateMaterial();
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!m) {
    material_ = 0;
    Clear();
    return false;
  }
  // The walls take their colour from the vertices.
  m->diffuseSource = 1;
  Clear();
  return true;
}

void MatteBoxList::Shutdown() {
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  material_ = 0;
  Clear();
}

void MatteBoxList::ReleaseBuffer() {
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  vertexBuffer_ = 0;
}

void MatteBoxList::Clear() {
  for (MatteBox& box : boxes_) {
    // The loop covers unused slots too: they hold texture 0 and are skipped, as are boxes already
    // emptied by ReleaseTextures.
    if (box.texture) Z_TextureManager::ReleaseTexture(box.texture);
    box = MatteBox{};
  }
  count_ = 0;
  ReleaseBuffer();
}

// Walks the band's corners with u growing by wall length / textureLength, which must not be 0. For
// a 100 x 50 world, inset 10 and length 20, side is 3.5 and across 6, so u runs 0, 3.5, 9.5, 13,
// 19. The fifth corner repeats the first position with its own u; sharing the first corner's
// vertices would run the texture backwards along the last wall.
void MatteBoxList::BoxVertices(const MatteBox& box, float w, float h, float out[kVerticesPerBox][5]) {
  const float d = box.inset, b = box.bottomHeight, t = box.topHeight, l = box.textureLength;
  const float side = (h + 2.0f * d) / l, across = (w + 2.0f * d) / l;
  const float corners[5][3] = {
      {-d, -d, 0.0f}, {-d, h + d, side}, {w + d, h + d, side + across}, {w + d, -d, 2.0f * side + across},
      {-d, -d, 2.0f * side + 2.0f * across}};
  for (uint32_t c = 0; c < 5; ++c) {
    for (uint32_t k = 0; k < 2; ++k) {
      float* v = out[2 * c + k];
      v[0] = corners[c][0];
      v[1] = corners[c][1];
      v[2] = k == 0 ? b : t;
      v[3] = corners[c][2];
      v[4] = k == 0 ? 1.0f : 0.0f;
    }
  }
}

bool MatteBoxList::RebuildVertexBuffer() {
  ReleaseBuffer();
  if (count_ == 0) return true;
  // Every box has its 10 vertices at 10 x its place, shown or not, so that
  // Draw finds each box where it was built whatever the visible flags say.
  const uint32_t vertices = count_ * kVerticesPerBox;
  vertexBuffer_ = Z_VertexBufferManager::CreateStatic(vertices, kVertexFormat, kStride, true);
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  if (!vb) {
    ReleaseBuffer();
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(vb->Lock(0, 0, vertices));
  if (!bytes) {
    ReleaseBuffer();
    return false;
  }
  float w = 0.0f, h = 0.0f;
  // The world's size is read only here, so a later change of size moves no wall until the next
  // rebuild.
  MatteWorldSize(w, h);
  for (uint32_t i = 0; i < count_; ++i) {
    float v[kVerticesPerBox][5];
    BoxVertices(boxes_[i], w, h, v);
    for (uint32_t k = 0; k < kVerticesPerBox; ++k) {
      uint8_t* out = bytes + (i * kVerticesPerBox + k) * kStride;
      std::memcpy(out, &v[k][0], 3 * sizeof(float));
      std::memcpy(out + 12, &kMatteWhite, sizeof kMatteWhite);
      std::memcpy(out + 16, &v[k][3], 2 * sizeof(float));
    }
  }
  vb->Unlock();
  return true;
}

bool MatteBoxList::Place(const MatteBox& box, uint32_t& at) {
  if (count_ >= kMaxBoxes || !box.texture) return false;
  at = count_;
  // The order is falling: with insets 30, 20, 10, a new 25 stops at slot 1. An equal inset would
  // stand before the first smaller one, so stopping there misses no duplicate.
  for (uint32_t i = 0; i < count_; ++i) {
    if (boxes_[i].inset == box.inset) return false;
    if (boxes_[i].inset < box.inset) {
      at = i;
      break;
    }
  }
  // Shifting from the back copies each box before its slot is overwritten; the handles move
  // without a use taken or released.
  for (uint32_t i = count_; i > at; --i) boxes_[i] = boxes_[i - 1];
  boxes_[at] = box;
  ++count_;
  return true;
}

bool MatteBoxList::Insert(const MatteBox& box) {
  uint32_t at = 0;
  if (!Place(box, at)) return false;
  if (RebuildVertexBuffer()) return true;
  // The buffer must hold every listed box: the new one goes again and the
  // others are built anew.
  for (uint32_t i = at; i + 1 < count_; ++i) boxes_[i] = boxes_[i + 1];
  --count_;
  // The vacated slot still holds a copy of a moved or refused box; left there, Clear would release
  // that texture once too often.
  boxes_[count_] = MatteBox{};
  RebuildVertexBuffer();
  return false;
}

HZTEXTURE MatteBoxList::LoadedTexture(const MatteBox& loaded) {
  // A length of 0 or less would divide the strip's u by zero; NaN fails too.
  // An inset or height that is not a number would place no wall and sort
  // nowhere (and a saved game holding it would not load).
  if (count_ >= kMaxBoxes || !(loaded.textureLength > 0.0f)) return 0;
  if (!std::isfinite(loaded.inset) || !std::isfinite(loaded.topHeight) || !std::isfinite(loaded.bottomHeight))
    return 0;
  return MatteTexture(loaded.textureIndex);
}

bool MatteBoxList::AddLoaded(const MatteBox& loaded) {
  MatteBox box = loaded;
  box.texture = LoadedTexture(loaded);
  if (!box.texture) return false;
  if (Insert(box)) return true;
  Z_TextureManager::ReleaseTexture(box.texture);
  return false;
}

// The list is cleared before boxes is read, so boxes must not point into the list's own array.
bool MatteBoxList::ReplaceWithLoaded(const MatteBox* boxes, uint32_t count) {
  Clear();
  for (uint32_t i = 0; i < count; ++i) {
    MatteBox box = boxes[i];
    box.texture = LoadedTexture(box);
    uint32_t at = 0;
    if (box.texture && Place(box, at)) continue;
    // The refused box is not in the list, so Clear cannot release its texture; the boxes placed
    // before it are released by Clear.
    if (box.texture) Z_TextureManager::ReleaseTexture(box.texture);
    Clear();
    return false;
  }
  if (RebuildVertexBuffer()) return true;
  Clear();
  return false;
}

bool MatteBoxList::Add(int32_t textureIndex, float textureLength, float inset, float topHeight, float bottomHeight) {
  MatteBox box;
  box.visible = 1;
  box.inset = inset;
  box.bottomHeight = bottomHeight;
  box.topHeight = topHeight;
  box.textureLength = textureLength;
  box.textureIndex = textureIndex;
  return AddLoaded(box);
}

void MatteBoxList::Draw() {
  if (count_ == 0 || !vertexBuffer_) return;
  Z_Matrix world;
  world.Identity();
  Z_Rasterizer::SetWorldMatrix(world);
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  // A painted backdrop: its vertices carry no normals for the sun to light,
  // and it is seen from inside the band whichever way a strip triangle winds.
  const bool lighting = Z_Rasterizer::EnableLighting(false);
  const uint32_t cull = Z_Rasterizer::SetCullMode(1);
  for (uint32_t i = 0; i < count_; ++i) {
    if (!boxes_[i].visible) continue;
    if (m) m->SetSingleTexture(boxes_[i].texture);
    Z_Rasterizer::SetMaterial(material_);
    // A strip of 10 vertices gives 10 - 2 = 8 triangles; box 2 starts at vertex 20.
    Z_Rasterizer::DrawTriangleStrip(vertexBuffer_, i * kVerticesPerBox, 8);
  }
  Z_Rasterizer::SetCullMode(cull);
  Z_Rasterizer::EnableLighting(lighting);
}

void MatteBoxList::ReleaseTextures() {
  for (uint32_t i = 0; i < count_; ++i) {
    if (boxes_[i].texture) Z_TextureManager::ReleaseTexture(boxes_[i].texture);
    // Zeroing the handle keeps a later Clear from releasing it again and marks the box for
    // ReacquireTextures.
    boxes_[i].texture = 0;
  }
}

void MatteBoxList::ReacquireTextures() {
  for (uint32_t i = 0; i < count_; ++i)
    if (!boxes_[i].texture) boxes_[i].texture = MatteTexture(boxes_[i].textureIndex);
}
