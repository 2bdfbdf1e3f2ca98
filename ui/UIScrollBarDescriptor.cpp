/*
 * Gives a scroll bar's settings their defaults and binds record fields to the members that hold
 * them, leaving unknown fields unbound.
 */
#include "ui/UIScrollBarDescriptor.h"

void UIScrollBarDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  vertical = 1;
  snapToStep = 0;
  arrowLength = thumbLength = thickness = 0.02f;
  for (int32_t& a : partAnimations) a = -1;
}

UIRecordLayout::FieldRef UIScrollBarDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kVertical: return UIRecordLayout::Bind(vertical);
    case F::kSnapToStep: return UIRecordLayout::Bind(snapToStep);
    case F::kArrowLength: return UIRecordLayout::Bind(arrowLength);
    case F::kThumbLength: return UIRecordLayout::Bind(thumbLength);
    case F::kThickness: return UIRecordLayout::Bind(thickness);
    default: break;
  }
  // Needs the seven part fields to be consecutive: kPart4 binds index 3, which UIScrollBar applies
  // to its thumb.
  if (field >= F::kPart1 && field <= F::kPart7) return UIRecordLayout::Bind(partAnimations[field - F::kPart1]);
  return {};
}
