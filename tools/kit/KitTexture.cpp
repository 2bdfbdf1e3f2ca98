#include "tools/kit/KitTexture.h"
#include "tools/kit/KitHudScreen.h"
#include "tools/kit/KitPlacementDecal.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitGallery.h"
#include "tools/kit/KitGalleryModel.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitMaterial.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/KitWater.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

std::vector<uint8_t> BuildTga(uint16_t width, uint16_t height, uint8_t bits, const std::vector<uint8_t>& texels) {
  Z_ByteWriter out;
  out.WriteU8(0);
  out.WriteU8(0);
  out.WriteU8(2);
  for (int i = 0; i < 5; ++i) out.WriteU8(0);
  out.WriteU16(0);
  out.WriteU16(0);
  out.WriteU16(width);
  out.WriteU16(height);
  out.WriteU8(bits);
  out.WriteU8(bits == 32 ? 8 : 0);
  const size_t row = size_t(width) * (bits / 8);
  for (size_t y = height; y-- > 0;)
    if ((y + 1) * row <= texels.size()) out.WriteBytes(texels.data() + y * row, row);
  return out.Bytes();
}

void AddDemoTextures(QvxWriter& writer) {
  // A checker with see-through squares, a colour ramp and a small 16-bit tile.
  std::vector<uint8_t> checker;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool on = ((x / 2) + (y / 2)) % 2 == 0;
      checker.insert(checker.end(), {uint8_t(on ? 255 : 40), uint8_t(on ? 255 : 40), uint8_t(on ? 255 : 40),
                                     uint8_t(on ? 255 : 0)});
    }
  std::vector<uint8_t> ramp;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ramp.insert(ramp.end(), {uint8_t(y * 17), uint8_t(128), uint8_t(x * 17)});
  std::vector<uint8_t> tile;
  for (int i = 0; i < 16; ++i) {
    uint16_t word = i % 2 ? 0x7C00 : 0x03E0;  // red and green
    tile.push_back(uint8_t(word));
    tile.push_back(uint8_t(word >> 8));
  }
  writer.Add(u"Textures", u"Checker.tga", BuildTga(8, 8, 32, checker), true);
  writer.Add(u"Textures", u"Ramp.tga", BuildTga(16, 16, 24, ramp), true);
  writer.Add(u"Textures", u"Tile.tga", BuildTga(4, 4, 16, tile), false);
  AddDemoGroundTextures(writer);
  AddDemoWaterTextures(writer);
  AddDemoWetnessTexture(writer);
  AddDemoSkyTextures(writer);
  AddDemoDecalTextures(writer);
  AddDemoDetailTexture(writer, 1);
  AddDemoDetailTexture(writer, 2);
  AddDemoInterfaceTextures(writer);
  AddDemoMarkerTextures(writer);
  AddDemoWidgetTextures(writer);
  AddDemoListTextures(writer);
  AddDemoFormTextures(writer);
  AddDemoGalleryTextures(writer);
  AddDemoGalleryModelTexture(writer);
  AddDemoHudTextures(writer);
  AddDemoPlacementTexture(writer);
}

void AddDemoInterfaceTextures(QvxWriter& writer) {
  constexpr int kSide = 16;
  std::vector<uint8_t> panel, frame, plate;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool rim = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
      panel.insert(panel.end(), {uint8_t(rim ? 200 : 70), uint8_t(rim ? 190 : 50), uint8_t(rim ? 180 : 40), 230});
      frame.insert(frame.end(), {uint8_t(90), uint8_t(170), uint8_t(210), uint8_t(rim ? 255 : 0)});
      // Brighter towards the middle row.
      const int fromEdge = y < kSide - 1 - y ? y : kSide - 1 - y;
      const uint8_t shade = uint8_t(150 + 100 * fromEdge / (kSide / 2 - 1));
      plate.insert(plate.end(), {uint8_t(shade / 4), uint8_t(shade * 3 / 4), shade, 255});
    }
  while (writer.Count() < kDemoPanelTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"Panel.tga", BuildTga(kSide, kSide, 32, panel), true);
  writer.Add(u"Textures", u"Frame.tga", BuildTga(kSide, kSide, 32, frame), true);
  writer.Add(u"Textures", u"TitlePlate.tga", BuildTga(kSide, kSide, 32, plate), true);
}

