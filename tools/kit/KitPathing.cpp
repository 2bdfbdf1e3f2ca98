/*
 * Turns passability bitmaps, one byte per cell stored row by row, into the bytes of a map's
 * pathing section. BuildDemoPathing runs the whole chain: corner heights become two bitmaps, each
 * bitmap becomes a category, and the categories are serialized. Within a category, cells are
 * grouped into regions, then borders, metaregions and the run map are derived from that grouping,
 * and the result is serialized first because the section embeds it as plain bytes. Region ids
 * equal positions in the region list, and the later steps index by them.
 */
#include "tools/kit/KitPathing.h"

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitTerrain.h"

namespace kit {

namespace {

constexpr uint16_t kNone = 0xFFFF;

// The matrix is flattened row by row, so the diagonal is bit i * n + i: for n = 3 the identity
// sets bits 0, 4 and 8, stored as the one word 0x111.
void WriteMatrix(Z_ByteWriter& w, uint32_t n, bool identity) {
  std::vector<uint8_t> bits(uint64_t{n} * n, 0);
  if (identity)
    for (uint32_t i = 0; i < n; ++i) bits[uint64_t{i} * n + i] = 1;
  WriteBitArray(w, bits);
}

}  // namespace

// A non-zero byte becomes one bit, lowest bit first within 32-bit words. The word count rounds up:
// 33 entries take two words, and entry 32 is bit 0 of the second. Empty input writes two zero
// counts and no words.
void WriteBitArray(Z_ByteWriter& w, const std::vector<uint8_t>& bits) {
  std::vector<uint32_t> words((bits.size() + 31) / 32, 0);
  uint32_t set = 0;
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) {
      words[i / 32] |= 1u << (i % 32);
      ++set;
    }
  w.WriteU32(set);
  w.WriteU32(static_cast<uint32_t>(bits.size()));
  for (uint32_t word : words) w.WriteU32(word);
}

// List counts come from the vectors themselves, while ids, versions and cell ranges go out
// unchecked.
std::vector<uint8_t> BuildRegionSet(const RegionSetDesc& d) {
  Z_ByteWriter w;
  w.WriteU32(d.version);
  w.WriteU32(d.headerWord1);
  w.WriteU32(d.headerWord2);
  w.WriteU32(static_cast<uint32_t>(d.regions.size()));
  w.WriteU32(static_cast<uint32_t>(d.metaregions.size()));
  for (const RegionDesc& r : d.regions) {
    w.WriteU32(r.version);
    w.WriteU32(r.id);
    w.WriteU32(r.metaregionId);
    w.WriteU32(static_cast<uint32_t>(r.neighbours.size()));
    for (float f : r.point) w.WriteF32(f);
    w.WriteU32(r.value);
    w.WriteU32(r.word);
    w.WriteU32(r.minColumn);
    w.WriteU32(r.maxColumn);
    w.WriteU32(r.minRow);
    w.WriteU32(r.maxRow);
    w.WriteI32(r.roadblockId);
    for (const RegionNeighbourDesc& n : r.neighbours) {
      w.WriteU32(n.regionId);
      w.WriteU32(n.word);
      w.WriteU32(static_cast<uint32_t>(n.values.size()));
      for (uint16_t v : n.values) w.WriteU16(v);
    }
    // Borders follow in a second pass, after the ids and values of all the region's neighbours.
    // They carry no region id, so both passes must keep the same order.
    for (const RegionNeighbourDesc& n : r.neighbours) {
      w.WriteU32(n.borderWord);
      for (float f : n.border) w.WriteF32(f);
    }
  }
  for (const MetaRegionDesc& m : d.metaregions) {
    w.WriteU32(m.version);
    w.WriteU32(m.id);
    w.WriteU32(static_cast<uint32_t>(m.regionIds.size()));
    w.WriteI32(m.value);
    for (uint32_t id : m.regionIds) w.WriteU32(id);
  }
  // The flag is stored as given, and any non-zero value brings the matrices with it.
  w.WriteU8(d.hasConnectivity);
  if (d.hasConnectivity) {
    const uint32_t n = static_cast<uint32_t>(d.metaregions.size());
    WriteMatrix(w, n, true);
    WriteMatrix(w, n, false);
  }
  w.WriteU32(d.runMapHeaderWord);
  w.WriteU32(static_cast<uint32_t>(d.rows.size()));
  // All row sizes come before the first run. A size is in bytes, 4 for a run of two 16-bit
  // numbers, so three runs give 12. An override shorter than the row list leaves the remaining
  // rows with their computed sizes.
  for (size_t r = 0; r < d.rows.size(); ++r)
    w.WriteU32(r < d.rowSizeOverride.size() ? d.rowSizeOverride[r] : static_cast<uint32_t>(d.rows[r].size() * 4));
  for (const auto& row : d.rows)
    for (const RegionRunDesc& run : row) {
      w.WriteU16(run.regionId);
      // Lengths 1 to 0xFFFF are stored as 0 to 0xFFFE; a length of 0 would wrap to 0xFFFF.
      w.WriteU16(static_cast<uint16_t>(run.length - 1));
    }
  return w.Bytes();
}

