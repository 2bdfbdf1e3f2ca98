#pragma once
#include "foundation/Z_Quaternion.h"
#include "ui/UIEffectHolder.h"
#include "ui/UIWidget.h"

// A particle effect shown in a screen: it plays in the interface's own
// effect system, which the interface updates and draws every frame, at the
// position the widget's keyframes give it. Screens start and stop it. It
// draws nothing itself, takes no input and is no tab stop.
class UIEffect : public UIWidget {
 public:
  UIEffect() = default;
  // The copy makes its own effect of the same index.
  UIEffect(const UIEffect& other);
  UIEffect& operator=(const UIEffect& other);
  ~UIEffect() override;

  void ApplyDescriptor() override;
  // Destroys the effect.
  void ReleaseResources() override;
  void SetPositionVector(const Z_Vector& v) override;
  // The current state's colour gives the effect its opacity (alpha / 255).
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetEffect; }
  bool Is3D() const override { return true; }
  bool IsTabStop() const override { return false; }
  void Draw() override {}
  void OnScreenResize() override {}

  // Nothing for the current index; else the old effect goes and, for an
  // index other than -1, a new one is made, not running.
  void SetEffect(int32_t index);
  void SetOrientation(const Z_Quaternion& q);
  // Start and stop at the last Update time; nothing without an effect.
  void RestartEffect();
  void StopEffect();
  Effect* GetEffect() { return holder.Resolve(); }

  UIEffectHolder holder;
  Z_Quaternion orientation;
  int32_t effectIndex = -1;
};
