/*
 * Serialises water test data into the byte layouts a map carries: a surface record, the section
 * that wraps surfaces in bodies, and the demo textures, materials and lake that go with them. A
 * WaterDesc is plain input: WriteWaterSurface walks it in file order, derives counts and sizes,
 * and lets an override replace a written number without changing the data behind it.
 * BuildWaterSection embeds that record after a body's presence byte. Entry numbers tie the demo
 * parts together: DemoLake names textures by position, so AddDemoWaterTextures has to run when the
 * writer holds kDemoWaterTextureBase entries.
 */
#include "tools/kit/KitWater.h"

#include <algorithm>
#include <utility>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_TileCount.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

// Reads past the end give the fallback, so a list may be empty or cover just the first vertices.
template <class T>
T At(const std::vector<T>& v, size_t i, T fallback) {
  return i < v.size() ? v[i] : fallback;
}

constexpr uint32_t WaterVertexFlagDry = 1;

// Zero counts as set, so a count of 0 can be forced; the float overrides in WriteWaterSurface
// treat 0 as unset instead.
uint32_t Pick(int64_t override, uint32_t computed) { return override >= 0 ? uint32_t(override) : computed; }

void WriteLayer(Z_ByteWriter& w, const WaterDesc& d, const WaterDesc::Layer& l) {
  w.WriteU32(l.version);
  w.WriteU32(l.components);
  w.WriteU32(l.tileW);
  w.WriteU32(l.tileH);
  w.WriteU8(l.uniform);
  // The byte order is not the version order: a 102 layer has spareFlag before enabled, a 101 layer
  // has enabled directly after uniform, and a 100 layer has neither.
  if (l.version >= 102) w.WriteU8(l.spareFlag);
  if (l.version >= 101) w.WriteU8(l.enabled);
  // The engine reads as many tiles as this rule gives.
  const uint64_t tiles = uint64_t(TileCount(d.cellsX, l.tileW)) * TileCount(d.cellsY, l.tileH);
  // No length is stored with the list, so a filled list of another length than tiles shifts
  // whatever follows it for a reader.
  if (!l.textures.empty()) {
    for (int32_t t : l.textures) w.WriteI32(t);
  } else {
    for (uint64_t i = 0; i < tiles; ++i) w.WriteI32(-1);
  }
  if (!l.coordinates.empty()) {
    for (float f : l.coordinates) w.WriteF32(f);
    return;
  }
  // The default grid has one more point than cells in both directions. The first component runs 0
  // to 1 with k, the second 1 to 0 with j: for 8 x 8, j = 2 and k = 4 give 0.5 and 0.75. Three or
  // more components get zeros.
  for (uint32_t j = 0; j <= l.tileH; ++j)
    for (uint32_t k = 0; k <= l.tileW; ++k)
      for (uint32_t c = 0; c < l.components; ++c) {
        float v = 0.0f;
        if (l.components <= 2) v = c == 0 ? float(k) / float(l.tileW) : 1.0f - float(j) / float(l.tileH);
        w.WriteF32(v);
      }
}

}  // namespace

