/*
 * Draws the sky as a six-sided box that is moved to the eye each time, so the viewer never gets
 * nearer to a wall. Create makes one material, one vertex buffer and one index buffer, and Draw
 * goes through the faces, swapping just the texture. A face's index records ownership: -1 means
 * the box holds no use of the texture and must not release it. Half size and colour are baked into
 * the vertices, so a change to either shows after RebuildGeometry.
 */
#include "terrain/SkyBox.h"

#include <cstring>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

namespace {

constexpr uint32_t kLockDiscard = 0x2000;
constexpr float kCreatedHalfSize = 20.0f;

// Corner signs (x, y, z) of the four vertices of each face, in face order.
constexpr int8_t kCorners[SkyBox::kFaces][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, -1}},      // +y
    {{1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {1, -1, -1}},      // +x
    {{1, -1, 1}, {-1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},  // -y
    {{-1, -1, 1}, {-1, 1, 1}, {-1, -1, -1}, {-1, 1, -1}},  // -x
    {{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},      // top
    {{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},  // bottom
};
// Same order as each face's corners above: the first two lie on the v = 0 edge, the last two on
// the v = 1 edge.
constexpr float kCornerUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Two triangles that share the edge between corners 1 and 2, wound the same way.
constexpr uint16_t kFaceIndices[6] = {0, 2, 1, 2, 3, 1};

void WriteFloat(uint8_t* at, float v) { std::memcpy(at, &v, 4); }

}  // namespace

SkyBox::SkyBox() = default;

SkyBox& SkyBox::Instance() {
  static SkyBox box;
  return box;
}

void SkyBox::Create() {
  // Besides releasing old resources, this resets the half size and colour, so both must be set
  // again afterwards if other values are wanted.
  Free();
  material_ = Z_MaterialManager::CreateMaterial();
  if (Z_Material* m = Z_MaterialManager::GetMaterial(material_)) {
    m->Reset();
    m->diffuseSource = 1;  // the vertex colour
    Z_Material::Stage& s0 = m->stages[0];
    s0.colorOp = 4;  // texture × diffuse
    s0.colorArg1 = 2;
    s0.colorArg2 = 0;
    s0.alphaOp = 1;  // disabled
    m->samplers[0].addressU = m->samplers[0].addressV = 3;  // clamped
  }
  vertexBuffer_ = Z_VertexBufferManager::CreateDynamic(kVertexFormat, kStride, kVertexRoom, true);
  indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(kIndexCount, true);
  SetTexture(kDefaultTexture);
  // Has to precede the rebuild, which multiplies the corner signs by it: corners end up at plus or
  // minus 20.
  halfSize_ = kCreatedHalfSize;
  RebuildGeometry();
  created_ = 1;
}

void SkyBox::Free() {
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  material_ = vertexBuffer_ = indexBuffer_ = 0;
  // Goes by the face indices, so borrowed handles are dropped without being released.
  ReleaseFaceTextures();
  enabled_ = created_ = 0;
  halfSize_ = 1.0f;
  color_ = 0xFFFFFFFFu;
}

void SkyBox::SetEnabled(bool on) {
  if (on && !created_) Create();
  enabled_ = on ? 1 : 0;
}

void SkyBox::Draw() {
  if (!enabled_) return;
  Z_Vector eye, target, up;
  Z_Rasterizer::GetViewParameters(eye, target, up);
  Z_Rasterizer::SetWorldMatrix(Z_Matrix(eye));
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  // The full material is set once; inside the loop each face replaces the texture alone.
  Z_Rasterizer::SetMaterial(material_);
  for (int k = 0; k < kFaces; ++k) {
    if (m) {
      m->samplers[0].texture = faceTextures_[k];
      m->SetAsCurrentMaterialTextureOnly(0);
    }
    // Face k owns six indices starting at 6k, so face 2 starts at index 12 and draws two
    // triangles.
    Z_Rasterizer::DrawTriangleListFromBuffers(vertexBuffer_, indexBuffer_, uint32_t(6 * k), 2);
  }
}

void SkyBox::ReleaseFaceTextures() {
  for (int k = 0; k < kFaces; ++k) {
    if (faceIndices_[k] != -1) Z_TextureManager::ReleaseTexture(faceTextures_[k]);
    faceTextures_[k] = 0;
    faceIndices_[k] = -1;
  }
}

bool SkyBox::AcquireFace(int face, int32_t index) {
  // The index is recorded even if the lookup then fails, so a face can have an index and a zero
  // handle.
  faceIndices_[face] = index;
  faceTextures_[face] = 0;
  if (index == -1) return true;
  faceTextures_[face] = Z_TextureManager::GetIndexedTexture(index);
  return faceTextures_[face] != 0;
}

// Takes a separate use of the texture for each face, which matches the release per face later.
void SkyBox::SetTexture(int32_t index) { SetFaceTextures(index, index, index, index, index, index); }

void SkyBox::SetTextures(int32_t sides, int32_t top, int32_t bottom) {
  SetFaceTextures(sides, sides, sides, sides, top, bottom);
}

void SkyBox::SetFaceTextures(int32_t posY, int32_t posX, int32_t negY, int32_t negX, int32_t top, int32_t bottom) {
  // The old uses are given back first, while the indices still tell which handles the box owns.
  ReleaseFaceTextures();
  const int32_t wanted[kFaces] = {posY, posX, negY, negX, top, bottom};
  // Every wanted index is stored before any texture is fetched, so faces after a failure still
  // report their index, with a zero handle.
  for (int k = 0; k < kFaces; ++k) faceIndices_[k] = wanted[k];
  // The first texture that cannot be had leaves the faces after it without one.
  for (int k = 0; k < kFaces; ++k)
    if (!AcquireFace(k, wanted[k])) break;
}

void SkyBox::SetFaceHandle(int face, HZTEXTURE texture) {
  if (face < 0 || face >= kFaces) return;
  // An indexed texture is given back before being replaced; setting the index to -1 then marks the
  // new handle as borrowed.
  if (faceIndices_[face] != -1) Z_TextureManager::ReleaseTexture(faceTextures_[face]);
  faceIndices_[face] = -1;
  faceTextures_[face] = texture;
}

void SkyBox::RebuildGeometry() {
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
  if (!vb || !ib) return;
  auto* v = static_cast<uint8_t*>(vb->Lock(kLockDiscard, 0, kVertexCount));
  if (v) {
    const float s = halfSize_;
    for (int k = 0; k < kFaces; ++k)
      for (int c = 0; c < 4; ++c) {
        // Four vertices per face of 24 bytes each: face 2, corner 1 is vertex 9 at byte 216.
        // Position takes bytes 0 to 11, colour 12 to 15 and the texture pair 16 to 23.
        uint8_t* at = v + (4 * k + c) * kStride;
        for (int axis = 0; axis < 3; ++axis) WriteFloat(at + 4 * axis, s * kCorners[k][c][axis]);
        std::memcpy(at + 12, &color_, 4);
        WriteFloat(at + 16, kCornerUV[c][0]);
        WriteFloat(at + 20, kCornerUV[c][1]);
      }
    vb->Unlock();
  }
  if (uint16_t* idx = ib->Lock(kLockDiscard, 0, kIndexCount)) {
    // Faces share no vertices, as each needs its own texture corners; face 1 gets indices 4, 6, 5,
    // 6, 7, 5.
    for (int k = 0; k < kFaces; ++k)
      for (int i = 0; i < 6; ++i) idx[6 * k + i] = uint16_t(4 * k + kFaceIndices[i]);
    ib->Unlock();
  }
}
