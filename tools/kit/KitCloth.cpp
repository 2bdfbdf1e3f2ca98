/*
 * Makes cloth grids and writes them out as binary cloth files in four versions. MakeClothGrid
 * fills a description with particles and springs, the caller adds pins and animations, and
 * BuildClothFile turns it into bytes. Two numberings run through the code: array positions count
 * row by row, grid numbers column by column. Versions 100 and 101 (the A forms) store array
 * positions, 102 and 103 (the B forms) grid numbers, and the two also differ in the order of their
 * blocks.
 */
#include "tools/kit/KitCloth.h"

#include "tools/kit/KitAnimation.h"

#include "foundation/Z_ByteWriter.h"
#include "render/Z_ClothCollider.h"

namespace kit {

namespace {

void WriteVector(Z_ByteWriter& w, const Z_Vector& v) {
  w.WriteF32(v.x);
  w.WriteF32(v.y);
  w.WriteF32(v.z);
  w.WriteF32(v.w);
}

}  // namespace

// Columns times rows must not exceed 65535, because links and springs hold 16-bit positions and
// 0xFFFF means no neighbour.
ClothDesc MakeClothGrid(uint16_t columns, uint16_t rows, float spacing) {
  ClothDesc c;
  c.parameters.columns = columns;
  c.parameters.rows = rows;
  const uint32_t w = columns, h = rows;
  c.particles.resize(uint64_t(w) * h);
  for (uint32_t r = 0; r < h; ++r) {
    for (uint32_t col = 0; col < w; ++col) {
      const uint32_t p = r * w + col;
      ClothParticleDesc& d = c.particles[p];
      d.position = Z_Vector{float(col) * spacing, 0.0f, -float(r) * spacing, 1.0f};
      d.normal = Z_Vector{0.0f, -1.0f, 0.0f, 0.0f};
      d.neighbours[0] = col > 0 ? uint16_t(p - 1) : 0xFFFF;
      d.neighbours[1] = col + 1 < w ? uint16_t(p + 1) : 0xFFFF;
      d.neighbours[2] = r > 0 ? uint16_t(p - w) : 0xFFFF;
      d.neighbours[3] = r + 1 < h ? uint16_t(p + w) : 0xFFFF;
      // Each particle links only to the right and downwards, so no spring is made twice. A 5 x 5
      // grid gets 40 of these and 2 * 16 = 32 diagonal ones.
      if (col + 1 < w) c.springs.push_back({0, uint16_t(p), uint16_t(p + 1), spacing, 20.0f, 0.1f});
      if (r + 1 < h) c.springs.push_back({0, uint16_t(p), uint16_t(p + w), spacing, 20.0f, 0.1f});
      if (col + 1 < w && r + 1 < h) {
        const float diagonal = spacing * 1.4142135f;
        c.springs.push_back({1, uint16_t(p), uint16_t(p + w + 1), diagonal, 10.0f, 0.1f});
        c.springs.push_back({1, uint16_t(p + 1), uint16_t(p + w), diagonal, 10.0f, 0.1f});
      }
    }
  }
  return c;
}

std::vector<uint8_t> BuildClothFile(const ClothDesc& c, uint32_t version) {
  Z_ByteWriter w;
  w.WriteU32(version);
  if (version < 100 || version > 103) return std::move(w.Bytes());
  const bool formB = version >= 102;
  const uint32_t cols = c.parameters.columns, rows = c.parameters.rows;
  const uint32_t n = uint32_t(c.particles.size());
  // With 4 columns and 3 rows, array position 5 (row 1, column 1) is grid number 1 * 3 + 1 = 4,
  // and arrayPosition turns 4 back into 1 + 1 * 4 = 5. The zero tests avoid a division by zero on
  // an empty grid.
  auto gridNumber = [&](uint32_t p) { return cols ? (p % cols) * rows + p / cols : p; };
  auto arrayPosition = [&](uint32_t g) { return rows ? g / rows + (g % rows) * cols : g; };

  auto header = [&] {
    // A 5 x 5 cloth gives 2 * (50 + 10 - 6) = 108, followed by 106.
    const uint32_t indices = 2 * (2 * cols * rows + cols + rows - 6);
    w.WriteU32(indices);
    w.WriteU32(indices - 2);
    w.WriteU8(1);
  };
  auto pinned = [&] {
    w.WriteU32(uint32_t(c.pinned.size()));
    for (uint32_t g : c.pinned) {
      w.WriteU32(formB ? g : arrayPosition(g));
      w.WriteU32(0);
    }
  };
  // The B forms put the parameters and pins ahead of the particles, the A forms after the springs.
  if (formB) {
    c.parameters.Write(w);
    pinned();
  }
  header();
  w.WriteU32(n);
  for (uint32_t p = 0; p < n; ++p) {
    const ClothParticleDesc& d = c.particles[p];
    // The A forms store each node's array position in its number field.
    w.WriteU16(uint16_t(formB ? gridNumber(p) : p));
    WriteVector(w, d.position);
    WriteVector(w, d.velocity);
    WriteVector(w, d.force);
    WriteVector(w, d.normal);
    w.WriteF32(d.weight);
    w.WriteU8(d.active);
    w.WriteU32(d.tag);
    if (formB) {
      w.WriteU32(0);
    } else {
      for (uint16_t link : d.neighbours) w.WriteU16(link);
    }
  }
  w.WriteU32(uint32_t(c.springs.size()));
  for (const ClothSpringDesc& s : c.springs) {
    w.WriteU32(s.kind);
    // An end outside the particle array has no grid number and is written unchanged.
    w.WriteU16(uint16_t(formB && s.a < n ? gridNumber(s.a) : s.a));
    w.WriteU16(uint16_t(formB && s.b < n ? gridNumber(s.b) : s.b));
    w.WriteF32(s.restLength);
    w.WriteF32(s.stiffness);
    w.WriteF32(s.damping);
  }
  if (!formB) {
    c.parameters.Write(w);
    pinned();
  }
  if (version == 100) {
    w.WriteU32(uint32_t(c.stageAnimations[0]));
    w.WriteU32(0);
  } else {
    for (int32_t a : c.stageAnimations) w.WriteI32(a);
    if (version == 101) {
      for (int i = 0; i < 8; ++i) w.WriteU32(0);
    } else {
      w.WriteU32(c.materialIndex);
    }
  }
  return std::move(w.Bytes());
}

std::vector<uint8_t> BuildColliderBlock(const Z_ClothCollider& collider) {
  Z_ByteWriter w;
  collider.Save(w);
  return std::move(w.Bytes());
}

std::vector<uint8_t> BuildDemoCloth() {
  ClothDesc banner = MakeClothGrid(5, 5, 0.75f);
  // Pins are grid numbers, so a column's first particle is the column times the row count: 4 * 5 =
  // 20 is column 4 in row 0. The 4 is the last column and has to follow the grid's width.
  const uint32_t rows = banner.parameters.rows;
  banner.pinned = {0, 4 * rows};  // the two corners of the edge along the pole
  banner.stageAnimations[0] = kDemoBannerScroll;
  return BuildClothFile(banner, 102);
}

}  // namespace kit