// Only a failed Implode gives false, and w then already holds the fields up to origin.
bool WriteWaterSurface(Z_ByteWriter& w, const WaterDesc& d) {
  const uint32_t cols = d.Cols(), rows = d.Rows();
  w.WriteU32(d.version);
  w.WriteF32(d.cellSize);
  // A cellSize of 0.5 with 24 cells gives an inverse of 2 and a width of 12.
  w.WriteF32(d.inverseOverride != 0.0f ? d.inverseOverride : 1.0f / d.cellSize);
  w.WriteF32(d.widthOverride != 0.0f ? d.widthOverride : float(d.cellsX) * d.cellSize);
  w.WriteF32(d.depthOverride != 0.0f ? d.depthOverride : float(d.cellsY) * d.cellSize);
  w.WriteU32(d.cellsX);
  w.WriteU32(d.cellsY);
  w.WriteU32(Pick(d.colsOverride, cols));
  w.WriteU32(Pick(d.rowsOverride, rows));
  for (float f : d.origin) w.WriteF32(f);

  Z_ByteWriter v;
  // The vertex count follows cellsX and cellsY, not the column and row overrides, and entries
  // beyond it in a longer list are dropped. A vertex takes 20 bytes, so the default 8 x 8 cells
  // make 81 vertices and 1620 bytes.
  for (uint64_t i = 0; i < uint64_t(cols) * rows; ++i) {
    v.WriteF32(At(d.offsets, i, 0.0f));
    v.WriteU32(At(d.diffuse, i, 0xFFFFFFFFu));
    v.WriteU32(At(d.specular, i, 0xFF000000u));
    v.WriteU32(At(d.flags, i, 0u));
    v.WriteU32(At(d.extra, i, 0u));
  }
  std::vector<uint8_t> packed = v.Bytes();
  if (!d.storeVertices) {
    if (!Implode(v.Data(), uint32_t(v.Size()), packed)) return false;
    // A stream no smaller than its input would read as stored bytes.
    if (packed.size() >= v.Size()) packed = v.Bytes();
  }
  w.WriteU32(d.packedSizeOverride >= 0 ? uint32_t(d.packedSizeOverride) : uint32_t(packed.size()));
  w.WriteU32(d.unpackedSizeOverride >= 0 ? uint32_t(d.unpackedSizeOverride) : uint32_t(v.Size()));
  // The checksum covers the unpacked vertices, so it is the same whether they are stored or
  // imploded.
  w.WriteU32(Crc32(v.Data(), v.Size()));
  w.WriteBytes(packed.data(), packed.size());

  uint32_t tiled = 0;
  for (const WaterDesc::Layer& l : d.layers) tiled += l.uniform ? 0 : 1;
  w.WriteU32(uint32_t(d.layers.size()));
  w.WriteU32(Pick(d.tiledLayersOverride, tiled));
  for (const WaterDesc::Layer& l : d.layers) WriteLayer(w, d, l);

  w.WriteU32(uint32_t(d.waves.size()));
  w.WriteF32(d.calmFactor);
  for (const WaterDesc::Wave& wave : d.waves) {
    w.WriteU32(wave.version);
    w.WriteF32(wave.amplitude);
    w.WriteU8(wave.levelScaled);
    w.WriteU8(wave.depthLimited);
    w.WriteF32(wave.wavelength);
    for (float f : wave.direction) w.WriteF32(f);
    if (wave.version >= 101) w.WriteF32(wave.speed);
  }

  // Two versions gate this part: the surface's decides whether ripples exist at all, the ripples'
  // own whether the fields from stepInterval on follow.
  if (d.version >= 101) {
    const WaterDesc::Ripples& r = d.ripples;
    w.WriteU32(r.version);
    w.WriteU8(r.enabled);
    w.WriteF32(r.damping);
    if (r.version >= 101) {
      w.WriteU32(r.stepInterval);
      w.WriteU8(r.drops);
      w.WriteF32(r.dropMin);
      w.WriteF32(r.dropMax);
      w.WriteU32(r.dropInterval);
      w.WriteF32(r.skipFraction);
    }
  }

  w.WriteU32(uint32_t(d.aux.size()));
  for (const WaterDesc::Aux& a : d.aux) {
    w.WriteU32(a.version);
    w.WriteI32(a.index);
    for (float f : a.values) w.WriteF32(f);
    for (uint8_t f : a.flags) w.WriteU8(f);
    w.WriteI32(a.second);
    w.WriteU8(a.lastFlag);
    w.WriteF32(a.lastValue);
  }

  // Neighbouring vertices bound a cell, so 4 patch cells need 5 vertices per row and 25 per patch.
  // The per-patch count uses this value even when perRowOverride or perColOverride is set.
  const uint32_t perRow = d.patchCells + 1;
  w.WriteU32(d.blockX);
  w.WriteU32(d.blockY);
  w.WriteU32(d.patchCells);
  w.WriteU32(Pick(d.patchCellsYOverride, d.patchCells));
  w.WriteU32(Pick(d.perRowOverride, perRow));
  w.WriteU32(Pick(d.perColOverride, perRow));
  w.WriteU32(Pick(d.perPatchOverride, perRow * perRow));
  // Vertex format, vertices and indices per buffer: the engine computes its own.
  w.WriteU32(0);
  w.WriteU32(0);
  w.WriteU32(0);
  WriteMaterial(w, d.material, d.materialVersion);
  return true;
}

