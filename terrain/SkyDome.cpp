/*
 * Draws the sky as a dome of unit radius with a clear and a cloudy texture, whose common offset
 * drifts with the wind. Create resets everything, builds the mesh, takes the textures and loads
 * the material, so the materials archive must be set beforehand. Update then advances the offset
 * from elapsed time, and Draw applies it under a temporary projection and view, restoring the
 * camera's afterwards. Wrap and colour are baked into the vertices, so their setters go through
 * RebuildGeometry, which replaces both buffers.
 */
#include "terrain/SkyDome.h"

#include <cmath>
#include <cstring>

#include "foundation/SineTable.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

namespace {

constexpr uint32_t kLockDiscard = 0x2000;
constexpr float kPi = 3.14159265f;
constexpr float kDegrees = kPi / 180.0f;

Z_Archive* g_materials = nullptr;
// Stands in until a clock is installed and whenever a null one is passed, so g_clock can be called
// without a check.
uint32_t NoClock() { return 0; }
uint32_t (*g_clock)() = &NoClock;

void WriteFloat(uint8_t* at, float v) { std::memcpy(at, &v, 4); }

// A texture coordinate from one component of a unit direction: the arc sine
// spreads the wrap evenly over the angle (view code: the library's asin).
float Coordinate(float component, float wrap) {
  // Rounding in the normalisation can push a component just past 1, where asin would return NaN.
  if (component > 1.0f) component = 1.0f;
  if (component < -1.0f) component = -1.0f;
  // With a wrap of 16, component 0 gives 0.5, component 1 gives 8.5 and component -1 gives -7.5.
  return std::asin(component) * wrap / kPi + 0.5f;
}

}  // namespace

SkyDome::SkyDome() = default;

SkyDome& SkyDome::Instance() {
  static SkyDome dome;
  return dome;
}

void SkyDome::SetMaterialsArchive(Z_Archive* archive) { g_materials = archive; }
void SkyDome::SetClock(uint32_t (*now)()) { g_clock = now ? now : &NoClock; }

void SkyDome::FreeBuffers() {
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  vertexBuffer_ = indexBuffer_ = 0;
  vertexCount_ = indexCount_ = 0;
}

// Clears the handles but leaves the indices, which the caller must then set anew, since an index
// other than -1 stands for a held use.
void SkyDome::ReleaseTextures() {
  if (skyIndex_ != -1) Z_TextureManager::ReleaseTexture(skyTexture_);
  if (cloudyIndex_ != -1) Z_TextureManager::ReleaseTexture(cloudyTexture_);
  skyTexture_ = cloudyTexture_ = 0;
}

void SkyDome::Reset() {
  FreeBuffers();
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  material_ = 0;
  // Must run before the default indices are written below, because the old ones tell which
  // textures are held.
  ReleaseTextures();
  created_ = 0;
  enabled_ = 1;
  polarAngle_ = 90.0f;
  size_ = 20.0f;
  bands_ = 10;
  scrollSpeed_ = 0.05f;
  wrapU_ = wrapV_ = 16.0f;
  lastUpdate_ = 0;
  position_ = Z_Vector{0, 0, 0, 1};
  color_ = 0xFFFFFFFFu;
  skyIndex_ = kDefaultSkyTexture;
  cloudyIndex_ = kDefaultCloudyTexture;
  offsetU_ = offsetV_ = 0;
}

bool SkyDome::Create() {
  Reset();
  if (!RebuildGeometry()) return false;
  // Reset left the indices at their defaults with no texture held.
  Acquire(skyIndex_, skyTexture_);
  Acquire(cloudyIndex_, cloudyTexture_);
  material_ = Z_MaterialManager::CreateMaterial();
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!m || !g_materials || !m->LoadFromArchive(g_materials, kMaterialEntry)) {
    // Undoes the geometry and textures already taken, so a failed Create holds no resources.
    Reset();
    return false;
  }
  // Starts timing here, so that the first Update does not scroll by the time before creation.
  lastUpdate_ = g_clock();
  created_ = enabled_ = 1;
  return true;
}

void SkyDome::Acquire(int32_t index, HZTEXTURE& texture) {
  texture = index != -1 ? Z_TextureManager::GetIndexedTexture(index) : 0;
}

void SkyDome::SetTexture(int32_t index) {
  if (skyIndex_ != -1) Z_TextureManager::ReleaseTexture(skyTexture_);
  skyIndex_ = index;
  Acquire(index, skyTexture_);
}

