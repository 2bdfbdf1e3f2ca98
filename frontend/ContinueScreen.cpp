/*
 * Reacts to the continue button by playing its sound and recording the press for the front-end
 * flow.
 */
#include "frontend/ContinueScreen.h"

#include "audio/GameAudio.h"
#include "frontend/FrontEndFlow.h"
#include "ui/UIWidget.h"

void ContinueScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget || widget->id != FrontEndFlow::kContinueButton) return;
  // Later clicks stop here, so continuePressTick keeps the first press's time.
  if (FrontEndFlow::continuePressed) return;
  GameAudio::PlaySound(FrontEndFlow::kContinueSound, -1.0f, 0.0f);
  FrontEndFlow::continuePressed = 1;
  FrontEndFlow::continuePressTick = FrontEndFlow::Now();
}
