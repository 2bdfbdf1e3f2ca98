#pragma once
#include <cstdint>

#include "foundation/Z_Rect.h"
#include "ui/UISprite.h"
#include "ui/UIWidget.h"

// A horizontal or vertical bar of a track, two arrows and a thumb with a
// position from 0 to 1. It lives inside the list widgets, never alone on a
// screen: every arrow press, repeat and drag goes to the embedding widget's
// OnScrollBarAction, which decides what it means and moves the bar.
class UIScrollBar : public UIWidget {
 public:
  enum Part : uint32_t {
    kTrack = 0,
    kDecrement,
    kIncrement,
    kThumb,
    kDecrementPressed,
    kIncrementPressed,
    kThumbPressed,
    kPartCount
  };

  UIScrollBar() = default;
  // The copy takes its own uses of the pictures; the embedding widget points
  // the copy's owner at itself (until then the copy acts on itself).
  UIScrollBar(const UIScrollBar& other);
  UIScrollBar& operator=(const UIScrollBar& other);
  ~UIScrollBar() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  // Animates the shown images and repeats a held arrow's step.
  void Update(uint32_t now) override;
  void SetPosition(float x, float y) override;
  // The thickness stands across the axis whatever is asked.
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetScrollBar; }
  bool IsTabStop() const override { return false; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  // Also drops a press or a drag.
  void Disable() override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;

  void SetVertical(bool on);
  void SetSnapToStep(bool on) { snapToStep = on; }
  void SetArrowLength(float l);
  void SetThumbLength(float l);
  void SetThickness(float t);
  void SetPartAnimation(uint32_t part, int32_t index);
  // The embedding widget, told of every action.
  void SetOwnerWidget(UIWidget* w) { ownerWidget = w; }

  // Clamped to 0..1; moves the thumb.
  void SetValue(float v);
  // Rounded down to the step while snapping (1 stays 1; a step of 0 leaves
  // the value as stored; a value a rounding error short of a step counts as it).
  float GetValue() const;
  float GetStep() const { return step; }
  void SetStep(float s) { step = s; }
  bool IsPressed() const { return decrementPressed || incrementPressed || dragging; }
  void StepForward();
  void StepBack();
  bool HitDecrementArrow(float x, float y) const;
  bool HitIncrementArrow(float x, float y) const;
  bool HitThumb(float x, float y) const;

  UIWidget* ownerWidget = nullptr;
  UISprite parts[kPartCount];
  uint32_t partHandles[kPartCount] = {};
  bool vertical = false;
  bool snapToStep = true;
  float arrowLength = 0.0f;
  float thumbLength = 0.0f;
  float thickness = 0.0f;
  int32_t partAnimationIndexes[kPartCount] = {-1, -1, -1, -1, -1, -1, -1};
  float lastPointerX = 0.0f, lastPointerY = 0.0f;
  float step = 0.0f;
  float value = 0.0f;
  bool decrementPressed = false, incrementPressed = false, dragging = false;
  Z_Rect thumbRect;
  float grabOffset = 0.0f;
  uint32_t repeatStart = 0;
  uint32_t repeatDelay = 0;

 private:
  // Sends the action to the embedding widget, or applies the base action to
  // this bar when there is none.
  void Act(int32_t action, float v);
  void Layout();
  void PlaceThumb();
  void ColorNormalParts(const Z_Color& c);
  void DragTo(float x, float y);
  Z_Rect DecrementRect() const;
  Z_Rect IncrementRect() const;
};
