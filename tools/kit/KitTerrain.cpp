/*
 * Turns terrain descriptions into the bytes of a terrain block or a terrain-set entry. The output
 * carries no field tags, so the order of the writes is the format, and the version numbers decide
 * which sections and fields appear. WriteTerrainBlock goes from the header through the packed
 * vertices, grids, surface ids and block values to the layers, using the helpers for repeated
 * parts. BuildTerrainBlock wraps it for callers who want just the bytes.
 */
#include "tools/kit/KitTerrain.h"

#include <cstring>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

// Rounds up so that a partly covered block still counts: 129 vertices in blocks of 8 give 17. A
// zero block size gives 0 instead of a division by zero.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return b ? (a + b - 1) / b : 0; }

// Reading past the end yields the fallback, which lets one loop serve full, short and empty lists.
template <class T>
T At(const std::vector<T>& v, size_t i, T fallback) {
  return i < v.size() ? v[i] : fallback;
}

void WriteSet(Z_ByteWriter& w, const TerrainDesc& d, const TerrainDesc::Set& s) {
  w.WriteU32(s.version);
  w.WriteU32(s.tileW);
  w.WriteU32(s.tileH);
  w.WriteU32(s.components);
  w.WriteU32(s.slot);
  // Coordinates sit on tile corners, one more than the cells each way: a 4 x 4 tile has 25
  // corners, or 50 floats with two components.
  const uint32_t cols = s.tileW + 1, rows = s.tileH + 1;
  if (!s.coordinates.empty()) {
    for (float f : s.coordinates) w.WriteF32(f);
  } else {
    // The first component rises from 0 to 1 along a row, the second falls from 1 to 0 over the
    // rows, and further ones are 0. In a 4 x 4 tile, k = 1 gives 0.25 and j = 1 gives 0.75.
    for (uint32_t j = 0; j < rows; ++j)
      for (uint32_t k = 0; k < cols; ++k)
        for (uint32_t c = 0; c < s.components; ++c)
          w.WriteF32(c == 0 ? float(k) / float(s.tileW) : (c == 1 ? 1.0f - float(j) / float(s.tileH) : 0.0f));
  }
  if (s.version < 101) return;
  w.WriteU8(s.hasOffsets ? 1 : 0);
  if (!s.hasOffsets) return;
  // One offset pair per tile laid over the terrain, with the u values together before the v
  // values. Short lists are padded with 0 and surplus entries are dropped.
  const uint32_t blocks = CeilDiv(d.CellsX(), s.tileW) * CeilDiv(d.CellsY(), s.tileH);
  for (uint32_t i = 0; i < blocks; ++i) w.WriteF32(At(s.uOffsets, i, 0.0f));
  for (uint32_t i = 0; i < blocks; ++i) w.WriteF32(At(s.vOffsets, i, 0.0f));
}

// The count matters for an empty list only; a filled one is written whole, whatever its length.
void WriteNumbers(Z_ByteWriter& w, const std::vector<int32_t>& numbers, uint32_t count) {
  if (!numbers.empty()) {
    for (int32_t n : numbers) w.WriteI32(n);
  } else {
    for (uint32_t i = 0; i < count; ++i) w.WriteI32(-1);
  }
}

}  // namespace

// The conversion cuts off a partial cell at the edge. cellSize must not be zero, as an infinite
// result has no uint32_t value.
uint32_t TerrainDesc::CellsX() const { return uint32_t(width * (1.0f / cellSize)); }
uint32_t TerrainDesc::CellsY() const { return uint32_t(depth * (1.0f / cellSize)); }

