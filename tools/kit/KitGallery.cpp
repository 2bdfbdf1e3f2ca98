#include "tools/kit/KitGallery.h"

#include <string>
#include <vector>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

void PutBgra(std::vector<uint8_t>& texels, uint32_t rgb) {
  texels.insert(texels.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255});
}

}  // namespace

void AddDemoGalleryTextures(QvxWriter& writer) {
  constexpr int kSide = 64, kCell = 16;
  std::vector<uint8_t> fill, track, face;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      PutBgra(fill, DemoProgressFillColor(uint32_t(x / kCell), uint32_t(y / kCell)));
      PutBgra(face, kDemoModelFaceColor);
    }
  for (int i = 0; i < 16 * 16; ++i) PutBgra(track, 0xFFFFFFu);
  while (writer.Count() < kDemoProgressFillTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"ProgressFill.tga", BuildTga(kSide, kSide, 32, fill), true);
  writer.Add(u"Textures", u"ProgressTrack.tga", BuildTga(16, 16, 32, track), true);
  writer.Add(u"Textures", u"ModelFace.tga", BuildTga(kSide, kSide, 32, face), true);
}

void AddDemoGalleryAnimations(QvxWriter& writer) {
  const uint32_t pictures[3] = {kDemoProgressFillTexture, kDemoProgressTrackTexture, kDemoModelFaceTexture};
  const char16_t* const names[3] = {u"ProgressFill.uva", u"ProgressTrack.uva", u"ModelFace.uva"};
  while (writer.Count() < kDemoProgressFillAnimation) writer.AddAbsent();
  for (uint32_t i = 0; i < 3; ++i) {
    UVAnimationDesc still;
    still.texture = pictures[i];
    writer.Add(u"UVAs", names[i], BuildUVAnimation(still), true);
  }
}

}  // namespace kit
