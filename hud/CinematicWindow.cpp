/*
 * Holds two dialogue portraits as parallel per-side widgets, views and fades, all indexed by Side.
 * Create looks the widgets up and hides both portraits; a control that is missing or of the wrong
 * type stays null, and the setters skip it. Fades are only recorded when requested: Update moves
 * them on and writes the result through the same alpha setters that callers use. Drawing the
 * actors is a separate pass through DrawPortrait, which reads the alpha left by the last update.
 */
#include "hud/CinematicWindow.h"

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "render/Z_Rasterizer.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

CinematicWindow::Services CinematicWindow::services;

namespace {

template <typename T>
T* CinematicTyped(UIWidget* w, int32_t type) {
  return w && w->GetType() == type ? static_cast<T*>(w) : nullptr;
}

void ShowPortraitPart(UIWidget* w, bool on) {
  if (!w) return;
  if (on) {
    w->Show();
    w->Enable();
  } else {
    w->Hide();
    w->Disable();
  }
}

void ReplacePortraitAlpha(UIWidget* w, float alpha) {
  if (!w) return;
  Z_Color c = w->color;
  c.SetAlpha(alpha);
  w->SetColor(c);
}

}  // namespace

bool CinematicWindow::Create(int32_t index) {
  if (!UIScreen::Create(index)) return false;
  for (int32_t i = 0; i < 2; ++i) bars_[i] = CinematicTyped<UIImage>(GetControlById(kBarIds[i]), kWidgetImage);
  backgrounds_[kRight] = GetControlById(kRightBackground);
  backgrounds_[kLeft] = GetControlById(kLeftBackground);
  frames_[kRight] = CinematicTyped<UIImage>(GetControlById(kRightFrame), kWidgetImage);
  frames_[kLeft] = CinematicTyped<UIImage>(GetControlById(kLeftFrame), kWidgetImage);
  names_[kRight] = CinematicTyped<UILabel>(GetControlById(kRightName), kWidgetLabel);
  names_[kLeft] = CinematicTyped<UILabel>(GetControlById(kLeftName), kWidgetLabel);
  // Needs backgrounds_ filled in, since each portrait takes its rectangle from its background.
  LayoutPortraits();
  EnablePortrait(kRight, false);
  EnablePortrait(kLeft, false);
  return true;
}

void CinematicWindow::LayoutPortraits() {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  for (int32_t s = 0; s < 2; ++s)
    if (backgrounds_[s]) portraits_[s].Layout(*backgrounds_[s], w, h);
}

void CinematicWindow::ResetForBattle() {
  for (int32_t s = 0; s < 2; ++s) {
    portraits_[s].Clear();
    EnablePortrait(Side(s), false);
  }
  // A default Fade has duration 0, which StepFade skips, so no old fade can overwrite alphas set
  // in the new level.
  for (Fade& f : fades_) f = Fade{};
  // Clearing took the camera set-up back to its defaults.
  LayoutPortraits();
}

void CinematicWindow::OnScreenResize() {
  UIScreen::OnScreenResize();
  LayoutPortraits();
}

void CinematicWindow::EnablePortrait(Side side, bool on) {
  portraits_[side].enabled = on ? 1 : 0;
  ShowPortraitPart(backgrounds_[side], on);
  ShowPortraitPart(frames_[side], on);
  ShowPortraitPart(names_[side], on);
}

void CinematicWindow::SetActor(Side side, int32_t handle) { portraits_[side].SetActorByHandle(handle); }

void CinematicWindow::SetActorName(Side side, const std::u16string& name) {
  if (names_[side]) names_[side]->SetText(Z_String(name.c_str()));
}

void CinematicWindow::SetBackgroundColor(Side side, const Z_Color& color) {
  if (backgrounds_[side]) backgrounds_[side]->SetColor(color);
}

void CinematicWindow::SetBackgroundAlpha(Side side, float alpha) {
  ReplacePortraitAlpha(backgrounds_[side], alpha);
  ReplacePortraitAlpha(frames_[side], alpha);
}

float CinematicWindow::GetBackgroundAlpha(Side side) const {
  // Turns the stored 0..255 alpha into 0..1, the scale fades work in: 51 gives 0.2.
  return backgrounds_[side] ? float(backgrounds_[side]->color.Alpha()) / 255.0f : 0.0f;
}

void CinematicWindow::SetUnitAlpha(Side side, float alpha) {
  portraits_[side].actorAlpha = alpha;
  if (UILabel* name = names_[side]) {
    Z_Color c = name->textColor;
    c.SetAlpha(alpha);
    name->SetTextColor(c);
  }
}

void CinematicWindow::FadeBackground(Side side, uint32_t durationMs, float alpha) {
  Fade& f = fades_[side == kRight ? kRightBackgroundFade : kLeftBackgroundFade];
  f.start = services.now ? services.now() : lastUpdate_;
  f.duration = durationMs;
  // Starting from the current alpha lets a new fade replace a running one without a jump.
  f.from = GetBackgroundAlpha(side);
  f.to = alpha;
}

void CinematicWindow::FadeUnit(Side side, uint32_t durationMs, float alpha) {
  Fade& f = fades_[side == kRight ? kRightActorFade : kLeftActorFade];
  f.start = services.now ? services.now() : lastUpdate_;
  f.duration = durationMs;
  f.from = portraits_[side].actorAlpha;
  f.to = alpha;
}

void CinematicWindow::SetSide(int32_t side) {
  static constexpr int32_t kBars[2][2] = {{893, 892}, {891, 890}};
  static constexpr int32_t kFrames[2] = {962, 964};
  // Side 1 gives bars 893 and 892 with frame 962; side 2 gives 891 and 890 with 964. Both
  // portraits get the same frame.
  if (side != 1 && side != 2) return;
  for (int32_t i = 0; i < 2; ++i) {
    if (bars_[i]) bars_[i]->SetImageIndex(kBars[side - 1][i]);
    if (frames_[i]) frames_[i]->SetImageIndex(kFrames[side - 1]);
  }
}

void CinematicWindow::StepFade(FadeKind kind, uint32_t now) {
  Fade& f = fades_[kind];
  if (f.duration == 0) return;
  // Unsigned subtraction survives a wrap of the clock. Both times must come from the same clock: a
  // now before the start becomes a huge elapsed time and ends the fade at once.
  const uint32_t elapsed = now - f.start;
  float value;
  // The final step writes the exact target before the fade stops. Before that it is linear: from 0
  // to 1 over 1000 ms, 250 ms in gives 0.25.
  if (f.duration < elapsed) {
    value = f.to;
    f.duration = 0;
  } else {
    value = f.from + float(elapsed) / float(f.duration) * (f.to - f.from);
  }
  const Side side = (kind == kRightBackgroundFade || kind == kRightActorFade) ? kRight : kLeft;
  if (kind == kRightBackgroundFade || kind == kLeftBackgroundFade)
    SetBackgroundAlpha(side, value);
  else
    SetUnitAlpha(side, value);
}

void CinematicWindow::Update(uint32_t now) {
  UIScreen::Update(now);
  lastUpdate_ = now;
  for (int32_t k = 0; k < 4; ++k) StepFade(FadeKind(k), now);
}

bool CinematicWindow::DrawPortrait(Side side, uint32_t time) {
  PortraitView& view = portraits_[side];
  // The view is updated even when nothing is drawn, but the camera is applied only for an enabled
  // portrait with an actor.
  view.Update(time);
  if (!view.enabled || view.Actor() < 0) return false;
  view.Apply();
  if (services.drawActor) services.drawActor(view.Actor(), view.actorAlpha);
  return true;
}
