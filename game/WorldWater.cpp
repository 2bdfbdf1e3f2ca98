// The water section of the map, the world's sorted list of water bodies, the
// water quality the device allows, and the bodies' per-frame update and draw.
#include <cmath>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "game/GameSettings.h"
#include "game/World.h"
#include "platform/GfxDevice.h"
#include "platform/GfxTypes.h"
#include "render/TextureAnimationCache.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexShaderManager.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"

// Reads the water section into waterRecords, turns those records into the drawable waterBodies,
// and then updates and draws them. A surface belongs to one list at a time: the record owns it
// while reading, and BuildWaterBodies hands it to the body. The build also acquires the animations
// and bump textures and, when a surface asks for reflection, picks a quality. SetWaterQuality
// stores a drawMode per body, and DrawWaterBodies follows that mode, while UpdateWaterBodies looks
// at the world's waterQuality. ReleaseWaterBodies gives back what both lists hold.
Z_Archive* World::materialArchive = nullptr;

namespace {

// The smallest body record of each variant: id, an empty name (5-byte
// header), height, texture animation, the optional UV animation, three
// values, opacity and flag, nine values, the two last values and the surface flag.
uint64_t MinBodySize(uint8_t variant) {
  // The sum is 66 bytes for variants 0 and 1, 75 for 2 and 3, and 83 from 4 on. It has to follow
  // the reads in ReadWaterBody: a sum above the real least size would refuse good maps.
  const uint64_t base = 4 + 5 + 4 + 4 + 12 + 36 + 1;
  if (variant <= 1) return base;
  return base + 4 + 4 + 1 + (variant >= 4 ? 8 : 0);
}

// An animation id the file gives is used only inside its cache's range.
int32_t CheckedId(uint32_t raw, uint32_t count) { return raw < count ? int32_t(raw) : -1; }

Z_Material* SurfaceMaterial(WaterSurface* s) { return s ? Z_MaterialManager::GetMaterial(s->Material()) : nullptr; }

// Stage 1 reads camera-space reflection vectors through a three-component
// texture transform, clamped in every direction: what the cube reflection needs.
void SetCubeReflectionStage(Z_Material& m) {
  // Stage 1 takes coordinate set 1, the set whose generation and transform are configured next.
  m.stages[1].texCoordIndex = 1;
  m.texCoords[1].generation = World::kReflectionCoordinates;
  m.texCoords[1].transformFlags = 3;
  m.samplers[1].addressU = m.samplers[1].addressV = m.samplers[1].addressW = 3;
}

// SetWaterQuality makes its own stage changes after this call, so that they land on the loaded
// material.
void ReloadMaterial(WaterSurface& s, int32_t number) {
  if (Z_Material* m = SurfaceMaterial(&s)) m->LoadFromArchive(World::materialArchive, number);
}

// The device's answer to the capabilities each quality needs.
bool SupportsCubeReflection() {
  // Without a rasterizer there are no capabilities to ask for, so the answer is no and the water
  // stays at quality 0.
  if (!Z_Rasterizer::IsInitialized()) return false;
  return (Z_Rasterizer::GetCaps().textureCaps & platform::GfxTextureCaps::CubeMap) != 0 &&
         Z_Rasterizer::IsCubeTextureFormatSupported(platform::GfxFormat::X8R8G8B8);
}

bool SupportsBumpReflection() {
  // Bump reflection includes the cube requirements, which lets SetWaterQuality step down from 2 to
  // 1 to 0 in order.
  if (!SupportsCubeReflection()) return false;
  const platform::GfxCaps& caps = Z_Rasterizer::GetCaps();
  return Z_Rasterizer::SupportsVertexShaderVersion(1.1f) &&
         Z_Rasterizer::IsTextureFormatSupported(platform::GfxFormat::X8L8V8U8) && caps.maxSimultaneousTextures >= 3 &&
         caps.maxTextureBlendStages >= 8;
}

// Compares instead of subtracting because the ids are unsigned: 3000000000 minus 1 would turn
// negative as an int and sort the wrong way round.
int CompareBodies(const WaterBody* a, const WaterBody* b) {
  return a->waterBodyId < b->waterBodyId ? -1 : (a->waterBodyId > b->waterBodyId ? 1 : 0);
}

}  // namespace

