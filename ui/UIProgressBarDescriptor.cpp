/*
 * Holds a progress bar's direction and its two pictures: Reset sets a horizontal bar filling from
 * the start with no picture indexes, and Field binds record fields to members.
 */
#include "ui/UIProgressBarDescriptor.h"

void UIProgressBarDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  vertical = fromEnd = 0;
  fillImage = trackImage = -1;
}

UIRecordLayout::FieldRef UIProgressBarDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kVertical: return UIRecordLayout::Bind(vertical);
    case F::kFromEnd: return UIRecordLayout::Bind(fromEnd);
    case F::kFillImage: return UIRecordLayout::Bind(fillImage);
    case F::kTrackImage: return UIRecordLayout::Bind(trackImage);
    default: return {};
  }
}
