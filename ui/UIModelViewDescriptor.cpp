/*
 * Holds a model view's settings: Reset gives the defaults, and Field binds a record's field to the
 * member that stores it.
 */
#include "ui/UIModelViewDescriptor.h"

// The -1 values mean no model and no render texture to UIModelView, and scale 1 leaves the model's
// size alone.
void UIModelViewDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  scaleX = scaleY = scaleZ = 1.0f;
  modelIndex = -1;
  viewportGroupKey = -1;
  textureSlot = 0;
  animationIndex = -1;
}

UIRecordLayout::FieldRef UIModelViewDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kRotationW: return UIRecordLayout::Bind(rotation.w);
    case F::kRotationX: return UIRecordLayout::Bind(rotation.x);
    case F::kRotationY: return UIRecordLayout::Bind(rotation.y);
    case F::kRotationZ: return UIRecordLayout::Bind(rotation.z);
    case F::kScaleX: return UIRecordLayout::Bind(scaleX);
    case F::kScaleY: return UIRecordLayout::Bind(scaleY);
    case F::kScaleZ: return UIRecordLayout::Bind(scaleZ);
    case F::kModelIndex: return UIRecordLayout::Bind(modelIndex);
    case F::kViewportGroupKey: return UIRecordLayout::Bind(viewportGroupKey);
    case F::kTextureSlot: return UIRecordLayout::Bind(textureSlot);
    case F::kAnimationIndex: return UIRecordLayout::Bind(animationIndex);
    // A field not listed here gets an empty reference.
    default: return {};
  }
}