// ---- The water section ----

bool World::ReadWaterBody(Z_ByteReader& in, uint8_t variant, WaterBody& b) {
  uint32_t raw = 0;
  if (!(in.ReadU32(b.waterBodyId) && b.name.Load(in) && in.ReadF32(b.surfaceHeight) && in.ReadU32(raw)))
    return false;
  // Older maps carry a texture-animation word that never named one.
  b.textureAnimationId = variant >= 4 ? CheckedId(raw, kTextureAnimationCount) : -1;
  // Records of variants 0 and 1 have no such word, and uvAnimationId keeps the value the body was
  // constructed with.
  if (variant >= 2) {
    if (!in.ReadU32(raw)) return false;
    b.uvAnimationId = CheckedId(raw, kUvAnimationCount);
  }
  if (!(in.ReadU32(b.waterValueA) && in.ReadU32(b.waterValueB) && in.ReadU32(b.waterValueC))) return false;
  if (variant >= 2 && !(in.ReadF32(b.opacity) && in.ReadU8(b.waterFlag))) return false;
  for (uint32_t& v : b.waterValues)
    if (!in.ReadU32(v)) return false;
  if (variant >= 4 && !(in.ReadU32(b.waterValueM) && in.ReadU32(b.waterValueN))) return false;
  uint8_t hasSurface = 0;
  if (!in.ReadU8(hasSurface)) return false;
  if (!hasSurface) return true;
  b.surfaceEntry = WaterSurfaces::Acquire();
  b.surface = WaterSurfaces::Get(b.surfaceEntry);
  if (!b.surface) {
    // The entry is cleared because the caller stores the body even after a failure and later
    // passes it to ReleaseWaterBody.
    b.surfaceEntry = nullptr;
    return Fail("water section: no water surface free for a body");
  }
  if (!b.surface->Load(in)) {
    const char* why = b.surface->LoadError();
    // The surface goes back here, and both members are cleared so that the stored record does not
    // release it a second time.
    WaterSurfaces::Release(b.surfaceEntry);
    b.surfaceEntry = nullptr;
    b.surface = nullptr;
    return why ? FailWith("water section: ", why) : false;
  }
  return true;
}

bool World::ReadWaterBodies(Z_ByteReader& in, uint8_t variant) {
  // Old bodies go first, so a failed read leaves no bodies from the previous map. Records read
  // before the failure stay in waterRecords until the next release.
  ReleaseWaterBodies();
  uint8_t presence = 0;
  if (!in.ReadU8(presence)) return false;
  if (presence) {
    uint32_t count = 0;
    // The count comes from the file, so it is checked against the bytes left before memory is
    // reserved. At variant 4, 100 bodies need at least 8300 bytes.
    if (!in.ReadU32(count) || !in.CanRead(count, MinBodySize(variant))) return false;
    waterRecords.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      WaterBody body;
      const bool read = ReadWaterBody(in, variant, body);
      // Whatever the record took is released with the list.
      waterRecords.push_back(body);
      if (!read || !in.Ok()) return false;
    }
    // The last word of the later variants is not used.
    uint32_t unused = 0;
    // This word exists only inside a present section; a zero presence byte is followed by nothing
    // more here.
    if (variant >= 3 && !in.ReadU32(unused)) return false;
  }
  // Runs for an absent section too, which leaves an empty list, quality 0 and needsReflection
  // false.
  return BuildWaterBodies();
}

// ---- The list ----