// Returns false only when the vertices can't be imploded. The header is already in w by then, so
// the caller has to discard it.
bool WriteTerrainBlock(Z_ByteWriter& w, const TerrainDesc& d, std::string& error) {
  const uint32_t vx = d.VertsX(), vy = d.VertsY(), cx = d.CellsX(), cy = d.CellsY();
  w.WriteU32(d.version);
  w.WriteF32(d.cellSize);
  w.WriteF32(d.width);
  w.WriteF32(d.depth);
  for (float f : d.reference) w.WriteF32(f);
  WriteEngineString(w, d.terrainSetName);
  w.WriteI32(d.terrainSetEntry);
  if (d.version >= 102) w.WriteU32(d.shadeColor);

  // Vertices go to a writer of their own because their sizes and CRC must be written ahead of
  // them. A vertex takes 20 bytes, so the default 9 x 9 vertices make 1620.
  Z_ByteWriter v;
  for (uint32_t i = 0; i < vx * vy; ++i) {
    v.WriteF32(At(d.heights, i, 0.0f));
    v.WriteU32(At(d.colors, i, 0xFFFFFFFFu));
    v.WriteU32(At(d.secondColors, i, 0xFF000000u));
    v.WriteU32(At(d.flags, i, 0u));
    v.WriteU32(At(d.cellValues, i, 0u));
  }
  std::vector<uint8_t> packed = v.Bytes();
  if (!d.storeVertices) {
    if (!Implode(v.Data(), uint32_t(v.Size()), packed)) {
      error = "the vertex block cannot be imploded";
      return false;
    }
    // A stream no smaller than its input would read as stored bytes.
    if (packed.size() >= v.Size()) packed = v.Bytes();
  }
  // An override changes the number in the header, not the bytes that follow.
  w.WriteU32(d.packedSizeOverride >= 0 ? uint32_t(d.packedSizeOverride) : uint32_t(packed.size()));
  w.WriteU32(d.unpackedSizeOverride >= 0 ? uint32_t(d.unpackedSizeOverride) : uint32_t(v.Size()));
  // Taken over the unpacked vertices, even when the packed form is written.
  w.WriteU32(Crc32(v.Data(), v.Size()));
  w.WriteBytes(packed.data(), packed.size());

  if (d.version == 101 || d.version == 102) {
    w.WriteU32(d.discardedRecords);
    for (uint32_t i = 0; i < d.discardedRecords; ++i) {
      w.WriteU32(i);
      w.WriteU32(7);
      w.WriteU8(1);
      w.WriteU32(1);   // set bits
      w.WriteU32(40);  // bits: two words
      w.WriteU32(1);
      w.WriteU32(0);
      for (int k = 0; k < 3; ++k) w.WriteF32(float(k));
    }
  }

  if (d.version <= 102) {
    w.WriteU32(uint32_t(d.legacy.size()));
    w.WriteU32(0);
    for (const TerrainDesc::LegacyRecord& r : d.legacy) {
      w.WriteU32(r.version);
      w.WriteU32(r.components);
      w.WriteU32(r.blockW);
      w.WriteU32(r.blockH);
      w.WriteU8(r.value);
      if (r.version > 100) w.WriteU8(r.flag);
      WriteNumbers(w, r.numbers, CeilDiv(cx, r.blockW) * CeilDiv(cy, r.blockH));
      for (uint32_t i = 0; i < (r.blockW + 1) * (r.blockH + 1) * r.components; ++i) w.WriteU32(i);
    }
  } else {
    // Version 103 has no kind byte, so gridKind is ignored there and the grids are written as kind
    // 0.
    const uint8_t kind = d.version == 104 ? d.gridKind : 0;
    if (d.version == 104) w.WriteU8(kind);
    w.WriteU32(uint32_t(d.grids.size()));
    w.WriteU32(d.spareValue);
    if (kind == 1 && !d.grids.empty()) {
      w.WriteU32(d.paletteVersion);
      // Exactly 256 numbers go out, whatever the length of the list.
      for (uint32_t i = 0; i < 256; ++i) w.WriteI32(At(d.palette, i, -1));
    }
    for (const TerrainDesc::Grid& g : d.grids) {
      const uint32_t count = CeilDiv(cx, g.blockW) * CeilDiv(cy, g.blockH);
      if (kind == 1) {
        w.WriteU32(100);
        w.WriteU32(g.blockW);
        w.WriteU32(g.blockH);
        w.WriteU8(g.value);
        w.WriteU8(g.flag);
        for (uint32_t i = 0; i < (g.slots.empty() ? count : g.slots.size()); ++i)
          w.WriteU8(At(g.slots, i, uint8_t(255)));
        continue;
      }
      w.WriteU32(g.version);
      if (g.version < 102) w.WriteU32(g.components);
      w.WriteU32(g.blockW);
      w.WriteU32(g.blockH);
      w.WriteU8(g.value);
      if (g.version > 100) w.WriteU8(g.flag);
      WriteNumbers(w, g.numbers, count);
      // Before version 102 a grid also carries a value per block corner and component, written
      // here as zeros.
      if (g.version < 102)
        for (uint32_t i = 0; i < (g.blockW + 1) * (g.blockH + 1) * g.components; ++i) w.WriteU32(0);
    }
    w.WriteU32(uint32_t(d.sets.size()));
    for (const TerrainDesc::Set& s : d.sets) WriteSet(w, d, s);
  }

  w.WriteU32(d.surfaceVersion);
  w.WriteU32(d.surfaceBlockW);
  w.WriteU32(d.surfaceBlockH);
  {
    const uint32_t gw = CeilDiv(vx, d.surfaceBlockW), gh = CeilDiv(vy, d.surfaceBlockH);
    // Version 101 has one id per block, others one fewer each way; the checks keep 0 - 1 from
    // wrapping. With 129 x 129 vertices and blocks of 8 that is 289 or 256.
    const uint32_t count = d.surfaceVersion == 101 ? gw * gh : (gw ? gw - 1 : 0) * (gh ? gh - 1 : 0);
    for (uint32_t i = 0; i < (d.surfaceIds.empty() ? count : d.surfaceIds.size()); ++i)
      w.WriteU8(At(d.surfaceIds, i, uint8_t(0)));
  }
  w.WriteU32(d.blockValueVersion);
  w.WriteU32(d.blockValueW);
  w.WriteU32(d.blockValueH);
  {
    const uint32_t count = CeilDiv(cx, d.blockValueW) * CeilDiv(cy, d.blockValueH);
    // Left empty, the values count up from 0, so blocks can be told apart.
    for (uint32_t i = 0; i < (d.blockValues.empty() ? count : d.blockValues.size()); ++i)
      w.WriteI32(At(d.blockValues, i, int32_t(i)));
  }
  w.WriteU32(d.patchCellsX);
  w.WriteU32(d.patchCellsY);
  w.WriteU32(d.tileSize[0]);
  w.WriteU32(d.tileSize[1]);

  if (d.version <= 102) {
    w.WriteU32(0);
    w.WriteU32(0);
    w.WriteU32(0);
    // A default layer stands in when there is none, because these versions end with a material
    // either way.
    const TerrainDesc::Layer fallback;
    const TerrainDesc::Layer& l = d.layers.empty() ? fallback : d.layers[0];
    WriteMaterial(w, l.material, l.materialVersion);
    return true;
  }
  w.WriteU32(d.layerCountOverride >= 0 ? uint32_t(d.layerCountOverride) : uint32_t(d.layers.size()));
  for (const TerrainDesc::Layer& l : d.layers) {
    w.WriteU32(uint32_t(l.stages.size()));
    for (const auto& s : l.stages) {
      w.WriteU32(s.first);
      w.WriteU32(s.second);
    }
    WriteMaterial(w, l.material, l.materialVersion);
  }
  return true;
}

// A failure gives an empty vector and drops the error text; call WriteTerrainBlock for the reason.
std::vector<uint8_t> BuildTerrainBlock(const TerrainDesc& d) {
  Z_ByteWriter w;
  std::string error;
  if (!WriteTerrainBlock(w, d, error)) return {};
  return w.Bytes();
}

std::vector<uint8_t> BuildTerrainSet(const TerrainSetDesc& d) {
  Z_ByteWriter w;
  w.WriteU32(1);
  w.WriteU32(0);
  WriteEngineString(w, d.name);
  w.WriteU32(uint32_t(d.surfaces.size()));
  for (const TerrainSetDesc::Surface& s : d.surfaces) {
    WriteEngineString(w, s.name);
    w.WriteU8(s.id);
    WriteEngineString(w, s.material);
    w.WriteU32(s.value);
    w.WriteU32(s.secondValue);
  }
  return w.Bytes();
}

}  // namespace kit
