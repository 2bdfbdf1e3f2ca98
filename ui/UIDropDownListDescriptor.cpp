/*
 * Gives the drop-down's descriptor its defaults, ties layout fields to members, reads a record
 * from a byte stream and copies one. Two layout types meet in the object, 4 for the embedded text
 * list and 6 for the box, and each method leaves the list's share to inherited code and adds the
 * box's own.
 */
#include "ui/UIDropDownListDescriptor.h"

namespace {
constexpr int32_t kTextListType = 4;
constexpr int32_t kDropDownType = 6;
}  // namespace

void UIDropDownListDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  opensUpward = buttonOnLeft = pushEffect = 0;
  textHeight = 0.03f;
  listHeight = 0.25f;
  textMargin = verticalInset = 0.0f;
  buttonWidth = buttonHeight = 0.05f;
  images[0] = images[1] = images[2] = -1;
  fontIndex = -1;
}

UIRecordLayout::FieldRef UIDropDownListDescriptor::Field(int32_t layoutType, UIRecordLayout::Field field) {
  // The type decides as well as the name: under type 6 kTextHeight is the box's text height, while
  // type 4 goes on to the base.
  if (layoutType != kDropDownType) return UITextListDescriptor::Field(layoutType, field);
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kOpensUpward: return UIRecordLayout::Bind(opensUpward);
    case F::kButtonOnLeft: return UIRecordLayout::Bind(buttonOnLeft);
    case F::kPushEffect: return UIRecordLayout::Bind(pushEffect);
    case F::kTextHeight: return UIRecordLayout::Bind(textHeight);
    case F::kListHeight: return UIRecordLayout::Bind(listHeight);
    case F::kTextMargin: return UIRecordLayout::Bind(textMargin);
    case F::kVerticalInset: return UIRecordLayout::Bind(verticalInset);
    case F::kButtonWidth: return UIRecordLayout::Bind(buttonWidth);
    case F::kButtonHeight: return UIRecordLayout::Bind(buttonHeight);
    case F::kImage1: return UIRecordLayout::Bind(images[0]);
    case F::kImage2: return UIRecordLayout::Bind(images[1]);
    case F::kImage3: return UIRecordLayout::Bind(images[2]);
    case F::kFontIndex: return UIRecordLayout::Bind(fontIndex);
    default: return {};
  }
}

bool UIDropDownListDescriptor::ReadRecord(Z_ByteReader& in, float version) {
  // The stream is read in order, so the text-list part must be consumed before the drop-down's.
  // The keys come last and are read only if ReadTypePart succeeded.
  if (!UITextListDescriptor::ReadOwnRecord(in, version, kTextListType)) return false;
  Z_Color colors[6];
  uint32_t mask = 0;
  return ReadTypePart(in, version, kDropDownType, colors, mask) && keySet.Read(in, version, colors, mask);
}

void UIDropDownListDescriptor::CopyTypeParts(const UIWidgetDescriptor& source) {
  CopyTypeFields(source, kTextListType);
  CopyTypeFields(source, kDropDownType);
}