void World::ReleaseWaterBody(WaterBody& b, bool animations) {
  // With animations false only the surface is given back. Handles are cleared once released, so a
  // repeated call on the same body releases nothing twice.
  if (b.surfaceEntry) WaterSurfaces::Release(b.surfaceEntry);
  b.surfaceEntry = nullptr;
  b.surface = nullptr;
  if (!animations) return;
  if (b.textureAnimation) TextureAnimationCache::Instance().Release(b.textureAnimation);
  if (b.uvAnimation) UVAnimationCache::Instance().Release(b.uvAnimation);
  if (b.bumpTexture) Z_TextureManager::ReleaseTexture(b.bumpTexture);
  b.textureAnimation = b.uvAnimation = 0;
  b.bumpTexture = 0;
  b.textureAnimationPlayer.Reset();
  b.uvAnimationPlayer.Reset();
}

void World::ReleaseWaterBodies() {
  // Both lists are walked because surfaces sit in the records before a build and in the bodies
  // after it.
  for (WaterBody& b : waterRecords) ReleaseWaterBody(b, true);
  for (WaterBody& b : waterBodies) ReleaseWaterBody(b, true);
  waterRecords.clear();
  waterBodies.clear();
}

// Needs freshly read records: a second build on the same ones releases the bodies' surfaces and
// finds none left in the records.
bool World::BuildWaterBodies() {
  for (WaterBody& b : waterBodies) ReleaseWaterBody(b, true);
  waterBodies.clear();
  waterQuality = -1;
  needsReflection = false;
  std::vector<WaterBody> built;
  built.reserve(waterRecords.size());
  for (WaterBody& record : waterRecords) {
    WaterBody e = record;
    // The entry takes the surface over; the record keeps nothing to release.
    record.surfaceEntry = nullptr;
    record.surface = nullptr;
    // The body starts with no handles of its own and acquires them below, so that its release
    // matches its own acquires.
    e.textureAnimation = e.uvAnimation = 0;
    e.bumpTexture = 0;
    e.textureAnimationPlayer.Reset();
    e.uvAnimationPlayer.Reset();
    e.drawMode = 0;
    WaterSurface* s = e.surface;
    if (s) {
      // Three components on layer 1 mark a surface made for the cube reflection. One such surface
      // is enough to create the reflection map for the world.
      if (s->GetLayerComponentCount(1) == 3) needsReflection = true;
      if (Z_Material* m = SurfaceMaterial(s)) SetCubeReflectionStage(*m);
    }
    if (e.textureAnimationId != -1) {
      e.textureAnimation = TextureAnimationCache::Instance().Acquire(uint32_t(e.textureAnimationId));
      if (e.textureAnimationPlayer.SetAnimation(e.textureAnimation)) e.textureAnimationPlayer.Start(0);
      if (s) s->SetLayerTexture(0, e.textureAnimationPlayer.GetTexture());
    }
    if (e.uvAnimationId != -1) {
      e.uvAnimation = UVAnimationCache::Instance().Acquire(uint32_t(e.uvAnimationId));
      if (e.uvAnimationPlayer.SetAnimation(e.uvAnimation)) e.uvAnimationPlayer.Start(0);
      // Each body owns its bump texture: another body's build must not free it.
      e.bumpTexture = BuildWaterBumpTexture(e.uvAnimation);
      if (s) s->SetLayerTexture(2, e.bumpTexture);
    }
    if (s) {
      s->Ripples().SetEnabled(e.waterFlag != 0);
      s->Ripples().SetDamping(0.1f);
    }
    built.push_back(e);
  }
  // The engine's list sort, so bodies of equal id keep its order.
  Z_List<WaterBody> order;
  order.Init(uint32_t(built.size()) + 1, 16);
  // The list holds pointers into built, so built must not grow or shrink until the bodies have
  // been copied out.
  for (WaterBody& b : built) order.Add(&b);
  order.SetCompare(CompareBodies);
  order.Sort(true);
  waterBodies.reserve(built.size());
  for (Z_List<WaterBody>::Node* n = order.Head(); n; n = n->next) waterBodies.push_back(*n->value);
  order.Clear();
  // The new bodies have drawMode 0, which is quality 0. If the settings or the device allow no
  // more, SetWaterQuality sees no change and leaves the layers as loaded.
  waterQuality = 0;
  if (needsReflection) {
    // The map comes first because SetWaterQuality puts its cube and flat textures into the
    // surfaces' layers.
    CreateReflectionMap();
    SetWaterQuality(2);
  }
  return true;
}

