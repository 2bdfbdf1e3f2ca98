/*
 * Supplies an edit box's default settings and ties each record field to the member that stores it.
 * The base's ReadOwnRecord and CopyFrom both call Reset before they fill the descriptor, so a
 * setting they do not supply keeps its default from here.
 */
#include "ui/UIEditBoxDescriptor.h"

void UIEditBoxDescriptor::Reset() {
  // Frees the keyframes as well as resetting the base's settings.
  UIKeyedDescriptor::Reset();
  selectionColor = caretColor = Z_Color(0xFFFFFFFFu);
  selectionHeight = caretHeight = 0.05f;
  marginX = marginY = 0.0f;
  password = 0;
  maxLength = 128;
  textHeight = 0.03f;
  backgroundImage = selectionImage = caretImage = -1;
  fontIndex = -1;
}

// The layout type is ignored: a field binds to the same member whichever layout asks.
UIRecordLayout::FieldRef UIEditBoxDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kSelectionColor: return UIRecordLayout::Bind(selectionColor);
    case F::kCaretColor: return UIRecordLayout::Bind(caretColor);
    case F::kSelectionHeight: return UIRecordLayout::Bind(selectionHeight);
    case F::kCaretHeight: return UIRecordLayout::Bind(caretHeight);
    case F::kMarginX: return UIRecordLayout::Bind(marginX);
    case F::kMarginY: return UIRecordLayout::Bind(marginY);
    case F::kPassword: return UIRecordLayout::Bind(password);
    case F::kMaxLength: return UIRecordLayout::Bind(maxLength);
    case F::kTextHeight: return UIRecordLayout::Bind(textHeight);
    case F::kBackgroundImage: return UIRecordLayout::Bind(backgroundImage);
    case F::kSelectionImage: return UIRecordLayout::Bind(selectionImage);
    case F::kCaretImage: return UIRecordLayout::Bind(caretImage);
    case F::kFontIndex: return UIRecordLayout::Bind(fontIndex);
    // A field without a member here gives an empty reference.
    default: return {};
  }
}
