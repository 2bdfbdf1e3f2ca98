#pragma once
#include <cstdint>
#include <string>

#include "hud/PortraitView.h"
#include "ui/UIScreen.h"

class UIImage;
class UILabel;
class UIWidget;
struct Z_Color;

// The battle window of a cinematic: the letterbox bars and the two dialogue
// portraits (right and left), each a live view of a battle unit inside its
// background's rectangle with a frame and a name plate. The backgrounds and
// the actors fade over time. The window lives from its first level until
// shutdown; each level start clears the portraits and the fades.
class CinematicWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 57;
  static constexpr int32_t kBarIds[2] = {1804, 1805};
  static constexpr int32_t kRightBackground = 1896, kLeftBackground = 1895;
  static constexpr int32_t kRightFrame = 1938, kLeftFrame = 1937;
  static constexpr int32_t kRightName = 1898, kLeftName = 1897;
  enum Side : int32_t { kRight, kLeft };
  enum FadeKind : int32_t { kRightBackgroundFade, kLeftBackgroundFade, kRightActorFade, kLeftActorFade };

  // The clock a fade starts from; the shell installs the one the interface
  // update runs on. Missing: the last update's time.
  struct Services {
    uint32_t (*now)() = nullptr;
    // Draws a unit's model in its owner's colour with the alpha, in the
    // camera just applied.
    void (*drawActor)(int32_t handle, float alpha) = nullptr;
  };
  static Services services;

  struct Fade {
    uint32_t start = 0;
    uint32_t duration = 0;  // ms; 0 no fade running
    float from = 0.0f, to = 0.0f;
  };

  bool Create(int32_t index) override;
  void Update(uint32_t now) override;
  void OnScreenResize() override;

  // The level start: both portraits cleared and hidden, every fade stopped.
  void ResetForBattle();

  void EnablePortrait(Side side, bool on);
  void SetActor(Side side, int32_t handle);
  void SetActorName(Side side, const std::u16string& name);
  void SetBackgroundColor(Side side, const Z_Color& color);
  void SetBackgroundAlpha(Side side, float alpha);
  float GetBackgroundAlpha(Side side) const;
  void SetUnitAlpha(Side side, float alpha);
  void FadeBackground(Side side, uint32_t durationMs, float alpha);
  void FadeUnit(Side side, uint32_t durationMs, float alpha);
  // Side 1 or 2 re-skins the bars and frames; any other changes nothing.
  void SetSide(int32_t side);

  // The twins the script's dialogue calls name.
  void EnableRightPortrait(bool on) { EnablePortrait(kRight, on); }
  void EnableLeftPortrait(bool on) { EnablePortrait(kLeft, on); }
  void SetRightActor(int32_t handle) { SetActor(kRight, handle); }
  void SetLeftActor(int32_t handle) { SetActor(kLeft, handle); }
  void SetRightActorName(const std::u16string& name) { SetActorName(kRight, name); }
  void SetLeftActorName(const std::u16string& name) { SetActorName(kLeft, name); }
  void SetRightBackgroundAlpha(float alpha) { SetBackgroundAlpha(kRight, alpha); }
  void SetLeftBackgroundAlpha(float alpha) { SetBackgroundAlpha(kLeft, alpha); }
  float GetRightBackgroundAlpha() const { return GetBackgroundAlpha(kRight); }
  float GetLeftBackgroundAlpha() const { return GetBackgroundAlpha(kLeft); }
  void SetRightUnitAlpha(float alpha) { SetUnitAlpha(kRight, alpha); }
  void SetLeftUnitAlpha(float alpha) { SetUnitAlpha(kLeft, alpha); }
  void FadeRightBackground(uint32_t ms, float alpha) { FadeBackground(kRight, ms, alpha); }
  void FadeLeftBackground(uint32_t ms, float alpha) { FadeBackground(kLeft, ms, alpha); }
  void FadeRightUnit(uint32_t ms, float alpha) { FadeUnit(kRight, ms, alpha); }
  void FadeLeftUnit(uint32_t ms, float alpha) { FadeUnit(kLeft, ms, alpha); }

  // The frame's portrait passes: the view's update and camera, then the
  // actor's model, when the portrait is enabled with an actor.
  // True when it drew (the renderer's camera is then the portrait's).
  bool DrawPortrait(Side side, uint32_t time);
  bool DrawRightPortrait(uint32_t time) { return DrawPortrait(kRight, time); }
  bool DrawLeftPortrait(uint32_t time) { return DrawPortrait(kLeft, time); }

  PortraitView& Portrait(Side side) { return portraits_[side]; }
  const Fade& FadeOf(FadeKind kind) const { return fades_[kind]; }
  UIWidget* Background(Side side) const { return backgrounds_[side]; }
  UIImage* Bar(int32_t i) const { return bars_[i & 1]; }
  UIImage* Frame(Side side) const { return frames_[side]; }
  UILabel* Name(Side side) const { return names_[side]; }

 private:
  void LayoutPortraits();
  void StepFade(FadeKind kind, uint32_t now);

  UIImage* bars_[2] = {};
  UIWidget* backgrounds_[2] = {};
  UIImage* frames_[2] = {};
  UILabel* names_[2] = {};
  PortraitView portraits_[2];
  Fade fades_[4];
  uint32_t lastUpdate_ = 0;
};
