/*
 * Builds the definitions of four HUD panels: the hints, the cinematic bars with portraits, the
 * player list and the hero column. Each function resets the definition, sets one hit region,
 * prepares the descriptor blocks with exact counts and then places rows of widgets through the
 * small Panel helpers. Widgets get fixed ids, and texts that start at id 0 leave the wording to
 * whoever finds the label by its id.
 */
#include "tools/kit/KitHudPanels.h"

#include "tools/kit/KitScreen.h"
#include "tools/kit/KitMenuBuilder.h"
#include "ui/HitRegion.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIProgressBarDescriptor.h"

namespace kit {

namespace {

// The HUD's plain pictures of the two sides (UV animation entries).
constexpr int32_t kSide1Picture = 261, kSide2Picture = 236;
// Distance from one hero slot to the next. The portrait and both bars take the portrait height
// plus 0.020, so that sum has to stay within this value or neighbouring slots overlap.
constexpr float kSlotHeight = 0.090852f;

// Adds one picture with the same number as key and id. Images go to block 0, so each call uses up
// one of the places announced by PrepareBlock(0, ...). A lower layer is nearer, and image -1 gives
// a plain quad in the given colour.
void PanelImage(ScreenDefinition& def, int32_t id, uint32_t layer, int32_t image, float x, float y, float w, float h,
                uint32_t argb) {
  UIImageDescriptor d;
  d.key = d.id = id;
  d.layer = layer;
  d.imageIndex = image;
  MenuStill(d, MenuKey<UIWidgetKey>(x, y, w, h, argb));
  def.AddDescriptor(0, d);
}

// Adds a bar to block 9, with white over the fill and dark grey in colors[0] for the track. It
// sits on layer 1, in front of the frames on layer 3.
void PanelBar(ScreenDefinition& def, int32_t id, float x, float y, float w, float h) {
  UIProgressBarDescriptor d;
  d.key = d.id = id;
  d.layer = 1;
  d.fillImage = kSide1Picture;
  UIProgressBarKey k = MenuKey<UIProgressBarKey>(x, y, w, h, 0xFFFFFFFFu);
  k.colors[0] = Z_Color(0xFF202020u);
  MenuStill(d, k);
  def.AddDescriptor(9, d);
}

}  // namespace

void DemoHintScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  // One region of no size: the notices never take the mouse.
  HitRegion none;
  none.key = 1;
  none.rect.Set(0.0f, 0.0f, 0.0f, 0.0f);
  none.disabled = 1;
  def.hitRegions.AddTail(none);
  // Seven pictures in block 0 and seven labels in block 4, one of each per row of the loop below.
  def.PrepareBlock(0, 7);
  def.PrepareBlock(4, 7);
  // Row height plus a small gap, so row i starts i pitches below the first. Picture and label ids
  // also count up with i: the last row has 2104 and 2113.
  const float pitch = kDemoHintRowHeight + 0.004179f;
  for (int32_t i = 0; i < 7; ++i) {
    const float y = 0.01503757f + pitch * float(i);
    PanelImage(def, 2098 + i, 1, kSide1Picture, 0.01f, y, 0.03f, kDemoHintRowHeight, 0xFFFFFFFFu);
    UILabelDescriptor label;
    label.key = label.id = 2107 + i;
    label.layer = 1;
    label.textId = 0;
    label.fontIndex = 0;
    label.textHeight = kDemoHintRowHeight * 0.8f;
    label.horizontalAlign = 1;
    label.verticalAlign = 1;
    UITextColorKey k = MenuKey<UITextColorKey>(kDemoHintLabelX, y, 0.5f, kDemoHintRowHeight, 0x00000000u);
    k.colors[0] = Z_Color(0xFFFFFFFFu);
    k.colors[1] = Z_Color(0xFFC0C0C0u);
    MenuStill(label, k);
    def.AddDescriptor(4, label);
  }
}

namespace {

// Adds a label to block 4 with a clear band behind it and letters four fifths of the given height,
// so a height of 0.03 gives text of 0.024.
void PanelLabel(ScreenDefinition& def, int32_t id, float x, float y, float w, float h, int32_t align) {
  UILabelDescriptor label;
  label.key = label.id = id;
  label.layer = 1;
  label.textId = 0;
  label.fontIndex = 0;
  label.textHeight = h * 0.8f;
  label.horizontalAlign = align;
  label.verticalAlign = 1;
  UITextColorKey k = MenuKey<UITextColorKey>(x, y, w, h, 0x00000000u);
  k.colors[0] = Z_Color(0xFFFFFFFFu);
  k.colors[1] = Z_Color(0xFFC0C0C0u);
  MenuStill(label, k);
  def.AddDescriptor(4, label);
}

}  // namespace

void DemoCinematicScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  // The bars never take the mouse.
  HitRegion none;
  none.key = 1;
  none.rect.Set(0.0f, 0.0f, 0.0f, 0.0f);
  none.disabled = 1;
  def.hitRegions.AddTail(none);
  // Six images are the two bars plus a background and a frame for each of two portraits; the
  // labels are the two names.
  def.PrepareBlock(0, 6);
  def.PrepareBlock(4, 2);
  PanelImage(def, 1804, 4, 893, 0.0f, 0.0f, 1.0f, kDemoBarHeight, 0xFF000000u);
  PanelImage(def, 1805, 4, 892, 0.0f, 1.0f - kDemoBarHeight, 1.0f, kDemoBarHeight, 0xFF000000u);
  const float y = kDemoPortraitTop, w = kDemoPortraitWidth, h = kDemoPortraitHeight;
  // Index 0 is the right portrait and index 1 the left in each of these arrays, so they must be
  // reordered together.
  const float xs[2] = {kDemoRightPortraitX, kDemoLeftPortraitX};
  const int32_t backgrounds[2] = {1896, 1895}, frames[2] = {1938, 1937}, names[2] = {1898, 1897};
  for (int32_t i = 0; i < 2; ++i) {
    // The background is a plain quad the script tints; the frame a border strip under it.
    PanelImage(def, backgrounds[i], 3, -1, xs[i], y, w, h, 0xFF304050u);
    // The strip starts at the portrait's lower edge and is 0.006 high; the name begins at 0.008,
    // which leaves 0.002 between them.
    PanelImage(def, frames[i], 2, 962, xs[i], y + h, w, 0.006f, 0xFFFFFFFFu);
    PanelLabel(def, names[i], xs[i], y + h + 0.008f, w, 0.03f, 1);
  }
}

void DemoPlayersScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  const float pitch = kDemoSwatchHeight + kDemoSwatchGap;
  // Eight swatches have only seven gaps, so one gap is taken off, and the top margin is counted
  // twice to leave the same space below the last row.
  const float full = 8.0f * pitch - kDemoSwatchGap + 2.0f * kDemoSwatchTop;
  HitRegion back;
  back.key = 1;
  // Set takes the right and bottom edges, unlike PanelImage, which takes a width and a height.
  back.rect.Set(kDemoPlayersX, 0.0f, kDemoPlayersX + kDemoPlayersWidth, full);
  def.hitRegions.AddTail(back);
  def.PrepareBlock(0, 9);
  def.PrepareBlock(4, 8);
  PanelImage(def, 1909, 3, -1, kDemoPlayersX, 0.0f, kDemoPlayersWidth, full, 0xA0000000u);
  for (int32_t i = 0; i < 8; ++i) {
    const float y = kDemoSwatchTop + pitch * float(i);
    PanelImage(def, 1910 + i, 1, int32_t(kDemoSwatchAnimation), kDemoPlayersX + 0.01f, y, 0.03f, kDemoSwatchHeight,
               0xFFFFFFFFu);
    // The label starts 0.05 into the panel, past the swatch that ends at 0.04, and its width stops
    // it 0.01 short of the right edge.
    PanelLabel(def, 1918 + i, kDemoPlayersX + 0.05f, y, kDemoPlayersWidth - 0.06f, kDemoSwatchHeight, 0);
  }
}

void DemoHeroScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  // The background: the region that takes the mouse, which the panel moves
  // and sizes to the used slots.
  HitRegion back;
  back.key = 1;
  back.rect.Set(0.0f, kDemoHeroTop, kDemoHeroX + kDemoHeroWidth + 0.005f, kDemoHeroTop + 6.0f * kSlotHeight);
  def.hitRegions.AddTail(back);
  // Index i means the same slot in all six tables. The ids follow no regular step, so they are
  // listed instead of computed.
  static constexpr int32_t kPortraits[6] = {2125, 1873, 1871, 1872, 1874, 1875};
  static constexpr int32_t kFlashes[6] = {2132, 2035, 2036, 2037, 2038, 2039};
  static constexpr int32_t kFrames[6] = {2130, 1876, 1878, 1877, 1928, 1929};
  static constexpr int32_t kHealth[6] = {2129, 1930, 1931, 1932, 1933, 1934};
  static constexpr int32_t kSecondFrames[6] = {2127, 2025, 2026, 2027, 2028, 2029};
  static constexpr int32_t kSeconds[6] = {2126, 2030, 2031, 2032, 2033, 2034};
  // For six slots: a flash and two frames each make 18 images, one portrait each makes 6 buttons,
  // and two bars each make 12.
  def.PrepareBlock(0, 18);
  def.PrepareBlock(1, 6);
  def.PrepareBlock(9, 12);
  const float w = kDemoHeroWidth, x = kDemoHeroX, h = kDemoHeroPortraitHeight;
  for (int32_t i = 0; i < 6; ++i) {
    const float y = kDemoHeroTop + kSlotHeight * float(i);
    UIButtonDescriptor portrait;
    portrait.key = portrait.id = kPortraits[i];
    portrait.layer = 2;
    portrait.imageIndex = kSide2Picture;
    UITextColorKey k = MenuKey<UITextColorKey>(x, y, w, h, 0xFFFFFFFFu);
    MenuStill(portrait, k);
    def.AddDescriptor(1, portrait);
    // The flash lies over the portrait: a plain quad, clear until a flash
    // tints it.
    PanelImage(def, kFlashes[i], 0, -1, x, y, w, h, 0x00FFFFFFu);
    // The frame is 0.001 larger than its bar on every side: it starts at 0.002 and is 0.009 high,
    // the bar at 0.003 and 0.007. The second pair repeats this 0.010 lower with a height less by
    // 0.001.
    PanelImage(def, kFrames[i], 3, kSide2Picture, x, y + h + 0.002f, w, 0.009f, 0xFF404040u);
    PanelBar(def, kHealth[i], x + 0.001f, y + h + 0.003f, w - 0.002f, 0.007f);
    PanelImage(def, kSecondFrames[i], 3, kSide2Picture, x, y + h + 0.012f, w, 0.008f, 0xFF404040u);
    PanelBar(def, kSeconds[i], x + 0.001f, y + h + 0.013f, w - 0.002f, 0.006f);
  }
}

}  // namespace kit
