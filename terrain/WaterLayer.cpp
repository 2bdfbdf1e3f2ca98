/*
 * Loads, copies and edits one texture stage of a water surface. Read checks the header and the
 * size of the whole record before it allocates anything, then takes a texture for each tile that
 * names one. Ownership rests on textureIndex: a tile with an index other than -1 holds one use of
 * its texture, while a tile at -1 merely borrows. Free, CopyFrom and SetTexture all keep to that
 * rule, so the two arrays must change together.
 */
#include "terrain/WaterLayer.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_TileCount.h"
#include "foundation/Z_Truncate.h"
#include "render/Z_TextureManager.h"

// The self-check is needed because CopyFrom begins with Free, which would empty the source as
// well.
WaterLayer& WaterLayer::operator=(const WaterLayer& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// The old content is gone even when reading fails. The reason is set to a short read in advance
// and replaced for other failures, so it means something only when the result is false.
bool WaterLayer::Read(Z_ByteReader& in, uint32_t cellsX, uint32_t cellsY, const char*& reason) {
  Free();
  reason = "water layer: short read";
  uint32_t version = 0, n = 0, tw = 0, th = 0;
  uint8_t uni = 0;
  if (!in.ReadU32(version) || !in.ReadU32(n) || !in.ReadU32(tw) || !in.ReadU32(th) || !in.ReadU8(uni)) return false;
  if (version < 100 || version > 102) {
    reason = "water layer: unknown version";
    return false;
  }
  // The order depends on the version: 102 stores the spare flag before the enabled flag, 101 has
  // only the enabled flag, and 100 has neither and counts as enabled.
  if (version == 102 && !in.ReadU8(spareFlag)) return false;
  uint8_t on = 1;
  if (version >= 101 && !in.ReadU8(on)) return false;
  if (n < 1 || n > 4) {
    reason = "water layer: component count outside 1..4";
    return false;
  }
  if (tw == 0 || th == 0) {
    reason = "water layer: tile size 0";
    return false;
  }
  enabled = on;
  uniform = uni;
  components = n;
  tileWidth = tw;
  tileHeight = th;
  invTileWidth = 1.0f / static_cast<float>(tw);
  invTileHeight = 1.0f / static_cast<float>(th);
  tilesX = TileCount(cellsX, tw);
  tilesY = TileCount(cellsY, th);
  const uint64_t tiles = uint64_t(tilesX) * tilesY;
  // In 128 bits: tile sizes near 2^32 would wrap a 64-bit count.
  const unsigned __int128 bytes =
      static_cast<unsigned __int128>(tiles) * 4 + static_cast<unsigned __int128>(uint64_t(tw) + 1) * (uint64_t(th) + 1) * n * 4;
  // Refuses oversized counts before any allocation. For example, 2 x 2 tiles of 8 x 8 cells with 2
  // components need 4 * 4 + 9 * 9 * 2 * 4 = 664 bytes. The loops below can therefore read without
  // checking each value.
  if (bytes > in.Remaining()) return false;
  tileVertsX = tw + 1;
  tileVertsY = th + 1;
  const uint64_t floats = uint64_t(tileVertsX) * tileVertsY * n;
  textureIndex.resize(static_cast<size_t>(tiles));
  textures.assign(static_cast<size_t>(tiles), 0);
  for (size_t i = 0; i < textureIndex.size(); ++i) {
    in.ReadI32(textureIndex[i]);
    if (textureIndex[i] != -1) textures[i] = Z_TextureManager::GetIndexedTexture(textureIndex[i]);
  }
  coordinates.resize(static_cast<size_t>(floats));
  for (float& f : coordinates) in.ReadF32(f);
  return in.Ok();
}

void WaterLayer::Free() {
  // Borrowed textures are left alone here, since their index is -1.
  for (size_t i = 0; i < textures.size(); ++i)
    if (i < textureIndex.size() && textureIndex[i] != -1 && textures[i]) Z_TextureManager::ReleaseTexture(textures[i]);
  textureIndex.clear();
  textures.clear();
  coordinates.clear();
  enabled = 1;
  uniform = spareFlag = 0;
  components = tileWidth = tileHeight = tileVertsX = tileVertsY = tilesX = tilesY = 0;
  invTileWidth = invTileHeight = 0.0f;
}

void WaterLayer::CopyFrom(const WaterLayer& o) {
  Free();
  enabled = o.enabled;
  uniform = o.uniform;
  spareFlag = o.spareFlag;
  components = o.components;
  tileWidth = o.tileWidth;
  tileHeight = o.tileHeight;
  invTileWidth = o.invTileWidth;
  invTileHeight = o.invTileHeight;
  tileVertsX = o.tileVertsX;
  tileVertsY = o.tileVertsY;
  tilesX = o.tilesX;
  tilesY = o.tilesY;
  textureIndex = o.textureIndex;
  textures = o.textures;
  // Each owned tile adds a use to match the release its own Free will make; borrowed ones are
  // copied without one.
  for (size_t i = 0; i < textures.size(); ++i)
    if (textureIndex[i] != -1 && textures[i]) Z_TextureManager::AddRef(textures[i]);
  coordinates = o.coordinates;
}

// An unchanged count keeps the present coordinates. A new count of 3 or 4 leaves them all zero;
// only 1 and 2 get a ramp across the tile.
bool WaterLayer::SetComponentCount(uint32_t n) {
  if (n < 1 || n > 4) return false;
  if (n == components) return true;
  components = n;
  coordinates.assign(size_t(tileVertsX) * tileVertsY * n, 0.0f);
  if (n > 2) return true;
  auto clamp01 = [](float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); };
  for (uint32_t j = 0; j < tileVertsY; ++j)
    for (uint32_t k = 0; k < tileVertsX; ++k) {
      float* c = &coordinates[(size_t(j) * tileVertsX + k) * n];
      c[0] = clamp01(static_cast<float>(k) * invTileWidth);
      // The second coordinate runs against the rows: with a tile height of 8, row 0 gets 1, row 2
      // gets 0.75 and row 8 gets 0.
      if (n == 2) c[1] = clamp01(1.0f - static_cast<float>(j) * invTileHeight);
    }
  return true;
}

void WaterLayer::SetTexture(HZTEXTURE texture) {
  for (size_t i = 0; i < textures.size(); ++i) {
    if (textureIndex[i] != -1 && textures[i]) Z_TextureManager::ReleaseTexture(textures[i]);
    // Marks the tile as borrowing, so Free will not release this texture; the caller has to keep
    // it alive.
    textureIndex[i] = -1;
    textures[i] = texture;
  }
}

HZTEXTURE WaterLayer::TextureAtCell(uint32_t cx, uint32_t cy) const {
  if (textures.empty()) return 0;
  uint32_t tx = TruncateToIndex(static_cast<float>(cx) * invTileWidth);
  uint32_t ty = TruncateToIndex(static_cast<float>(cy) * invTileHeight);
  // Subtracting 1 cannot wrap, because a layer with textures has at least one tile each way.
  if (tx > tilesX - 1) tx = tilesX - 1;
  if (ty > tilesY - 1) ty = tilesY - 1;
  return textures[size_t(ty) * tilesX + tx];
}

void WaterLayer::SetCoordinate(uint32_t col, uint32_t row, uint32_t component, float value) {
  if (col >= tileVertsX || row >= tileVertsY || component >= components) return;
  // Components of a vertex lie together, row by row: with 9 columns and 2 components, column 3,
  // row 1, component 1 is (9 + 3) * 2 + 1 = 25.
  coordinates[(size_t(row) * tileVertsX + col) * components + component] = value;
}
