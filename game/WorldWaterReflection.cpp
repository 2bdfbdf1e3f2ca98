// The sky reflection of the water: the sky drawn into a cube texture around
// the camera each frame, the cube unrolled into a 2D map through a sphere
// mesh, and the bump texture the better water perturbs its lookups with.
#include <cmath>
#include <cstring>

#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "terrain/Weather.h"
#include "game/World.h"
#include "platform/GfxDevice.h"
#include "platform/GfxTypes.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationCache.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/SkyBox.h"
#include "terrain/SkyDome.h"

namespace {

constexpr uint32_t kMeshFormat = 0x002 | 0x100 | 0x10000;  // position, one set of three coordinates
// Six floats of four bytes: the position x, y, z and then the cube lookup x, y, z.
// FillReflectionMesh steps through the buffer by this stride.
constexpr uint32_t kMeshStride = 24;
constexpr uint32_t kLockDiscard = 0x2000;
constexpr float kPi = 3.14159265f;

// The cube faces in drawing order, each with its view direction and up.
struct CubeFace {
  // The side number goes to SetRenderTarget as it stands. The two faces looking along z take their
  // up from y, because an up parallel to the view direction gives no view matrix.
  int side;
  Z_Vector direction, up;
};
const CubeFace kFaces[6] = {
    {4, {0, 1, 0, 0}, {0, 0, 1, 0}},  {0, {1, 0, 0, 0}, {0, 0, 1, 0}},  {5, {0, -1, 0, 0}, {0, 0, 1, 0}},
    {1, {-1, 0, 0, 0}, {0, 0, 1, 0}}, {2, {0, 0, 1, 0}, {0, -1, 0, 0}}, {3, {0, 0, -1, 0}, {0, 1, 0, 0}},
};

bool CanReflect() {
  // The order matters: the capabilities are asked for only once the rasterizer is up.
  return Z_Rasterizer::IsInitialized() &&
         (Z_Rasterizer::GetCaps().textureCaps & platform::GfxTextureCaps::CubeMap) != 0 &&
         Z_Rasterizer::IsCubeTextureFormatSupported(platform::GfxFormat::X8R8G8B8);
}

// Off-centre orthographic projection (right-handed) over [0, edge] in view x and y.
platform::GfxMatrix TargetProjection(float edge, float nearPlane, float farPlane) {
  platform::GfxMatrix m{};
  // Maps x from [0, edge] to [-1, 1]: 0 gives -1, edge / 2 gives 0 and edge gives 1. The -1
  // offsets sit in row 3, as vectors are rows here.
  m.m[0][0] = 2.0f / edge;
  m.m[1][1] = 2.0f / edge;
  // View z is negative in front of the eye. With planes at 0 and 1000, a point at z = -100 gets
  // depth 0.1.
  m.m[2][2] = 1.0f / (nearPlane - farPlane);
  m.m[3][0] = -1.0f;
  m.m[3][1] = -1.0f;
  m.m[3][2] = nearPlane / (nearPlane - farPlane);
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace

void World::ReleaseReflectionMap() {
  if (reflection.cube) Z_TextureManager::ReleaseTexture(reflection.cube);
  if (reflection.flat) Z_TextureManager::ReleaseTexture(reflection.flat);
  if (reflection.vertices) Z_VertexBufferManager::DeleteVertexBuffer(reflection.vertices);
  if (reflection.indices) Z_IndexBufferManager::DeleteIndexBuffer(reflection.indices);
  if (reflection.material) Z_MaterialManager::DeleteMaterial(reflection.material);
  // Clears the released handles and puts the counts back to their defaults, which
  // CreateReflectionMap reads straight after calling this.
  reflection = ReflectionMap{};
}

void World::CreateReflectionMap() {
  // Tested before the release, so a map that already exists stays when this check fails.
  if (!CanReflect()) return;
  ReleaseReflectionMap();
  const ReflectionMap& r = reflection;
  reflection.vertices = Z_VertexBufferManager::CreateDynamic(kMeshFormat, kMeshStride, r.vertexCount, true);
  reflection.indices = Z_IndexBufferManager::CreateIndexBuffer(r.indexCount, true);
  reflection.material = Z_MaterialManager::CreateMaterial();
  reflection.cube = Z_TextureManager::CreateCubeMapTexture(ReflectionMap::kEdge, platform::GfxFormat::X8R8G8B8, true);
  reflection.flat =
      Z_TextureManager::CreateTexture(ReflectionMap::kEdge, ReflectionMap::kEdge, platform::GfxFormat::X8R8G8B8, true);
  reflection.size = ReflectionMap::kEdge;
  RefillReflectionMap();
}

void World::RefillReflectionMap() {
  // The vertices are locked and filled on their own; if that fails, the indices are still written.
  FillReflectionMesh();
  const ReflectionMap& r = reflection;
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(reflection.indices);
  uint16_t* out = ib ? ib->Lock(kLockDiscard, 0, r.indexCount) : nullptr;
  if (!out) return;
  uint32_t n = 0;
  // Writes (rows - 1) * (columns - 1) * 6 indices, so indexCount must be no smaller. No quad wraps
  // around, since the last column lies at the same angle as the first.
  for (uint32_t i = 1; i < r.rows; ++i)
    for (uint32_t j = 1; j < r.columns; ++j) {
      auto at = [&](uint32_t row, uint32_t col) { return uint16_t(row * r.columns + col); };
      // With C columns the first quad is 0, C, 1 and 1, C, C + 1: two triangles of the same
      // winding sharing an edge. Vertex numbers must fit in 16 bits.
      const uint16_t quad[6] = {at(i - 1, j - 1), at(i, j - 1), at(i - 1, j), at(i - 1, j), at(i, j - 1), at(i, j)};
      for (uint16_t v : quad) out[n++] = v;
    }
  ib->Unlock();
}

void World::FillReflectionMesh() {
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(reflection.vertices);
  float* out = vb ? static_cast<float*>(vb->Lock(kLockDiscard, 0, reflection.vertexCount)) : nullptr;
  if (!out) return;
  std::memset(out, 0, size_t(reflection.vertexCount) * kMeshStride);
  const float edge = float(ReflectionMap::kEdge);
  const uint32_t rows = ReflectionMap::kRows, cols = ReflectionMap::kColumns;
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) {
      // Row 0 repeats row 1's latitude a little further out: the rim that
      // closes the disc.
      const float row = float(i == 0 ? 1 : i);
      // Latitude, rising to +pi/2 in the last row, which falls on the disc's centre.
      const float a = (row / float(rows - 1) - 0.5f) * kPi;
      const float b = float(j) / float(cols - 1) * 2.0f * kPi;
      const float sinA = FastSin(a), cosA = FastCos(a);
      const float d = cosA * FastCos(b), e = cosA * FastSin(b);
      // This is the sphere-map projection: (d, e, lift) scaled to length g puts a vertex at radius
      // g * sqrt((1 - sinA) / 2) from the centre. The length reaches zero only at latitude -pi/2,
      // where the test on k avoids the division.
      const float lift = 1.0f + sinA;
      const float length = std::sqrt(d * d + e * e + lift * lift);
      // 0.7071 is half the diagonal of a unit square, so the rim reaches out towards the texture's
      // corners, past the 0.5 of the disc itself.
      const float g = i == 0 ? 0.70710678f : 0.5f;
      const float k = length > 0.0f ? g / length : 0.0f;
      float* v = out + size_t(i * cols + j) * (kMeshStride / 4);
      // On the equator with b = 0, d is 1, k is 0.3536 and x becomes 0.857 * edge. The mesh lies
      // flat in the x-z plane.
      v[0] = (d * k * 1.01f + 0.5f) * edge;
      v[1] = 0.0f;
      v[2] = (e * k * 1.01f + 0.5f) * edge;
      // A cube lookup uses only the direction, so these three need no unit length.
      v[3] = d;
      v[4] = 1.0f - e;
      v[5] = -sinA;
    }
  vb->Unlock();
}

void World::RenderReflectionMap() {
  if (!reflection.cube || !Z_Rasterizer::IsInitialized()) return;
  Z_Vector savedEye, savedTarget, savedUp;
  Z_Rasterizer::GetViewParameters(savedEye, savedTarget, savedUp);
  const Z_ProjectionParameters savedProjection = Z_Rasterizer::GetProjectionParameters();
  Z_ProjectionParameters cube;
  // Ninety degrees at a square aspect makes the six views meet edge to edge.
  cube.fieldOfView = 1.5707964f;
  cube.aspect = 1.0f;
  cube.nearPlane = 0.01f;
  cube.farPlane = 1000.0f;
  Z_Rasterizer::SetProjectionMatrix(cube);
  Z_Vector eye{0, 0, 0, 1};
  GameCamera& camera = GameCamera::Instance();
  if (camera.enabled) camera.GetEyePosition(eye);
  else eye = ScriptCamera::Instance().eye;
  eye.w = 1.0f;
  const float humidity = Weather::Instance().GetHumidity();
  for (const CubeFace& face : kFaces) {
    if (!Z_Rasterizer::SetRenderTarget(reflection.cube, face.side)) continue;
    Z_Rasterizer::SetViewFromDirection(face.direction, eye, face.up);
    Z_Rasterizer::BeginScene();
    Z_Rasterizer::ClearBuffers(1 | 2);
    // Each call returns the former setting, put back below. With depth writes off, the drawing
    // order decides: the box goes over the dome.
    const bool writes = Z_Rasterizer::EnableZWrites(false);
    const bool lighting = Z_Rasterizer::EnableLighting(false);
    const bool blend = Z_Rasterizer::EnableAlphaBlend(false);
    const bool test = Z_Rasterizer::EnableAlphaTest(false);
    // The dome is centred on the eye the faces are drawn from, so it shows no parallax.
    SkyDome::Instance().SetPosition(eye);
    uint32_t cull = Z_Rasterizer::SetCullMode(3);
    SkyDome::Instance().Draw(humidity);
    // The returned mode is ignored here, as cull already holds the one from before the dome.
    Z_Rasterizer::SetCullMode(1);
    SkyBox::Instance().Draw();
    Z_Rasterizer::SetCullMode(cull);
    Z_Rasterizer::EnableAlphaTest(test);
    Z_Rasterizer::EnableAlphaBlend(blend);
    Z_Rasterizer::EnableLighting(lighting);
    Z_Rasterizer::EnableZWrites(writes);
    Z_Rasterizer::EndScene();
  }
  Z_Rasterizer::RestoreRenderTarget();
  // Restored before the flat pass as well, because the next line may return early.
  Z_Rasterizer::SetViewMatrix(savedEye, savedTarget, savedUp);
  Z_Rasterizer::SetProjectionMatrix(savedProjection);
  if (!reflection.flat || !Z_Rasterizer::SetRenderTarget(reflection.flat)) return;
  Z_Rasterizer::BeginScene();
  Z_Rasterizer::ClearBuffers(1 | 2);
  const bool depth = Z_Rasterizer::EnableZBuffer(false);
  const uint32_t cull = Z_Rasterizer::SetCullMode(1);
  if (Z_Material* m = Z_MaterialManager::GetMaterial(reflection.material)) {
    m->samplers[0].texture = reflection.cube;
    m->SetAsCurrentMaterial();
  }
  Z_Matrix identity;
  identity.Identity();
  Z_Rasterizer::SetWorldMatrix(identity);
  // Looking along +y with z up turns the mesh's x and z into view x and y, the plane
  // TargetProjection covers.
  Z_Rasterizer::SetViewMatrix(Z_Vector{0, -100, 0, 1}, Z_Vector{0, 0, 0, 1}, Z_Vector{0, 0, 1, 0});
  const float edge = float(ReflectionMap::kEdge);
  // Set on the device directly, as the projection parameters describe a perspective by its field
  // of view. Setting savedProjection below replaces it again.
  if (platform::GfxDevice* device = Z_Rasterizer::GetDevice())
    device->SetTransform(platform::GfxTS::Projection, TargetProjection(edge, 0.0f, 1000.0f));
  Z_Rasterizer::DrawTriangleListFromBuffers(reflection.vertices, reflection.indices, 0, reflection.indexCount / 3);
  Z_Rasterizer::SetCullMode(cull);
  Z_Rasterizer::EnableZBuffer(depth);
  Z_Rasterizer::SetProjectionMatrix(savedProjection);
  Z_Rasterizer::SetViewMatrix(savedEye, savedTarget, savedUp);
  Z_Rasterizer::EndScene();
  Z_Rasterizer::RestoreRenderTarget();
}

// Returns 0 on any failure; otherwise the new texture is the caller's to release.
HZTEXTURE World::BuildWaterBumpTexture(uint32_t uvAnimation) {
  const UVAnimation* animation = UVAnimationCache::Instance().Get(uvAnimation);
  Z_Texture* source = animation ? Z_TextureManager::GetTexture(animation->texture) : nullptr;
  if (!source || !Z_Rasterizer::IsInitialized() || !Z_Rasterizer::IsTextureFormatSupported(platform::GfxFormat::X8L8V8U8))
    return 0;
  // Only 32-bit uncompressed texels can be read as the rule reads them.
  if (source->format != platform::GfxFormat::X8R8G8B8 && source->format != platform::GfxFormat::A8R8G8B8) return 0;
  const uint32_t w = source->width, h = source->height;
  if (w == 0 || h == 0) return 0;
  const HZTEXTURE made = Z_TextureManager::CreateTexture(w, h, platform::GfxFormat::X8L8V8U8, false);
  Z_Texture* target = Z_TextureManager::GetTexture(made);
  Z_Texture::LockedRect in, out;
  // If the target is missing the source is never locked, so this path has nothing to unlock.
  if (!target || !source->Lock(0, in, true)) {
    if (made) Z_TextureManager::ReleaseTexture(made);
    return 0;
  }
  if (!target->Lock(0, out, false)) {
    source->Unlock();
    Z_TextureManager::ReleaseTexture(made);
    return 0;
  }
  BumpFromTexels(static_cast<const uint8_t*>(in.bits), in.pitch, static_cast<uint8_t*>(out.bits), out.pitch, w, h);
  target->Unlock();
  source->Unlock();
  return made;
}

// Both pitches are in bytes and may exceed w * 4; texels are four bytes on both sides.
void World::BumpFromTexels(const uint8_t* in, uint32_t inPitch, uint8_t* out, uint32_t outPitch, uint32_t w,
                           uint32_t h) {
  // The lowest byte of a texel, which is blue in these formats, serves as the height.
  auto first = [&](uint32_t x, uint32_t y) { return int(in[size_t(y) * inPitch + size_t(x) * 4]); };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int e = first(x, y);
      // Beyond a row's ends and the image's first and last rows a texel is its own neighbour.
      const int p = first(x > 0 ? x - 1 : x, y), n = first(x + 1 < w ? x + 1 : x, y);
      const int a = first(x, y > 0 ? y - 1 : y), b = first(x, y + 1 < h ? y + 1 : y);
      // A texel lower than both neighbours takes its drop from the left one: 50, 10, 40 gives 40,
      // not 10. Otherwise the slope spans both neighbours: 50, 45, 40 gives 10.
      const int du = (e < p && e < n) ? p - e : p - n;
      const int dv = a - b;
      uint8_t* t = out + size_t(y) * outPitch + size_t(x) * 4;
      // A slope of -10 is stored as 246.
      t[0] = uint8_t(du);  // two's complement
      t[1] = uint8_t(dv);
      // The luminance byte: heights 0 and 1 get the brighter value.
      t[2] = e < 2 ? 127 : 63;
      t[3] = 0;
    }
}