void AddDemoMarkerTextures(QvxWriter& writer) {
  constexpr int kCell = 16, kCells = 4;
  // The cells in the order of a set's animations: kind 1 friendly, kind 1
  // hostile, other kinds friendly, other kinds hostile.
  const bool hostile[kCells] = {false, true, false, true};
  const bool broken[kCells] = {false, false, true, true};
  const char16_t* const names[2] = {u"MarkerSmall.tga", u"MarkerLarge.tga"};
  for (int set = 0; set < 2; ++set) {
    const float inner = set == 0 ? 5.5f : 4.0f, outer = 7.5f;
    std::vector<uint8_t> texels;
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell * kCells; ++x) {
        const int cell = x / kCell;
        const float dx = float(x % kCell) - 7.5f, dy = float(y) - 7.5f;
        const float d2 = dx * dx + dy * dy;
        const bool gap = broken[cell] && (dx * dx < 2.0f || dy * dy < 2.0f);
        const bool ring = d2 >= inner * inner && d2 <= outer * outer && !gap;
        if (hostile[cell]) texels.insert(texels.end(), {40, 40, 230, uint8_t(ring ? 255 : 0)});
        else texels.insert(texels.end(), {60, 220, 40, uint8_t(ring ? 255 : 0)});
      }
    while (writer.Count() < kDemoMarkerTextures[set]) writer.AddAbsent();
    writer.Add(u"Textures", names[set], BuildTga(kCell * kCells, kCell, 32, texels), true);
  }
}

void AddDemoWidgetTextures(QvxWriter& writer) {
  constexpr int kSide = 16;
  // A fill of one colour inside a one-texel rim of another, as BGRA texels.
  auto framed = [](uint32_t fill, uint32_t rim) {
    std::vector<uint8_t> texels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool edge = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
        const uint32_t c = edge ? rim : fill;
        texels.insert(texels.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
      }
    return texels;
  };
  const char16_t* const faces[4] = {u"ButtonRest.tga", u"ButtonHover.tga", u"ButtonPressed.tga",
                                    u"ButtonPressedHover.tga"};
  for (int i = 0; i < 4; ++i) {
    while (writer.Count() < kDemoButtonTextures[i]) writer.AddAbsent();
    writer.Add(u"Textures", faces[i], BuildTga(kSide, kSide, 32, framed(kDemoButtonColors[i], 0x909090u)), true);
  }
  while (writer.Count() < kDemoCheckBoxTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"CheckBox.tga", BuildTga(kSide, kSide, 32, framed(kDemoCheckBoxColor, 0xC8C8C8u)), true);
  std::vector<uint8_t> mark;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Two strokes two texels wide, corner to corner, inside a margin.
      const bool inside = x >= 3 && x <= 12 && y >= 3 && y <= 12;
      const bool stroke = inside && (std::abs(x - y) <= 1 || std::abs(x + y - 15) <= 1);
      mark.insert(mark.end(), {255, 255, 255, uint8_t(stroke ? 255 : 0)});
    }
  writer.Add(u"Textures", u"CheckMark.tga", BuildTga(kSide, kSide, 32, mark), true);
  while (writer.Count() < kDemoTooltipTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"Tooltip.tga", BuildTga(kSide, kSide, 32, framed(kDemoTooltipColor, 0x404040u)), true);
}

void AddDemoDetailTexture(QvxWriter& writer, int which) {
  // Near-white speckle (the blended material does not show it yet).
  std::vector<uint8_t> texels;
  for (int i = 0; i < 8 * 8; ++i) {
    const uint8_t v = uint8_t(230 + ((i * 7 + which * 5) % 25));
    texels.insert(texels.end(), {v, v, v});
  }
  while (writer.Count() < kDemoDetailTextures[which]) writer.AddAbsent();
  const char16_t* const names[3] = {u"Detail0.tga", u"Detail1.tga", u"Detail2.tga"};
  writer.Add(u"Textures", names[which], BuildTga(8, 8, 24, texels), true);
}

