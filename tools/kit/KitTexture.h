#pragma once
#include <cstdint>
#include <vector>

namespace kit {

// An uncompressed true-colour TGA (image type 2) of 16, 24 or 32 bits. texels
// are B, G, R (, A) bytes or X1R5G5B5 words, top row first; the file stores
// them bottom row first as the format's default origin says.
std::vector<uint8_t> BuildTga(uint16_t width, uint16_t height, uint8_t bits, const std::vector<uint8_t>& texels);

class QvxWriter;
// The demo set's textures (entries 0..2 of Textures.QVX) and materials using them.
void AddDemoTextures(QvxWriter& writer);
void AddDemoMaterials(QvxWriter& writer);

// The sky's entries: a plain sky (also every face of a fresh sky box), the
// three pictures of the demo sky-box record (sides, top, bottom), the dome's
// clear and cloudy skies, and the dome's material.
constexpr uint32_t kDemoSkyPlainTexture = 877, kDemoSkyBoxSideTexture = 878, kDemoSkyBoxTopTexture = 879,
                   kDemoSkyBoxBottomTexture = 880, kDemoSkyDomeClearTexture = 881, kDemoSkyDomeCloudyTexture = 1579;
constexpr uint32_t kDemoSkyDomeMaterial = 18;
// The weather overlay's grey source picture (32-bit, 32 x 32).
constexpr uint32_t kDemoWetnessTexture = 197;
void AddDemoWetnessTexture(QvxWriter& writer);
// The three detail textures the world scatters over the ground's grid 2, and
// the ground's blended material (ground, detail, the weather's overlay).
constexpr uint32_t kDemoDetailTextures[3] = {1011, 2576, 2577};
constexpr uint32_t kDemoTerrainBlendedMaterial = 14;
void AddDemoDetailTexture(QvxWriter& writer, int which);
void AddDemoTerrainMaterial(QvxWriter& writer);
void AddDemoSkyTextures(QvxWriter& writer);
// The interface's pictures (32-bit): a dark panel with a light rim, a frame
// that is only a rim (its inside see-through) and a golden title plate.
constexpr uint32_t kDemoPanelTexture = 2578, kDemoFrameTexture = 2579, kDemoTitlePlateTexture = 2580;
void AddDemoInterfaceTextures(QvxWriter& writer);
void AddDemoSkyDomeMaterial(QvxWriter& writer);
// The ground markers' two textures (32-bit, 64 x 16): four 16-texel cells
// across, each a ring (solid for marker kind 1, broken for the others),
// green for friends and red for foes. Set A's rings are thin, set B's thick.
constexpr uint32_t kDemoMarkerTextures[2] = {2590, 2591};
void AddDemoMarkerTextures(QvxWriter& writer);
// The widgets' pictures (32-bit, 16 x 16), one colour each so a screenshot
// tells them apart: the button's four faces (rest blue, hover green, pressed
// red, pressed while hovered amber), each with a grey rim; the check box (a
// dark box with a light rim), its mark (a white cross on see-through) and
// the tooltip panel (pale yellow with a dark rim).
constexpr uint32_t kDemoButtonTextures[4] = {2592, 2593, 2594, 2595};
constexpr uint32_t kDemoCheckBoxTexture = 2596, kDemoCheckMarkTexture = 2597, kDemoTooltipTexture = 2598;
// The fill colours (0xRRGGBB) of the button faces, the box and the panel.
constexpr uint32_t kDemoButtonColors[4] = {0x3050B0u, 0x30A040u, 0xB03030u, 0xD09020u};
constexpr uint32_t kDemoCheckBoxColor = 0x202830u, kDemoTooltipColor = 0xF0E8A0u;
void AddDemoWidgetTextures(QvxWriter& writer);
// The list widgets' parts (32-bit, 64 x 64): sixteen 16-texel cells, four
// across, in the order of kDemoListPartCells.
constexpr uint32_t kDemoListPartsTexture = 2642;
// Also adds the list box's parts after it.
void AddDemoListTextures(QvxWriter& writer);
// The list box's parts (32-bit, 64 x 32): six 16-texel cells, four across,
// in the order of DemoListBoxPartCell. The arrows are white on see-through,
// the rims of the others are what a screenshot tells apart.
constexpr uint32_t kDemoListBoxTexture = 2650;
void AddDemoListBoxTextures(QvxWriter& writer);
// The form widgets' parts (32-bit, 64 x 64): sixteen 16-texel cells, four
// across, nine used in the order of kDemoFormPartCells.
constexpr uint32_t kDemoFormPartsTexture = 2680;
void AddDemoFormTextures(QvxWriter& writer);

}  // namespace kit
