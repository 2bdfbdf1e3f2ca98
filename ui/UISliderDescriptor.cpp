/*
 * Gives a slider record its default values and hands out references to its members by layout
 * field, so that whatever reads a layout can fill them in.
 */
#include "ui/UISliderDescriptor.h"

void UISliderDescriptor::Reset() {
  // The base part is reset first. The values below repeat the member initialisers in the class, so
  // a changed default has to be changed in both places.
  UIKeyedDescriptor::Reset();
  vertical = 0;
  travelFraction = 1.0f;
  positionCount = 100;
  thumbWidth = 0.025f;
  thumbHeight = 0.1f;
  thumbOffset = 0.0f;
  trackImage = thumbImage = thumbPressedImage = -1;
}

// The layout type is ignored. A field that is not listed gives an empty reference.
UIRecordLayout::FieldRef UISliderDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kVertical: return UIRecordLayout::Bind(vertical);
    case F::kTravelFraction: return UIRecordLayout::Bind(travelFraction);
    case F::kPositionCount: return UIRecordLayout::Bind(positionCount);
    case F::kThumbWidth: return UIRecordLayout::Bind(thumbWidth);
    case F::kThumbHeight: return UIRecordLayout::Bind(thumbHeight);
    case F::kThumbOffset: return UIRecordLayout::Bind(thumbOffset);
    case F::kTrackImage: return UIRecordLayout::Bind(trackImage);
    case F::kThumbImage: return UIRecordLayout::Bind(thumbImage);
    case F::kThumbPressedImage: return UIRecordLayout::Bind(thumbPressedImage);
    default: return {};
  }
}
