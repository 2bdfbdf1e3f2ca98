#pragma once
#include "foundation/Z_Quaternion.h"
#include "ui/UIKeyedDescriptor.h"

// A 3D model shown in a viewport of the screen.
class UIModelViewDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UIWidgetKey, 12> {
 public:
  UIModelViewDescriptor() { Reset(); }
  // Leaves the rotation: only construction sets it.
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  Z_Quaternion rotation;
  float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
  int32_t modelIndex = -1;
  int32_t viewportGroupKey = -1;  // a control group whose bounds become the viewport
  uint32_t textureSlot = 0;
  int32_t animationIndex = -1;
};
