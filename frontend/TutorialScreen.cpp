/*
 * Runs the tutorial menu from stored start times: OnShow resets the animation state, mouse moves
 * set new targets through Hover, and Update steps scales and the text fade towards them. Creation
 * must come first, because it caches the widgets and the resting rectangles that Place scales
 * from. A click hands its button index to StartTutorial, which fills a LocalGameSetup and starts
 * it, while back and escape fade to the single-player screen.
 */
#include "frontend/TutorialScreen.h"

#include "foundation/Z_Color.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/LocalGameSetup.h"
#include "frontend/ScreenManager.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIEffect.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

// Linear from one value to another at rate (of the whole change) per
// millisecond; the elapsed time is a wrap-safe 32-bit difference.
float Step(float from, float to, uint32_t start, uint32_t now, float rate) {
  // Unsigned subtraction survives the clock's wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms,
  // which at rate 0.01 is t = 0.32.
  const float t = float(uint32_t(now - start)) * rate;
  // Returns the target itself, not a rounded sum, so Update's inequality tests turn false and the
  // animation ends.
  if (t >= 1.0f) return to;
  return from + (to - from) * t;
}

}  // namespace

TutorialScreen* TutorialScreen::Instance() {
  return dynamic_cast<TutorialScreen*>(ScreenManager::PeekScreen(F::kTutorials));
}

// Seeded from the clock once, on the first call; later calls continue the same sequence.
Z_Random& TutorialScreen::LocalRandom() {
  static Z_Random random = [] {
    Z_Random r;
    r.Seed(F::Now());
    return r;
  }();
  return random;
}

const char* TutorialScreen::LevelOf(int32_t t) { return t == 3 ? "DS00_Tutorial.ksv" : "LS00_Tutorial.ksv"; }

const char* TutorialScreen::ScriptOf(int32_t t) {
  static const char* const kScripts[kTutorials] = {"Light_Side_Tutorial_1.dll", "Light_Side_Tutorial_2.dll",
                                                   "Light_Side_Tutorial_3.dll", "Dark_Side_Tutorial.dll"};
  return t >= 0 && t < kTutorials ? kScripts[t] : "";
}

bool TutorialScreen::CreateFromDefinition(uint32_t handle) {
  // Drops the cached pointers before anything can fail, so a failed creation leaves them null.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  for (int t = 0; t < kTutorials; ++t) {
    buttons_[t] = GetControlById(kButtons[t]);
    effects_[t] = GetControlById(kEffects[t]);
    // The resting rectangle is read here, before any scaling. Place works from it rather than from
    // the current size, so repeated steps don't add up.
    if (UIWidget* b = buttons_[t]) {
      baseX_[t] = b->position.x;
      baseY_[t] = b->position.y;
      baseW_[t] = b->width;
      baseH_[t] = b->height;
    }
  }
  title_ = dynamic_cast<UILabel*>(GetControlById(kTitle));
  description_ = dynamic_cast<UILabel*>(GetControlById(kDescription));
  return true;
}

void TutorialScreen::Release() {
  UIScreen::Release();
  for (int t = 0; t < kTutorials; ++t) buttons_[t] = effects_[t] = nullptr;
  title_ = description_ = nullptr;
}

void TutorialScreen::Place(int t) {
  UIWidget* b = buttons_[t];
  if (!b) return;
  // Grows about its centre.
  const float w = baseW_[t] * scale_[t], h = baseH_[t] * scale_[t];
  b->SetSize(w, h);
  // Half the growth goes to each side: width 100 at x 50 and scale 1.3 gives width 130 at x 35,
  // with the centre still at 100.
  b->SetPosition(baseX_[t] - (w - baseW_[t]) / 2.0f, baseY_[t] - (h - baseH_[t]) / 2.0f);
}

void TutorialScreen::OnShow() {
  UIScreen::OnShow();
  now_ = F::Now();
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  for (int t = 0; t < kTutorials; ++t) {
    nextEffect_[t] = now_ + uint32_t(LocalRandom().Range(kEffectMinMs, kEffectMaxMs));
    scale_[t] = scaleFrom_[t] = scaleTo_[t] = 1.0f;
    scaleStart_[t] = now_;
    // Puts back a button that was still enlarged when the screen was last left.
    Place(t);
    const bool done = p && p->IsProgressBitSet(kFirstProgressBit + t);
    const int32_t image = t == 3 ? (done ? kEvilDone : kEvilOpen) : (done ? kGoodDone : kGoodOpen);
    if (auto* label = dynamic_cast<UILabel*>(buttons_[t])) label->SetImageIndex(image);
  }
  hovered_ = -1;
  fade_ = fadeFrom_ = fadeTo_ = 0.0f;
  fadeStart_ = now_;
  for (UILabel* l : {title_, description_})
    if (l) l->SetColor(Z_Color(1.0f, 1.0f, 1.0f, 0.0f));
  F::FadeIn();
}

void TutorialScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  now_ = now;
  for (int t = 0; t < kTutorials; ++t) {
    // The signed difference keeps the due test right across a clock wrap, where comparing the two
    // times directly would fail.
    if (int32_t(now - nextEffect_[t]) >= 0) {
      if (auto* e = dynamic_cast<UIEffect*>(effects_[t])) e->RestartEffect();
      nextEffect_[t] = now + uint32_t(LocalRandom().Range(kEffectMinMs, kEffectMaxMs));
    }
    if (scale_[t] != scaleTo_[t]) {
      scale_[t] = Step(scaleFrom_[t], scaleTo_[t], scaleStart_[t], now, kScaleRate);
      Place(t);
    }
  }
  if (fade_ != fadeTo_) {
    fade_ = Step(fadeFrom_, fadeTo_, fadeStart_, now, kFadeRate);
    for (UILabel* l : {title_, description_})
      if (l) l->SetColor(Z_Color(1.0f, 1.0f, 1.0f, fade_));
  }
}

void TutorialScreen::Hover(int32_t t) {
  // Mouse moves over the same button must not restart its animation, or it would never finish
  // while the pointer moves.
  if (t == hovered_) return;
  auto grow = [this](int i, float to) {
    if (i < 0) return;
    // Starts from the present scale, so a change of direction halfway doesn't jump. The rate
    // covers the whole change, so any distance takes 100 ms: leaving at 1.15 shrinks to 1 in that
    // time.
    scaleFrom_[i] = scale_[i];
    scaleTo_[i] = to;
    scaleStart_[i] = now_;
  };
  grow(hovered_, 1.0f);
  // Going straight from one button to another at full opacity runs from 1 to 1, so the texts swap
  // without fading again.
  fadeFrom_ = fade_;
  fadeStart_ = now_;
  // The texts are kept here, so the old words stay readable while they fade out.
  if (t < 0) {
    fadeTo_ = 0.0f;
  } else {
    if (title_) title_->SetTextId(kTitleTexts[t]);
    if (description_) description_->SetTextId(kDescriptionTexts[t]);
    grow(t, kHoverScale);
    fadeTo_ = 1.0f;
  }
  hovered_ = t;
}

void TutorialScreen::OnMouseMove(float x, float y, uint32_t modifiers) {
  UIScreen::OnMouseMove(x, y, modifiers);
  if (!IsInputEnabled()) return;
  int32_t over = -1;
  // The first hit ends the search, so the lowest index wins where buttons overlap.
  for (int t = 0; t < kTutorials && over < 0; ++t)
    if (buttons_[t] && !buttons_[t]->disabled && buttons_[t]->HitTest(x, y)) over = t;
  Hover(over);
}

void TutorialScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  for (int t = 0; t < kTutorials; ++t)
    if (widget->id == kButtons[t]) {
      StartTutorial(t);
      return;
    }
  if (widget->id == kBack) F::FadeTo(kSinglePlayerKind);
}

void TutorialScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  F::FadeTo(kSinglePlayerKind);
}

void TutorialScreen::StartTutorial(int32_t t) {
  if (t < 0 || t >= kTutorials) return;
  // Takes two screens off the stack before the start; everything below uses only t and locals, no
  // screen's members.
  for (int i = 0; i < 2; ++i) UIManager::PopScreen();
  LocalGameSetup setup;
  setup.levelPath = LevelOf(t);
  setup.scriptPath = ScriptOf(t);
  setup.gameType = 0;
  setup.timeLimitMinutes = -1;
  setup.timeLimitOn = 0;
  setup.tournament = 0;
  setup.startingResources = 1;
  setup.fateAcquisition = 1;
  // Slot 0 only; the options the tutorial does not name stay as they were.
  setup.writeSkirmishOptions = false;
  LocalGameSetup::Slot& s = setup.slots[0];
  s.write = true;
  s.occupied = 1;
  s.kind = 3;
  ProfileManager::GetCurrentPlayerName(s.name);
  s.profileIndex = 0;
  s.team = 1;
  s.ready = 1;
  s.side = 1;
  s.randomSide = 0;
  s.colour = 1;
  LocalGameSetup::Start(setup);
}
