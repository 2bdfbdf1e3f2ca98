#pragma once
#include "ui/UILabelDescriptor.h"

// A label that can be pressed, hovered and toggled, with a face per state.
// Its keyframes are the label's set (same record type).
class UIButtonDescriptor : public UILabelDescriptor {
 public:
  UIButtonDescriptor() { Reset(); }
  int32_t GetType() const override { return 1; }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  uint8_t hoverEnabled = 0, pressTransform = 0, toggle = 0, keepFaceUnderHover = 0;
  float buttonOffsetX = 0.005f, buttonOffsetY = 0.005f;
  float buttonScaleX = 1.0f, buttonScaleY = 1.0f;
  Z_Color hoverColor{0xFFFFFFFFu};
  int32_t pressedImage = -1, hoverImage = -1, pressedHoverImage = -1;
};
