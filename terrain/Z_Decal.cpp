/*
 * Lays textured patches on the terrain by drawing the ground's own grid cells again with the
 * decal's material, fading and scaling them over time. Update works out alpha and scale from the
 * clock and, when the placement has changed, has Rebuild turn position, size and rotation into a
 * range of cells and texture steps. Draw cuts that range to the cells the terrain showed this
 * frame, derives the planar mapping from it, reserves room in the batch and fills vertices and
 * indices, so it relies on an earlier Update. Save and Load carry timing and placement, but not
 * materials, textures, callbacks or the terrain.
 */
#include "terrain/Z_Decal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/EffectRandom.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexFormat.h"
#include "terrain/Z_DecalBatch.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"

namespace {

// These three are shared by every decal. Without a water test, Update lays decals anywhere and
// SurfaceHeight adds no water depth.
Z_Decal::WaterTest g_waterTest = nullptr;
Z_Decal::WaterDepth g_waterDepth = nullptr;
Z_Decal::FillHook g_fillHook = nullptr;

// The scratch materials decals draw with: a decal's material with the
// decal's textures in its stages. A few are kept, each with what it was
// filled from, so decals sharing a material and textures (in any order) skip
// the refill, and the batch recognises an unchanged scratch by its stamp.
struct Scratch {
  Z_Material material;
  // Compared by address only: a change to the material's contents goes unnoticed until
  // ForgetDrawMaterial clears this field. Null matches no draw.
  const Z_Material* source = nullptr;
  HZTEXTURE textures[Z_Decal::kTextureSlots] = {};
  uint32_t stamp = 0;
};
constexpr int kScratches = 8;
Scratch* Scratches() {
  // Being local to the function, the array is constructed at the first call and not at program
  // start-up.
  static Scratch scratches[kScratches];
  return scratches;
}
int g_nextScratch = 0;
uint32_t g_lastStamp = 0;
// Set by Draw before it runs the pre-draw callback and the fill hook, so both can reach the
// scratch through DrawMaterial. Null when the decal has no material.
const Scratch* g_drawScratch = nullptr;

uint32_t NextStamp() {
  // Zero is skipped when the counter wraps, because Draw passes a stamp of 0 for a decal without a
  // scratch.
  if (++g_lastStamp == 0) g_lastStamp = 1;
  return g_lastStamp;
}

// The scratch holding the source with the textures, filled when none does.
const Scratch& ScratchFor(const Z_Material& source, const HZTEXTURE* textures) {
  Scratch* all = Scratches();
  for (int i = 0; i < kScratches; ++i)
    if (all[i].source == &source && std::equal(textures, textures + Z_Decal::kTextureSlots, all[i].textures))
      return all[i];
  // Slots are refilled in turn, whatever was matched last: the ninth new combination overwrites
  // the first one. A returned reference therefore keeps its contents only until its slot comes
  // round again.
  Scratch& s = all[g_nextScratch];
  g_nextScratch = (g_nextScratch + 1) % kScratches;
  s.material.Copy(source);
  // The decal's textures replace the ones copied with the material, zero handles included, and are
  // remembered as the key for the search above.
  for (int t = 0; t < Z_Decal::kTextureSlots; ++t) s.material.samplers[t].texture = s.textures[t] = textures[t];
  s.source = &source;
  s.stamp = NextStamp();
  return s;
}

// Grid coordinates are clamped to this many cells either side of the map
// before they become integers: far beyond any terrain (4096 cells a side), so
// a decal that reaches off the map keeps its texture mapping, while huge or
// broken sizes and positions can no longer overflow the placement.
constexpr float kGridLimit = 1048576.0f;

int32_t GridCoordinate(float v) {
  if (!(v >= -kGridLimit)) v = -kGridLimit;  // NaN too
  if (v > kGridLimit) v = kGridLimit;
  // The cast cuts towards zero, which loses nothing here: Rebuild passes values that have already
  // been through floor or ceil.
  return static_cast<int32_t>(v);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A random spread may push a time below zero. Cast directly, -1 would become 4294967295 ticks;
// here it becomes no time at all.
uint32_t NonNegative(int32_t v) { return v < 0 ? 0u : static_cast<uint32_t>(v); }
// Decal files may hold a negative variation: it spreads the other way round.
int32_t SpreadTicks(int32_t v) {
  if (v >= 0) return EffectRandomIntOffset(uint32_t(v));
  // Widened to 64 bits before the negation, because the lowest int32_t has no positive counterpart
  // in 32 bits.
  return -EffectRandomIntOffset(uint32_t(-int64_t(v)));
}

}  // namespace

Z_Decal::Z_Decal() = default;

Z_Decal::~Z_Decal() {
  // The resources go back to their managers; the fields no longer matter.
  SetMaterial(0);
  for (int s = 0; s < kTextureSlots; ++s) SetTexture(0, s);
}

void Z_Decal::SetWaterFunctions(WaterTest test, WaterDepth depth) {
  g_waterTest = test;
  g_waterDepth = depth;
}
Z_Decal::WaterTest Z_Decal::GetWaterTest() { return g_waterTest; }
Z_Decal::WaterDepth Z_Decal::GetWaterDepth() { return g_waterDepth; }
void Z_Decal::SetFillHook(FillHook hook) { g_fillHook = hook; }
Z_Decal::FillHook Z_Decal::GetFillHook() { return g_fillHook; }
const Z_Material* Z_Decal::DrawMaterial() { return g_drawScratch ? &g_drawScratch->material : nullptr; }

void Z_Decal::ForgetDrawMaterial() {
  // Only the keys are cleared. The next draw finds no match, copies its material afresh and takes
  // a new stamp, which tells the batch that the contents may differ.
  Scratch* all = Scratches();
  for (int i = 0; i < kScratches; ++i) all[i].source = nullptr;
}

// ---- reset ----

void Z_Decal::Reset() {
  // The handles go back first, since ResetFields overwrites them without releasing anything.
  SetMaterial(0);
  for (int s = 0; s < kTextureSlots; ++s) SetTexture(0, s);
  ResetFields();
}

// Call this only when no owned handle is left. These defaults are also what Load leaves in fields
// that an older record does not hold.
void Z_Decal::ResetFields() {
  borrowedMaterial = ownedMaterial = 0;
  for (int s = 0; s < kTextureSlots; ++s) {
    textures[s] = 0;
    ownsTexture[s] = 0;
  }
  for (int g = 0; g < kGenerators; ++g) {
    generators[g] = nullptr;
    generatorUser[g] = 0;
  }
  preDraw = nullptr;
  diffuseCallback = specularCallback = nullptr;
  preDrawUser = diffuseUser = specularUser = 0;
  boundsHalfExtents = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  boundsCentre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  baseSize = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
  builtBaseSize = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  position = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  builtPosition = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  rotation = builtRotation = 0.0f;
  terrain = nullptr;
  // Update builds the matrix only when the rotation changes, so a decal that is never turned draws
  // with this identity. The negative zero is what -s gives for a zero sine.
  rotationMatrix[0] = 1.0f;
  rotationMatrix[1] = 0.0f;
  rotationMatrix[2] = -0.0f;
  rotationMatrix[3] = 1.0f;
  alpha = maxAlpha = 0.0f;
  scaleX = scaleY = builtScaleX = builtScaleY = 0.0f;
  startScaleX = startScaleY = endScaleX = endScaleY = 0.0f;
  startTime = 0;
  fadeInDelay = fadeInTime = 0;
  lifetime = kForever;
  fadeOutTime = growDelay = growTime = 0;
  diffuse = specular = Z_Color{0xFFFFFFFFu};
  sortValue = layer = 0;
  alwaysVisible = 1;
  storedFlag = finished = fadeOutNow = 0;
  diffuseFromTerrain = specularFromTerrain = 1;
  allowedOverWater = followWater = matureContent = noHeightCheck = 0;
  geometryDirty = geometryValid = 1;
  grid = GridPlacement{};
  window = VisibleWindow{};
  uSize = vSize = uOffset = vOffset = uStep = vStep = 0.0f;
  halfHeight = 0.0f;
  active = enabled = 1;
  visibleThisFrame = additive = 0;
  placementChecked_ = 1;
}

// ---- setters ----

void Z_Decal::SetAlpha(float base, float variation) {
  // Sets only the peak; Update derives the current alpha from it. Clamping comes after the random
  // part, so a base of 0.9 with a draw of +0.2 gives 1.0.
  maxAlpha = std::clamp(base + EffectRandomFloatCentered(variation), 0.0f, 1.0f);
}
void Z_Decal::SetStartScaleX(float base, float variation) {
  startScaleX = std::max(base + EffectRandomFloatCentered(variation), 0.0f);
}
void Z_Decal::SetStartScaleY(float base, float variation) {
  startScaleY = std::max(base + EffectRandomFloatCentered(variation), 0.0f);
}
void Z_Decal::SetEndScaleX(float base, float variation) {
  endScaleX = std::max(base + EffectRandomFloatCentered(variation), 0.0f);
}
void Z_Decal::SetEndScaleY(float base, float variation) {
  endScaleY = std::max(base + EffectRandomFloatCentered(variation), 0.0f);
}
void Z_Decal::SetFadeInDelay(int32_t base, int32_t variation) {
  fadeInDelay = NonNegative(base + SpreadTicks(variation));
}
void Z_Decal::SetFadeInTime(int32_t base, int32_t variation) {
  fadeInTime = NonNegative(base + SpreadTicks(variation));
}
void Z_Decal::SetLifetime(int32_t base, int32_t variation) {
  // A base of exactly -1 means no end and draws no random number; any other sum below zero becomes
  // a lifetime of 0.
  lifetime = base == -1 ? kForever : NonNegative(base + SpreadTicks(variation));
}
void Z_Decal::SetFadeOutTime(int32_t base, int32_t variation) {
  fadeOutTime = NonNegative(base + SpreadTicks(variation));
}
void Z_Decal::SetGrowDelay(int32_t base, int32_t variation) {
  growDelay = NonNegative(base + SpreadTicks(variation));
}
void Z_Decal::SetGrowTime(int32_t base, int32_t variation) {
  growTime = NonNegative(base + SpreadTicks(variation));
}
void Z_Decal::SetBaseSize(const Z_Vector& size) {
  // Only x and y matter for the placement, and Update compares just these two with the built size.
  baseSize.x = size.x;
  baseSize.y = size.y;
}
void Z_Decal::SetPosition(const Z_Vector& p) { position = p; }

// With equal start and end scales the growth formula in Update yields the same scale at every
// moment, whatever the grow times are.
void Z_Decal::SetFixedScale(float x, float y) {
  SetStartScaleX(x, 0.0f);
  SetStartScaleY(y, 0.0f);
  SetEndScaleX(x, 0.0f);
  SetEndScaleY(y, 0.0f);
}

void Z_Decal::SetPositionOnGround(const Z_Vector& at) {
  Z_Vector ground = at;
  // Without a terrain the caller's own z is kept.
  if (terrain) ground.z = terrain->GetHeight(at.x, at.y);
  SetPosition(ground);
}

// ---- resources ----

void Z_Decal::SetMaterial(HZMATERIAL material) {
  // At most one of the two handles is set. An owned one holds a use that must go back to the
  // manager before the handle is overwritten; a borrowed one is never released here.
  if (ownedMaterial) Z_MaterialManager::ReleaseIndexedMaterial(ownedMaterial);
  ownedMaterial = 0;
  borrowedMaterial = material;
}

void Z_Decal::SetIndexedMaterial(uint32_t index) {
  if (ownedMaterial) Z_MaterialManager::ReleaseIndexedMaterial(ownedMaterial);
  borrowedMaterial = 0;
  ownedMaterial = Z_MaterialManager::GetIndexedMaterial(index);
}

void Z_Decal::SetTexture(HZTEXTURE texture, int slot) {
  if (slot < 0 || slot >= kTextureSlots) return;
  // The slot only borrows the new texture, so the caller must keep it alive for as long as the
  // decal uses it.
  if (ownsTexture[slot] && textures[slot]) Z_TextureManager::ReleaseTexture(textures[slot]);
  textures[slot] = texture;
  ownsTexture[slot] = 0;
}

void Z_Decal::SetIndexedTexture(int32_t index, int slot) {
  if (slot < 0 || slot >= kTextureSlots) return;
  // The new use is taken before the old one is given back, so a texture that is already in the
  // slot does not run out of uses in between.
  const HZTEXTURE texture = Z_TextureManager::GetIndexedTexture(index);
  if (ownsTexture[slot] && texture == textures[slot]) {
    if (texture) Z_TextureManager::ReleaseTexture(texture);  // the slot already holds one use
    return;
  }
  if (ownsTexture[slot] && textures[slot]) Z_TextureManager::ReleaseTexture(textures[slot]);
  textures[slot] = texture;
  // Set even when the lookup returned 0; the release checks test the handle as well, so a zero is
  // never released.
  ownsTexture[slot] = 1;
}

void Z_Decal::SetTexCoordGenerator(TexCoordGenerator generator, int stage, uintptr_t user) {
  if (stage < 0 || stage >= kGenerators) return;
  generators[stage] = generator;
  generatorUser[stage] = user;
}

// ---- timing ----

void Z_Decal::Update(uint32_t t) {
  if (!active) return;
  // Ends the lifetime at this very tick, also for a decal that would last forever. With startTime
  // 1000, t 5000 and fadeOutTime 400 the lifetime becomes 4000 and the decal is finished at 5400.
  // Clearing the flag keeps later updates from moving that end.
  if (fadeOutNow) {
    lifetime = t - startTime;
    fadeOutNow = 0;
  }
  const uint32_t s = startTime, L = lifetime, O = fadeOutTime;
  // A finished decal is only flagged, with alpha and scale left at their last values. A fade-out
  // time of 0 always returns here once the lifetime is over, so the fade-out below never divides
  // by zero.
  if (L != kForever && t >= s + L + O) {
    finished = 1;
    return;
  }
  if (L == kForever || t < s + L) {
    const uint32_t D = fadeInDelay, F = fadeInTime;
    // With s = 1000, D = 100 and F = 200, t = 1150 gives 50 / 200, a quarter of maxAlpha. When F
    // is 0 one of the first two branches always applies, so the division is not reached.
    if (t >= s + D + F) alpha = maxAlpha;
    else if (t < s + D) alpha = 0.0f;
    else alpha = static_cast<float>(t - s - D) / static_cast<float>(F) * maxAlpha;
  } else {
    // Falls in a straight line from maxAlpha: 100 ticks into a fade of 400 leaves three quarters
    // of it.
    alpha = maxAlpha - static_cast<float>(t - s - L) / static_cast<float>(O) * maxAlpha;
  }
  // Growth is timed from startTime on its own, independent of the fades; a grow time of 0 jumps
  // from the start scale to the end scale.
  const uint32_t G = growDelay, T = growTime;
  if (t >= s + G + T) {
    scaleX = endScaleX;
    scaleY = endScaleY;
  } else if (t < s + G) {
    scaleX = startScaleX;
    scaleY = startScaleY;
  } else {
    const float u = static_cast<float>(t - s - G) / static_cast<float>(T);
    scaleX = startScaleX + (endScaleX - startScaleX) * u;
    scaleY = startScaleY + (endScaleY - startScaleY) * u;
  }

  // The values are compared with those last built, so a change is noticed however the field was
  // written, and no setter has to raise the dirty flag.
  if (position.x != builtPosition.x || position.y != builtPosition.y || position.z != builtPosition.z) {
    builtPosition = position;
    geometryDirty = 1;
  }
  if (rotation != builtRotation) {
    builtRotation = rotation;
    BuildRotationMatrix();
    geometryDirty = 1;
  }
  if (scaleX != builtScaleX || scaleY != builtScaleY) {
    builtScaleX = scaleX;
    builtScaleY = scaleY;
    geometryDirty = 1;
  }
  if (baseSize.x != builtBaseSize.x || baseSize.y != builtBaseSize.y) {
    builtBaseSize = baseSize;
    geometryDirty = 1;
  }
  if (!geometryDirty && placementChecked_) return;
  // Raised again before the water test and lowered only at the end of Rebuild. A decal that is
  // over water, has no terrain or has no usable size therefore tries again at the next update.
  geometryDirty = 1;
  // Lets a decal that was refused over water be drawn again once it has moved to dry ground.
  geometryValid = 1;
  if (!allowedOverWater && g_waterTest && g_waterTest(position.x, position.y)) {
    geometryValid = 0;  // dirty stays set: the test repeats each update
    return;
  }
  Rebuild();
}

void Z_Decal::BuildRotationMatrix() {
  const float c = FastCos(rotation), s = FastSin(rotation);
  rotationMatrix[0] = c;
  rotationMatrix[1] = s;
  rotationMatrix[2] = -s;
  rotationMatrix[3] = c;
}

void Z_Decal::Rotate(float p, float q, float& outP, float& outQ) const {
  // Turns the point by the rotation angle: (1, 0) becomes (cosine, sine). PlanarTexCoords and
  // FillGridVertices share it.
  outP = p * rotationMatrix[0] - q * rotationMatrix[1];
  outQ = p * rotationMatrix[1] + q * rotationMatrix[0];
}

// ---- placement ----

void Z_Decal::GetHalfExtents(float& ex, float& ey) const {
  const float sx = scaleX * baseSize.x, sy = scaleY * baseSize.y;
  // Only an unturned decal uses its exact half sizes. For any other angle the larger side times
  // half the square root of two gives a square that holds the rectangle however it is turned:
  // sizes 6 and 2 give 4.24 both ways, where the true half diagonal is 3.16.
  if (rotation == 0.0f || rotation == kFullTurn) {
    ex = sx / 2.0f;
    ey = sy / 2.0f;
  } else {
    ex = ey = std::max(sx, sy) * 0.70710677f;
  }
}

void Z_Decal::Rebuild() {
  if (!terrain) return;
  const float sx = scaleX * baseSize.x, sy = scaleY * baseSize.y;
  // Not positive, or not a number at all: nothing to lay down, and the old
  // geometry stays until the size changes.
  if (!(sx > 0.0f) || !(sy > 0.0f) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  float ex, ey;
  GetHalfExtents(ex, ey);
  const float c = terrain->CellSize(), k = terrain->InvCellSize();
  const float px = position.x, py = position.y;
  // Rounded outwards to whole cells so that the decal is fully covered. With cells of 2, a centre
  // at 10 and a half extent of 3, the columns run from floor(3.5) = 3 to ceil(6.5) = 7.
  const int32_t c0 = GridCoordinate(std::floor(k * (px - ex)));
  const int32_t r0 = GridCoordinate(std::floor(k * (py - ey)));
  int32_t c1 = GridCoordinate(std::ceil(k * (px + ex)));
  int32_t r1 = GridCoordinate(std::ceil(k * (py + ey)));
  const int32_t w = c1 - c0, h = r1 - r0;
  // The shorter side is extended at its far end until the range is square, since one n serves both
  // texture sizes below. Columns 3 to 7 with rows 4 to 6 become rows 4 to 8.
  if (w < h) c1 += h - w;
  if (h < w) r1 += w - h;
  const float n = static_cast<float>(c1 - c0);

  // The square's side measured in decal widths and heights. Four cells of 2 under a 6 by 2 decal
  // give uSize 1.33 and vSize 4, so one cell advances u by 0.33 and v by 1.
  uSize = c * n / sx;
  vSize = c * n / sy;
  uStep = n > 0.0f ? uSize / n : 0.0f;
  vStep = n > 0.0f ? vSize / n : 0.0f;
  // How far the decal's centre lies from the square's centre, again in decal sizes, with the sign
  // turned for v. In the same example x gives 0, and y gives -(10 - 12) / 2 = 1.
  uOffset = (px - c * 0.5f * static_cast<float>(c0 + c1)) / sx;
  vOffset = -(py - c * 0.5f * static_cast<float>(r0 + r1)) / sy;

  const int32_t C = static_cast<int32_t>(terrain->CellsX()), R = static_cast<int32_t>(terrain->CellsY());
  // Cells lost before the first column and after the last row are remembered, because u is counted
  // from the left edge and v from the far one. Columns -2 to 3 keep 3 columns from 0 with
  // clippedBefore 2.
  grid.clippedBefore = c0 < 0 ? -c0 : 0;
  grid.clippedAfter = r1 > R ? r1 - R : 0;
  grid.firstColumn = Clamp(c0, 0, C);
  grid.firstRow = Clamp(r0, 0, R);
  grid.columns = Clamp(c1, 0, C) - grid.firstColumn;
  grid.rows = Clamp(r1, 0, R) - grid.firstRow;
  // Needs the grid set just above. A decal that is always visible skips it and keeps the z it was
  // given.
  if (!alwaysVisible) ComputeBounds();
  geometryDirty = 0;
  placementChecked_ = 1;
}

float Z_Decal::SurfaceHeight(float x, float y, float ground) const {
  // Lifted slightly clear of the ground, and once more clear of the water: ground 5 with water 2
  // deep gives 7.02.
  float z = ground + 0.01f;
  if (followWater && g_waterTest && g_waterTest(x, y)) z += (g_waterDepth ? g_waterDepth(x, y) : 0.0f) + 0.01f;
  return z;
}

void Z_Decal::ComputeBounds() {
  float zmin = 0.0f, zmax = 0.0f;
  bool any = false;
  for (int32_t i = 0; i < grid.rows; ++i)
    for (int32_t j = 0; j < grid.columns; ++j) {
      const uint32_t col = static_cast<uint32_t>(grid.firstColumn + j), row = static_cast<uint32_t>(grid.firstRow + i);
      float x, y;
      terrain->GetCellCorner(col, row, x, y);
      const float z = SurfaceHeight(x, y, terrain->GetVertexHeightAt(col, row));
      if (!any || z < zmin) zmin = z;
      if (!any || z > zmax) zmax = z;
      any = true;
    }
  // The decal's own z moves to the middle of the heights found: 2.01 and 6.01 give 4.01 with a
  // half height of 2. If that changes z, the next Update sees a moved position and rebuilds once
  // more before it settles. An empty grid gives 0.
  position.z = (zmin + zmax) / 2.0f;
  halfHeight = (zmax - zmin) / 2.0f;
  float ex, ey;
  GetHalfExtents(ex, ey);
  boundsCentre = position;
  boundsHalfExtents = Z_Vector{ex, ey, halfHeight, 1.0f};
}

void Z_Decal::ClipToTerrainWindow() {
  window = VisibleWindow{0, 0, 0, 0, 0, 0};
  if (!terrain) return;
  const int32_t C = static_cast<int32_t>(terrain->CellsX()), R = static_cast<int32_t>(terrain->CellsY());
  const int32_t minCol = terrain->VisibleMinCol(), minRow = terrain->VisibleMinRow();
  // A terrain that drew nothing this frame leaves nothing to lie on.
  if (minCol < 0 || minRow < 0) return;
  // E and B are exclusive ends, one past the last visible column and row, and never beyond the
  // terrain.
  const int32_t E = std::min(static_cast<int32_t>(terrain->VisibleMaxCol()) + 1, C);
  const int32_t B = std::min(static_cast<int32_t>(terrain->VisibleMaxRow()) + 1, R);
  const GridPlacement& g = grid;
  if (g.firstColumn >= E || g.firstRow >= B || g.firstColumn + g.columns <= minCol || g.firstRow + g.rows <= minRow)
    return;
  window = VisibleWindow{g.firstColumn, g.firstRow, g.clippedBefore, g.clippedAfter, g.columns, g.rows};
  // Cells cut off on the left are added to columnOffset, so columnOffset minus firstColumn stays
  // the same and the texture does not slide as the view moves. Columns 3 to 7 seen through column
  // 5 alone give firstColumn 5, offset 2 and, after the next cut, 1 column.
  if (g.firstColumn < minCol) {
    window.firstColumn = minCol;
    window.columnOffset = minCol + g.clippedBefore - g.firstColumn;
    window.columns = g.columns + g.firstColumn - minCol;
  }
  if (E < g.firstColumn + g.columns) window.columns += E - g.firstColumn - g.columns;
  if (g.firstRow < minRow) {
    window.firstRow = minRow;
    window.rows = g.rows + g.firstRow - minRow;
  }
  // For the rows it is the sum of firstRow, rows and rowOffset that stays fixed, at the far edge
  // of the uncut square. A cut at the near edge therefore needs no offset.
  if (B < g.firstRow + g.rows) {
    window.rows += B - g.firstRow - g.rows;
    window.rowOffset = g.firstRow + g.rows + g.clippedAfter - B;
  }
}

// ---- drawing ----

Z_Color Z_Decal::DiffuseAt(float x, float y, uint32_t column, uint32_t row) const {
  // A callback wins over the terrain's colour, and that over the fixed one. FillGridVertices
  // repeats this order inline, so change both together; the same goes for SpecularAt.
  if (diffuseCallback) return Z_Color{diffuseCallback(*this, x, y, diffuseUser)};
  if (diffuseFromTerrain && terrain) return terrain->GetColorAt(column, row);
  return diffuse;
}

Z_Color Z_Decal::SpecularAt(float x, float y, uint32_t column, uint32_t row) const {
  if (specularCallback) return Z_Color{specularCallback(*this, x, y, specularUser)};
  if (specularFromTerrain && terrain) return terrain->GetSecondColorAt(column, row);
  return specular;
}

// Does not look at active, enabled or finished; choosing which decals to draw is left to the
// caller.
void Z_Decal::Draw(Z_DecalBatch& batch) {
  if (!geometryValid || !placementChecked_ || !terrain) return;
  ClipToTerrainWindow();
  if (window.columns <= 0 || window.rows <= 0) return;
  const uint32_t cols = static_cast<uint32_t>(window.columns), rows = static_cast<uint32_t>(window.rows);
  // Counted in 64 bits so that a large window cannot wrap before the range check below. A window
  // of 2 by 3 cells takes 12 vertices and 36 indices.
  const uint64_t vertexCount = static_cast<uint64_t>(cols + 1) * (rows + 1);
  const uint64_t indexCount = static_cast<uint64_t>(cols) * rows * 6;
  // Reads the window, so it has to follow ClipToTerrainWindow and come before any vertex is
  // filled.
  PreparePlanarMapping();

  // A decal without a material draws with the default one (no material in
  // its record), never with a scratch copy another decal left.
  const Z_Material* source = nullptr;
  if (ownedMaterial) {
    if (const auto* entry = Z_MaterialManager::GetIndexedMaterialObject(ownedMaterial)) source = &entry->material;
  } else if (borrowedMaterial) {
    source = Z_MaterialManager::GetMaterial(borrowedMaterial);
  }
  g_drawScratch = source ? &ScratchFor(*source, textures) : nullptr;
  if (preDraw) preDraw(*this, preDrawUser);
  // The hook's answer switches on the height check for this draw; noHeightCheck can still turn it
  // off for the single decal.
  const bool heightCheck = g_fillHook ? g_fillHook(*this, batch) : false;
  // More than the batch holds is refused by the reserve: skipped this frame.
  if (vertexCount > 0xFFFFFFFFu || indexCount > 0xFFFFFFFFu) return;
  Z_DecalBatch::Reservation r;
  if (!batch.Reserve(static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount),
                     g_drawScratch ? &g_drawScratch->material : nullptr, sortValue, additive != 0, r,
                     g_drawScratch ? g_drawScratch->stamp : 0))
    return;
  FillGridVertices(batch, r.vertices, r.firstVertex, heightCheck);
  WriteGridIndices(r.indices, r.firstVertex);
}

void Z_Decal::FillGridVertices(const Z_DecalBatch& batch, void* buffer, uint32_t base, bool heightCheck) const {
  const Z_VertexFormat& f = batch.Format();
  const float c = terrain->CellSize();
  const uint32_t cols = static_cast<uint32_t>(window.columns), rows = static_cast<uint32_t>(window.rows);
  const uint32_t lastCol = terrain->VertsX() - 1, lastRow = terrain->VertsY() - 1, vertsX = terrain->VertsX();
  // The current alpha as the colour's alpha byte, worked out once.
  Z_Color faded{0u};
  // Starting from colour 0, only the alpha byte is set, so the word can be combined with any
  // colour's lower 24 bits.
  faded.SetAlpha(alpha);
  // The format's layout read once; the writes below are the format's own
  // writers' (a component the format lacks is not written).
  uint8_t* const bytes = static_cast<uint8_t*>(buffer);
  const uint32_t stride = f.stride;
  const bool hasPosition = f.positionElement >= 0, hasNormal = f.normalElement >= 0;
  const bool hasDiffuse = f.diffuseElement >= 0, hasSpecular = f.specularElement >= 0;
  const uint32_t n0 = uint32_t(f.normalOffset[0]), n1 = uint32_t(f.normalOffset[1]), n2 = uint32_t(f.normalOffset[2]);
  const uint32_t diffuseAt = uint32_t(f.diffuseOffset), specularAt = uint32_t(f.specularOffset);
  // The planar mapping in the first stage, the commonest generator, is worked
  // here with the same arithmetic; every other generator is called.
  const bool planar = generators[0] == PlanarTexCoords && f.texCoordFloats[0] >= 2;
  const uint32_t uvAt = uint32_t(f.texCoordOffset[0]);
  int firstCalled = planar ? 1 : 0;
  // Trailing stages without a generator are dropped once here; gaps between used stages are still
  // tested for each vertex.
  int lastCalled = kGenerators;
  while (lastCalled > firstCalled && !generators[lastCalled - 1]) --lastCalled;
  const bool water = followWater && g_waterTest;
  const bool checking = heightCheck && !noHeightCheck;
  auto put = [](uint8_t* at, const void* value) { std::memcpy(at, value, 4); };
  for (uint32_t i = 0; i <= cols; ++i) {
    const int32_t column = window.firstColumn + static_cast<int32_t>(i);
    // The index into the terrain's vertices is held to the last column, while x is worked out from
    // the unclamped column.
    const uint32_t col = std::min(static_cast<uint32_t>(window.firstColumn) + i, lastCol);
    const float x = c * static_cast<float>(column);
    // Depends on the column alone, so it is taken once for a whole run of rows.
    const float p = (planar_[0] + uStep * static_cast<float>(col)) * planar_[2];
    for (uint32_t j = 0; j <= rows; ++j) {
      // Vertices are laid out column by column, rows + 1 to each, the order WriteGridIndices
      // counts on. The base is included, so v counts from the start of the buffer and not from
      // this decal's first vertex.
      const uint32_t v = base + i * (rows + 1) + j;
      uint8_t* out = bytes + uint64_t(v) * stride;
      const uint32_t row = std::min(static_cast<uint32_t>(window.firstRow) + j, lastRow);
      const float y = c * static_cast<float>(window.firstRow + static_cast<int32_t>(j));
      // The terrain's vertices run row by row, the other way round from the decal's.
      const Z_TerrainVertex& tv = terrain->Vertex(row * vertsX + col);
      const float z = water ? SurfaceHeight(x, y, tv.height) : tv.height + 0.01f;
      if (hasPosition) {
        put(out, &x);
        put(out + 4, &y);
        put(out + 8, &z);
      }
      if (hasNormal) {
        put(out + n0, &tv.normal.x);
        put(out + n1, &tv.normal.y);
        put(out + n2, &tv.normal.z);
      }
      // A vertex more than 1 above or below the decal's z is hidden by zero alpha and not left
      // out, which keeps the grid regular for the indices. With the decal at 4, a vertex at 5.5 is
      // hidden and one at 5 still shows.
      const bool shown = !(checking && std::fabs(z - position.z) > 1.0f);
      if (hasDiffuse) {
        const Z_Color d = diffuseCallback ? DiffuseAt(x, y, col, row) : (diffuseFromTerrain ? tv.color : diffuse);
        // The colour's own alpha is dropped: 0xFF204060 with a faded alpha of 0x80 becomes
        // 0x80204060, or 0x00204060 when hidden.
        const uint32_t word = (d.argb & 0x00FFFFFFu) | (shown ? faded.argb : 0u);
        put(out + diffuseAt, &word);
      }
      if (hasSpecular) {
        const Z_Color s =
            specularCallback ? SpecularAt(x, y, col, row) : (specularFromTerrain ? tv.secondColor : specular);
        // Unlike the diffuse colour, a shown vertex keeps the specular's own alpha, which does not
        // follow the fade.
        const uint32_t word = shown ? s.argb : s.argb & 0x00FFFFFFu;
        put(out + specularAt, &word);
      }
      if (planar) {
        const float q = planar_[1] + vStep * static_cast<float>(row);
        float pr, qr;
        Rotate(p, q, pr, qr);
        const float u = pr * planar_[3] + 0.5f, w = 0.5f - qr;
        put(out + uvAt, &u);
        put(out + uvAt + 4, &w);
      }
      for (int stage = firstCalled; stage < lastCalled; ++stage)
        if (generators[stage])
          generators[stage](*this, static_cast<float>(col), static_cast<float>(row), stage, f, buffer, v,
                            generatorUser[stage]);
    }
  }
}

void Z_Decal::WriteGridIndices(uint16_t* out, uint32_t base) const {
  const uint32_t cols = static_cast<uint32_t>(window.columns), rows = static_cast<uint32_t>(window.rows);
  for (uint32_t i = 0; i < cols; ++i)
    for (uint32_t j = 0; j < rows; ++j) {
      // Must match the layout in FillGridVertices. With base 0 and 3 rows the first cell's
      // triangles are 0, 4, 1 and 1, 4, 5. The result is cut to 16 bits, so base plus the decal's
      // vertices has to stay within 65536.
      const auto at = [&](uint32_t a, uint32_t b) { return static_cast<uint16_t>(base + a * (rows + 1) + b); };
      *out++ = at(i, j);
      *out++ = at(i + 1, j);
      *out++ = at(i, j + 1);
      *out++ = at(i, j + 1);
      *out++ = at(i + 1, j);
      *out++ = at(i + 1, j + 1);
    }
}

// ---- the standard callbacks ----

void Z_Decal::PlanarTexCoords(const Z_Decal& d, float x, float y, int stage, const Z_VertexFormat& f, void* buffer,
                              uint32_t vertex, uintptr_t) {
  // The texture's place on the decal's square (in a square space, so that the
  // rotation keeps its shape), with the terms that do not change over the
  // grid taken once per draw.
  const float p = (d.planar_[0] + d.uStep * x) * d.planar_[2];
  // At the decal's centre p and q are both 0, which gives the texture's middle, 0.5 and 0.5. One
  // half size to either side reaches 0 or 1.
  const float q = d.planar_[1] + d.vStep * y;
  float pr, qr;
  d.Rotate(p, q, pr, qr);
  f.SetTexCoordU(buffer, vertex, stage, pr * d.planar_[3] + 0.5f);
  f.SetTexCoordV(buffer, vertex, stage, 0.5f - qr);
}

void Z_Decal::PreparePlanarMapping() {
  const VisibleWindow& w = window;
  // p = (u step x column offset - (u size - 1) / 2 + u step x (x - first column) - u offset - 0.5) x v size / u size
  planar_[0] = uStep * static_cast<float>(w.columnOffset) - (uSize - 1.0f) * 0.5f -
               uStep * static_cast<float>(w.firstColumn) - uOffset - 0.5f;
  // q = 0.5 - (v step x (rows - (y - first row)) + v step x row offset - (v size - 1) / 2 - v offset)
  planar_[1] = 0.5f - vStep * static_cast<float>(w.rows + w.firstRow) - vStep * static_cast<float>(w.rowOffset) +
               (vSize - 1.0f) * 0.5f + vOffset;
  // Equals the decal's width over its height: 4 / 1.33 = 3 for a 6 by 2 decal. It brings p to the
  // scale of q for the rotation, and planar_[3] takes it back afterwards. A size of 0 gives 0
  // instead of a division by zero.
  planar_[2] = uSize != 0.0f ? vSize / uSize : 0.0f;
  planar_[3] = vSize != 0.0f ? uSize / vSize : 0.0f;
}

void Z_Decal::TerrainTexCoords(const Z_Decal& d, float x, float y, int stage, const Z_VertexFormat& f, void* buffer,
                               uint32_t vertex, uintptr_t) {
  const Z_Terrain* t = d.terrain;
  // Grid 1 supplies the block size, so at least two grids are needed, and the stage number doubles
  // as the coordinate set's number. On any early return the vertex's coordinates stay unwritten.
  if (!t || stage < 0 || static_cast<uint32_t>(stage) >= t->SetCount() || t->GridCount() < 2) return;
  const float W = static_cast<float>(t->GetGridBlockWidth(1)), H = static_cast<float>(t->GetGridBlockHeight(1));
  // Wraps the column within a block of W + 1: with W = 8, column 11 reads entry 2. The inputs must
  // not be negative, as the result is cast to unsigned; FillGridVertices passes grid indices,
  // which are not.
  const uint32_t a = static_cast<uint32_t>(std::fmod(x, W + 1.0f));
  const uint32_t b = static_cast<uint32_t>(std::fmod(y, H + 1.0f));
  const Z_TerrainTextureCoordinateSet* set = t->CoordinateSet(static_cast<uint32_t>(stage));
  if (!set || a >= set->Columns() || b >= set->Rows()) return;
  f.SetTexCoordU(buffer, vertex, stage, t->GetTextureCoordinateU(a, b, static_cast<uint32_t>(stage)) + x / (W + 1.0f));
  f.SetTexCoordV(buffer, vertex, stage, t->GetTextureCoordinateV(a, b, static_cast<uint32_t>(stage)) - y / (H + 1.0f));
}

void Z_Decal::SyncTerrainTexturePan(Z_Decal& d, uintptr_t) {
  if (!d.terrain || d.terrain->LayerCount() == 0) return;
  const Z_Material* ground = Z_MaterialManager::GetMaterial(d.terrain->GetLayerMaterial(0));
  Z_Material* own = Z_MaterialManager::GetMaterial(d.borrowedMaterial);
  if (!ground || !own) return;
  // Written to the material behind the borrowed handle and not to the decal, so other users of
  // that handle see the pan too.
  own->SetTexturePan(1, ground->texCoords[1].panU, ground->texCoords[1].panV);
}

// ---- saved record ----

bool Z_Decal::Save(Z_ByteWriter& out) const {
  // The order and widths here are the format, and ReadRecord must follow them field by field. A
  // new field needs a higher kSavedVersion and a version test on reading.
  out.WriteU32(kSavedVersion);
  for (const Z_Vector* v : {&baseSize, &builtBaseSize, &position, &builtPosition}) {
    out.WriteF32(v->x);
    out.WriteF32(v->y);
    out.WriteF32(v->z);
    out.WriteF32(v->w);
  }
  for (float f : {rotation, builtRotation, alpha, maxAlpha, scaleX, scaleY, builtScaleX, builtScaleY, startScaleX,
                  startScaleY, endScaleX, endScaleY})
    out.WriteF32(f);
  for (uint32_t u : {startTime, fadeInDelay, fadeInTime, lifetime, fadeOutTime, growDelay, growTime}) out.WriteU32(u);
  out.WriteU8(finished);
  out.WriteU8(fadeOutNow);
  out.WriteU32(diffuse.argb);
  out.WriteU32(specular.argb);
  out.WriteI32(sortValue);
  out.WriteI32(layer);
  for (uint8_t b : {alwaysVisible, storedFlag, diffuseFromTerrain, allowedOverWater, followWater, matureContent,
                    noHeightCheck, specularFromTerrain, geometryDirty, geometryValid})
    out.WriteU8(b);
  for (int32_t i : {grid.firstColumn, grid.firstRow, grid.clippedBefore, grid.clippedAfter, grid.columns, grid.rows,
                    window.firstColumn, window.firstRow, window.columnOffset, window.rowOffset, window.columns,
                    window.rows})
    out.WriteI32(i);
  for (float f : {uSize, vSize, uOffset, vOffset, uStep, vStep}) out.WriteF32(f);
  for (const Z_Vector* v : {&boundsHalfExtents, &boundsCentre}) {
    out.WriteF32(v->x);
    out.WriteF32(v->y);
    out.WriteF32(v->z);
    out.WriteF32(v->w);
  }
  out.WriteF32(halfHeight);
  for (uint8_t b : {active, enabled, visibleThisFrame, additive}) out.WriteU8(b);
  return true;
}

bool Z_Decal::Load(Z_ByteReader& in) {
  // Clears the decal before reading, so fields an older record lacks hold their defaults, and
  // again after a failure, so no half-read record remains. Material, textures, callbacks and
  // terrain are gone either way and have to be set again.
  Reset();
  if (ReadRecord(in)) return true;
  Reset();
  return false;
}

bool Z_Decal::ReadRecord(Z_ByteReader& in) {
  uint32_t version = 0;
  if (!in.ReadU32(version) || version < 1 || version > kSavedVersion) return false;
  bool ok = true;
  // Once ok is false the remaining helpers read nothing more, so the result needs testing only
  // once at the end. Infinite and NaN values count as a bad record.
  const auto real = [&](float& f) { ok = ok && in.ReadF32(f) && std::isfinite(f); };
  const auto vector = [&](Z_Vector& v) {
    real(v.x);
    real(v.y);
    real(v.z);
    real(v.w);
  };
  const auto word = [&](uint32_t& u) { ok = ok && in.ReadU32(u); };
  const auto integer = [&](int32_t& i) { ok = ok && in.ReadI32(i); };
  const auto byte = [&](uint8_t& b) { ok = ok && in.ReadU8(b); };
  vector(baseSize);
  vector(builtBaseSize);
  vector(position);
  vector(builtPosition);
  for (float* f : {&rotation, &builtRotation, &alpha, &maxAlpha, &scaleX, &scaleY, &builtScaleX, &builtScaleY,
                   &startScaleX, &startScaleY, &endScaleX, &endScaleY})
    real(*f);
  for (uint32_t* u : {&startTime, &fadeInDelay, &fadeInTime, &lifetime, &fadeOutTime, &growDelay, &growTime}) word(*u);
  byte(finished);
  byte(fadeOutNow);
  word(diffuse.argb);
  word(specular.argb);
  integer(sortValue);
  integer(layer);
  for (uint8_t* b : {&alwaysVisible, &storedFlag, &diffuseFromTerrain, &allowedOverWater, &followWater, &matureContent})
    byte(*b);
  // A version 1 record goes straight on to the geometry flags. From the reset, noHeightCheck then
  // stays 0, and before version 3 specularFromTerrain stays 1.
  if (version >= 2) byte(noHeightCheck);
  if (version >= 3) byte(specularFromTerrain);
  byte(geometryDirty);
  byte(geometryValid);
  for (int32_t* i : {&grid.firstColumn, &grid.firstRow, &grid.clippedBefore, &grid.clippedAfter, &grid.columns,
                     &grid.rows, &window.firstColumn, &window.firstRow, &window.columnOffset, &window.rowOffset,
                     &window.columns, &window.rows})
    integer(*i);
  for (float* f : {&uSize, &vSize, &uOffset, &vOffset, &uStep, &vStep}) real(*f);
  vector(boundsHalfExtents);
  vector(boundsCentre);
  real(halfHeight);
  for (uint8_t* b : {&active, &enabled, &visibleThisFrame, &additive}) byte(*b);
  if (!ok) return false;
  // The matrix is not in the record, but builtRotation is. When it equals rotation, Update sees no
  // change and would go on drawing with the identity left by the reset.
  BuildRotationMatrix();
  // The stored placement indexes the terrain and is not trusted: the next
  // update rebuilds it from the loaded position, size and rotation, and
  // nothing is drawn before that. The fields stay as read, so the record
  // saves again unchanged.
  placementChecked_ = 0;
  return true;
}
