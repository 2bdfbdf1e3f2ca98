/*
 * Holds the byte offsets of the fields stored in interface descriptors, as constant tables chosen
 * by widget type and file version, and moves single fields between a block and the members bound
 * to them. TypePart maps a type number to that type's list of version spans, and Pick takes the
 * entry that fits the version; KeyFrame and Column give the layouts of the two other record kinds.
 * The chosen layout goes to ReadBlock or WriteBlock in the header, which get the whole block
 * through Take or Append and then call Store or Load once per slot. The tables never change at run
 * time, so a layout pointer stays valid for the life of the program.
 */
#include "ui/UIRecordLayout.h"

#include <cstring>
#include <iterator>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

using F = UIRecordLayout::Field;
using Slot = UIRecordLayout::Slot;
using Layout = UIRecordLayout::Layout;

// N is deduced from the array, so the slot count follows the table when a slot is added or
// removed. The size is passed by hand because it also covers bytes that no slot names: it cannot
// be worked out from the slots, and must be changed along with them.
template <size_t N>
constexpr Layout Make(uint32_t size, const Slot (&slots)[N]) {
  // The layout keeps a pointer to the slots rather than a copy, so the array must outlive it. The
  // tables here are namespace constants and meet that.
  return Layout{size, slots, uint32_t(N)};
}

// One layout of a class and the first version that uses it.
struct Span {
  // Inclusive lower bound: a file of exactly this version already uses the layout. The upper bound
  // is the next span's from, or none for the last span.
  float from;
  Layout layout;
};

// Finds the layout for a version by walking the spans and keeping the last one that has started.
// This works only while the spans stand in ascending order of from. With the label spans, version
// 1.05 passes 1.00, 1.04 and 1.05 and fails 1.06 and 1.07, so kLabel105 is the result.
template <size_t N>
const Layout* Pick(const Span (&spans)[N], float version) {
  // Stays null when the version lies before the first span, which is how a class that enters the
  // format later reports that it has no record yet.
  const Layout* found = nullptr;
  // Iterates by reference because the address of the element's layout is handed out; a copy in the
  // loop variable would leave a dangling pointer.
  for (const Span& s : spans)
    if (version >= s.from) found = &s.layout;
  return found;
}

// Images.
constexpr Slot kImage[] = {{F::kImageIndex, 0}};
constexpr Span kImageSpans[] = {{1.00f, Make(4, kImage)}};

// Labels.
constexpr Slot kLabel100[] = {{F::kKeyColor1, 0}, {F::kKeyColor2, 4}, {F::kTextId, 12}, {F::kHorizontalAlign, 16},
                              {F::kVerticalAlign, 20}, {F::kTextHeight, 24}, {F::kMarginX, 28}, {F::kMarginY, 32},
                              {F::kImageIndex, 36}, {F::kFontIndex, 40}};
// kShrinkToFit at 44 adds four bytes to the block, 44 to 48, though only the bytes its bound
// member is wide are read or written; the rest are filler.
constexpr Slot kLabel104[] = {{F::kKeyColor1, 0}, {F::kKeyColor2, 4}, {F::kTextId, 12}, {F::kHorizontalAlign, 16},
                              {F::kVerticalAlign, 20}, {F::kTextHeight, 24}, {F::kMarginX, 28}, {F::kMarginY, 32},
                              {F::kImageIndex, 36}, {F::kFontIndex, 40}, {F::kShrinkToFit, 44}};
// The two offsets go in at 36 and 40, ahead of the image and font indices, so every later field
// moves up by 8 and the size goes from 48 to 56.
constexpr Slot kLabel105[] = {{F::kKeyColor1, 0}, {F::kKeyColor2, 4}, {F::kTextId, 12}, {F::kHorizontalAlign, 16},
                              {F::kVerticalAlign, 20}, {F::kTextHeight, 24}, {F::kMarginX, 28}, {F::kMarginY, 32},
                              {F::kOffsetX, 36}, {F::kOffsetY, 40}, {F::kImageIndex, 44}, {F::kFontIndex, 48},
                              {F::kShrinkToFit, 52}};