// Works in passes that build on each other: regions, borders, metaregions, per-region summary, run
// map. blockSize must not be 0, or the block loops would not advance. Region ids are 16 bits wide
// with 0xFFFF taken for "none", which bounds how many regions a map can have.
RegionBuild BuildRegionsFromBitmap(const std::vector<uint8_t>& passable, uint32_t columns, uint32_t rows,
                                   float cellSize, uint32_t blockSize, const std::vector<RoadblockAreaDesc>& roadblocks,
                                   bool wholeComponents) {
  RegionBuild out;
  std::vector<uint16_t>& cell = out.cellRegion;
  cell.assign(uint64_t{columns} * rows, kNone);
  auto at = [&](uint32_t c, uint32_t r) { return uint64_t{r} * columns + c; };
  // Cells past the end of a short bitmap count as closed.
  auto open = [&](uint32_t c, uint32_t r) { return at(c, r) < passable.size() && passable[at(c, r)] != 0; };

  // The roadblock over a cell, -1 for none: the first area holding it.
  auto roadblockAt = [&](uint32_t c, uint32_t r) {
    for (const RoadblockAreaDesc& a : roadblocks)
      if (c >= a.minColumn && c <= a.maxColumn && r >= a.minRow && r <= a.maxRow) return a.roadblockId;
    return -1;
  };

  // Regions: connected passable cells within each block, blocks in row order;
  // a region never reaches across the edge of a roadblock area, so closing
  // the roadblock closes exactly its cells.
  std::vector<RegionDesc>& regions = out.set.regions;
  // Parallel to regions: each push there is paired with one here, and entry i later becomes region
  // i's value.
  std::vector<uint32_t> cellCount;
  for (uint32_t by = 0; by < rows; by += blockSize)
    for (uint32_t bx = 0; bx < columns; bx += blockSize) {
      // Blocks at the far edges are clipped to the map: with 40 columns and blocks of 16, the
      // third block spans columns 32 to 39.
      const uint32_t ex = std::min(columns, bx + blockSize), ey = std::min(rows, by + blockSize);
      for (uint32_t r = by; r < ey; ++r)
        for (uint32_t c = bx; c < ex; ++c) {
          if (!open(c, r) || cell[at(c, r)] != kNone) continue;
          // The id is the position the region will take in the list, so nothing may be pushed
          // between here and its own push.
          const uint16_t id = static_cast<uint16_t>(regions.size());
          RegionDesc region;
          region.id = id;
          region.minColumn = region.maxColumn = c;
          region.minRow = region.maxRow = r;
          region.roadblockId = roadblockAt(c, r);
          uint32_t count = 0;
          std::vector<std::pair<uint32_t, uint32_t>> stack{{c, r}}, component;
          // Cells are marked when they go on the stack, not when they come off, so none is stacked
          // or counted twice.
          cell[at(c, r)] = id;
          while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            component.push_back({x, y});
            ++count;
            region.minColumn = std::min(region.minColumn, x);
            region.maxColumn = std::max(region.maxColumn, x);
            region.minRow = std::min(region.minRow, y);
            region.maxRow = std::max(region.maxRow, y);
            // Signed 64-bit coordinates let a step left of column 0 or above row 0 become -1,
            // which the bounds test rejects instead of seeing a wrapped large number.
            const std::pair<int64_t, int64_t> next[4] = {{x + 1, y}, {int64_t{x} - 1, y}, {x, y + 1}, {x, int64_t{y} - 1}};
            for (const auto& [nx, ny] : next) {
              if (nx < bx || ny < by || nx >= ex || ny >= ey) continue;
              const uint32_t ux = static_cast<uint32_t>(nx), uy = static_cast<uint32_t>(ny);
              if (!open(ux, uy) || cell[at(ux, uy)] != kNone || roadblockAt(ux, uy) != region.roadblockId) continue;
              cell[at(ux, uy)] = id;
              stack.push_back({ux, uy});
            }
          }
          // The group fills its bounding rectangle exactly when its cell count equals the
          // rectangle's area. Three cells in an L have a 2 x 2 box, and 3 is not 4, so they are
          // cut.
          const uint64_t box = uint64_t{region.maxColumn - region.minColumn + 1} * (region.maxRow - region.minRow + 1);
          if (wholeComponents || count == box) {
            cellCount.push_back(count);
            regions.push_back(region);
            continue;
          }
          // Not a filled rectangle: cut into rectangles, each taking the
          // longest run of the group's cells from its first free cell, then
          // every following row that holds that whole run.
          std::vector<uint8_t> pending(box, 0);
          const uint32_t width = region.maxColumn - region.minColumn + 1;
          auto slot = [&](uint32_t x, uint32_t y) {
            return uint64_t{y - region.minRow} * width + (x - region.minColumn);
          };
          // The group's provisional id was not pushed, so the first piece takes the same number.
          // The pieces below cover all of the group's cells, so each gets a new id.
          for (const auto& [x, y] : component) {
            pending[slot(x, y)] = 1;
            cell[at(x, y)] = kNone;
          }
          // For an L of (0,0), (0,1) and (1,1) as column, row: the scan starts at (0,0), cannot
          // widen, but grows down to row 1, making a piece of 1 x 2. Cell (1,1) is left and
          // becomes a piece of its own.
          for (uint32_t y = region.minRow; y <= region.maxRow; ++y)
            for (uint32_t x = region.minColumn; x <= region.maxColumn; ++x) {
              if (!pending[slot(x, y)]) continue;
              uint32_t x2 = x;
              while (x2 + 1 <= region.maxColumn && pending[slot(x2 + 1, y)]) ++x2;
              uint32_t y2 = y;
              for (;;) {
                if (y2 + 1 > region.maxRow) break;
                bool full = true;
                for (uint32_t k = x; k <= x2 && full; ++k) full = pending[slot(k, y2 + 1)] != 0;
                if (!full) break;
                ++y2;
              }
              RegionDesc piece;
              piece.id = static_cast<uint16_t>(regions.size());
              piece.minColumn = x;
              piece.maxColumn = x2;
              piece.minRow = y;
              piece.maxRow = y2;
              piece.roadblockId = region.roadblockId;
              for (uint32_t yy = y; yy <= y2; ++yy)
                for (uint32_t xx = x; xx <= x2; ++xx) {
                  // Clearing the cells keeps the pieces from overlapping, since both the scan and
                  // the growing test look at pending.
                  pending[slot(xx, yy)] = 0;
                  cell[at(xx, yy)] = static_cast<uint16_t>(piece.id);
                }
              cellCount.push_back((x2 - x + 1) * (y2 - y + 1));
              regions.push_back(piece);
            }
        }
    }

  // Borders: the span of the cell edges two regions share (always on one
  // line: on a block line, or the one side two rectangles share).
  struct Span {
    bool vertical = false;
    float line = 0, from = 0, to = 0;
  };
  std::map<std::pair<uint16_t, uint16_t>, Span> spans;
  auto touch = [&](uint16_t a, uint16_t b, bool vertical, float line, float from, float to) {
    if (a == kNone || b == kNone || a == b) return;
    auto key = std::minmax(a, b);
    auto found = spans.find(key);
    if (found == spans.end()) {
      spans[key] = Span{vertical, line, from, to};
      return;
    }
    found->second.from = std::min(found->second.from, from);
    found->second.to = std::max(found->second.to, to);
  };
  // Looking only right and down visits each inner cell edge once.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      const uint16_t here = cell[at(c, r)];
      if (c + 1 < columns)
        touch(here, cell[at(c + 1, r)], true, cellSize * float(c + 1), cellSize * float(r), cellSize * float(r + 1));
      if (r + 1 < rows)
        touch(here, cell[at(c, r + 1)], false, cellSize * float(r + 1), cellSize * float(c), cellSize * float(c + 1));
    }
  // Both regions get the same border coordinates, each with the other's id.
  for (const auto& [key, s] : spans) {
    RegionNeighbourDesc n;
    n.border = s.vertical ? std::array<float, 4>{s.line, s.from, s.line, s.to}
                          : std::array<float, 4>{s.from, s.line, s.to, s.line};
    n.regionId = key.second;
    regions[key.first].neighbours.push_back(n);
    n.regionId = key.first;
    regions[key.second].neighbours.push_back(n);
  }
  for (RegionDesc& region : regions)
    std::sort(region.neighbours.begin(), region.neighbours.end(),
              [](const RegionNeighbourDesc& a, const RegionNeighbourDesc& b) { return a.regionId < b.regionId; });

  // Metaregions: connected groups of regions, by their lowest region id. A
  // roadblock's regions group only among themselves: what an open roadblock
  // joins is the connectivity table's links, which closing it removes.
  std::vector<uint32_t> meta(regions.size(), UINT32_MAX);
  // A flood fill over the neighbour lists, so the borders must be done first. Starting from
  // ascending ids numbers the metaregions by their lowest region; UINT32_MAX marks a region not
  // yet grouped.
  for (uint32_t i = 0; i < regions.size(); ++i) {
    if (meta[i] != UINT32_MAX) continue;
    MetaRegionDesc m;
    m.id = static_cast<uint32_t>(out.set.metaregions.size());
    std::vector<uint32_t> stack{i};
    meta[i] = m.id;
    while (!stack.empty()) {
      const uint32_t k = stack.back();
      stack.pop_back();
      m.regionIds.push_back(k);
      for (const RegionNeighbourDesc& n : regions[k].neighbours)
        if (meta[n.regionId] == UINT32_MAX && regions[n.regionId].roadblockId == regions[k].roadblockId) {
          meta[n.regionId] = m.id;
          stack.push_back(n.regionId);
        }
    }
    // The stack yields regions in visiting order, so the list is sorted into ascending ids.
    std::sort(m.regionIds.begin(), m.regionIds.end());
    out.set.metaregions.push_back(m);
  }
  for (uint32_t i = 0; i < regions.size(); ++i) {
    RegionDesc& region = regions[i];
    region.metaregionId = meta[i];
    region.value = cellCount[i];
    // The centre of the bounding rectangle in world units: columns 4 to 7 with 0.5-unit cells give
    // 0.25 * 12 = 3, midway between 2 and 4. For an uncut group it may lie outside the group's
    // cells.
    region.point = {cellSize * 0.5f * float(region.minColumn + region.maxColumn + 1),
                    cellSize * 0.5f * float(region.minRow + region.maxRow + 1), 0, 1};
  }

  // The run map: each row's runs of one region.
  out.set.rows.resize(rows);
  // Closed cells form runs too, under id 0xFFFF, so a row's lengths add up to the column count.
  // Ids 3, 3, none, none, none, 4 become runs of 2, 3 and 1. A run that reaches 0xFFFF cells is
  // continued by a new one.
  for (uint32_t r = 0; r < rows; ++r) {
    std::vector<RegionRunDesc>& row = out.set.rows[r];
    for (uint32_t c = 0; c < columns; ++c) {
      const uint16_t id = cell[at(c, r)];
      if (!row.empty() && row.back().regionId == id && row.back().length < 0xFFFF) ++row.back().length;
      else row.push_back({id, 1});
    }
  }
  return out;
}

