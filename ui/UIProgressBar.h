#pragma once
#include <cstdint>

#include "ui/UISprite.h"
#include "ui/UIWidget.h"

// A value from 0 to 1 shown as the filled share of a bar, horizontal or
// vertical, filling from the start (left, top) or from the end. The fill
// picture keeps its proportions and is revealed, not stretched: a wholly
// transparent mask over the unfilled part is drawn with the depth test
// nearer than the fill, which then fails the depth test under it. It takes
// no input and is no tab stop.
class UIProgressBar : public UIWidget {
 public:
  enum Part : uint32_t { kFill = 0, kTrack, kPartCount };
  // Nearer than every other interface sprite (0.0001).
  static constexpr float kMaskDepth = 0.00009f;

  UIProgressBar();
  // The copy takes its own uses of the two pictures.
  UIProgressBar(const UIProgressBar& other);
  UIProgressBar& operator=(const UIProgressBar& other);
  ~UIProgressBar() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  // The base, then the track colour of the keyframes.
  void Animate(float timelinePosition) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  void Enable() override;
  void Disable() override;
  int32_t GetType() const override { return kWidgetProgressBar; }
  bool IsTabStop() const override { return false; }
  // Track, the mask while the value is below 1, then the fill.
  void Draw() override;
  void OnScreenResize() override;

  // Clamped to 0..1 (NaN is 0).
  void SetValue(float v);
  float GetValue() const { return value; }
  void SetVertical(bool on);
  void SetFromEnd(bool on);
  void SetTrackColor(const Z_Color& c);
  void SetPartAnimation(uint32_t part, int32_t index);

  UISprite fill;
  UISprite track;
  UISprite mask;
  uint32_t partHandles[kPartCount] = {};
  Z_Color trackColor{0xFFBFBFBFu};
  bool vertical = false;
  bool fromEnd = false;
  int32_t partAnimationIndexes[kPartCount] = {-1, -1};
  float value = 0.75f;

 private:
  // Over the unfilled part; nothing while the widget has no area.
  void PlaceMask();
  void ColorFill();
};