// Both colours and the unnamed word at 8 are gone, so each remaining offset is 12 lower than in
// kLabel105 (kTextId 12 to 0, kShrinkToFit 52 to 40) and the size falls from 56 to 44. From this
// version the colours are slots of the keyframe record, see kKey106.
constexpr Slot kLabel106[] = {{F::kTextId, 0}, {F::kHorizontalAlign, 4}, {F::kVerticalAlign, 8}, {F::kTextHeight, 12},
                              {F::kMarginX, 16}, {F::kMarginY, 20}, {F::kOffsetX, 24}, {F::kOffsetY, 28},
                              {F::kImageIndex, 32}, {F::kFontIndex, 36}, {F::kShrinkToFit, 40}};
// kWrap takes byte 41, right behind kShrinkToFit at 40, so both must be bound to one-byte members.
// The size stays 44, but a layout of its own is still needed: under 1.06 that byte carries no
// field and must not be read as one.
constexpr Slot kLabel107[] = {{F::kTextId, 0}, {F::kHorizontalAlign, 4}, {F::kVerticalAlign, 8}, {F::kTextHeight, 12},
                              {F::kMarginX, 16}, {F::kMarginY, 20}, {F::kOffsetX, 24}, {F::kOffsetY, 28},
                              {F::kImageIndex, 32}, {F::kFontIndex, 36}, {F::kShrinkToFit, 40}, {F::kWrap, 41}};
// 1.00, 1.06 and 1.07 all have 44-byte blocks with different contents, so the size alone does not
// tell which layout a block has; only the version does.
constexpr Span kLabelSpans[] = {{1.00f, Make(44, kLabel100)}, {1.04f, Make(48, kLabel104)}, {1.05f, Make(56, kLabel105)},
                                {1.06f, Make(44, kLabel106)}, {1.07f, Make(44, kLabel107)}};

// Buttons: the label's fields and the button's own in one block.
constexpr Slot kButton100[] = {{F::kKeyColor1, 0}, {F::kKeyColor2, 4}, {F::kTextId, 12}, {F::kHorizontalAlign, 16},
                               {F::kVerticalAlign, 20}, {F::kTextHeight, 24}, {F::kMarginX, 28}, {F::kMarginY, 32},
                               {F::kHoverEnabled, 45}, {F::kPressTransform, 46}, {F::kToggle, 47},
                               {F::kImageIndex, 48}, {F::kPressedImage, 52}, {F::kHoverImage, 56}, {F::kFontIndex, 60}};
// The flags start at 36 here and at 45 in kButton100, so this is a rearrangement and not just an
// extension. The four flags fill bytes 36 to 39 one by one and need one-byte members.
constexpr Slot kButton101[] = {
    {F::kKeyColor1, 0},      {F::kKeyColor2, 4},      {F::kTextId, 12},          {F::kHorizontalAlign, 16},
    {F::kVerticalAlign, 20}, {F::kTextHeight, 24},    {F::kMarginX, 28},         {F::kMarginY, 32},
    {F::kHoverEnabled, 36},  {F::kPressTransform, 37}, {F::kToggle, 38},         {F::kKeepFaceUnderHover, 39},
    {F::kButtonOffsetX, 40}, {F::kButtonOffsetY, 44}, {F::kButtonScaleX, 48},    {F::kButtonScaleY, 52},
    {F::kHoverColor, 56},    {F::kImageIndex, 60},    {F::kPressedImage, 64},    {F::kHoverImage, 68},
    {F::kPressedHoverImage, 72}, {F::kFontIndex, 76}};
constexpr Slot kButton104[] = {
    {F::kKeyColor1, 0},      {F::kKeyColor2, 4},      {F::kTextId, 12},          {F::kHorizontalAlign, 16},
    {F::kVerticalAlign, 20}, {F::kTextHeight, 24},    {F::kMarginX, 28},         {F::kMarginY, 32},
    {F::kHoverEnabled, 36},  {F::kPressTransform, 37}, {F::kToggle, 38},         {F::kKeepFaceUnderHover, 39},
    {F::kButtonOffsetX, 40}, {F::kButtonOffsetY, 44}, {F::kButtonScaleX, 48},    {F::kButtonScaleY, 52},
    {F::kHoverColor, 56},    {F::kImageIndex, 60},    {F::kPressedImage, 64},    {F::kHoverImage, 68},
    {F::kPressedHoverImage, 72}, {F::kFontIndex, 76}, {F::kShrinkToFit, 80}};
