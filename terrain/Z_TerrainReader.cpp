/*
 * Loads a terrain block directly into the fields of a Z_Terrain, in stream order, with each stage
 * leaning on the ones before it. The sizes fix the vertex count, grids and sets must exist before
 * a layer may name them, and the layers must be in place before the patch tree makes its tiles.
 * Older versions reach the same state through fixed grids, fixed sets and a single layer. A
 * failing stage reports its reason through Fail and ends the read, and fields already set are not
 * rolled back here.
 */
#include "terrain/Z_TerrainReader.h"

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Truncate.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainPatchTree.h"
#include "terrain/Z_TerrainPaletteGrid.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "terrain/Z_TerrainTextureGrid.h"

namespace {

constexpr const char* kShort = "terrain block: short read";

// Builds the value by shifts, so neither the alignment of p nor the byte order of the machine
// matters.
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Fixed grids, sets and layer of the layouts before 103.
struct FixedGrid {
  uint32_t block;
  uint8_t value;
};
// Block size and start value of each grid, in the order in which the stored records are matched to
// them.
constexpr FixedGrid kFixedGrids[3] = {{4, 0}, {64, 1}, {4, 0}};
constexpr uint32_t kFixedSetTiles[2] = {4, 64};

}  // namespace

// The version picks the branches: from 102 on there is a shade colour, 101 and 102 carry a list
// that is skipped, up to 102 the grids, sets and layer are fixed, and 104 adds a byte for the grid
// kind.
bool Z_TerrainReader::Read(Z_Terrain& t, Z_ByteReader& in, uint32_t version) {
  if (!ReadSizes(t, in)) return false;
  int32_t entry = -1;
  if (!t.terrainSetName_.Load(in) || !in.ReadI32(entry)) return t.Fail(kShort);
  t.terrainSetEntry_ = entry;
  t.LoadSurfaceTypes();
  if (version >= 102) {
    uint32_t shade = 0;
    if (!in.ReadU32(shade)) return t.Fail(kShort);
    t.shadeColor_ = Z_Color(shade);
  }
  if (!ReadVertices(t, in)) return false;
  if ((version == 101 || version == 102) && !SkipDiscardedList(t, in)) return false;

  t.gridKind_ = 0;
  if (version <= 102) {
    if (!ReadLegacyGrids(t, in)) return false;
    MakeFixedSets(t);
  } else {
    // Stays 0 for version 103, which stores no kind, so its grids are read as texture grids.
    uint8_t kind = 0;
    if (version == 104 && !in.ReadU8(kind)) return t.Fail(kShort);
    if (kind > 1) return t.Fail("terrain block: unknown grid kind");
    if (!ReadGrids(t, in, kind) || !ReadSets(t, in)) return false;
  }
  t.BuildShadeTable();

  uint32_t patchX = 0, patchY = 0, tileX = 0, tileY = 0;
  if (!t.surfaceGrid_.ReadFromFile(t, in) || !t.blockValueGrid_.ReadFromFile(t, in)) return false;
  if (!in.ReadU32(patchX) || !in.ReadU32(patchY) || !in.ReadU32(tileX) || !in.ReadU32(tileY)) return t.Fail(kShort);
  t.patchCellsX_ = patchX;
  t.patchCellsY_ = patchY;
  t.tileSize_[0] = tileX;
  t.tileSize_[1] = tileY;
  // Has to come before the patches are made, since they are cut by the terrain's tile size.
  if (!t.DeriveTileSize()) return false;

  if (!(version <= 102 ? ReadFixedLayer(t, in) : ReadLayers(t, in))) return false;
  if (!GiveSpareLayersMaterials(t)) return false;

  // Grids, sets, layers and tile size must be final here. Normals and buffers follow once the
  // patches exist.
  t.patchTree_->Init(t, t.patchCellsX_, t.patchCellsY_);
  t.ComputeNormals();
  t.BuildVertexFormat();
  if (t.slotCount_ > Z_Terrain::kMaxSlots) return t.Fail("terrain block: more than 8 coordinate sets in use");
  t.RebuildBuffers();
  // The tiles took their textures as the patch tree made them, and nothing
  // since has changed a grid or a layer: no second refresh.
  t.EmptyBatches();
  return true;
}

