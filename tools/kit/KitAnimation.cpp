#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitHudScreen.h"

#include <string>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"
#include "tools/kit/KitGallery.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

void WriteUVAnimation(Z_ByteWriter& w, const UVAnimationDesc& a, float version) {
  WriteFileHeader(w, "UVAD", version);
  const bool v1 = version == 1.0f;
  if (!v1 && version != 2.0f && version != 3.0f) return;
  w.WriteU32(a.texture);
  w.WriteU32(a.frameCount);
  w.WriteU32(a.framesPerRow);
  w.WriteU32(a.frameTime);
  w.WriteU32(a.frameTimeVariance);
  w.WriteF32(a.originU);
  w.WriteF32(a.originV);
  w.WriteF32(a.frameWidth);
  w.WriteF32(a.frameHeight);
  w.WriteF32(a.scrollSpeedU);
  w.WriteF32(a.scrollSpeedV);
  w.WriteF32(a.scrollVarianceU);
  w.WriteF32(a.scrollVarianceV);
  w.WriteU32(a.startMode);
  w.WriteU32(a.rotation);
  w.WriteU32(a.playMode);
  w.WriteU32(a.flip);
  w.WriteU32(a.wrapMode);
  w.WriteU32(a.orientationMode);
  w.WriteU32(a.shape);
  if (v1) return;
  w.WriteU8(a.flag);
  w.WriteU8(a.texelInset);
  w.WriteZeros(2);
}

std::vector<uint8_t> BuildUVAnimation(const UVAnimationDesc& a, float version) {
  Z_ByteWriter w;
  WriteUVAnimation(w, a, version);
  return std::move(w.Bytes());
}

std::vector<uint8_t> BuildTextureAnimation(const TextureAnimationDesc& a, float version) {
  Z_ByteWriter w;
  WriteFileHeader(w, "TANM", version);
  w.WriteU32(uint32_t(a.textures.size()));
  w.WriteU32(a.frameTime);
  w.WriteU32(a.playMode);
  for (uint32_t t : a.textures) w.WriteU32(t);
  return std::move(w.Bytes());
}

std::vector<UVAnimationDesc> DemoUVAnimations() {
  // The checker (texture 0, 8 x 8) cut into a 2 x 2 grid of frames.
  UVAnimationDesc grid;
  grid.texture = 0;
  grid.frameCount = 4;
  grid.framesPerRow = 2;
  grid.frameTime = 150;
  grid.frameWidth = grid.frameHeight = 0.5f;
  std::vector<UVAnimationDesc> list;
  for (uint32_t mode = 0; mode <= 4; ++mode) {  // once, loop, ping-pong, once and loop backwards
    UVAnimationDesc a = grid;
    a.playMode = mode;
    if (mode >= 3) a.startMode = 3;
    list.push_back(a);
  }
  // 5: the banner's scroll over the ramp (texture 1).
  UVAnimationDesc scroll;
  scroll.texture = 1;
  scroll.playMode = 5;
  scroll.scrollSpeedU = 0.25f;
  scroll.scrollSpeedV = 0.05f;
  scroll.scrollVarianceU = 0.02f;
  list.push_back(scroll);
  // 6, 7: the two triangle shapes; 8: texel inset with a random start and orientation.
  UVAnimationDesc tri = grid;
  tri.playMode = 1;
  tri.shape = 1;
  tri.frameCount = 8;
  list.push_back(tri);
  tri.shape = 2;
  tri.frameCount = 4;
  list.push_back(tri);
  UVAnimationDesc inset = grid;
  inset.playMode = 1;
  inset.texelInset = 1;
  inset.frameWidth = inset.frameHeight = 0.375f;  // three texels of eight
  inset.startMode = 1;
  inset.orientationMode = 3;
  inset.frameTimeVariance = 40;
  list.push_back(inset);
  // 9-11: the tiled quads of wrap modes 1-3 over the small tile (texture 2), rotated and flipped.
  for (uint32_t wrap = 1; wrap <= 3; ++wrap) {
    UVAnimationDesc tiled;
    tiled.texture = 2;
    tiled.wrapMode = wrap;
    tiled.rotation = wrap;
    tiled.flip = wrap - 1;
    list.push_back(tiled);
  }
  // 12, 13: the demo cursors' still frames, the checker's two upper quarters.
  for (uint32_t i = 0; i < 2; ++i) {
    UVAnimationDesc cursor;
    cursor.texture = 0;
    cursor.originU = 0.5f * float(i);
    cursor.frameWidth = cursor.frameHeight = 0.5f;
    list.push_back(cursor);
  }
  return list;
}