// kOffsetX and kOffsetY enter at 36 and 40 and push everything from kHoverEnabled on up by 8 (36
// to 44, kShrinkToFit 80 to 88), hence 92 bytes after 84.
constexpr Slot kButton105[] = {
    {F::kKeyColor1, 0},      {F::kKeyColor2, 4},       {F::kTextId, 12},       {F::kHorizontalAlign, 16},
    {F::kVerticalAlign, 20}, {F::kTextHeight, 24},     {F::kMarginX, 28},      {F::kMarginY, 32},
    {F::kOffsetX, 36},       {F::kOffsetY, 40},        {F::kHoverEnabled, 44}, {F::kPressTransform, 45},
    {F::kToggle, 46},        {F::kKeepFaceUnderHover, 47}, {F::kButtonOffsetX, 48}, {F::kButtonOffsetY, 52},
    {F::kButtonScaleX, 56},  {F::kButtonScaleY, 60},   {F::kHoverColor, 64},   {F::kImageIndex, 68},
    {F::kPressedImage, 72},  {F::kHoverImage, 76},     {F::kPressedHoverImage, 80}, {F::kFontIndex, 84},
    {F::kShrinkToFit, 88}};
// Same step as for labels: the two colours and the word behind them leave, every offset drops by
// 12 and the size goes from 92 to 80.
constexpr Slot kButton106[] = {
    {F::kTextId, 0},         {F::kHorizontalAlign, 4}, {F::kVerticalAlign, 8}, {F::kTextHeight, 12},
    {F::kMarginX, 16},       {F::kMarginY, 20},        {F::kOffsetX, 24},      {F::kOffsetY, 28},
    {F::kHoverEnabled, 32},  {F::kPressTransform, 33}, {F::kToggle, 34},       {F::kKeepFaceUnderHover, 35},
    {F::kButtonOffsetX, 36}, {F::kButtonOffsetY, 40},  {F::kButtonScaleX, 44}, {F::kButtonScaleY, 48},
    {F::kHoverColor, 52},    {F::kImageIndex, 56},     {F::kPressedImage, 60}, {F::kHoverImage, 64},
    {F::kPressedHoverImage, 68}, {F::kFontIndex, 72},  {F::kShrinkToFit, 76}};
constexpr Slot kButton107[] = {
    {F::kTextId, 0},         {F::kHorizontalAlign, 4}, {F::kVerticalAlign, 8}, {F::kTextHeight, 12},
    {F::kMarginX, 16},       {F::kMarginY, 20},        {F::kOffsetX, 24},      {F::kOffsetY, 28},
    {F::kHoverEnabled, 32},  {F::kPressTransform, 33}, {F::kToggle, 34},       {F::kKeepFaceUnderHover, 35},
    {F::kButtonOffsetX, 36}, {F::kButtonOffsetY, 40},  {F::kButtonScaleX, 44}, {F::kButtonScaleY, 48},
    {F::kHoverColor, 52},    {F::kImageIndex, 56},     {F::kPressedImage, 60}, {F::kHoverImage, 64},
    {F::kPressedHoverImage, 68}, {F::kFontIndex, 72},  {F::kShrinkToFit, 76}, {F::kWrap, 77}};
// The 1.01, 1.06 and 1.07 blocks are all 80 bytes long but differ inside. A new button layout
// needs its slot table, its exact size and a span placed after the ones with lower versions.
constexpr Span kButtonSpans[] = {{1.00f, Make(64, kButton100)}, {1.01f, Make(80, kButton101)},
                                 {1.04f, Make(84, kButton104)}, {1.05f, Make(92, kButton105)},
                                 {1.06f, Make(80, kButton106)}, {1.07f, Make(80, kButton107)}};

// Edit boxes.
constexpr Slot kEdit100[] = {{F::kSelectionColor, 0}, {F::kCaretColor, 4}, {F::kSelectionHeight, 8},
                             {F::kCaretHeight, 12}, {F::kKeyColor1, 20}, {F::kKeyColor2, 24}, {F::kMarginX, 28},
                             {F::kMarginY, 32}, {F::kMaxLength, 36}, {F::kTextHeight, 40}, {F::kBackgroundImage, 44},
                             {F::kSelectionImage, 48}, {F::kCaretImage, 52}, {F::kFontIndex, 56}};
// The colours at 20 and 24 are dropped, so the fields behind them move down by 8. Bytes 16 to 19
// still belong to the block without a name and must stay counted in its 52 bytes.
constexpr Slot kEdit106[] = {{F::kSelectionColor, 0}, {F::kCaretColor, 4}, {F::kSelectionHeight, 8},
                             {F::kCaretHeight, 12}, {F::kMarginX, 20}, {F::kMarginY, 24}, {F::kMaxLength, 28},
                             {F::kTextHeight, 32}, {F::kBackgroundImage, 36}, {F::kSelectionImage, 40},
                             {F::kCaretImage, 44}, {F::kFontIndex, 48}};