void AddDemoWetnessTexture(QvxWriter& writer) {
  // Grey noise from a small linear congruence: bright and dark specks that
  // the weather's overlay turns into wet patches.
  std::vector<uint8_t> texels;
  uint32_t state = 197;
  for (int i = 0; i < 32 * 32; ++i) {
    state = state * 1103515245u + 12345u;
    const uint8_t v = uint8_t(state >> 16);
    texels.insert(texels.end(), {v, v, v, 255});
  }
  while (writer.Count() < kDemoWetnessTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"Wetness.tga", BuildTga(32, 32, 32, texels), true);
}

void AddDemoSkyTextures(QvxWriter& writer) {
  // 16 x 16 pictures of one colour ramped from top to bottom; the cloudy one
  // carries grey blotches, so a blend of the two shows where the sky is drawn.
  auto sky = [](uint8_t r, uint8_t g, uint8_t b, bool clouds) {
    std::vector<uint8_t> texels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int shade = y * 4;
        const bool cloud = clouds && ((x * 7 + y * 3) % 11) < 6;
        texels.insert(texels.end(), {uint8_t(cloud ? 230 : std::min(255, b + shade)),
                                     uint8_t(cloud ? 230 : std::min(255, g + shade)),
                                     uint8_t(cloud ? 230 : std::min(255, r + shade))});
      }
    return BuildTga(16, 16, 24, texels);
  };
  auto at = [&](size_t entry) {
    while (writer.Count() < entry) writer.AddAbsent();
  };
  at(kDemoSkyPlainTexture);
  writer.Add(u"Textures", u"SkyPlain.tga", sky(110, 160, 220, false), true);
  writer.Add(u"Textures", u"SkyBoxSide.tga", sky(90, 140, 210, false), true);
  writer.Add(u"Textures", u"SkyBoxTop.tga", sky(60, 110, 200, false), true);
  writer.Add(u"Textures", u"SkyBoxBottom.tga", sky(70, 90, 60, false), true);
  at(kDemoSkyDomeClearTexture);
  writer.Add(u"Textures", u"SkyDomeClear.tga", sky(80, 150, 235, false), true);
  AddDemoDetailTexture(writer, 0);  // its entry lies between the two skies
  at(kDemoSkyDomeCloudyTexture);
  writer.Add(u"Textures", u"SkyDomeCloudy.tga", sky(120, 125, 135, true), true);
}