std::vector<uint8_t> BuildPathingSection(const PathingSectionDesc& d, uint8_t variant) {
  Z_ByteWriter w;
  w.WriteU8(1);
  w.WriteU32(static_cast<uint32_t>(d.categories.size()));
  for (const PathCategoryDesc& c : d.categories) {
    w.WriteU8(c.enabled);
    w.WriteU32(c.categoryId);
    Z_String(c.name.c_str()).Save(w);
    w.WriteF32(c.value1);
    w.WriteF32(c.value2);
    w.WriteU8(c.hasGrid ? 1 : 0);
    if (c.hasGrid) {
      w.WriteU32(c.gridWidth);
      w.WriteU32(c.gridHeight);
      WriteBitArray(w, c.grid);
    }
    w.WriteU8(c.hasBits ? 1 : 0);
    if (c.hasBits) WriteBitArray(w, c.bits);
    // Variant 1 lacks even the flag byte, so the variant must match what the reader expects or
    // everything after it shifts.
    if (variant >= 2) {
      w.WriteU8(c.hasSecondBits ? 1 : 0);
      if (c.hasSecondBits) WriteBitArray(w, c.secondBits);
    }
    w.WriteU8(c.hasRegions);
    if (c.hasRegions) {
      w.WriteI32(c.regionsSetting);
      // No byte count precedes the region set; its end follows from the counts inside it.
      w.WriteBytes(c.regionSet.data(), c.regionSet.size());
    }
  }
  w.WriteU8(d.hasValues ? 1 : 0);
  if (d.hasValues) {
    w.WriteU32(static_cast<uint32_t>(d.values.size()));
    for (uint32_t v : d.values) w.WriteU32(v);
  }
  return w.Bytes();
}

