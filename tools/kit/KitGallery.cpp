/*
 * Fills the archives with the gallery's pictures and the still animations over them, and builds
 * the screen that shows one widget of each kind. Textures and animations are found by their
 * position in the archive, so both add functions pad up to a fixed entry and then append in a set
 * order. The screen is put together in a local builder: each widget is added, filled in and given
 * a keyframe at the rectangle belonging to its id, and the builder then hands the lot to the
 * definition. The control group and the tooltip window go into the definition directly and are
 * tied to the widgets by key.
 */
#include "tools/kit/KitGallery.h"

#include <memory>
#include <string>
#include <vector>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitGalleryModel.h"
#include "tools/kit/KitMenuBuilder.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIChoiceListDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIEffectDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIModelViewDescriptor.h"
#include "ui/UIProgressBarDescriptor.h"
#include "ui/UISliderDescriptor.h"
#include "ui/UITextListDescriptor.h"
#include "ui/UITooltipWindowDescriptor.h"

namespace kit {

namespace {

// Splits 0xRRGGBB from its low byte up, which gives the order blue, green, red, then full alpha:
// 0x8040C0 becomes C0 40 80 FF.
void PutBgra(std::vector<uint8_t>& texels, uint32_t rgb) {
  texels.insert(texels.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255});
}

}  // namespace

void AddDemoGalleryTextures(QvxWriter& writer) {
  constexpr int kSide = 64, kCell = 16;
  std::vector<uint8_t> fill, track, face;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Integer division turns a texel into its cell, 0 to 3 each way. Texel x = 20, y = 35 lies
      // in column 1, row 2, so its colour is red 100, green 160, blue 40.
      PutBgra(fill, DemoProgressFillColor(uint32_t(x / kCell), uint32_t(y / kCell)));
      PutBgra(face, kDemoModelFaceColor);
    }
  for (int i = 0; i < 16 * 16; ++i) PutBgra(track, 0xFFFFFFu);
  while (writer.Count() < kDemoProgressFillTexture) writer.AddAbsent();
  // The three calls must stay in this order, since the position gives the entry: 2700 for the
  // fill, 2701 for the track and 2702 for the face. The padding only moves forward, so the writer
  // must not hold more than 2700 entries on arrival, or the pictures land at other numbers than
  // the constants say.
  writer.Add(u"Textures", u"ProgressFill.tga", BuildTga(kSide, kSide, 32, fill), true);
  writer.Add(u"Textures", u"ProgressTrack.tga", BuildTga(16, 16, 32, track), true);
  writer.Add(u"Textures", u"ModelFace.tga", BuildTga(kSide, kSide, 32, face), true);
}

