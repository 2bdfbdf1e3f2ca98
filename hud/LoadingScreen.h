#pragma once
#include <atomic>
#include <cstdint>

#include "ui/UIScreen.h"

class UIProgressBar;
class UIEffect;

// How far the level being loaded has come, 0..1: the loader raises it on its
// worker thread, the loading screen reads it once a step on the main thread.
extern std::atomic<float> LoadingProgress;

// The screen shown while a level loads (screen definition 0): a progress bar
// (control 219) that glides after LoadingProgress, at most a quarter of the
// bar a second, with a smoothed speed so it keeps an even pace between the
// loader's jumps; two effect widgets (2073, 2074) play effect 351; the
// screen's timeline follows the bar. One instance for the whole run.
class LoadingScreen : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 0;
  static constexpr int32_t kProgressBar = 219;
  static constexpr int32_t kEffects[2] = {2073, 2074};
  static constexpr int32_t kEffect = 351;

  static LoadingScreen& Instance();
  // The loading states' entry: built from its definition, pushed (the bar
  // starts again at 0) and LoadingProgress set to 0. False when it cannot be built.
  static bool ShowForLoad();
  // The shell's step once loading has ended.
  static void HideAfterLoad();
  // The loader waits on this before it ends: the screen's fade has finished.
  static bool Faded();
  // Before the interface shuts down: off the stack, its definition let go.
  static void ReleaseScreen();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnHide() override;
  void Update(uint32_t now) override;

  // One progress step at now (milliseconds of the loader's clock), with the
  // target read once.
  void Step(uint32_t nowMs, float target);
  float ShownProgress() const { return shownProgress_; }
  float ProgressSpeed() const { return progressSpeed_; }
  // The clock the steps read (milliseconds); tests install their own.
  static uint32_t (*clockHook)();

 private:
  UIProgressBar* bar_ = nullptr;
  UIEffect* effects_[2] = {};
  float shownProgress_ = 0.0f;
  float progressSpeed_ = 0.0f;
  uint32_t lastTime_ = 0;
};
