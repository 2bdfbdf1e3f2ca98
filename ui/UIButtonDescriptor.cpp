/*
 * Gives a button record its default values and maps layout fields to the members that store them.
 * Both methods build on the label descriptor, so a button record is a label record with press,
 * hover and toggle data added.
 */
#include "ui/UIButtonDescriptor.h"

void UIButtonDescriptor::Reset() {
  // The label's defaults must go in first, because the alignment set next overrides one of them;
  // reversed, the label's reset could overwrite it.
  UILabelDescriptor::Reset();
  horizontalAlign = 0;  // buttons start left-aligned
  hoverEnabled = pressTransform = toggle = keepFaceUnderHover = 0;
  buttonOffsetX = buttonOffsetY = 0.005f;
  buttonScaleX = buttonScaleY = 1.0f;
  hoverColor = Z_Color(0xFFFFFFFFu);
  pressedImage = hoverImage = pressedHoverImage = -1;
}

UIRecordLayout::FieldRef UIButtonDescriptor::Field(int32_t layoutType, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kHoverEnabled: return UIRecordLayout::Bind(hoverEnabled);
    case F::kPressTransform: return UIRecordLayout::Bind(pressTransform);
    case F::kToggle: return UIRecordLayout::Bind(toggle);
    case F::kKeepFaceUnderHover: return UIRecordLayout::Bind(keepFaceUnderHover);
    case F::kButtonOffsetX: return UIRecordLayout::Bind(buttonOffsetX);
    case F::kButtonOffsetY: return UIRecordLayout::Bind(buttonOffsetY);
    case F::kButtonScaleX: return UIRecordLayout::Bind(buttonScaleX);
    case F::kButtonScaleY: return UIRecordLayout::Bind(buttonScaleY);
    case F::kHoverColor: return UIRecordLayout::Bind(hoverColor);
    case F::kPressedImage: return UIRecordLayout::Bind(pressedImage);
    case F::kHoverImage: return UIRecordLayout::Bind(hoverImage);
    case F::kPressedHoverImage: return UIRecordLayout::Bind(pressedHoverImage);
    // A field that is not the button's own goes to the label with its layout type, which the
    // button's cases never need.
    default: return UILabelDescriptor::Field(layoutType, field);
  }
}