void AddDemoMaterials(QvxWriter& writer) {
  MaterialDesc checker;
  checker.stages[0] = {4, 4, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  checker.samplers[0].texture = 0;
  checker.stages[1].colorOp = 1;
  MaterialDesc ramp = checker;
  ramp.samplers[0].texture = 1;
  ramp.texCoords[0] = {0, 0, 2, 0.25f, 0.0f};  // scrolling
  MaterialDesc plain;
  plain.diffuse[0] = 0.8f;
  plain.diffuse[1] = 0.6f;
  plain.diffuse[2] = 0.2f;
  plain.diffuseSource = 0;
  plain.stages[0] = {2, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  Z_ByteWriter a, b, c;
  WriteMaterial(a, checker, 3.0f);
  WriteMaterial(b, ramp, 2.0f);
  WriteMaterial(c, plain, 1.0f);
  writer.Add(u"Materials", u"Checker.matl", a.Bytes(), true);
  writer.Add(u"Materials", u"Ramp.matl", b.Bytes(), true);
  writer.Add(u"Materials", u"Plain.matl", c.Bytes(), false);
  AddDemoWaterMaterials(writer);
  AddDemoTerrainMaterial(writer);
  AddDemoOverlayMaterial(writer);
  AddDemoSkyDomeMaterial(writer);
  AddDemoDecalMaterial(writer);
  AddDemoGalleryModelMaterial(writer);
  AddDemoTeamColourMaterial(writer);
}

void AddDemoTerrainMaterial(QvxWriter& writer) {
  // The world's blended shading of the ground: stage 0 the ground texture by
  // the vertex colour, stages 1 and 2 pass it on, stage 3 multiplies in the
  // weather's overlay (grid 1, coordinate slot 1).
  MaterialDesc m;
  m.stages[0] = {4, 2, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[1] = {3, 3, 2, 1, 0, 2, 1, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[2] = {3, 3, 2, 1, 0, 2, 1, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[3] = {4, 3, 2, 1, 0, 2, 1, 0, 1, 1, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[4].colorOp = 1;
  for (int s = 0; s < 4; ++s) m.samplers[s].addressU = m.samplers[s].addressV = 1;  // wrap
  Z_ByteWriter bytes;
  WriteMaterial(bytes, m, 3.0f);
  while (writer.Count() < kDemoTerrainBlendedMaterial) writer.AddAbsent();
  writer.Add(u"Materials", u"TerrainBlended.matl", bytes.Bytes(), true);
}

void AddDemoSkyDomeMaterial(QvxWriter& writer) {
  // Stage 0 the clear sky by the vertex colour, stage 1 the cloudy sky mixed
  // over it by the texture factor's alpha.
  MaterialDesc dome;
  dome.stages[0] = {4, 2, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  dome.stages[1] = {14, 1, 2, 1, 0, 0, 0, 0, 1, 1, 0, 0, {1, 0, 0, 1}, 0};
  dome.stages[2].colorOp = 1;
  Z_ByteWriter bytes;
  WriteMaterial(bytes, dome, 3.0f);
  while (writer.Count() < kDemoSkyDomeMaterial) writer.AddAbsent();
  writer.Add(u"Materials", u"SkyDome.matl", bytes.Bytes(), true);
}


namespace {

// One 16-texel cell of a parts sheet: fill and rim colour (blue, green, red,
// alpha) and the arrow it carries (0 none, 1 up, 2 down, 3 left, 4 right).
struct PartCell {
  uint8_t fill[4], rim[4];
  int arrow;
};

// The cells four across, as many rows of cells as they need, 32-bit.
std::vector<uint8_t> BuildPartSheet(const PartCell* cells, int count) {
  constexpr int kCell = 16, kAcross = 4;
  const int down = (count + kAcross - 1) / kAcross;
  std::vector<uint8_t> texels(size_t(kCell * kAcross) * size_t(kCell * down) * 4, 0);
  for (int c = 0; c < count; ++c)
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        const bool rim = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
        // A triangle in the middle of the cell, pointing the arrow's way.
        const int along = cells[c].arrow <= 2 ? y : x, across = cells[c].arrow <= 2 ? x : y;
        const int depth = cells[c].arrow % 2 == 1 ? along - 4 : 11 - along;
        const bool arrow = cells[c].arrow != 0 && depth >= 0 && depth <= 7 && across >= 7 - depth / 2 &&
                           across <= 8 + depth / 2;
        const uint8_t* colour = rim || arrow ? cells[c].rim : cells[c].fill;
        const size_t at = (size_t((c / kAcross) * kCell + y) * size_t(kCell * kAcross) + size_t((c % kAcross) * kCell + x)) * 4;
        for (int k = 0; k < 4; ++k) texels[at + size_t(k)] = colour[k];
      }
  return BuildTga(kCell * kAcross, uint16_t(kCell * down), 32, texels);
}

}  // namespace

void AddDemoListTextures(QvxWriter& writer) {
  // In the order of kDemoListPartCells.
  const PartCell cells[12] = {
      {{60, 50, 45, 255}, {90, 80, 75, 255}, 0},      // track
      {{150, 140, 135, 255}, {220, 215, 210, 255}, 1},  // decrement arrow
      {{150, 140, 135, 255}, {220, 215, 210, 255}, 2},  // increment arrow
      {{190, 180, 170, 255}, {240, 235, 230, 255}, 0},  // thumb
      {{100, 95, 90, 255}, {220, 215, 210, 255}, 1},    // decrement arrow held
      {{100, 95, 90, 255}, {220, 215, 210, 255}, 2},    // increment arrow held
      {{230, 210, 140, 255}, {250, 240, 220, 255}, 0},  // thumb held
      {{45, 35, 30, 220}, {150, 140, 130, 255}, 0},     // list background
      {{200, 120, 40, 200}, {200, 120, 40, 200}, 0},    // selection bar
      {{70, 60, 55, 255}, {200, 190, 180, 255}, 0},     // drop-down box
      {{150, 140, 135, 255}, {220, 215, 210, 255}, 2},  // drop button
      {{100, 95, 90, 255}, {220, 215, 210, 255}, 2},    // drop button held
  };
  while (writer.Count() < kDemoListPartsTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"ListParts.tga", BuildPartSheet(cells, 12), true);
  AddDemoListBoxTextures(writer);
}

void AddDemoListBoxTextures(QvxWriter& writer) {
  // In the order of the list box's pictures: background, header bar,
  // separator, selection bar, ascending and descending arrows.
  const PartCell cells[6] = {
      {{40, 40, 30, 230}, {140, 140, 120, 255}, 0},      // background
      {{120, 90, 60, 255}, {200, 170, 140, 255}, 0},     // header bar
      {{200, 200, 200, 255}, {200, 200, 200, 255}, 0},   // separator
      {{40, 160, 220, 255}, {40, 160, 220, 255}, 0},     // selection bar
      {{0, 0, 0, 0}, {255, 255, 255, 255}, 1},           // ascending arrow
      {{0, 0, 0, 0}, {255, 255, 255, 255}, 2},           // descending arrow
  };
  while (writer.Count() < kDemoListBoxTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"ListBoxParts.tga", BuildPartSheet(cells, 6), true);
}

void AddDemoFormTextures(QvxWriter& writer) {
  constexpr int kCell = 16, kAcross = 4;
  // Per cell (the order of kDemoFormPartCells): fill and rim colour (blue,
  // green, red, alpha), and whether the fill is a round dot on see-through.
  struct Cell {
    uint8_t fill[4], rim[4];
    bool dot;
  };
  const Cell cells[9] = {
      {{40, 35, 30, 255}, {170, 160, 150, 255}, false},   // edit box background
      {{200, 120, 40, 160}, {200, 120, 40, 160}, false},  // selection bar
      {{255, 255, 255, 255}, {255, 255, 255, 255}, false},  // caret
      {{50, 40, 35, 200}, {120, 110, 100, 255}, false},   // choice list background
      {{90, 85, 80, 255}, {220, 215, 210, 255}, false},   // choice box
      {{60, 200, 80, 255}, {60, 200, 80, 255}, true},     // choice marker
      {{55, 50, 45, 255}, {110, 100, 95, 255}, false},    // slider track
      {{190, 180, 170, 255}, {240, 235, 230, 255}, false},  // slider thumb
      {{40, 170, 230, 255}, {250, 240, 220, 255}, false},   // slider thumb held
  };
  std::vector<uint8_t> texels(size_t(kCell * kAcross) * size_t(kCell * kAcross) * 4, 0);
  for (int c = 0; c < 9; ++c)
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        const bool rim = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
        const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
        const bool inDot = dx * dx + dy * dy <= 20.0f;
        const uint8_t clear[4] = {0, 0, 0, 0};
        const uint8_t* colour = cells[c].dot ? (inDot ? cells[c].fill : clear) : (rim ? cells[c].rim : cells[c].fill);
        const size_t at =
            (size_t((c / kAcross) * kCell + y) * size_t(kCell * kAcross) + size_t((c % kAcross) * kCell + x)) * 4;
        for (int k = 0; k < 4; ++k) texels[at + size_t(k)] = colour[k];
      }
  while (writer.Count() < kDemoFormPartsTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"FormParts.tga", BuildTga(kCell * kAcross, kCell * kAcross, 32, texels), true);
}

}  // namespace kit