bool Z_TerrainReader::ReadSizes(Z_Terrain& t, Z_ByteReader& in) {
  float cellSize = 0, width = 0, depth = 0, ref[4] = {};
  if (!in.ReadF32(cellSize) || !in.ReadF32(width) || !in.ReadF32(depth)) return t.Fail(kShort);
  for (float& f : ref)
    if (!in.ReadF32(f)) return t.Fail(kShort);
  // Tested before the division, as a zero cell size would make the scale infinite and a NaN would
  // spread into both cell counts.
  if (!std::isfinite(cellSize) || !(cellSize > 0.0f) || !std::isfinite(width) || !std::isfinite(depth))
    return t.Fail("terrain block: bad cell size or extent");
  const float inv = 1.0f / cellSize;
  // Drops a partial cell at the far edge: a width of 100 with cells of 8 gives 0.125 * 100 = 12.5,
  // hence 12 cells and 13 vertices.
  const int32_t cellsX = TruncateToInt(inv * width), cellsY = TruncateToInt(inv * depth);
  const int32_t most = static_cast<int32_t>(Z_Terrain::kMaxCells);
  // Compared while still signed, so a negative extent fails here instead of becoming a huge
  // unsigned count.
  if (cellsX < 1 || cellsY < 1 || cellsX > most || cellsY > most)
    return t.Fail("terrain block: extent below one cell or above 4096 cells");
  t.cellSize_ = cellSize;
  t.invCellSize_ = inv;
  t.width_ = width;
  t.depth_ = depth;
  t.cellsX_ = static_cast<uint32_t>(cellsX);
  t.cellsY_ = static_cast<uint32_t>(cellsY);
  t.vertsX_ = t.cellsX_ + 1;
  t.vertsY_ = t.cellsY_ + 1;
  t.referenceVector_ = Z_Vector{ref[0], ref[1], ref[2], ref[3]};
  return true;
}

bool Z_TerrainReader::ReadVertices(Z_Terrain& t, Z_ByteReader& in) {
  CompressedBlockHeader header;
  if (!header.Read(in)) return t.Fail(kShort);
  const uint64_t count = uint64_t(t.vertsX_) * t.vertsY_;
  // The record loop below takes its bytes without bounds checks and relies on this exact match. A
  // grid of 2 x 2 cells needs 3 * 3 = 9 records.
  if (uint64_t(header.unpackedSize) != count * Z_TerrainVertex::kStoredSize)
    return t.Fail("terrain block: vertex block size does not match the grid");
  const uint8_t* packed = in.Take(header.packedSize);
  if (!packed) return t.Fail(kShort);
  // Left uninitialised: the unpacking fills every byte or the load fails.
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[header.unpackedSize]);
  // A shorter result would leave uninitialised bytes to be taken for vertices, so only the full
  // size passes.
  if (ExplodeBlock(packed, header.packedSize, bytes.get(), header.unpackedSize, header) != header.unpackedSize)
    return t.Fail("terrain block: vertex block does not unpack");
  // The unpacked size was checked against the count above: every record is
  // there, so the fields are taken straight from the bytes (little-endian).
  // Each vertex is written once, whole: the stored fields over the defaults.
  t.vertices_.clear();
  t.vertices_.reserve(static_cast<size_t>(count));
  t.heights_.resize(static_cast<size_t>(count));
  float* const heights = t.heights_.data();
  const uint8_t* record = bytes.get();
  for (uint64_t i = 0; i < count; ++i, record += Z_TerrainVertex::kStoredSize) {
    Z_TerrainVertex vertex;
    vertex.height = std::bit_cast<float>(LoadU32(record));
    // The height is kept twice, in the vertex and in a plain array under the same index, so a
    // change to one has to reach the other.
    heights[i] = vertex.height;
    vertex.color.argb = LoadU32(record + 4);
    vertex.secondColor.argb = LoadU32(record + 8);
    vertex.flags = LoadU32(record + 12);
    vertex.cellValue = LoadU32(record + 16);
    t.vertices_.push_back(vertex);
  }
  return true;
}

