#include "tools/kit/KitHudScreen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitHudPanels.h"
#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

void AddDemoHudTextures(QvxWriter& writer) {
  constexpr int kSide = 16;
  const char16_t* const names[3] = {u"HudGood.tga", u"HudEvil.tga", u"HudFlash.tga"};
  for (int t = 0; t < 3; ++t) {
    const uint32_t c = kDemoHudColors[t];
    const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
    std::vector<uint8_t> texels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // A lighter rim round the fill: blue, green, red, alpha.
        const bool rim = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
        const auto lift = [rim](uint8_t v) { return rim ? uint8_t(v + (255 - v) / 2) : v; };
        texels.insert(texels.end(), {lift(b), lift(g), lift(r), 255});
      }
    while (writer.Count() < kDemoHudTextures[t]) writer.AddAbsent();
    writer.Add(u"Textures", names[t], BuildTga(kSide, kSide, 32, texels), true);
  }
  // The tooltip sheets: a plain fill per side.
  const char16_t* const tooltipNames[2] = {u"TooltipGood.tga", u"TooltipEvil.tga"};
  for (int t = 0; t < 2; ++t) {
    const uint32_t c = kDemoTooltipColors[t];
    std::vector<uint8_t> texels;
    for (int i = 0; i < kSide * kSide; ++i) texels.insert(texels.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
    while (writer.Count() < kDemoTooltipTextures[t]) writer.AddAbsent();
    writer.Add(u"Textures", tooltipNames[t], BuildTga(kSide, kSide, 32, texels), true);
  }
}

namespace {

// Every HUD animation entry and the texture it shows, in entry order.
struct HudStill {
  uint32_t entry;
  uint32_t texture;
  uint32_t frames = 1;  // more: a looping strip across the texture
};

std::vector<HudStill> HudStills() {
  // The side images (side 1, side 2), the queue-mode and confirmation
  // extras, the quick buttons' flashes and the target marker's two looks.
  static constexpr uint32_t kSideOne[] = {261, 258, 257, 270, 253, 269, 268, 267, 264, 263, 262, 259, 255, 251, 254,
                                          30,  29,  275, 266, 281, 280, 284, 283, 285, 250, 550, 551, 25,  26,  220};
  static constexpr uint32_t kSideTwo[] = {236, 233, 232, 243, 227, 242, 241, 240, 237, 230, 224, 234, 229, 225, 228,
                                          28,  27,  248, 239, 279, 278, 288, 287, 286, 223, 549, 548, 23,  24,  188};
  static constexpr uint32_t kFlashes[] = {838, 839, 840, 841, 844, 846};
  std::vector<HudStill> stills;
  for (uint32_t e : kSideOne) stills.push_back({e, kDemoHudTextures[0]});
  for (uint32_t e : kSideTwo) stills.push_back({e, kDemoHudTextures[1]});
  for (uint32_t e : kFlashes) stills.push_back({e, kDemoHudTextures[2]});
  // The tooltip panels' pieces and icons, side 1 and side 2, the population
  // icon and the rank pictures of the two sides.
  // The cost icons stand out from the pieces: food in the flash's yellow,
  // ore in side 2's red, power in side 1's blue.
  const auto icon = [](uint32_t e) -> int32_t {
    const uint32_t k = e < 444 ? (e - 409) % 10 : (e - 444) % 10;
    return k == 3 ? 2 : k == 5 ? 1 : k == 2 ? 0 : -1;  // food, ore, power by their offset in a look
  };
  for (uint32_t e = 409; e <= 428; ++e)
    stills.push_back({e, icon(e) >= 0 ? kDemoHudTextures[icon(e)] : kDemoTooltipTextures[0]});
  for (uint32_t e = 444; e <= 463; ++e)
    stills.push_back({e, icon(e) >= 0 ? kDemoHudTextures[icon(e)] : kDemoTooltipTextures[1]});
  stills.push_back({939, kDemoHudTextures[2]});
  // The cinematic window's letterbox bars and portrait frames of the two
  // sides, and the players panel's swatch, which flickers across four cells
  // while its player holds a place of power.
  for (uint32_t e : {890u, 891u, 964u}) stills.push_back({e, kDemoHudTextures[1]});
  for (uint32_t e : {892u, 893u, 962u}) stills.push_back({e, kDemoHudTextures[0]});
  stills.push_back({kDemoSwatchAnimation, kDemoHudTextures[2], 4});
  stills.push_back({60, kDemoHudTextures[0]});
  stills.push_back({59, kDemoHudTextures[1]});
  // The in-game menus' pictures come in the same walk.
  for (const DemoMenuStill& m : DemoMenuStills()) stills.push_back({m.entry, m.texture});
  for (const DemoCampaignStill& m : DemoCampaignStills()) stills.push_back({m.entry, m.texture});
  std::sort(stills.begin(), stills.end(), [](const HudStill& a, const HudStill& b) { return a.entry < b.entry; });
  return stills;
}

}  // namespace

void AddDemoHudAnimations(QvxWriter& writer, uint32_t below) {
  for (const HudStill& s : HudStills()) {
    if (s.entry >= below || s.entry < writer.Count()) continue;
    while (writer.Count() < s.entry) writer.AddAbsent();
    UVAnimationDesc still;
    still.texture = s.texture;
    if (s.frames > 1) {
      still.frameCount = still.framesPerRow = s.frames;
      still.frameWidth = 1.0f / float(s.frames);
      still.frameTime = 250;
      still.playMode = 1;  // loop
    }
    const std::string name = "Hud" + std::to_string(s.entry) + ".uva";
    writer.Add(u"UVAs", std::u16string(name.begin(), name.end()), BuildUVAnimation(still), true);
  }
}

}  // namespace kit
