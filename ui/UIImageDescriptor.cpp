/*
 * Resets an image's single setting to -1, no picture, and binds its one field; other fields get an
 * empty reference.
 */
#include "ui/UIImageDescriptor.h"

void UIImageDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  imageIndex = -1;
}

UIRecordLayout::FieldRef UIImageDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  return field == UIRecordLayout::kImageIndex ? UIRecordLayout::Bind(imageIndex) : UIRecordLayout::FieldRef{};
}
