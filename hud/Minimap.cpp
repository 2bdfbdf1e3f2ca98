/*
 * Builds the battle's minimap in memory and copies it to textures, and converts between picture
 * and world points. Init reads the map, lets SetBoundary derive the playable rectangle, and makes
 * a plain and a greyed picture. Refresh starts from the plain one, lays fog over it through
 * MinimapToWorld, paints squares through WorldToMinimap and hands the result to Upload. Both
 * mappings rest on map_, margins_ and playRect_, so map_ must be filled before SetBoundary runs.
 * They keep working when the textures cannot be made.
 */
#include "hud/Minimap.h"

#include <algorithm>
#include <cstring>

#include "platform/GfxTypes.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"

Minimap::Services Minimap::services;

namespace {

constexpr uint32_t kFormat = platform::GfxFormat::X8R8G8B8;
constexpr uint32_t kBuildingSquare = 4, kUnitSquare = 3;
constexpr uint32_t kRefreshSkips = 4;

// The negated test sends NaN to 0 as well, which keeps PaintSquare's conversion to an integer
// defined.
float Clamp01(float f) { return !(f > 0.0f) ? 0.0f : (f > 1.0f ? 1.0f : f); }

uint32_t ExpandPreview(uint16_t p) {
  // Each channel is shifted up to eight bits with its low bits left 0, so 0xFFFF becomes
  // 0xFFF8FCF8, not full white.
  const uint32_t r = uint32_t(p >> 11) << 3, g = uint32_t((p >> 5) & 63) << 2, b = uint32_t(p & 31) << 3;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// The greyed texel: every channel is red less a quarter of red.
uint32_t Greyed(uint32_t argb) {
  // Green and blue are ignored: a red of 200 gives 200 - 50 = 150 in all three channels.
  const uint32_t red = argb >> 16 & 255, grey = red - red / 4;
  return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

}  // namespace

Minimap& Minimap::Global() {
  static Minimap minimap;
  return minimap;
}

Minimap::~Minimap() { Release(); }

// Deletes what the handles own and zeroes them, so a second call, or the destructor after it,
// releases nothing twice. The rebuild and forced-request counters run on.
void Minimap::Release() {
  for (HZTEXTURE* t : {&display_, &base_, &fog_})
    if (*t) {
      Z_TextureManager::ReleaseTexture(*t);
      *t = 0;
    }
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  material_ = 0;
  hasMap_ = false;
  map_ = MapInfo{};
  halfWidth_ = halfHeight_ = playWidth_ = playHeight_ = 0.0f;
  std::fill(std::begin(margins_), std::end(margins_), 0.0f);
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  std::copy(std::begin(whole), std::end(whole), playRect_);
  countdown_ = 0;
  baseTexels_.clear();
  fogTexels_.clear();
  displayTexels_.clear();
}

void Minimap::SetBoundary(const float margins[4]) {
  for (int i = 0; i < 4; ++i) margins_[i] = margins ? margins[i] : 0.0f;
  playHeight_ = map_.worldHeight - (margins_[1] + margins_[3]);
  playWidth_ = map_.worldWidth - (margins_[0] + margins_[2]);
  // Margins that leave no playable width or height (or are not numbers)
  // would divide by zero in both mappings: such a boundary uses the whole map.
  if (!(playHeight_ > 0.0f) || !(playWidth_ > 0.0f)) {
    std::fill(std::begin(margins_), std::end(margins_), 0.0f);
    playHeight_ = map_.worldHeight;
    playWidth_ = map_.worldWidth;
  }
  float* r = playRect_;
  r[0] = r[1] = 0.0f;
  r[2] = r[3] = 1.0f;
  if (!(playHeight_ > 0.0f) || !(playWidth_ > 0.0f)) return;
  // The longer playable side fills the picture and the shorter is centred. An area 50 wide and 100
  // high gives r[0] = (1 - 0.5) / 2 = 0.25 and r[2] = 0.75; equal sides keep the whole square.
  if (playHeight_ > playWidth_) {
    r[0] = (1.0f - playWidth_ / playHeight_) / 2.0f;
    r[2] = r[0] + playWidth_ / playHeight_;
  } else if (playHeight_ < playWidth_) {
    r[1] = (1.0f - playHeight_ / playWidth_) / 2.0f;
    r[3] = r[1] + playHeight_ / playWidth_;
  }
}

bool Minimap::Init(const float margins[4]) {
  MapInfo info;
  // The map is asked for before Release, so a failure here leaves the earlier minimap as it was.
  if (!services.mapInfo || !services.mapInfo(info)) return false;
  Release();
  map_ = info;
  map_.preview = nullptr;  // read here only
  halfHeight_ = map_.worldHeight / 2.0f;
  halfWidth_ = map_.worldWidth / 2.0f;
  SetBoundary(margins);
  // The preview colours; a short picture leaves black texels.
  baseTexels_.assign(kTexels, 0xFF000000u);
  const uint32_t n = info.preview ? std::min(info.previewCount, kTexels) : 0;
  for (uint32_t i = 0; i < n; ++i) baseTexels_[i] = ExpandPreview(info.preview[i]);
  // The fogged copy: texels over the terrain greyed. The longer side of the
  // terrain spans the picture and the shorter one is centred.
  fogTexels_ = baseTexels_;
  const float cellsX = float(map_.cellsX), cellsY = float(map_.cellsY), cell = map_.cellSize;
  for (uint32_t row = 0; row < kSize; ++row)
    for (uint32_t col = 0; col < kSize; ++col) {
      const float fc = float(col) / float(kSize), fr = float(row) / float(kSize);
      float cx = cellsX * fc, cy = cellsY * fr;
      // With 64 x 128 cells of size 1 and a 64 x 128 world, column 0 gives 32 + 0 - 64 = -32, off
      // the terrain; column 32 gives 0 and column 96 gives 64, so columns 32 to 96 are greyed. A
      // cell size of 0 gives -1, which greys nothing.
      if (map_.cellsX < map_.cellsY) cx = cell > 0.0f ? (halfWidth_ + map_.worldHeight * fc - halfHeight_) / cell : -1.0f;
      else if (map_.cellsY < map_.cellsX)
        cy = cell > 0.0f ? (halfHeight_ + map_.worldWidth * fr - halfWidth_) / cell : -1.0f;
      if (cx >= 0.0f && cx <= cellsX && cy >= 0.0f && cy <= cellsY) {
        uint32_t& t = fogTexels_[row * kSize + col];
        t = Greyed(t);
      }
    }
  displayTexels_ = baseTexels_;
  // Set before the textures are made, because Refresh does nothing without it, and the path
  // without a picture calls Refresh too.
  hasMap_ = true;
  material_ = Z_MaterialManager::CreateMaterial();
  base_ = Z_TextureManager::CreateDynamicTexture(kSize, kSize, kFormat);
  display_ = Z_TextureManager::CreateDynamicTexture(kSize, kSize, kFormat);
  fog_ = Z_TextureManager::CreateDynamicTexture(kSize, kSize, kFormat);
  if (!material_ || !base_ || !display_ || !fog_ || !Upload(base_, baseTexels_) || !Upload(fog_, fogTexels_)) {
    // No picture: the mappings still serve the clicks.
    for (HZTEXTURE* t : {&display_, &base_, &fog_})
      if (*t) Z_TextureManager::ReleaseTexture(*t);
    display_ = base_ = fog_ = 0;
    if (material_) Z_MaterialManager::DeleteMaterial(material_);
    material_ = 0;
    Refresh(true);
    return false;
  }
  const bool refreshed = Refresh(true);
  if (Z_Material* m = Z_MaterialManager::GetMaterial(material_)) m->SetSingleTexture(display_);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  std::memcpy(corners_, corners, sizeof corners_);
  return refreshed;
}

bool Minimap::Upload(HZTEXTURE handle, const std::vector<uint32_t>& texels) {
  Z_Texture* texture = Z_TextureManager::GetTexture(handle);
  // The exact size is required because the loops below write kSize rows of kSize texels unchecked.
  if (!texture || texture->width != kSize || texture->height != kSize || texels.size() != kTexels) return false;
  Z_Texture::LockedRect locked;
  if (!texture->Lock(0, locked, false)) return false;
  if (!locked.bits || locked.pitch < kSize * 4) {
    texture->Unlock();
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(locked.bits);
  for (uint32_t row = 0; row < kSize; ++row) {
    // Rows are placed by the lock's pitch, which may exceed the 512 bytes of one row's texels.
    uint8_t* out = bytes + size_t(row) * locked.pitch;
    for (uint32_t col = 0; col < kSize; ++col) {
      const uint32_t t = texels[row * kSize + col];
      // Blue, green, red, alpha in memory.
      out[col * 4 + 0] = uint8_t(t);
      out[col * 4 + 1] = uint8_t(t >> 8);
      out[col * 4 + 2] = uint8_t(t >> 16);
      out[col * 4 + 3] = uint8_t(t >> 24);
    }
  }
  texture->Unlock();
  // The drawn copy takes the written one.
  texture->UpdateDynamic();
  return true;
}

bool Minimap::InPlayableArea(float x, float y) const {
  // World y grows towards the far edge at the top, so the bottom margin bounds y from below and
  // the top margin from above. Points on an edge count as inside.
  return margins_[0] <= x && x <= map_.worldWidth - margins_[2] && margins_[3] <= y &&
         y <= map_.worldHeight - margins_[1];
}

void Minimap::PaintSquare(float x, float y, uint32_t colour, uint32_t size) {
  float u = 0.0f, v = 0.0f;
  WorldToMinimap(x, y, u, v);
  // Scaling by 127 puts u = 1 on the last column; u = 0.5 gives 63.5, so column 63, and a square
  // of 4 covers 63 to 66.
  const uint32_t col = std::min(uint32_t(Clamp01(u) * float(kSize - 1)), kSize - 1);
  const uint32_t row = std::min(uint32_t(Clamp01(v) * float(kSize - 1)), kSize - 1);
  // Right and down from the point, cut at the picture's edges.
  for (uint32_t r = row; r < std::min(row + size, kSize); ++r)
    for (uint32_t c = col; c < std::min(col + size, kSize); ++c) displayTexels_[r * kSize + c] = colour;
}

bool Minimap::Refresh(bool force) {
  if (force) ++forcedRequests_;
  if (!hasMap_) return false;
  if (!force && countdown_ > 0) {
    --countdown_;
    return false;
  }
  // Forced rebuilds restart the wait too: the next four unforced calls count 4 down to 0, and the
  // fifth rebuilds.
  countdown_ = kRefreshSkips;
  ++rebuilds_;
  // Starting from the plain picture removes the last rebuild's fog and squares.
  displayTexels_ = baseTexels_;
  if (services.fogEnabled && services.fogEnabled() && services.fogAt) {
    const uint32_t shroud = services.shroudColour ? services.shroudColour() : 0xFF000000u;
    // Columns and rows of the playable rectangle; its far edge at 1.0 is
    // texel 128, one past the picture.
    const uint32_t c0 = uint32_t(playRect_[0] * float(kSize)), r0 = uint32_t(playRect_[1] * float(kSize));
    // The last column is included: a playRect_ from 0.25 to 0.75 covers columns 32 to 96.
    const uint32_t c1 = std::min(uint32_t(playRect_[2] * float(kSize)), kSize - 1);
    const uint32_t r1 = std::min(uint32_t(playRect_[3] * float(kSize)), kSize - 1);
    for (uint32_t row = r0; row <= r1; ++row)
      for (uint32_t col = c0; col <= c1; ++col) {
        float x = 0.0f, y = 0.0f;
        MinimapToWorld(float(col) / float(kSize), float(row) / float(kSize), x, y);
        const int32_t fog = services.fogAt(x, y);
        const uint32_t i = row * kSize + col;
        if (fog == kShrouded) displayTexels_[i] = 0xFF000000u | shroud;
        else if (fog == kFogged) displayTexels_[i] = fogTexels_[i];
      }
  }
  // Buildings first: a unit covers a building.
  squares_.clear();
  if (services.buildings) services.buildings(squares_);
  for (const Square& s : squares_)
    if (InPlayableArea(s.x, s.y)) PaintSquare(s.x, s.y, s.colour, kBuildingSquare);
  // Without this, a missing units service would leave the buildings in the list to be painted
  // again as units.
  squares_.clear();
  if (services.units) services.units(squares_);
  for (const Square& s : squares_)
    if (InPlayableArea(s.x, s.y)) PaintSquare(s.x, s.y, s.colour, kUnitSquare);
  // Without a display texture the answer is false, though the picture in memory has been rebuilt.
  return display_ != 0 && Upload(display_, displayTexels_);
}

// Scales the point into the playable rectangle, then flips v. In a 200 x 100 world without
// margins, playRect_ is {0, 0.25, 1, 0.75}, so (50, 100) gives u = 0.25 and v = 1 - 0.75 = 0.25,
// the top of the centred band.
void Minimap::WorldToMinimap(float x, float y, float& u, float& v) const {
  const float* r = playRect_;
  const float a = playWidth_ > 0.0f ? Clamp01((x - margins_[0]) / playWidth_) : 0.0f;
  const float b = playHeight_ > 0.0f ? Clamp01((y - margins_[3]) / playHeight_) : 0.0f;
  u = r[0] + a * (r[2] - r[0]);
  v = 1.0f - (r[1] + b * (r[3] - r[1]));
}

bool Minimap::MinimapToWorld(float u, float v, float& x, float& y) const {
  const float* r = playRect_;
  // NaN is replaced by the low edge first, since std::clamp would pass it through. A point in the
  // empty bars beside the map lands on the map's nearest edge.
  const float cu = std::clamp(u != u ? r[0] : u, r[0], r[2]);
  const float w = 1.0f - v;
  const float cw = std::clamp(w != w ? r[1] : w, r[1], r[3]);
  const float du = r[2] - r[0], dv = r[3] - r[1];
  x = margins_[0] + (du > 0.0f ? (cu - r[0]) / du : 0.0f) * (map_.worldWidth - margins_[2] - margins_[0]);
  y = margins_[3] + (dv > 0.0f ? (cw - r[1]) / dv : 0.0f) * (map_.worldHeight - margins_[1] - margins_[3]);
  return true;
}

void Minimap::GetCorner(int32_t i, float& u, float& v) const {
  // An index out of range reads corner 0 instead of memory outside the array.
  const int32_t k = i < 0 || i > 3 ? 0 : i;
  u = corners_[k][0];
  v = corners_[k][1];
}
