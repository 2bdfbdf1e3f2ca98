#pragma once
#include <cstdint>

namespace kit {

class QvxWriter;

// The gallery's pictures (32-bit, opaque):
// - the progress bar's fill, 64 x 64 in sixteen 16-texel cells: a cell's red
//   is 40 + 60 x its column, its green 40 + 60 x its row, its blue 40, so a
//   screenshot tells which part of the picture a pixel shows;
// - the progress bar's track, plain white (the bar tints it);
// - the model view's face, 64 x 64 of plain purple.
constexpr uint32_t kDemoProgressFillTexture = 2700, kDemoProgressTrackTexture = 2701, kDemoModelFaceTexture = 2702;
constexpr uint32_t kDemoModelFaceColor = 0x8040C0u;
// 0xRRGGBB of the fill picture's cell in column, row (0..3 each).
constexpr uint32_t DemoProgressFillColor(uint32_t column, uint32_t row) {
  return (40u + 60u * column) << 16 | (40u + 60u * row) << 8 | 40u;
}
void AddDemoGalleryTextures(QvxWriter& writer);
// Still UV animations over the whole of each picture, in the same order.
constexpr uint32_t kDemoProgressFillAnimation = 2700, kDemoProgressTrackAnimation = 2701,
                   kDemoModelFaceAnimation = 2702;
void AddDemoGalleryAnimations(QvxWriter& writer);

}  // namespace kit