// Now the unnamed word at 16 goes as well, and the margins and all that follows move down by 4,
// giving 48 bytes.
constexpr Slot kEdit107[] = {{F::kSelectionColor, 0}, {F::kCaretColor, 4}, {F::kSelectionHeight, 8},
                             {F::kCaretHeight, 12}, {F::kMarginX, 16}, {F::kMarginY, 20}, {F::kMaxLength, 24},
                             {F::kTextHeight, 28}, {F::kBackgroundImage, 32}, {F::kSelectionImage, 36},
                             {F::kCaretImage, 40}, {F::kFontIndex, 44}};
// kPassword is inserted at 24 and shifts kMaxLength and the fields after it by 4. The block is 52
// bytes again, as in 1.06, with other offsets.
constexpr Slot kEdit109[] = {{F::kSelectionColor, 0}, {F::kCaretColor, 4}, {F::kSelectionHeight, 8},
                             {F::kCaretHeight, 12}, {F::kMarginX, 16}, {F::kMarginY, 20}, {F::kPassword, 24},
                             {F::kMaxLength, 28}, {F::kTextHeight, 32}, {F::kBackgroundImage, 36},
                             {F::kSelectionImage, 40}, {F::kCaretImage, 44}, {F::kFontIndex, 48}};
// The 1.09 entry is the highest span start in these tables and equals the version that
// NewestTypePart asks for. A span starting later would not be found by that call until its
// constant is raised too.
constexpr Span kEditSpans[] = {{1.00f, Make(60, kEdit100)}, {1.06f, Make(52, kEdit106)}, {1.07f, Make(48, kEdit107)},
                               {1.09f, Make(52, kEdit109)}};

// Check boxes.
constexpr Slot kCheck100[] = {{F::kTextOnRight, 0}, {F::kTextId, 4}, {F::kKeyColor1, 8}, {F::kKeyColor2, 12},
                              {F::kTextHeight, 16}, {F::kTextGap, 20}, {F::kBoxWidth, 24}, {F::kBoxHeight, 28},
                              {F::kCheckWidth, 32}, {F::kCheckHeight, 36}, {F::kBoxImage, 40}, {F::kCheckImage, 44},
                              {F::kFontIndex, 48}};
constexpr Slot kCheck104[] = {{F::kTextOnRight, 0}, {F::kTextId, 4}, {F::kKeyColor1, 8}, {F::kKeyColor2, 12},
                              {F::kTextHeight, 16}, {F::kTextGap, 20}, {F::kBoxWidth, 24}, {F::kBoxHeight, 28},
                              {F::kCheckWidth, 32}, {F::kCheckHeight, 36}, {F::kBoxImage, 40}, {F::kCheckImage, 44},
                              {F::kFontIndex, 48}, {F::kFit, 52}};
// Without the two colours at 8 and 12 the fields from kTextHeight on move down by 8, and the size
// goes from 56 to 48.
constexpr Slot kCheck106[] = {{F::kTextOnRight, 0}, {F::kTextId, 4}, {F::kTextHeight, 8}, {F::kTextGap, 12},
                              {F::kBoxWidth, 16}, {F::kBoxHeight, 20}, {F::kCheckWidth, 24}, {F::kCheckHeight, 28},
                              {F::kBoxImage, 32}, {F::kCheckImage, 36}, {F::kFontIndex, 40}, {F::kFit, 44}};
constexpr Span kCheckSpans[] = {{1.00f, Make(52, kCheck100)}, {1.04f, Make(56, kCheck104)}, {1.06f, Make(48, kCheck106)}};

// Choice lists.
#define VORNS_CHOICE_HEAD                                                                                         \
  {F::kItemsPerColumn, 0}, {F::kBoxOnLeft, 4}, {F::kItemWidth, 8}, {F::kItemHeight, 12}, {F::kBoxWidth, 16},      \
      {F::kBoxHeight, 20}, {F::kMarkerWidth, 24}, {F::kMarkerHeight, 28}, {F::kInsetX, 32}, {F::kInsetY, 36},     \
      {F::kColumnSpacing, 40}, {F::kRowSpacing, 44}
