/*
 * Clears an effect widget's settings and binds the effect index and the orientation's four
 * components, each as its own field. UIEffect::ApplyDescriptor later hands both settings to the
 * widget.
 */
#include "ui/UIEffectDescriptor.h"

void UIEffectDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  effectIndex = -1;
}

UIRecordLayout::FieldRef UIEffectDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kRotationW: return UIRecordLayout::Bind(orientation.w);
    case F::kRotationX: return UIRecordLayout::Bind(orientation.x);
    case F::kRotationY: return UIRecordLayout::Bind(orientation.y);
    case F::kRotationZ: return UIRecordLayout::Bind(orientation.z);
    case F::kEffectIndex: return UIRecordLayout::Bind(effectIndex);
    default: return {};
  }
}