// ---- Quality ----

void World::SetWaterQuality(int32_t requested) {
  if (!GameSettings::Instance().lod[GameSettings::kLodWaterReflections]) requested = 0;
  if (requested == waterQuality) return;
  int32_t level = requested;
  // A request for 2 on a device with cube maps but only two simultaneous textures ends at 1;
  // without cube maps it ends at 0.
  if (level >= 2 && !SupportsBumpReflection()) level = 1;
  if (level >= 1 && !SupportsCubeReflection()) level = 0;
  if (level < 0) level = 0;
  if (level == waterQuality) return;
  for (WaterBody& b : waterBodies) {
    WaterSurface* s = b.surface;
    if (!s) continue;
    const bool animated = b.uvAnimationPlayer.GetAnimation() != nullptr;
    // Mode 2 needs a bump animation, so at level 2 a body without one is drawn with the plain cube
    // reflection of mode 1.
    const uint32_t mode = (level == 2 && !animated) ? 1u : uint32_t(level);
    const uint32_t previous = b.drawMode;
    if (mode == 0) {
      if (previous != 1) {
        // Coming from mode 2, this swap undoes the one made on entering it and brings the
        // reflection back to layer 1.
        s->SwapLayers(1, 2);
        s->SetLayerComponentCount(1, 3);
        s->SetLayerTexture(1, reflection.cube);
        for (uint32_t l = 1; l <= 3; ++l) s->SetLayerEnabled(l, false);
      } else {
        s->SetLayerEnabled(1, false);
      }
      s->CreateBuffers();
      ReloadMaterial(*s, kPlainWaterMaterial);
    } else if (mode == 1) {
      if (previous == 0) {
        s->SetLayerEnabled(1, true);
        s->SetLayerTexture(1, reflection.cube);
      } else {
        s->SwapLayers(1, 2);
        s->SetLayerComponentCount(1, 3);
        s->SetLayerTexture(1, reflection.cube);
        s->SetLayerEnabled(2, false);
        s->SetLayerEnabled(3, false);
      }
      s->CreateBuffers();
      ReloadMaterial(*s, kCubeWaterMaterial);
      if (Z_Material* m = SurfaceMaterial(s)) SetCubeReflectionStage(*m);
    } else {
      // The build put the bump texture on layer 2. The swap moves it to layer 1, and layer 2 then
      // takes the flat reflection with two coordinates.
      s->SwapLayers(1, 2);
      s->SetLayerComponentCount(2, 2);
      s->SetLayerTexture(2, reflection.flat);
      s->SetLayerEnabled(0, true);
      s->SetLayerEnabled(1, true);
      s->SetLayerEnabled(2, true);
      s->SetLayerEnabled(3, false);
      s->CreateBuffers();
      ReloadMaterial(*s, kBumpWaterMaterial);
      // Gives each of the four stages its own coordinate set, after the reload so that the loaded
      // material receives it.
      if (Z_Material* m = SurfaceMaterial(s))
        for (uint32_t stage = 0; stage < 4; ++stage) m->stages[stage].texCoordIndex = stage;
    }
    // Kept per body because it can differ from the world's quality, and the next change needs it
    // to know how the layers stand.
    b.drawMode = mode;
  }
  waterQuality = level;
}

// ---- Frame ----