void SkyDome::SetCloudyTexture(int32_t index) {
  if (cloudyIndex_ != -1) Z_TextureManager::ReleaseTexture(cloudyTexture_);
  cloudyIndex_ = index;
  Acquire(index, cloudyTexture_);
}

void SkyDome::SetTextureWrap(float u, float v) {
  // Skips the costly path when nothing changes, as a rebuild deletes and recreates both buffers.
  if (u == wrapU_ && v == wrapV_) return;
  wrapU_ = u;
  wrapV_ = v;
  RebuildGeometry();
}

void SkyDome::SetColor(uint32_t argb) {
  // Stored even without geometry; the next build picks it up.
  color_ = argb;
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  if (!vb || vertexCount_ == 0) return;
  // The buffer is write-only and refilled whole, so the colour goes in with a full rebuild.
  RebuildGeometry();
}

// Frees the old buffers first, so any failure leaves the dome with no buffers and zero counts
// rather than a half-filled mesh.
bool SkyDome::RebuildGeometry() {
  FreeBuffers();
  if (bands_ < 1 || bands_ > kMaxBands) return false;
  const uint32_t a = bands_;
  // Ten bands give 401 vertices and 2280 indices. The limit of 127 bands gives 64517 vertices,
  // while 128 would need 65537, too many for 16-bit indices.
  const uint32_t vertices = uint32_t(VertexCountFor(a));
  const uint32_t indices = uint32_t(IndexCountFor(a));
  vertexBuffer_ = Z_VertexBufferManager::CreateDynamic(kVertexFormat, kStride, vertices, true);
  indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(indices, true);
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
  if (!vb || !ib) {
    FreeBuffers();
    return false;
  }
  auto* v = static_cast<uint8_t*>(vb->Lock(kLockDiscard, 0, vertices));
  uint16_t* idx = v ? ib->Lock(kLockDiscard, 0, indices) : nullptr;
  // Reached when either lock fails; the vertex buffer is unlocked only if its own lock succeeded.
  if (!idx) {
    if (v) vb->Unlock();
    FreeBuffers();
    return false;
  }
  // Writes one 32-byte vertex. Both texture layers get the same pair, taken from the direction's x
  // and y, so the textures are laid over the dome from above.
  auto put = [&](uint32_t n, float x, float y, float z) {
    uint8_t* at = v + uint64_t(n) * kStride;
    WriteFloat(at, x);
    WriteFloat(at + 4, y);
    WriteFloat(at + 8, z);
    std::memcpy(at + 12, &color_, 4);
    Z_Vector dir{x, y, z, 0};
    dir.Normalize();
    const float u = Coordinate(dir.x, wrapU_), w = Coordinate(dir.y, wrapV_);
    WriteFloat(at + 16, u);
    WriteFloat(at + 20, w);
    WriteFloat(at + 24, u);
    WriteFloat(at + 28, w);
  };
  // Vertex 0 is the top of the dome; the rings follow from vertex 1.
  put(0, 0.0f, 0.0f, 1.0f);
  const uint32_t ring = 4 * a;
  for (uint32_t i = 1; i <= a; ++i) {
    // Bands divide the polar angle evenly: at 90 degrees and 10 bands the rings lie at 9, 18 and
    // so on, with the last on the rim.
    const float theta = polarAngle_ * float(i) / float(a) * kDegrees;
    const float st = FastSin(theta), ct = FastCos(theta);
    for (uint32_t j = 0; j < ring; ++j) {
      // j stops short of the full turn. The closing column reuses vertex 0 of the ring, which
      // works because texture coordinates depend on direction and so have no seam.
      const float phi = float(j) / float(ring) * 360.0f * kDegrees;
      put(1 + (i - 1) * ring + j, FastCos(phi) * st, FastSin(phi) * st, ct);
    }
  }
  // Vertex j of band i (1-based bands).
  auto at = [&](uint32_t j, uint32_t i) { return uint16_t(1 + (i - 1) * ring + (j % ring)); };
  uint32_t n = 0;
  // The top band is a fan of single triangles around vertex 0, three indices for each step of the
  // ring.
  for (uint32_t j = 0; j < ring; ++j) {
    idx[n++] = at(j + 1, 1);
    idx[n++] = 0;
    idx[n++] = at(j, 1);
  }
  for (uint32_t i = 2; i <= a; ++i)
    for (uint32_t j = 0; j < ring; ++j) {
      // Each further band is made of four-cornered cells, two triangles each. With 10 bands, the
      // last cell of band 2 has upper 40, upperNext 1, lower 80 and lowerNext 41, closing the
      // ring.
      const uint16_t upper = at(j, i - 1), upperNext = at(j + 1, i - 1), lower = at(j, i), lowerNext = at(j + 1, i);
      idx[n++] = lowerNext;
      idx[n++] = upper;
      idx[n++] = lower;
      idx[n++] = lowerNext;
      idx[n++] = upperNext;
      idx[n++] = upper;
    }
  ib->Unlock();
  vb->Unlock();
  // Set after both buffers are filled, as SetColor and Draw rely on these counts.
  vertexCount_ = vertices;
  indexCount_ = n;
  ++builds_;
  return true;
}

