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

class ScreenDefinition;

namespace kit {

// The demo Screens archive's gallery (entry kDemoGalleryScreen): one widget
// of every kind over the menu text table, each in a rectangle of its own
// (fractions of the screen), ids and keys as below, the interactive ones tab
// stops in the order of kDemoGalleryTabOrder:
// - an image of the model face picture;
// - a label "Vorns" (text 1) in white;
// - a push button "Start" (text 2) with the demo faces and a tooltip (text 4);
// - a check box "Tips" (text 5) with the demo box and mark;
// - a choice list of "Start" and "Quit" side by side, the form parts' pictures;
// - an edit box with the form parts' background and caret;
// - a text list of "Vorns", "Start" and "Quit" over the list parts;
// - a list box with two columns ("Start", "Quit") over the list box parts;
// - a drop-down list of "Start" and "Quit", nearer than the lists;
// - a progress bar with the gallery's fill and track (dark grey);
// - a slider of five stops with the form parts' track and thumbs;
// - a model view of the gallery's textured box (KitGalleryModel.h) 10 units
//   ahead of the eye, 2.8 right and 1.7 down (below the drop-down), carrying control group 1 (a label "Tips" on a band of
//   kDemoGalleryMemberColor) on its face picture's slot 0;
// - an effect of the demo flames, 10 units ahead and 2 to the right.
enum DemoGalleryId : int32_t {
  kGalleryImage = 1,
  kGalleryLabel,
  kGalleryButton,
  kGalleryCheckBox,
  kGalleryChoiceList,
  kGalleryEditBox,
  kGalleryTextList,
  kGalleryListBox,
  kGalleryDropDown,
  kGalleryProgressBar,
  kGallerySlider,
  kGalleryModelView,
  kGalleryEffect,
  kGalleryMemberLabel,
  kGalleryIdEnd
};
constexpr uint32_t kDemoGalleryScreen = 76;
constexpr int32_t kDemoGalleryGroup = 1;
constexpr int32_t kDemoGalleryTabOrder[8] = {kGalleryButton,   kGalleryCheckBox, kGalleryChoiceList, kGalleryEditBox,
                                             kGalleryTextList, kGalleryListBox,  kGalleryDropDown,   kGallerySlider};
constexpr uint32_t kDemoGalleryTrackColor = 0x404040u;
// The model view's member label's band: a colour no other widget shows.
constexpr uint32_t kDemoGalleryMemberColor = 0xFFE0A020u;
struct DemoGalleryRect {
  float x, y, width, height;
};
// The 2D widgets' rectangles by id (the scene widgets' are unused: their
// keyframes place them in 3D).
DemoGalleryRect DemoGalleryRectOf(int32_t id);
void DemoGalleryScreen(ScreenDefinition& definition);

}  // namespace kit
