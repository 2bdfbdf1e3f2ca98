/*
 * Treats button presses, typed characters, Enter and Escape alike as one step forward, from the
 * first end screen to the last and from there to the program's end.
 */
#include "frontend/ExitScreen.h"

#include "audio/GameAudio.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "ui/FadeQuad.h"

namespace {
void EndProgramFromExit(void*) { FrontEndFlow::Shutdown(true); }
}  // namespace

void ExitScreen::Go() {
  // Input counts only while this screen is the flow's current kind.
  if (FrontEndFlow::CurrentKind() != kind_) return;
  if (kind_ == FrontEndFlow::kExitFirst) {
    FrontEndFlow::FadeTo(FrontEndFlow::kExitLast);
    return;
  }
  if (ending_) return;
  ending_ = true;
  FadeQuad::Global().StartFade(0.0f, 0.0f, 0.0f, 1.0f, FrontEndFlow::kFadeMs);
  GameAudio::StopMusic(2.0f);
  ScreenManager::DisableAllInput();
  // The fade has already begun, so NoFadeRunning holds the action back until the screen is black.
  // An explicit kImmediate mode does not skip the condition.
  FrontEndFlow::QueueAction(&EndProgramFromExit, &FrontEndFlow::NoFadeRunning, FrontEndFlow::kImmediate);
}

void ExitScreen::OnLButtonDown(float x, float y, uint32_t modifiers) {
  UIScreen::OnLButtonDown(x, y, modifiers);
  Go();
}
void ExitScreen::OnRButtonDown(float x, float y, uint32_t modifiers) {
  UIScreen::OnRButtonDown(x, y, modifiers);
  Go();
}
void ExitScreen::OnMButtonDown(float x, float y, uint32_t modifiers) {
  UIScreen::OnMButtonDown(x, y, modifiers);
  Go();
}
void ExitScreen::OnChar(uint32_t character) {
  UIScreen::OnChar(character);
  Go();
}
void ExitScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  Go();
}
void ExitScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Go();
}