// The macro supplies the first twelve slots, bytes 0 to 47, which are the same in all three
// layouts; an array cannot be spliced into another's initialiser. Fields added after it therefore
// start at 48. Bytes 56 to 59 have no slot.
constexpr Slot kChoice100[] = {VORNS_CHOICE_HEAD, {F::kKeyColor1, 48}, {F::kKeyColor2, 52}, {F::kTextGap, 60},
                               {F::kTextHeight, 64}, {F::kImage1, 68}, {F::kImage2, 72}, {F::kImage3, 76},
                               {F::kFontIndex, 80}};
constexpr Slot kChoice104[] = {VORNS_CHOICE_HEAD, {F::kKeyColor1, 48}, {F::kKeyColor2, 52}, {F::kTextGap, 60},
                               {F::kTextHeight, 64}, {F::kImage1, 68}, {F::kImage2, 72}, {F::kImage3, 76},
                               {F::kFontIndex, 80}, {F::kFit, 84}};
// The colours and the unnamed word after them are gone, 12 bytes in all: kTextGap moves from 60 to
// 48 and the size from 88 to 76.
constexpr Slot kChoice106[] = {VORNS_CHOICE_HEAD, {F::kTextGap, 48}, {F::kTextHeight, 52}, {F::kImage1, 56},
                               {F::kImage2, 60}, {F::kImage3, 64}, {F::kFontIndex, 68}, {F::kFit, 72}};
#undef VORNS_CHOICE_HEAD
constexpr Span kChoiceSpans[] = {{1.00f, Make(84, kChoice100)}, {1.04f, Make(88, kChoice104)},
                                 {1.06f, Make(76, kChoice106)}};

// Progress bars: the one appended keyframe colour is the track colour.
constexpr Slot kProgress100[] = {{F::kKeyColor1, 0}, {F::kVertical, 4}, {F::kFromEnd, 5}, {F::kFillImage, 8},
                                 {F::kTrackImage, 12}};
// Dropping the colour moves every field down by 4. The two flags share the first word as bytes 0
// and 1, and bytes 2 and 3 are filler that aligns kFillImage at 4.
constexpr Slot kProgress106[] = {{F::kVertical, 0}, {F::kFromEnd, 1}, {F::kFillImage, 4}, {F::kTrackImage, 8}};
constexpr Span kProgressSpans[] = {{1.00f, Make(16, kProgress100)}, {1.06f, Make(12, kProgress106)}};

// Sliders.
constexpr Slot kSlider[] = {{F::kVertical, 0}, {F::kTravelFraction, 4}, {F::kPositionCount, 8}, {F::kThumbWidth, 12},
                            {F::kThumbHeight, 16}, {F::kThumbOffset, 20}, {F::kTrackImage, 24}, {F::kThumbImage, 28},
                            {F::kThumbPressedImage, 32}};
constexpr Span kSliderSpans[] = {{1.00f, Make(36, kSlider)}};

// Model views (files from 1.02) and effects (from 1.08).
constexpr Slot kModelView[] = {{F::kRotationW, 0}, {F::kRotationX, 4}, {F::kRotationY, 8}, {F::kRotationZ, 12},
                               {F::kScaleX, 16}, {F::kScaleY, 20}, {F::kScaleZ, 24}, {F::kModelIndex, 28},
                               {F::kViewportGroupKey, 32}, {F::kTextureSlot, 36}, {F::kAnimationIndex, 40}};
// The first span starts above 1.00, so for a 1.01 file Pick returns null for this class.
constexpr Span kModelViewSpans[] = {{1.02f, Make(44, kModelView)}};
constexpr Slot kEffect[] = {{F::kRotationW, 0}, {F::kRotationX, 4}, {F::kRotationY, 8}, {F::kRotationZ, 12},
                            {F::kEffectIndex, 16}};
constexpr Span kEffectSpans[] = {{1.08f, Make(20, kEffect)}};

// Scroll bars (bytes 2 and 3 unused).
constexpr Slot kScrollBar[] = {{F::kVertical, 0}, {F::kSnapToStep, 1}, {F::kArrowLength, 4}, {F::kThumbLength, 8},
                               {F::kThickness, 12}, {F::kPart1, 16}, {F::kPart2, 20}, {F::kPart3, 24},
                               {F::kPart4, 28}, {F::kPart5, 32}, {F::kPart6, 36}, {F::kPart7, 40}};
constexpr Span kScrollBarSpans[] = {{1.00f, Make(44, kScrollBar)}};