PathingSectionDesc PathingFromBitmap(const std::vector<uint8_t>& passable, uint32_t columns, uint32_t rows,
                                     float cellSize, const std::vector<uint8_t>& buildable,
                                     const std::vector<RoadblockAreaDesc>& roadblocks) {
  PathingSectionDesc d;
  const std::u16string names[2] = {u"PATHING_CATEGORY_WALKER", u"PATHING_CATEGORY_BUILDING"};
  for (uint32_t c = 0; c < 2; ++c) {
    const std::vector<uint8_t>& bitmap = c == 0 ? passable : buildable;
    PathCategoryDesc category;
    category.categoryId = c;
    category.name = names[c];
    category.value1 = 1.0f;
    category.value2 = 0.5f;
    category.hasGrid = category.hasBits = true;
    category.gridWidth = columns;
    category.gridHeight = rows;
    category.grid = category.bits = bitmap;
    category.hasRegions = 1;
    // Roadblocks split the walker regions only; the building category is made with an empty list.
    const RegionBuild build =
        BuildRegionsFromBitmap(bitmap, columns, rows, cellSize, 16, c == 0 ? roadblocks : std::vector<RoadblockAreaDesc>{});
    category.regionSet = BuildRegionSet(build.set);
    d.categories.push_back(category);
  }
  return d;
}

