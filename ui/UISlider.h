#pragma once
#include <cstdint>

#include "foundation/Z_Rect.h"
#include "ui/UISprite.h"
#include "ui/UIWidget.h"

// A track with a thumb that stops at a number of evenly spaced positions,
// numbered from 0. The thumb travels over a share of the widget's length,
// centred in it; a drag or a click on the track moves it to the nearest
// stop. Screens set and read the position; every change is reported.
class UISlider : public UIWidget {
 public:
  enum Part : uint32_t { kTrack = 0, kThumb, kThumbPressed, kPartCount };

  UISlider() = default;
  // The copy takes its own uses of the three pictures.
  UISlider(const UISlider& other);
  UISlider& operator=(const UISlider& other);
  ~UISlider() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetSlider; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  // Also ends a drag.
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  // The widget's rectangle or the thumb's, which may reach outside it.
  bool HitTest(float x, float y) const override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;

  // Limited to the last stop; a change places the thumb and is reported.
  void SetSliderPosition(uint32_t index);
  uint32_t GetSliderPosition() const { return sliderPosition; }
  // 0 counts as 1; a position past the new last stop moves to it.
  void SetPositionCount(uint32_t n);
  void SetVertical(bool on);
  // Clamped to 0..1 (NaN is 0).
  void SetTravelFraction(float f);
  void SetThumbWidth(float w);
  void SetThumbHeight(float h);
  // Clamped to -1..1 (NaN is 0).
  void SetThumbOffset(float offset);
  void SetPartAnimation(uint32_t part, int32_t index);

  UISprite parts[kPartCount];
  uint32_t partHandles[kPartCount] = {};
  float travelFraction = 0.0f;
  uint32_t positionCount = 1;
  float thumbWidth = 0.0f, thumbHeight = 0.0f;
  float thumbOffset = 0.0f;
  int32_t partAnimationIndexes[kPartCount] = {-1, -1, -1};
  bool vertical = false;
  bool dragging = false;
  // The current stop, 0..positionCount - 1.
  uint32_t sliderPosition = 0;
  Z_Rect thumbRect;

 private:
  void PlaceThumb();
  void ColorParts(const Z_Color& c);
  // Stores a changed value and places the thumb again.
  void Change(float& field, float value);
};
