#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// Where each stored field of a descriptor's fixed-size blocks sits, per file
// version: the type parts of every descriptor class, the keyframe records and
// the list-box column. The engine's reader and the content kit's writer both
// walk these tables, so every offset is typed once. A field's width comes
// from the member it binds to (bytes are bytes, everything else is 4 bytes);
// bytes of a block that no slot names are skipped on reading and written as
// filler.
class UIRecordLayout {
 public:
  enum Field : uint8_t {
    kNone,
    // Colours that old files keep once in the type part for every keyframe;
    // kKeyColor1 + n is appended keyframe colour n.
    kKeyColor1, kKeyColor2, kKeyColor3, kKeyColor4, kKeyColor5, kKeyColor6,
    // Keyframe records.
    kTime, kPositionX, kPositionY, kPositionZ, kPositionW, kWidth, kHeight, kColor, kDisabledColor,
    // Shared by several classes (each binds them to its own members).
    kTextId, kHorizontalAlign, kVerticalAlign, kTextHeight, kMarginX, kMarginY, kOffsetX, kOffsetY,
    kImageIndex, kFontIndex, kShrinkToFit, kWrap, kVertical, kImage1, kImage2, kImage3, kImage4, kImage5,
    kImage6, kRowHeight, kTextGap, kBoxWidth, kBoxHeight, kFit,
    // Buttons.
    kHoverEnabled, kPressTransform, kToggle, kKeepFaceUnderHover, kButtonOffsetX, kButtonOffsetY,
    kButtonScaleX, kButtonScaleY, kHoverColor, kPressedImage, kHoverImage, kPressedHoverImage,
    // Edit boxes.
    kSelectionColor, kCaretColor, kSelectionHeight, kCaretHeight, kPassword, kMaxLength, kBackgroundImage,
    kSelectionImage, kCaretImage,
    // Check boxes.
    kTextOnRight, kCheckWidth, kCheckHeight, kBoxImage, kCheckImage,
    // Choice lists.
    kItemsPerColumn, kBoxOnLeft, kItemWidth, kItemHeight, kMarkerWidth, kMarkerHeight, kInsetX, kInsetY,
    kColumnSpacing, kRowSpacing,
    // Progress bars and sliders.
    kFromEnd, kFillImage, kTrackImage, kTravelFraction, kPositionCount, kThumbWidth, kThumbHeight,
    kThumbOffset, kThumbImage, kThumbPressedImage,
    // Model views and effects.
    kRotationW, kRotationX, kRotationY, kRotationZ, kScaleX, kScaleY, kScaleZ, kModelIndex,
    kViewportGroupKey, kTextureSlot, kAnimationIndex, kEffectIndex,
    // Scroll bars.
    kSnapToStep, kArrowLength, kThumbLength, kThickness, kPart1, kPart2, kPart3, kPart4, kPart5, kPart6,
    kPart7,
    // Text lists.
    kScrollBarOnLeft, kTextMode, kSelectOnHover, kMultiSelect,
    // Drop-down lists.
    kOpensUpward, kButtonOnLeft, kPushEffect, kListHeight, kTextMargin, kVerticalInset, kButtonWidth,
    kButtonHeight,
    // List boxes and their columns.
    kHeaderHeight, kHeaderTextHeight, kRowTextHeight, kCellMarginX, kCellMarginY, kSortIndicatorWidth,
    kSortIndicatorHeight, kSortIndicatorMargin, kFurtherSize, kColumnScroll, kFurtherFlag,
    kSelectionDisabled, kTextColor, kSortable, kAlignment,
  };

  struct Slot {
    Field field;
    uint8_t offset;
  };
  struct Layout {
    uint32_t size;
    const Slot* slots;
    uint32_t count;
  };
  // A member a field is bound to: its address and width (1 or 4).
  struct FieldRef {
    void* address = nullptr;
    uint8_t width = 0;
  };
  template <typename T>
  static FieldRef Bind(T& member) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 4, "stored fields are bytes or 4-byte words");
    return FieldRef{&member, uint8_t(sizeof(T))};
  }

  // The type part of a widget type (what the descriptor class's GetType answers)
  // in a file version; null when the class has no record in that version.
  static const Layout* TypePart(int32_t widgetType, float version);
  // The newest layout of a widget type: it names every stored field of the class.
  static const Layout* NewestTypePart(int32_t widgetType) { return TypePart(widgetType, 1.09f); }
  // The keyframe record of a version with its appended colours (0..6).
  static Layout KeyFrame(float version, uint32_t appendedColors);
  static const Layout& Column();

  // Reads a block through a binder FieldRef(Field); fields bound to nothing are skipped.
  template <typename Binder>
  static bool ReadBlock(Z_ByteReader& in, const Layout& layout, Binder&& bind) {
    const uint8_t* block = Take(in, layout.size);
    if (!block) return false;
    for (uint32_t i = 0; i < layout.count; ++i) Store(bind(layout.slots[i].field), block + layout.slots[i].offset);
    return true;
  }
  // Writes a block, filling unnamed bytes with filler.
  template <typename Binder>
  static void WriteBlock(Z_ByteWriter& out, const Layout& layout, uint8_t filler, Binder&& bind) {
    uint8_t* block = Append(out, layout.size, filler);
    for (uint32_t i = 0; i < layout.count; ++i) Load(bind(layout.slots[i].field), block + layout.slots[i].offset);
  }
  // Copies a field's value between two bindings of the same field.
  static void CopyField(const FieldRef& from, const FieldRef& to);

 private:
  static const uint8_t* Take(Z_ByteReader& in, uint32_t size);
  static uint8_t* Append(Z_ByteWriter& out, uint32_t size, uint8_t filler);
  static void Store(const FieldRef& ref, const uint8_t* bytes);
  static void Load(const FieldRef& ref, uint8_t* bytes);
};