void World::UpdateWaterBodies(uint32_t now) {
  for (WaterBody& b : waterBodies) {
    WaterSurface* s = b.surface;
    if (!s) continue;
    const uint32_t frame = b.textureAnimationPlayer.GetCurrentFrame();
    b.textureAnimationPlayer.Update(now);
    if (b.textureAnimationPlayer.GetCurrentFrame() != frame) s->SetLayerTexture(0, b.textureAnimationPlayer.GetTexture());
    // At lower qualities the UV player is not advanced, as layer 1 does not carry the bump texture
    // then.
    if (waterQuality == 2 && b.uvAnimationPlayer.GetAnimation()) {
      b.uvAnimationPlayer.Update(now);
      float r[4];
      UvRectangle(b.uvAnimationPlayer, r);
      const uint32_t rows = s->Rows(), cols = s->Cols();
      // A single row or column sits at the rectangle's start.
      for (uint32_t i = 0; i < rows; ++i) {
        // Row 0 gets the bottom v and the last row the top v. With 5 rows from 1 to 0 the values
        // are 1, 0.75, 0.5, 0.25 and 0.
        const float v = rows > 1 ? r[1] + (r[3] - r[1]) * float(i) / float(rows - 1) : r[1];
        for (uint32_t j = 0; j < cols; ++j) s->SetLayerCoordinateV(j, i, 1, v);
      }
      for (uint32_t j = 0; j < cols; ++j) {
        // Columns run from left u to right u: 3 columns from 0 to 0.5 get 0, 0.25 and 0.5.
        const float u = cols > 1 ? r[2] + (r[0] - r[2]) * float(j) / float(cols - 1) : r[2];
        for (uint32_t i = 0; i < rows; ++i) s->SetLayerCoordinateU(j, i, 1, u);
      }
    }
    s->Update(now);
  }
}

void World::UvRectangle(const UVAnimationPlayer& player, float out[4]) {
  // Right u, bottom v, left u, top v of the frame the player shows.
  const float(&uv)[4][2] = player.UVs();
  // Three corners are enough for an upright rectangle. Corners (0, 1), (0.25, 1) and (0, 0.75)
  // give 0.25, 1, 0, 0.75.
  out[0] = uv[1][0];
  out[1] = uv[0][1];
  out[2] = uv[0][0];
  out[3] = uv[2][1];
}

uint32_t World::WaterTextureFactor(float opacity) {
  // NaN compares false both ways and counts as fully clear.
  float o = opacity >= 0.0f ? opacity : 0.0f;
  // The cap keeps the product below 2^32: an opacity of 1 would wrap to 0 and make the water fully
  // clear.
  if (!(o <= 0.99f)) o = 0.99f;
  // Scaling by 2^32 puts the opacity in the top byte, the alpha of the colour: 0.5 gives
  // 0x80000000.
  return uint32_t(uint64_t(double(o) * 4294967296.0));
}

