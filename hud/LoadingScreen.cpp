/*
 * Shows a battle's loading progress as a bar and a timeline that move together. ShowForLoad builds
 * the screen on first use, puts it on the stack and zeroes the shared LoadingProgress. Each Update
 * then reads that value as the target, and Step eases the shown progress on from it. HideAfterLoad
 * takes the screen down but keeps it built for the next load, until ReleaseScreen.
 */
#include "hud/LoadingScreen.h"

#include <algorithm>

#include "foundation/Z_Color.h"
#include "foundation/Z_Timer.h"
#include "ui/FadeQuad.h"
#include "ui/UIEffect.h"
#include "ui/UIManager.h"
#include "ui/UIProgressBar.h"

std::atomic<float> LoadingProgress{0.0f};

namespace {

uint32_t TimerNow() {
  static Z_Timer timer;
  return static_cast<uint32_t>(timer.GetTime());
}

// Set once the screen's fade has run (the fade is over at once today).
std::atomic<bool> gFaded{true};

}  // namespace

uint32_t (*LoadingScreen::clockHook)() = &TimerNow;

LoadingScreen& LoadingScreen::Instance() {
  static LoadingScreen screen;
  return screen;
}

bool LoadingScreen::ShowForLoad() {
  LoadingScreen& screen = Instance();
  if (!screen.IsCreated() && !screen.Create(kDefinition)) return false;
  if (!UIManager::IsScreenShown(&screen)) UIManager::PushScreen(&screen);
  else screen.OnShow();
  // Without this, a second load would start with the last one's final progress as its target.
  LoadingProgress.store(0.0f);
  return true;
}

void LoadingScreen::HideAfterLoad() {
  LoadingScreen& screen = Instance();
  if (UIManager::IsScreenShown(&screen)) {
    UIManager::RemoveScreen(&screen);
    screen.OnHide();
  }
}

bool LoadingScreen::Faded() { return gFaded.load(); }

void LoadingScreen::ReleaseScreen() {
  HideAfterLoad();
  Instance().Release();
}

bool LoadingScreen::CreateFromDefinition(uint32_t handle) {
  // Cleared before the base builds, so a failed build leaves no pointers to earlier controls.
  bar_ = nullptr;
  effects_[0] = effects_[1] = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // Any control may be missing from the definition: its part is left out.
  bar_ = dynamic_cast<UIProgressBar*>(GetControlById(kProgressBar));
  for (int i = 0; i < 2; ++i) effects_[i] = dynamic_cast<UIEffect*>(GetControlById(kEffects[i]));
  return true;
}

void LoadingScreen::Release() {
  UIScreen::Release();
  bar_ = nullptr;
  effects_[0] = effects_[1] = nullptr;
}

void LoadingScreen::OnShow() {
  UIScreen::OnShow();
  FadeQuad::Global().StartFadeToColor(Z_Color(0u), 0);
  gFaded.store(true);
  for (UIEffect* effect : effects_) {
    if (!effect) continue;
    effect->SetEffect(kEffect);
    effect->RestartEffect();
  }
  shownProgress_ = 0.0f;
  progressSpeed_ = 0.0f;
  // The first step then measures from this showing, not from the previous load.
  lastTime_ = clockHook ? clockHook() : 0;
  if (bar_) bar_->SetValue(0.0f);
}

void LoadingScreen::OnHide() {
  UIScreen::OnHide();
  for (UIEffect* effect : effects_)
    if (effect) effect->ReleaseResources();
}

void LoadingScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  // Time comes from the hook rather than now, because lastTime_ was taken from that clock.
  Step(clockHook ? clockHook() : 0, LoadingProgress.load());
}

void LoadingScreen::Step(uint32_t nowMs, float target) {
  const uint64_t elapsed = Z_Timer::Difference(lastTime_, nowMs);
  // A full bar takes at least 4000 ms at this rate: 16 ms gives 0.004.
  float e = static_cast<float>(elapsed) * 0.00025f;
  // Held at 0 when the target is behind the bar, so the bar never runs backwards.
  if (shownProgress_ + e > target) e = std::max(target - shownProgress_, 0.0f);
  const float s = progressSpeed_ + (e - progressSpeed_) * 0.01f;
  // From rest, e = 0.004 smooths to only 0.00004, so the step takes 0.004 directly; later steps
  // change speed by 1% of the difference.
  const float step = e > 0.0f && s < 0.0001f ? e : s;
  shownProgress_ = std::clamp(shownProgress_ + step, 0.0f, 1.0f);
  progressSpeed_ = step;
  if (bar_) bar_->SetValue(shownProgress_);
  SetTimelinePosition(shownProgress_);
  ApplyTimelinePosition();
  lastTime_ = nowMs;
}