void AddDemoGalleryAnimations(QvxWriter& writer) {
  // Both arrays run in the order of the animation constants, so index i is entry 2700 + i. Widgets
  // name these animation entries, not the textures behind them.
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

namespace kit {

namespace {

constexpr float kTextHeight = 0.05f;
constexpr uint32_t kWhite = kMenuBuilderWhite;

// Only the interactive widgets are tab stops, in the gallery's order.
class GalleryBuilder : public MenuBuilder {
 public:
  // Hides the base class's Add so that tab stops come from one table: the id's place in
  // kDemoGalleryTabOrder becomes its tabIndex, 0 for the button and 7 for the slider. An id that
  // isn't in the table keeps the tabIndex the base left. Callers fill in the returned descriptor
  // before they add the next one.
  template <typename D>
  D& Add(int32_t widgetType, int32_t id, uint32_t layer = 1) {
    D& d = MenuBuilder::Add<D>(widgetType, id, layer);
    for (int32_t i = 0; i < 8; ++i)
      if (kDemoGalleryTabOrder[i] == id) d.tabIndex = i;
    return d;
  }
};

// Makes a key of the widget's own key type at its gallery rectangle. An id without a rectangle
// gets one of zero size.
template <typename K>
K At(int32_t id, uint32_t argb = kWhite) {
  return MenuKey<K>(DemoGalleryRectOf(id), argb);
}

// A key placing a scene widget relative to the eye.
UIWidgetKey Ahead(float x, float y, float z) {
  UIWidgetKey k;
  // The eye looks along negative y, with x to the right and z up, so (2.8, -10, -1.7) is 10 units
  // ahead, 2.8 right and 1.7 down.
  k.position = Z_Vector{x, y, z, 1.0f};
  k.color = k.disabledColor = Z_Color(kWhite);
  return k;
}

// The argb value colours the label's band and not its letters, so zero gives text with nothing
// behind it.
UITextColorKey WhiteText(int32_t id, uint32_t argb = kWhite) { return MenuText(DemoGalleryRectOf(id), argb); }

void ListParts(UITextListDescriptor& d) { MenuListLook(d, kTextHeight, 0.06f); }

}  // namespace

// Lays the widgets out in three columns that start at 0.02, 0.35 and 0.68. Each is 0.30 wide,
// which leaves gaps of 0.03 and ends the last column at 0.98. The model view, the effect and
// unknown ids fall to the empty default.
DemoGalleryRect DemoGalleryRectOf(int32_t id) {
  switch (id) {
    case kGalleryImage: return {0.02f, 0.02f, 0.30f, 0.12f};
    case kGalleryLabel: return {0.35f, 0.02f, 0.30f, 0.12f};
    case kGalleryButton: return {0.68f, 0.02f, 0.30f, 0.12f};
    case kGalleryCheckBox: return {0.02f, 0.18f, 0.30f, 0.08f};
    case kGalleryChoiceList: return {0.35f, 0.18f, 0.30f, 0.08f};
    case kGalleryEditBox: return {0.68f, 0.18f, 0.30f, 0.08f};
    case kGalleryTextList: return {0.02f, 0.30f, 0.30f, 0.30f};
    case kGalleryListBox: return {0.35f, 0.30f, 0.30f, 0.30f};
    case kGalleryDropDown: return {0.68f, 0.30f, 0.30f, 0.06f};
    case kGalleryProgressBar: return {0.02f, 0.66f, 0.30f, 0.06f};
    case kGallerySlider: return {0.35f, 0.66f, 0.30f, 0.06f};
    case kGalleryMemberLabel: return {0.02f, 0.80f, 0.30f, 0.12f};
    default: return {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

void DemoGalleryScreen(ScreenDefinition& def) {
  // Clears what the definition held before, so it can be filled again without doubling its
  // widgets.
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  GalleryBuilder b;

  auto& image = b.Add<UIImageDescriptor>(0, kGalleryImage);
  image.imageIndex = int32_t(kDemoModelFaceAnimation);
  MenuStill(image, At<UIWidgetKey>(kGalleryImage));

  auto& label = b.Add<UILabelDescriptor>(2, kGalleryLabel);
  label.textId = 1;
  label.fontIndex = 0;
  label.textHeight = 0.08f;
  MenuStill(label, WhiteText(kGalleryLabel, 0x00000000u));

  auto& button = b.Add<UIButtonDescriptor>(1, kGalleryButton);
  button.textId = 2;
  button.fontIndex = 0;
  button.textHeight = kTextHeight;
  button.imageIndex = int32_t(kDemoButtonAnimations[0]);
  button.hoverImage = int32_t(kDemoButtonAnimations[1]);
  button.pressedImage = int32_t(kDemoButtonAnimations[2]);
  button.pressedHoverImage = int32_t(kDemoButtonAnimations[3]);
  button.hoverEnabled = 1;
  // Must equal the key of the tooltip window added at the end of this function; the text shown in
  // that window is chosen here, by the button.
  button.tooltipKey = 1;
  button.tooltipTextIds.AddTail(4);
  MenuStill(button, WhiteText(kGalleryButton));

  auto& check = b.Add<UICheckBoxDescriptor>(8, kGalleryCheckBox);
  check.textId = 5;
  check.fontIndex = 0;
  check.textHeight = kTextHeight;
  // The mark is three quarters of the box in both directions, so a rim of the box stays visible
  // around it.
  check.boxWidth = 0.04f;
  check.boxHeight = 0.06f;
  check.checkWidth = 0.03f;
  check.checkHeight = 0.045f;
  check.boxImage = int32_t(kDemoCheckBoxAnimation);
  check.checkImage = int32_t(kDemoCheckMarkAnimation);
  MenuStill(check, WhiteText(kGalleryCheckBox));

  // First entry of the form parts' run of pictures; the cell constants are offsets from it, shared
  // by the choice list, the edit box and the slider.
  const int32_t form = int32_t(kDemoFormPartAnimations);
  auto& choices = b.Add<UIChoiceListDescriptor>(10, kGalleryChoiceList);
  // One item per column puts the two items side by side: 2 x 0.15 fills the rectangle's width of
  // 0.30, and the item height equals its height of 0.08. A third item would need narrower items or
  // a wider rectangle.
  choices.itemsPerColumn = 1;
  choices.itemWidth = 0.15f;
  choices.itemHeight = 0.08f;
  choices.boxWidth = choices.markerWidth = 0.04f;
  choices.boxHeight = choices.markerHeight = 0.06f;
  choices.insetX = choices.insetY = choices.columnSpacing = choices.rowSpacing = 0.0f;
  choices.textHeight = kTextHeight;
  choices.fontIndex = 0;
  choices.images[0] = form + kDemoChoiceBackgroundCell;
  choices.images[1] = form + kDemoChoiceBoxCell;
  choices.images[2] = form + kDemoChoiceMarkerCell;
  for (uint32_t id : {2u, 3u}) choices.itemTextIds.AddTail(id);
  MenuStill(choices, WhiteText(kGalleryChoiceList));

  auto& edit = b.Add<UIEditBoxDescriptor>(3, kGalleryEditBox);
  edit.caretColor = Z_Color(0xFFFF0000u);
  edit.selectionColor = Z_Color(kWhite);
  edit.caretHeight = edit.selectionHeight = 0.06f;
  edit.textHeight = kTextHeight;
  edit.maxLength = 32;
  edit.fontIndex = 0;
  edit.backgroundImage = form + kDemoEditBackgroundCell;
  edit.selectionImage = form + kDemoEditSelectionCell;
  edit.caretImage = form + kDemoEditCaretCell;
  MenuStill(edit, WhiteText(kGalleryEditBox));

  auto& list = b.Add<UITextListDescriptor>(4, kGalleryTextList);
  ListParts(list);
  for (uint32_t id : {1u, 2u, 3u}) list.itemTextIds.AddTail(id);
  UITextListKey listKey = At<UITextListKey>(kGalleryTextList);
  listKey.colors[0] = Z_Color(kWhite);
  MenuStill(list, listKey);

  auto& box = b.Add<UIListBoxDescriptor>(5, kGalleryListBox);
  box.headerHeight = box.rowHeight = 0.06f;
  box.headerTextHeight = box.rowTextHeight = kTextHeight;
  box.cellMarginX = box.cellMarginY = 0.005f;
  box.columnSpacing = 2;
  box.sortIndicatorWidth = box.sortIndicatorHeight = 0.03f;
  box.sortIndicatorMargin = 0.005f;
  box.fontIndex = 0;
  // The six pictures are taken from consecutive entries, so their order in the archive decides
  // which part each one draws.
  for (int32_t p = 0; p < 6; ++p) box.images[p] = int32_t(kDemoListBoxAnimations) + p;
  // The descriptor owns this array, and columnCount is its only record of the length, so the two
  // must change together.
  box.columns.reset(new UIListColumnDescriptor[2]);
  box.columnCount = 2;
  box.columns[0].textId = 2;
  box.columns[1].textId = 3;
  box.columns[0].textColor = box.columns[1].textColor = Z_Color(kWhite);
  MenuScrollBars(box.verticalBar, box.horizontalBar, int32_t(kDemoListPartAnimations));
  UIListBoxKey boxKey = At<UIListBoxKey>(kGalleryListBox);
  const uint32_t boxColors[6] = {kWhite, kWhite, kWhite, 0xFF000000u, kWhite, kWhite};
  for (int i = 0; i < 6; ++i) boxKey.colors[i] = Z_Color(boxColors[i]);
  MenuStill(box, boxKey);

  // Nearer than the lists, so its open list covers them.
  auto& drop = b.Add<UIDropDownListDescriptor>(6, kGalleryDropDown, 0);
  ListParts(drop);
  for (uint32_t id : {2u, 3u}) drop.itemTextIds.AddTail(id);
  drop.listHeight = 0.2f;
  drop.buttonWidth = 0.04f;
  drop.buttonHeight = 0.06f;
  const int32_t part = int32_t(kDemoListPartAnimations);
  drop.images[0] = part + kDemoDropDownBoxCell;
  drop.images[1] = part + kDemoDropDownButtonCell;
  drop.images[2] = part + kDemoDropDownButtonHeldCell;
  MenuStill(drop, MenuDropDownKey(DemoGalleryRectOf(kGalleryDropDown)));

  auto& bar = b.Add<UIProgressBarDescriptor>(11, kGalleryProgressBar);
  bar.fillImage = int32_t(kDemoProgressFillAnimation);
  bar.trackImage = int32_t(kDemoProgressTrackAnimation);
  UIProgressBarKey barKey = At<UIProgressBarKey>(kGalleryProgressBar);
  // The track constant has no alpha byte, so full alpha is added: 0xFF404040. Only the white track
  // picture is darkened by it; the key's own colour stays white.
  barKey.colors[0] = Z_Color(0xFF000000u | kDemoGalleryTrackColor);
  MenuStill(bar, barKey);

  auto& slider = b.Add<UISliderDescriptor>(9, kGallerySlider);
  slider.positionCount = 5;
  slider.travelFraction = 0.8f;
  slider.thumbWidth = 0.03f;
  slider.thumbHeight = 0.06f;
  slider.trackImage = form + kDemoSliderTrackCell;
  slider.thumbImage = form + kDemoSliderThumbCell;
  slider.thumbPressedImage = form + kDemoSliderThumbHeldCell;
  MenuStill(slider, At<UIWidgetKey>(kGallerySlider));

  auto& view = b.Add<UIModelViewDescriptor>(12, kGalleryModelView);
  view.modelIndex = kDemoGalleryModel;
  // Ties the view to the control group of the same key, and that group lists the member label. The
  // label is thereby drawn into texture slot 0, the slot the box model's material reads on each
  // face.
  view.viewportGroupKey = kDemoGalleryGroup;
  view.textureSlot = 0;
  view.animationIndex = int32_t(kDemoModelFaceAnimation);
  // Below the drop-down list, clear of the 2D widgets.
  MenuStill(view, Ahead(2.8f, -10.0f, -1.7f));

  auto& effect = b.Add<UIEffectDescriptor>(13, kGalleryEffect);
  effect.effectIndex = int32_t(kDemoFlames);
  MenuStill(effect, Ahead(2.0f, -10.0f, 0.0f));

  // The model view's member: drawn onto the model's face, never on the screen itself.
  auto& member = b.Add<UILabelDescriptor>(2, kGalleryMemberLabel);
  member.textId = 5;
  member.fontIndex = 0;
  member.textHeight = kTextHeight;
  MenuStill(member, WhiteText(kGalleryMemberLabel, kDemoGalleryMemberColor));

  // Moves on from builder to definition only when the last widget is complete; a widget added to
  // the builder after this call would need another one.
  b.Into(def);
  ControlGroup group;
  group.key = kDemoGalleryGroup;
  group.memberKeys.AddTail(uint32_t(kGalleryMemberLabel));
  def.controlGroups.AddTail(group);

  UITooltipWindowDescriptor tip;
  tip.key = 1;
  tip.placement = 1;
  tip.hAlign = tip.vAlign = 0;
  tip.sizing = 1;
  tip.maxWidth = 0.4f;
  tip.paddingX = tip.paddingY = 0.01f;
  tip.delayMs = 400;
  tip.fadeInMs = tip.fadeOutMs = 150;
  tip.backgroundColor = Z_Color(kWhite);
  tip.backgroundAnimation = int32_t(kDemoTooltipAnimation);
  tip.textColor = Z_Color(0xFF202020u);
  tip.fontIndex = 0;
  tip.textHeight = 0.04f;
  // Announces the number of windows before they are added, so the count has to match the
  // AddTooltipWindow calls that follow.
  def.PrepareTooltipWindows(1);
  def.AddTooltipWindow(tip);
}

}  // namespace kit