void World::DrawWaterBodies() {
  uint32_t remembered = 0;
  bool changed = false;
  platform::GfxDevice* device = Z_Rasterizer::GetDevice();
  for (WaterBody& b : waterBodies) {
    WaterSurface* s = b.surface;
    if (!s) continue;
    const Z_Matrix& view = Z_Rasterizer::GetViewMatrix();
    if (b.drawMode == 2) {
      Z_Matrix w;
      w.Identity();
      // The surface's world matrix is a pure move to its origin, with the translation in the last
      // row.
      w.m[3][0] = s->Origin().x;
      w.m[3][1] = s->Origin().y;
      w.m[3][2] = s->Origin().z;
      Z_Matrix wv, wvp, clip, inverse;
      Z_Matrix::Multiply(wv, w, view);
      Z_Matrix::Multiply(wvp, wv, Z_Rasterizer::GetProjectionMatrix());
      clip = wvp;
      // Transposing turns the columns of the row-vector matrix into rows, the layout for a
      // shader's dot products.
      clip.Transpose();
      inverse = wv;
      if (!inverse.Invert()) inverse.Identity();
      // The camera's own origin, taken back through world and view, is the eye in the surface's
      // space. A surface at (100, 50, 10) seen from (100, 40, 30) gives (0, -10, 20).
      Z_Vector eye{0, 0, 0, 1};
      Z_Matrix::TransformPointFast(inverse, eye);
      eye.w = 1.0f;
      const float eyeRegister[4] = {eye.x, eye.y, eye.z, 1.0f};
      const float half[4] = {0.5f, 0.5f, 0.0f, 1.0f};
      Z_VertexShaderManager::SetConstant(kWaterClipRegister, clip);
      Z_VertexShaderManager::SetConstant(kWaterInverseRegister, inverse);
      Z_VertexShaderManager::SetConstant(kWaterEyeRegister, eyeRegister, 1);
      Z_VertexShaderManager::SetConstant(kWaterHalfRegister, half, 1);
      Z_VertexShaderManager::SetD3DVertexShader(Z_VertexShaderManager::kObjectSlot);
      // The bump offsets turn with the view about the vertical.
      Z_Quaternion q;
      Z_Matrix::GetRotation(wv, q);
      Z_Matrix rotation;
      Z_Quaternion::ToMatrix4(q, rotation);
      // The world's y axis is turned into camera space and flattened to the screen; its direction
      // gives the sine and cosine of the bump matrix.
      Z_Vector up{0, 1, 0, 0};
      Z_Matrix::TransformPoint(rotation, up);
      up.z = 0;
      const float length = std::sqrt(up.x * up.x + up.y * up.y);
      // Looking straight down the vertical leaves no direction: the unturned matrix.
      const float x = length > 0 ? up.x / length : 0.0f, y = length > 0 ? up.y / length : 1.0f;
      if (Z_Material* m = SurfaceMaterial(s)) {
        // The four entries form a rotation at half strength. An unturned view, x 0 and y 1, gives
        // 0.5, 0, 0, 0.5.
        m->SetBumpEnvMat00(1, y / 2);
        m->SetBumpEnvMat01(1, x / 2);
        m->SetBumpEnvMat10(1, -x / 2);
        m->SetBumpEnvMat11(1, y / 2);
        for (int record = 1; record <= 4; ++record) m->SetTexturePan(record, 0, 0);
        for (int record = 0; record < 4; ++record) m->texCoords[record].transformFlags = 0;
      }
    } else {
      // Slot 0 selects the fixed pipeline, where the texture transform set below takes effect.
      Z_VertexShaderManager::SetD3DVertexShader(0);
      if (b.drawMode == 1 && device) {
        Z_Rasterizer::SetTexturePan(1, 0, 0);
        const Z_Matrix t = ReflectionTextureTransform(view);
        platform::GfxMatrix g;
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) g.m[r][c] = t.m[r][c];
        device->SetTransform(platform::GfxTS::Texture0 + 1, g);
      }
    }
    const uint32_t before = Z_Rasterizer::SetTextureFactor(WaterTextureFactor(b.opacity));
    // Only the first call returns the factor from before the water; later ones return the previous
    // body's.
    if (!changed) remembered = before;
    changed = true;
    s->Draw();
    // Back to identity, or later draws using stage 1 would inherit the reflection transform.
    if (b.drawMode == 1 && device) device->SetTransform(platform::GfxTS::Texture0 + 1, platform::GfxMatrix::Identity());
  }
  Z_VertexShaderManager::SetD3DVertexShader(0);
  if (changed) Z_Rasterizer::SetTextureFactor(remembered);
}

Z_Matrix World::ReflectionTextureTransform(const Z_Matrix& view) {
  // Camera-space reflection vectors back into the world, with y and z
  // exchanged: the cube's faces were drawn with z up.
  Z_Matrix m = view;
  // Reflection vectors are directions, so the camera's position must not shift them.
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  if (!m.Invert()) m.Identity();
  Z_Matrix out;
  for (int r = 0; r < 4; ++r) {
    out.m[r][0] = m.m[r][0];
    // Swapping columns 1 and 2 exchanges y and z of the result: under an identity view, (0, 0, 1)
    // becomes (0, 1, 0).
    out.m[r][1] = m.m[r][2];
    out.m[r][2] = m.m[r][1];
    out.m[r][3] = m.m[r][3];
  }
  return out;
}