// Text lists: keyframe colours 1 to 4 are text, disabled text, selected text and selection.
constexpr Slot kTextList100[] = {{F::kScrollBarOnLeft, 0}, {F::kTextMode, 1}, {F::kSelectOnHover, 2},
                                 {F::kKeyColor1, 4}, {F::kKeyColor2, 8}, {F::kKeyColor3, 12}, {F::kKeyColor4, 16},
                                 {F::kMarginX, 20}, {F::kMarginY, 24}, {F::kTextHeight, 28}, {F::kRowHeight, 32},
                                 {F::kHorizontalAlign, 36}, {F::kVerticalAlign, 40}, {F::kBackgroundImage, 44},
                                 {F::kSelectionImage, 48}, {F::kFontIndex, 52}};
// kMultiSelect fills byte 3, which has no slot in kTextList100. Nothing moves and the size stays
// 56, yet the span is split so that 1.00 to 1.02 files never have that byte taken for a flag.
constexpr Slot kTextList103[] = {{F::kScrollBarOnLeft, 0}, {F::kTextMode, 1}, {F::kSelectOnHover, 2},
                                 {F::kMultiSelect, 3}, {F::kKeyColor1, 4}, {F::kKeyColor2, 8}, {F::kKeyColor3, 12},
                                 {F::kKeyColor4, 16}, {F::kMarginX, 20}, {F::kMarginY, 24}, {F::kTextHeight, 28},
                                 {F::kRowHeight, 32}, {F::kHorizontalAlign, 36}, {F::kVerticalAlign, 40},
                                 {F::kBackgroundImage, 44}, {F::kSelectionImage, 48}, {F::kFontIndex, 52}};
// Four colours leave, so the fields after the flag bytes drop by 16 (kMarginX 20 to 4) and the
// block shrinks from 56 to 40 bytes.
constexpr Slot kTextList106[] = {{F::kScrollBarOnLeft, 0}, {F::kTextMode, 1}, {F::kSelectOnHover, 2},
                                 {F::kMultiSelect, 3}, {F::kMarginX, 4}, {F::kMarginY, 8}, {F::kTextHeight, 12},
                                 {F::kRowHeight, 16}, {F::kHorizontalAlign, 20}, {F::kVerticalAlign, 24},
                                 {F::kBackgroundImage, 28}, {F::kSelectionImage, 32}, {F::kFontIndex, 36}};
constexpr Span kTextListSpans[] = {{1.00f, Make(56, kTextList100)}, {1.03f, Make(56, kTextList103)},
                                   {1.06f, Make(40, kTextList106)}};

// Drop-down lists (byte 3 unused): old files keep the box text colours, keyframe colours 5 and 6.
constexpr Slot kDropDown100[] = {{F::kOpensUpward, 0}, {F::kButtonOnLeft, 1}, {F::kPushEffect, 2},
                                 {F::kKeyColor5, 4}, {F::kKeyColor6, 8}, {F::kTextHeight, 12}, {F::kTextMargin, 16},
                                 {F::kVerticalInset, 20}, {F::kButtonWidth, 24}, {F::kButtonHeight, 28},
                                 {F::kImage1, 32}, {F::kImage2, 36}, {F::kImage3, 40}, {F::kFontIndex, 44}};
// kListHeight goes in at 16, so kTextMargin and everything after it sit 4 higher than in
// kDropDown100.
constexpr Slot kDropDown101[] = {{F::kOpensUpward, 0}, {F::kButtonOnLeft, 1}, {F::kPushEffect, 2},
                                 {F::kKeyColor5, 4}, {F::kKeyColor6, 8}, {F::kTextHeight, 12}, {F::kListHeight, 16},
                                 {F::kTextMargin, 20}, {F::kVerticalInset, 24}, {F::kButtonWidth, 28},
                                 {F::kButtonHeight, 32}, {F::kImage1, 36}, {F::kImage2, 40}, {F::kImage3, 44},
                                 {F::kFontIndex, 48}};
// The two colours at 4 and 8 leave, lowering the later offsets by 8 and the size from 52 to 44.
constexpr Slot kDropDown106[] = {{F::kOpensUpward, 0}, {F::kButtonOnLeft, 1}, {F::kPushEffect, 2},
                                 {F::kTextHeight, 4}, {F::kListHeight, 8}, {F::kTextMargin, 12},
                                 {F::kVerticalInset, 16}, {F::kButtonWidth, 20}, {F::kButtonHeight, 24},
                                 {F::kImage1, 28}, {F::kImage2, 32}, {F::kImage3, 36}, {F::kFontIndex, 40}};