std::vector<uint8_t> BuildWaterSurface(const WaterDesc& d) {
  Z_ByteWriter w;
  // An empty vector signals failure; a successful record holds at least its version.
  if (!WriteWaterSurface(w, d)) return {};
  return w.Bytes();
}

namespace {

// A 16 x 16 24-bit water texture: a base colour with soft diagonal bands.
std::vector<uint8_t> WaterTga(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> texels;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // The band runs from -4 to 3, which shifts a channel by -12 to 9: a value of 30 varies
      // between 18 and 39. Doubling y tilts the bands.
      const int band = int((x + 2 * y) % 8) - 4;
      auto c = [&](uint8_t v) { return uint8_t(std::min(255, std::max(0, int(v) + 3 * band))); };
      // TGA keeps 24-bit texels in blue, green, red order.
      texels.insert(texels.end(), {c(b), c(g), c(r)});
    }
  return BuildTga(16, 16, 24, texels);
}

}  // namespace

void AddDemoWaterTextures(QvxWriter& writer) {
  // The order matters: DemoLake picks these two as base + 0 and base + 1. Nothing pads the archive
  // here, unlike in AddDemoWaterMaterials.
  writer.Add(u"Textures", u"Water.tga", WaterTga(30, 70, 120), true);
  writer.Add(u"Textures", u"Shallows.tga", WaterTga(60, 110, 130), true);
}

std::vector<uint8_t> BuildWaterSection(const WaterSectionDesc& d, uint8_t variant) {
  Z_ByteWriter w;
  w.WriteU8(d.presence);
  // An absent section is this single byte.
  if (!d.presence) return w.Bytes();
  // The override changes the number alone; the loop still writes the bodies in the list.
  w.WriteU32(d.countOverride >= 0 ? uint32_t(d.countOverride) : uint32_t(d.bodies.size()));
  for (const WaterBodyDesc& b : d.bodies) {
    w.WriteU32(b.id);
    WriteEngineString(w, b.name);
    w.WriteF32(b.surfaceHeight);
    w.WriteU32(b.textureAnimationId);
    if (variant >= 2) w.WriteU32(b.uvAnimationId);
    w.WriteU32(b.valueA);
    w.WriteU32(b.valueB);
    w.WriteU32(b.valueC);
    if (variant >= 2) {
      w.WriteF32(b.opacity);
      w.WriteU8(b.flag);
    }
    for (uint32_t v : b.values) w.WriteU32(v);
    if (variant >= 4) {
      w.WriteU32(b.valueM);
      w.WriteU32(b.valueN);
    }
    w.WriteU8(b.hasSurface ? 1 : 0);
    if (b.hasSurface) WriteWaterSurface(w, b.surface);
  }
  if (variant >= 3) w.WriteU32(d.lastWord);
  return w.Bytes();
}

// The outer variants are open-ended: versions below 100 also give 1, and versions above 125 give
// 4.
uint8_t WaterSectionVariant(uint32_t mapVersion) {
  return mapVersion <= 107 ? 1 : mapVersion == 108 ? 2 : mapVersion <= 117 ? 3 : 4;
}