// Record lengths vary with their bit count, so the list is stepped through one record at a time to
// find where the next section starts.
bool Z_TerrainReader::SkipDiscardedList(Z_Terrain& t, Z_ByteReader& in) {
  uint32_t n = 0;
  if (!in.ReadU32(n)) return t.Fail(kShort);
  // A record is at least 29 bytes: two u32, a byte, an empty bit array, three f32.
  if (!in.CanRead(n, 29)) return t.Fail(kShort);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t a, b, setCount, bitCount;
    uint8_t c;
    if (!in.ReadU32(a) || !in.ReadU32(b) || !in.ReadU8(c) || !in.ReadU32(setCount) || !in.ReadU32(bitCount))
      return t.Fail(kShort);
    // Bits are stored in whole 32-bit words: 33 bits take (33 + 31) / 32 = 2 words, or 8 bytes.
    // The 64-bit sum cannot wrap for a bit count near the maximum. The further 12 bytes are the
    // three floats.
    const uint64_t words = (uint64_t(bitCount) + 31) / 32;
    if (!in.CanRead(words, 4) || !in.Skip(words * 4) || !in.Skip(12)) return t.Fail(kShort);
  }
  return true;
}

// Makes the three fixed grids first, then pours the stored numbers into them. With fewer than
// three records the remaining grids keep what Init gave them, and records beyond the third are
// passed over.
bool Z_TerrainReader::ReadLegacyGrids(Z_Terrain& t, Z_ByteReader& in) {
  for (const FixedGrid& f : kFixedGrids) {
    t.textureGrids_.push_back(std::make_unique<Z_TerrainTextureGrid>());
    t.textureGrids_.back()->Init(t, f.block, f.block, f.value);
  }
  t.spareValue_ = 2;
  uint32_t n = 0, ignored = 0;
  if (!in.ReadU32(n) || !in.ReadU32(ignored)) return t.Fail(kShort);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t version = 0, components = 0, blockW = 0, blockH = 0;
    uint8_t value = 0, flag = 0;
    if (!in.ReadU32(version) || !in.ReadU32(components) || !in.ReadU32(blockW) || !in.ReadU32(blockH) ||
        !in.ReadU8(value))
      return t.Fail(kShort);
    // Read only to keep the stream in step, like the value byte before it.
    if (version > 100 && !in.ReadU8(flag)) return t.Fail(kShort);
    if (blockW == 0 || blockH == 0) return t.Fail("texture grid: block size 0");
    const uint64_t count = Z_TerrainGridLayout::BlockCount(t.cellsX_, t.cellsY_, blockW, blockH);
    if (i < 3) {
      // The numbers go into the fixed grid, which must have the same number of blocks.
      Z_TerrainTextureGrid& g = *t.textureGrids_[i];
      if (count != uint64_t(g.GridWidth()) * g.GridHeight())
        return t.Fail("texture grid: record does not match its fixed grid");
      if (!g.ReadNumbers(in)) return t.Fail(kShort);
    } else if (!in.CanRead(count, 4) || !in.Skip(count * 4)) {
      return t.Fail(kShort);
    }
    // Each record ends in an array that is not kept. Blocks of 4 x 4 with 2 components give 5 * 5
    // * 2 = 50 values, or 200 bytes.
    const uint64_t skipped = (uint64_t(blockW) + 1) * (uint64_t(blockH) + 1) * components;
    if (!in.CanRead(skipped, 4) || !in.Skip(skipped * 4)) return t.Fail(kShort);
  }
  return true;
}

bool Z_TerrainReader::ReadGrids(Z_Terrain& t, Z_ByteReader& in, uint8_t kind) {
  t.gridKind_ = kind;
  uint32_t count = 0, spare = 0;
  if (!in.ReadU32(count) || !in.ReadU32(spare)) return t.Fail(kShort);
  t.spareValue_ = spare;
  // The palette is stored ahead of the grids and only when there is at least one, so an empty list
  // must not try to read it.
  if (kind == 1 && count > 0 && !t.palette_.ReadFromFile(t, in)) return false;
  // Every grid sub-block holds at least its version.
  if (!in.CanRead(count, 4)) return t.Fail(kShort);
  for (uint32_t i = 0; i < count; ++i) {
    if (kind == 1) {
      // Handed to the terrain before it is read, so a grid that fails halfway still has an owner.
      t.paletteGrids_.push_back(std::make_unique<Z_TerrainPaletteGrid>());
      if (!t.paletteGrids_.back()->ReadFromFile(t, in)) return false;
    } else {
      t.textureGrids_.push_back(std::make_unique<Z_TerrainTextureGrid>());
      if (!t.textureGrids_.back()->ReadFromFile(t, in)) return false;
    }
  }
  return true;
}