constexpr Span kDropDownSpans[] = {{1.00f, Make(48, kDropDown100)}, {1.01f, Make(52, kDropDown101)},
                                   {1.06f, Make(44, kDropDown106)}};

// List boxes (files from 1.04; byte 47 unused). The old layout keeps the six
// keyframe colours in the order 4, 5, 1, 2, 3, 6.
#define VORNS_LISTBOX_HEAD                                                                                          \
  {F::kHeaderHeight, 0}, {F::kHeaderTextHeight, 4}, {F::kRowHeight, 8}, {F::kRowTextHeight, 12},                   \
      {F::kCellMarginX, 16}, {F::kCellMarginY, 20}, {F::kColumnSpacing, 24}, {F::kSortIndicatorWidth, 28},         \
      {F::kSortIndicatorHeight, 32}, {F::kSortIndicatorMargin, 36}, {F::kFurtherSize, 40}, {F::kColumnScroll, 44}, \
      {F::kFurtherFlag, 45}, {F::kSelectionDisabled, 46}
// The shared head covers bytes 0 to 47, so the colours begin at 48. Slots are found by field and
// not by position, so the odd colour order needs no handling elsewhere: kKeyColor1 is simply read
// from 56.
constexpr Slot kListBox104[] = {VORNS_LISTBOX_HEAD, {F::kKeyColor4, 48}, {F::kKeyColor5, 52}, {F::kKeyColor1, 56},
                                {F::kKeyColor2, 60}, {F::kKeyColor3, 64}, {F::kKeyColor6, 68}, {F::kImage1, 72},
                                {F::kImage2, 76}, {F::kImage3, 80}, {F::kImage4, 84}, {F::kImage5, 88},
                                {F::kImage6, 92}, {F::kFontIndex, 96}};
// With the six colours gone, 24 bytes, the images follow the head directly and the size goes from
// 100 to 76.
constexpr Slot kListBox106[] = {VORNS_LISTBOX_HEAD, {F::kImage1, 48}, {F::kImage2, 52}, {F::kImage3, 56},
                                {F::kImage4, 60}, {F::kImage5, 64}, {F::kImage6, 68}, {F::kFontIndex, 72}};
#undef VORNS_LISTBOX_HEAD
constexpr Span kListBoxSpans[] = {{1.04f, Make(100, kListBox104)}, {1.06f, Make(76, kListBox106)}};

// This record has one layout for all file versions, so it has no spans and Column takes no
// version.
constexpr Slot kColumn[] = {{F::kTextId, 0}, {F::kTextColor, 4}, {F::kSortable, 8}, {F::kAlignment, 12}};
constexpr Layout kColumnLayout = Make(16, kColumn);

// Keyframes: the old 40-byte record ends with an unused word; the new one
// leaves bytes 4-15 unused and appends the colours of the record type.
constexpr Slot kKey100[] = {{F::kTime, 0}, {F::kPositionX, 4}, {F::kPositionY, 8}, {F::kPositionZ, 12},
                            {F::kPositionW, 16}, {F::kWidth, 20}, {F::kHeight, 24}, {F::kColor, 28},
                            {F::kDisabledColor, 32}};
// The six colour slots must stay last and in ascending order, because KeyFrame cuts the table
// short to leave out the colours a record does not have.
constexpr Slot kKey106[] = {{F::kTime, 0},       {F::kPositionX, 16}, {F::kPositionY, 20}, {F::kPositionZ, 24},
                            {F::kPositionW, 28}, {F::kWidth, 32},     {F::kHeight, 36},    {F::kColor, 40},
                            {F::kDisabledColor, 44}, {F::kKeyColor1, 48}, {F::kKeyColor2, 52}, {F::kKeyColor3, 56},
                            {F::kKeyColor4, 60}, {F::kKeyColor5, 64}, {F::kKeyColor6, 68}};

}  // namespace