void AddDemoWaterMaterials(QvxWriter& writer) {
  // Stage 0: the water texture by the vertex colour.
  const MaterialDesc::Stage water = {4, 2, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  // A reflection stage: its texture over the current colour by the factor's alpha.
  const MaterialDesc::Stage mix = {14, 3, 2, 1, 0, 0, 1, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  MaterialDesc cube, plain, bump;
  cube.stages[0] = plain.stages[0] = bump.stages[0] = water;
  cube.stages[1] = mix;
  // The copied stage must read the coordinate set of the slot it lands in: 1 here, 2 in the bump
  // material.
  cube.stages[1].texCoordIndex = 1;
  cube.texCoords[1].generation = 0x30000;
  cube.texCoords[1].transformFlags = 3;
  cube.samplers[1].addressU = cube.samplers[1].addressV = cube.samplers[1].addressW = 3;
  cube.stages[2].colorOp = 1;
  plain.stages[1].colorOp = 1;
  // Stage 1 bends stage 2's coordinates by the bump texture (du, dv).
  bump.stages[1] = {22, 3, 2, 1, 0, 0, 1, 0, 1, 1, 1.0f, 0.0f, {0.5f, 0, 0, 0.5f}, 0};
  bump.stages[2] = mix;
  bump.stages[2].texCoordIndex = 2;
  bump.samplers[2].addressU = bump.samplers[2].addressV = 3;
  bump.stages[3].colorOp = 1;
  while (writer.Count() < kWaterCubeMaterial) writer.AddAbsent();
  // Array order fixes the entry numbers: after padding up to kWaterCubeMaterial, these land on 8,
  // 9 and 10, provided the writer held no more than 8 entries before.
  const std::pair<const char16_t*, const MaterialDesc*> entries[3] = {
      {u"WaterCube.matl", &cube}, {u"WaterPlain.matl", &plain}, {u"WaterBump.matl", &bump}};
  for (const auto& [name, m] : entries) {
    Z_ByteWriter bytes;
    WriteMaterial(bytes, *m, 3.0f);
    writer.Add(u"Materials", name, bytes.Bytes(), true);
  }
}

WaterDesc DemoLake() {
  // Over the river basin of the demo terrain (x 26..38, y 4..60 in units).
  WaterDesc d;
  d.version = 101;
  d.cellSize = 0.5f;
  d.cellsX = 24;
  d.cellsY = 112;
  d.origin[0] = 26.0f;
  d.origin[1] = 4.0f;
  d.origin[2] = 1.0f;
  // Both cell counts divide by 8, which gives 3 x 14 whole patches.
  d.patchCells = 8;
  d.blockX = d.blockY = 32;
  // A dry island in the north of the lake.
  d.flags.assign(size_t(d.Cols()) * d.Rows(), 0);
  for (uint32_t r = 0; r < d.Rows(); ++r)
    for (uint32_t c = 0; c < d.Cols(); ++c) {
      const int dx = int(c) - 12, dy = int(r) - 84;
      // Distances are in cells, so the radius of 4 is 2 units around x = 32, y = 46.
      if (dx * dx + dy * dy <= 16) d.flags[size_t(r) * d.Cols() + c] = WaterVertexFlagDry;
    }
  d.layers.resize(4);
  // Layer 0: the water colour, tile by tile.
  d.layers[0].tileW = d.layers[0].tileH = 16;
  // The bound uses the same tile rule as WriteLayer, so the list has the length that the record
  // needs.
  for (uint32_t t = 0; t < TileCount(d.cellsX, 16) * TileCount(d.cellsY, 16); ++t)
    d.layers[0].textures.push_back(kDemoWaterTextureBase + int32_t(t % 2));
  // Layer 1: the reflection (three components: its coordinates are generated).
  d.layers[1].components = 3;
  d.layers[1].uniform = 1;
  d.layers[1].tileW = d.layers[1].tileH = 16;
  // Layers 2 and 3: ripple textures over the whole lake.
  for (int i = 2; i < 4; ++i) {
    d.layers[i].uniform = 1;
    d.layers[i].tileW = d.layers[i].tileH = 16;
    d.layers[i].textures.assign(TileCount(d.cellsX, 16) * TileCount(d.cellsY, 16), kDemoWaterTextureBase);
  }
  d.waves.resize(2);
  d.waves[0].amplitude = 0.08f;
  d.waves[0].wavelength = 3.0f;
  d.waves[1].amplitude = 0.05f;
  d.waves[1].wavelength = 1.7f;
  d.waves[1].depthLimited = 1;
  // The direction has unit length: 0.36 + 0.64 = 1.
  d.waves[1].direction[0] = 0.6f;
  d.waves[1].direction[1] = 0.8f;
  // This reaches the record only because both the surface and the ripples are version 101.
  d.ripples.drops = 1;
  // Stage 0: the water texture modulated by the vertex colour, half transparent.
  d.material.stages[0] = {4, 4, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  d.material.stages[1].colorOp = 1;
  d.material.diffuse[3] = 0.6f;
  return d;
}

}  // namespace kit