bool Z_TerrainReader::ReadSets(Z_Terrain& t, Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return t.Fail(kShort);
  // A set sub-block is at least 24 bytes.
  if (!in.CanRead(count, 24)) return t.Fail(kShort);
  for (uint32_t i = 0; i < count; ++i) {
    t.sets_.push_back(std::make_unique<Z_TerrainTextureCoordinateSet>());
    if (!t.sets_.back()->ReadFromFile(t, in)) return false;
  }
  return true;
}

// These layouts store no sets, so both are made here and their coordinates generated once the two
// exist. Set i takes entry i of the table, which the fixed layer counts on.
void Z_TerrainReader::MakeFixedSets(Z_Terrain& t) {
  for (uint32_t tile : kFixedSetTiles) {
    t.sets_.push_back(std::make_unique<Z_TerrainTextureCoordinateSet>());
    t.sets_.back()->Init(t, tile, tile, 2, true);
  }
  t.GenerateTextureCoordinates();
}

bool Z_TerrainReader::ReadLayerMaterial(Z_Terrain& t, Z_ByteReader& in, uint32_t layer) {
  const HZMATERIAL m = Z_MaterialManager::CreateMaterial();
  if (!m) return t.Fail("terrain block: no material free for a layer");
  // Stored before loading, so the terrain already holds the handle if the load fails.
  t.layers_[layer].material = m;
  Z_Material* material = Z_MaterialManager::GetMaterial(m);
  if (!material || !material->Load(in)) return t.Fail("terrain block: layer material cannot be read");
  return true;
}

bool Z_TerrainReader::ReadLayers(Z_Terrain& t, Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return t.Fail(kShort);
  // Bounds the index into layers_ before any layer is written.
  if (count > Z_Terrain::kMaxLayers) return t.Fail("terrain block: more than 10 layers");
  t.layerCount_ = count;
  const uint32_t grids = t.GridCount(), sets = t.SetCount();
  for (uint32_t i = 0; i < count; ++i) {
    Z_TerrainLayer& layer = t.layers_[i];
    uint32_t stages = 0;
    if (!in.ReadU32(stages)) return t.Fail(kShort);
    if (stages > Z_Terrain::kMaxStages) return t.Fail("terrain block: more than 16 stages in a layer");
    layer.stageCount = stages;
    for (uint32_t s = 0; s < stages; ++s) {
      uint32_t grid = 0, set = 0;
      if (!in.ReadU32(grid) || !in.ReadU32(set)) return t.Fail(kShort);
      const int32_t g = static_cast<int32_t>(grid), k = static_cast<int32_t>(set);
      // A stored 0xFFFFFFFF reads as -1 and means no grid or set. With 3 grids, 0 to 2 and -1
      // pass, while 3 and 0xFFFFFFFE fail the unsigned comparison.
      if ((g != -1 && grid >= grids) || (k != -1 && set >= sets))
        return t.Fail("terrain block: layer stage names a grid or set that does not exist");
      layer.gridIndex[s] = g;
      layer.setIndex[s] = k;
    }
    if (!ReadLayerMaterial(t, in, i)) return false;
  }
  return true;
}

// Passes over three stored numbers and wires stage 0 to grid and set 0, and stage 1 to grid and
// set 1. No stage uses the third fixed grid. Only the material comes from the stream.
bool Z_TerrainReader::ReadFixedLayer(Z_Terrain& t, Z_ByteReader& in) {
  uint32_t ignored = 0;
  for (int i = 0; i < 3; ++i)
    if (!in.ReadU32(ignored)) return t.Fail(kShort);
  Z_TerrainLayer& layer = t.layers_[0];
  t.layerCount_ = 1;
  layer.stageCount = 2;
  layer.gridIndex[0] = 0;
  layer.setIndex[0] = 0;
  layer.gridIndex[1] = 1;
  layer.setIndex[1] = 1;
  return ReadLayerMaterial(t, in, 0);
}

// Continues where the read layers stop, so every layer slot ends up with a material: after 3
// layers, slots 3 to 9 get a new one.
bool Z_TerrainReader::GiveSpareLayersMaterials(Z_Terrain& t) {
  for (uint32_t i = t.layerCount_; i < Z_Terrain::kMaxLayers; ++i) {
    t.layers_[i].material = Z_MaterialManager::CreateMaterial();
    if (!t.layers_[i].material) return t.Fail("terrain block: no material free for a layer");
  }
  return true;
}