// Both outputs are overwritten. A cell is judged by its four corner heights: the lowest decides
// whether it is dry, the spread how steep it is. Corners 1.0, 1.1, 1.2 and 1.3 spread 0.3, open to
// walkers but not to buildings. The tighter limit means a buildable cell is also walkable.
void DemoPassability(const TerrainDesc& ground, std::vector<uint8_t>& walk, std::vector<uint8_t>& build) {
  const uint32_t columns = ground.CellsX(), rows = ground.CellsY(), verts = ground.VertsX();
  walk.assign(uint64_t{columns} * rows, 0);
  build.assign(walk.size(), 0);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      const float h[4] = {ground.heights[r * verts + c], ground.heights[r * verts + c + 1],
                          ground.heights[(r + 1) * verts + c], ground.heights[(r + 1) * verts + c + 1]};
      const float low = *std::min_element(h, h + 4), high = *std::max_element(h, h + 4);
      const bool dry = low >= 0.5f;
      walk[uint64_t{r} * columns + c] = dry && high - low <= 0.4f;
      build[uint64_t{r} * columns + c] = dry && high - low <= 0.15f;
    }
}

// Fields are id, first column, first row, last column, last row, bounds included. Area 1 is 16 x
// 16 cells and matches one 16-cell block exactly. Area 2 crosses the block line at row 64, so its
// open cells on either side fall in different regions.
std::vector<RoadblockAreaDesc> DemoRoadblocks() {
  // The keep stands at (48, 34): cells 96, 68 of the 0.5-unit cells. The
  // road's way down to the ford on the west bank, between its embankments
  // and the water, is roadblock 2.
  return {{1, 96, 64, 111, 79}, {2, 54, 62, 59, 65}};
}

std::vector<uint8_t> BuildDemoPathing(const TerrainDesc& ground) {
  std::vector<uint8_t> walk, build;
  DemoPassability(ground, walk, build);
  PathingSectionDesc d = PathingFromBitmap(walk, ground.CellsX(), ground.CellsY(), ground.cellSize, build, DemoRoadblocks());
  d.hasValues = true;
  d.values = {0};
  // Variant 2 writes the second bit array's flag, which stays 0 here because PathingFromBitmap
  // leaves it unset.
  return BuildPathingSection(d, 2);
}

}  // namespace kit
