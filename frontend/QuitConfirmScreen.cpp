/*
 * The quit button starts a fade to black, stops the music, turns input off and queues the shutdown
 * behind a condition on running fades. Back fades to the main menu, and Escape shuts down
 * directly, with neither fade nor queue.
 */
#include "frontend/QuitConfirmScreen.h"

#include "audio/GameAudio.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "ui/FadeQuad.h"
#include "ui/UIWidget.h"

namespace {

void EndProgram(void*) { FrontEndFlow::Shutdown(true); }

}  // namespace

void QuitConfirmScreen::OnShow() {
  UIScreen::OnShow();
  FrontEndFlow::FadeIn();
}

void QuitConfirmScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  if (widget->id == kQuit) {
    FadeQuad::Global().StartFade(0.0f, 0.0f, 0.0f, 1.0f, kFadeMs);
    GameAudio::StopMusic(kMusicFade);
    ScreenManager::DisableAllInput();
    // Comes after StartFade, since the condition asks whether a fade is still running.
    FrontEndFlow::QueueAction(&EndProgram, &FrontEndFlow::NoFadeRunning, FrontEndFlow::kImmediate);
  } else if (widget->id == kBack) {
    FrontEndFlow::FadeTo(FrontEndFlow::kMainMenu);
  }
}

void QuitConfirmScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  FrontEndFlow::Shutdown(true);
  InGameInterface::Shutdown();
}