void AddDemoUVAnimations(QvxWriter& writer) {
  const std::vector<UVAnimationDesc> list = DemoUVAnimations();
  for (size_t i = 0; i < list.size(); ++i) {
    // Entry 8 shows the texel inset, which only version 3.0 reads; the others vary the version.
    const float version = i == 8 ? 3.0f : (i % 3 == 0 ? 1.0f : (i % 3 == 1 ? 2.0f : 3.0f));
    const std::string name = "Demo" + std::to_string(i) + ".uva";
    writer.Add(u"UVAs", std::u16string(name.begin(), name.end()), BuildUVAnimation(list[i], version), true);
  }
  // The status icons sit at entries 847-856: ten still cells of the ramp
  // (texture 1), five across and two down; the entries before them are empty.
  // The ground markers: a set's four animations are the four cells of its
  // texture, in the order friendly and hostile of kind 1, then of the others.
  const uint32_t cells[2][4] = {{82, 86, 80, 84}, {83, 79, 81, 85}};
  // The HUD's stills fill the gaps between the other blocks.
  AddDemoHudAnimations(writer, kDemoMarkerAnimations);
  while (writer.Count() < kDemoMarkerAnimations) writer.AddAbsent();
  for (uint32_t index = kDemoMarkerAnimations; index < kDemoMarkerAnimations + 8; ++index)
    for (uint32_t set = 0; set < 2; ++set)
      for (uint32_t cell = 0; cell < 4; ++cell) {
        if (cells[set][cell] != index) continue;
        UVAnimationDesc marker;
        marker.texture = kDemoMarkerTextures[set];
        marker.originU = 0.25f * float(cell);
        marker.frameWidth = 0.25f;
        const std::string name = "Marker" + std::to_string(index) + ".uva";
        writer.Add(u"UVAs", std::u16string(name.begin(), name.end()), BuildUVAnimation(marker), true);
      }
  // A still picture of a texture at an entry of its own.
  auto addStill = [&writer](uint32_t entry, uint32_t texture) {
    AddDemoHudAnimations(writer, entry);
    while (writer.Count() < entry) writer.AddAbsent();
    UVAnimationDesc still;
    still.texture = texture;
    const std::string name = "Still" + std::to_string(entry) + ".uva";
    writer.Add(u"UVAs", std::u16string(name.begin(), name.end()), BuildUVAnimation(still), true);
  };
  const uint32_t sideOne[3] = {kDemoPanelTexture, kDemoButtonTextures[0], kDemoFrameTexture};
  for (uint32_t i = 0; i < 3; ++i) addStill(kDemoSideLooks[i][0], sideOne[i]);
  addStill(kDemoDisabledOptionLook, kDemoCheckBoxTexture);
  AddDemoHudAnimations(writer, kDemoIconAnimations);
  while (writer.Count() < kDemoIconAnimations) writer.AddAbsent();
  for (uint32_t i = 0; i < 10; ++i) {
    UVAnimationDesc icon;
    icon.texture = 1;
    icon.originU = 0.2f * float(i % 5);
    icon.originV = 0.5f * float(i / 5);
    icon.frameWidth = 0.2f;
    icon.frameHeight = 0.5f;
    const std::string name = "Icon" + std::to_string(i) + ".uva";
    writer.Add(u"UVAs", std::u16string(name.begin(), name.end()), BuildUVAnimation(icon), true);
  }
  const uint32_t pictures[3] = {kDemoPanelTexture, kDemoFrameTexture, kDemoTitlePlateTexture};
  const char16_t* const names[3] = {u"Panel.uva", u"Frame.uva", u"TitlePlate.uva"};
  for (uint32_t i = 0; i < 3; ++i) {
    while (writer.Count() < kDemoPanelAnimation + i) writer.AddAbsent();
    UVAnimationDesc still;
    still.texture = pictures[i];
    writer.Add(u"UVAs", names[i], BuildUVAnimation(still), true);
  }
  const uint32_t widgetPictures[7] = {kDemoButtonTextures[0], kDemoButtonTextures[1], kDemoButtonTextures[2],
                                      kDemoButtonTextures[3], kDemoCheckBoxTexture,   kDemoCheckMarkTexture,
                                      kDemoTooltipTexture};
  const char16_t* const widgetNames[7] = {u"ButtonRest.uva",  u"ButtonHover.uva", u"ButtonPressed.uva",
                                          u"ButtonPressedHover.uva", u"CheckBox.uva", u"CheckMark.uva",
                                          u"Tooltip.uva"};
  for (uint32_t i = 0; i < 7; ++i) {
    while (writer.Count() < kDemoButtonAnimations[0] + i) writer.AddAbsent();
    UVAnimationDesc still;
    still.texture = widgetPictures[i];
    writer.Add(u"UVAs", widgetNames[i], BuildUVAnimation(still), true);
  }
  // Still pictures, one cell each of a parts texture four cells across,
  // from entry first on.
  auto addCells = [&writer](uint32_t first, uint32_t cells, uint32_t texture, float cellHeight, const char* prefix) {
    AddDemoHudAnimations(writer, first);
    while (writer.Count() < first) writer.AddAbsent();
    for (uint32_t cell = 0; cell < cells; ++cell) {
      UVAnimationDesc part;
      part.texture = texture;
      part.originU = 0.25f * float(cell % 4);
      part.originV = cellHeight * float(cell / 4);
      part.frameWidth = 0.25f;
      part.frameHeight = cellHeight;
      const std::string name = prefix + std::to_string(cell) + ".uva";
      writer.Add(u"UVAs", std::u16string(name.begin(), name.end()), BuildUVAnimation(part), true);
    }
  };
  addCells(kDemoListPartAnimations, kDemoListPartCells, kDemoListPartsTexture, 0.25f, "ListPart");
  // The other side's looks, in entry order (927 the tooltip panel, 928 the
  // title plate, 929 the pressed face).
  addStill(927, kDemoTooltipTexture);
  addStill(928, kDemoTitlePlateTexture);
  addStill(929, kDemoButtonTextures[2]);
  addCells(kDemoListBoxAnimations, kDemoListBoxPartCells, kDemoListBoxTexture, 0.5f, "ListBoxPart");
  AddDemoHudAnimations(writer, kDemoFormPartAnimations);
  addCells(kDemoFormPartAnimations, kDemoFormPartCells, kDemoFormPartsTexture, 0.25f, "FormPart");
  addStill(kDemoLoadingFillAnimation, kDemoProgressFillTexture);
  addStill(kDemoLoadingTrackAnimation, kDemoProgressTrackTexture);
  AddDemoHudAnimations(writer, kDemoProgressFillAnimation);
  AddDemoGalleryAnimations(writer);
}

void AddDemoTextureAnimations(QvxWriter& writer) {
  TextureAnimationDesc flip;
  flip.frameTime = 250;
  flip.playMode = 1;
  flip.textures = {0, 1, 2, 3};
  writer.Add(u"TextureAnimations", u"Flip.tan", BuildTextureAnimation(flip), true);
}

}  // namespace kit