// The case numbers are the widget type values and do not follow the order of the tables above: 1
// is buttons and 2 is labels. Null means either an unknown type or a version before the class's
// first span, and the two cannot be told apart. Callers must test for it before passing the layout
// on, as ReadBlock and WriteBlock take it by reference.
const UIRecordLayout::Layout* UIRecordLayout::TypePart(int32_t widgetType, float version) {
  switch (widgetType) {
    case 0: return Pick(kImageSpans, version);
    case 1: return Pick(kButtonSpans, version);
    case 2: return Pick(kLabelSpans, version);
    case 3: return Pick(kEditSpans, version);
    case 4: return Pick(kTextListSpans, version);
    case 5: return Pick(kListBoxSpans, version);
    case 6: return Pick(kDropDownSpans, version);
    case 7: return Pick(kScrollBarSpans, version);
    case 8: return Pick(kCheckSpans, version);
    case 9: return Pick(kSliderSpans, version);
    case 10: return Pick(kChoiceSpans, version);
    case 11: return Pick(kProgressSpans, version);
    case 12: return Pick(kModelViewSpans, version);
    case 13: return Pick(kEffectSpans, version);
    default: return nullptr;
  }
}

// Returned by value because the size and count are computed for each call, while the slots still
// point into the constant tables.
UIRecordLayout::Layout UIRecordLayout::KeyFrame(float version, uint32_t appendedColors) {
  // Before 1.06 the record is a fixed 40 bytes and appendedColors has no effect.
  if (version < 1.06f) return Make(40, kKey100);
  // The table names only six colours; a larger number would make the slot count run past the end
  // of kKey106.
  if (appendedColors > 6) appendedColors = 6;
  // 48 bytes and 9 slots come before the colours, and each colour adds 4 bytes and one slot. With
  // 2 colours that is 48 + 8 = 56 bytes and 15 - 6 + 2 = 11 slots, ending at kKeyColor2.
  return Layout{48 + 4 * appendedColors, kKey106, uint32_t(std::size(kKey106)) - 6 + appendedColors};
}

const UIRecordLayout::Layout& UIRecordLayout::Column() { return kColumnLayout; }

// Kept out of the header so that the ReadBlock template needs only the forward declaration of
// Z_ByteReader. ReadBlock takes null as failure and then leaves the bound members untouched.
const uint8_t* UIRecordLayout::Take(Z_ByteReader& in, uint32_t size) { return in.Take(size); }

// Grows the output by a whole block already set to filler, so bytes without a slot, or whose field
// is bound to nothing, need no further work. The returned pointer holds only until the writer's
// buffer grows again, so a binder used by WriteBlock must not write to the same writer.
uint8_t* UIRecordLayout::Append(Z_ByteWriter& out, uint32_t size, uint8_t filler) {
  std::vector<uint8_t>& bytes = out.Bytes();
  // Remembered as an index, since the insert may move the buffer and would invalidate a pointer
  // taken before it.
  const size_t at = bytes.size();
  bytes.insert(bytes.end(), size, filler);
  return bytes.data() + at;
}

// Puts one stored field into its bound member. The bytes must point at the field's offset inside a
// block that holds the full width from there.
void UIRecordLayout::Store(const FieldRef& ref, const uint8_t* bytes) {
  // An unbound field is dropped without upsetting the reading position, as the whole block has
  // been taken already.
  if (!ref.address) return;
  if (ref.width == 1) {
    *static_cast<uint8_t*>(ref.address) = bytes[0];
    return;
  }
  // Assembles the word with the lowest byte first, whatever the byte order of the machine: 01 02
  // 00 00 gives 0x0201, or 513. Each byte is widened to uint32_t before shifting, because as a
  // plain int a byte of 0x80 or more shifted by 24 would not fit.
  const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
  // Copies the bit pattern because the member may be a float or an enum as well as an integer. The
  // bytes 00 00 80 3F become 0x3F800000, which a float member holds as 1.0.
  std::memcpy(ref.address, &word, 4);
}

// The reverse of Store, with the same widths and byte order, so a value written here reads back
// unchanged. The two must be changed together.
void UIRecordLayout::Load(const FieldRef& ref, uint8_t* bytes) {
  // Leaves the filler from Append in place for a field the binder does not know.
  if (!ref.address) return;
  if (ref.width == 1) {
    bytes[0] = *static_cast<const uint8_t*>(ref.address);
    return;
  }
  uint32_t word = 0;
  std::memcpy(&word, ref.address, 4);
  // Byte i takes bits 8i to 8i + 7, so 513 is written as 01 02 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(word >> (8 * i));
}

// Copies the member's bytes directly, with no byte order involved, as both sides are in memory. If
// either side is unbound or the widths differ, the target silently keeps its value, so a caller
// that needs the copy must check the bindings itself.
void UIRecordLayout::CopyField(const FieldRef& from, const FieldRef& to) {
  if (from.address && to.address && from.width == to.width) std::memcpy(to.address, from.address, from.width);
}