void SkyDome::Update(uint32_t now, float windSpeed, const Z_Vector& windDirection) {
  if (now == lastUpdate_) return;
  // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps past
  // zero.
  const uint32_t elapsed = now - lastUpdate_;
  // Advanced before the wind is examined, so time spent without wind is not made up in one jump
  // later.
  lastUpdate_ = now;
  // Only the ground-plane part of the wind moves the clouds; without one they stand still.
  const float length = std::sqrt(windDirection.x * windDirection.x + windDirection.y * windDirection.y);
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  const float dx = windDirection.x / length, dy = windDirection.y / length;
  // At wind speed 50 and scroll speed 0.05, 1000 ms moves the clouds by 0.025 of a texture.
  const float k = scrollSpeed_ * float(elapsed) * 0.001f * windSpeed * 0.01f;
  // Dropping whole repeats keeps the offset between -1 and 1, so small steps do not get lost in a
  // large float.
  offsetU_ = std::fmod(offsetU_ - dx * k, 1.0f);
  offsetV_ = std::fmod(offsetV_ - dy * k, 1.0f);
}

uint32_t SkyDome::TextureFactorFor(float humidity) {
  // Divided rather than scaled by 0.01, so that 100 gives exactly 1 under any rounding mode.
  float h = humidity / 100.0f;
  // Written as a negated test so that NaN also becomes 0; a humidity of 25 passes 0.25 as the
  // colour's fourth component.
  if (!(h > 0.0f)) h = 0.0f;
  if (h > 1.0f) h = 1.0f;
  return Z_Color(1.0f, 1.0f, 1.0f, h).argb;
}

void SkyDome::Draw(float humidity) {
  if (!created_ || !enabled_ || !material_) return;
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!m) return;
  m->samplers[0].texture = skyTexture_;
  m->samplers[1].texture = cloudyTexture_;
  m->SetTexturePan(0, offsetU_, offsetV_);
  m->SetTexturePan(1, offsetU_, offsetV_);
  // The previous factor is kept, to be put back after drawing.
  const uint32_t oldFactor = Z_Rasterizer::SetTextureFactor(TextureFactorFor(humidity));
  m->SetAsCurrentMaterial();

  Z_Vector eye, target, up;
  Z_Rasterizer::GetViewParameters(eye, target, up);
  // A copy is taken so that the caller's projection can be restored exactly; the dome uses a fixed
  // 90 degree field of view, whatever the camera's zoom.
  const Z_ProjectionParameters oldProjection = Z_Rasterizer::GetProjectionParameters();
  Z_ProjectionParameters projection = oldProjection;
  projection.fieldOfView = 90.0f * kDegrees;
  projection.nearPlane = 0.01f;
  projection.farPlane = 1000.0f;
  Z_Rasterizer::SetProjectionMatrix(projection);

  // The rim sits half its depth below the eye: a full hemisphere puts the eye
  // half a radius above the rim.
  const float c = FastCos(polarAngle_ * kDegrees);
  Z_Vector place = position_;
  place.z = position_.z - c - (1.0f - c) * 0.5f;
  Z_Rasterizer::SetWorldMatrix(Z_Matrix(place));

  // Just the camera's line of sight is kept; the view is taken from the dome's own position, so
  // moving the camera does not shift the sky.
  Z_Vector direction{target.x - eye.x, target.y - eye.y, target.z - eye.z, 0};
  direction.Normalize();
  const float reach = 0.70710678f;  // cos 45° / tan 45°
  const Z_Vector look{position_.x + direction.x * reach, position_.y + direction.y * reach,
                      position_.z + direction.z * reach, 1};
  Z_Rasterizer::SetViewMatrix(position_, look, up);
  Z_Rasterizer::DrawTriangleListFromBuffers(vertexBuffer_, indexBuffer_, 0, indexCount_ / 3);

  // Later drawing relies on the camera's view, projection and factor, so all three go back.
  Z_Rasterizer::SetViewMatrix(eye, target, up);
  Z_Rasterizer::SetProjectionMatrix(oldProjection);
  Z_Rasterizer::SetTextureFactor(oldFactor);
}
