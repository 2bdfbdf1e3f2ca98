/*
 * Holds the one application object and turns focus changes of the window into pausing, sound and
 * cursor confinement. OnActivate remembers at focus loss whether the game was already paused, and
 * lifts the pause on return only if it was not. The cursor functions share the cursorClipped flag,
 * so confining or releasing twice has no further effect.
 */
#include "game/Application.h"

#include <string>

#include "audio/GameAudio.h"
#include "audio/SoundDevice.h"
#include "game/Trace.h"
#include "net/GamePause.h"
#include "net/MultiplayerSession.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"

uint8_t Application::activationChanged = 0;

Application& Application::Instance() {
  static Application app;
  return app;
}

Application::Application() = default;

Application::~Application() { Reset(); }

bool Application::Init(void* w) {
  window = w;
  baseFolder = platform::BaseFolder().c_str();
  secondFolder = platform::BaseFolder().c_str();
  return true;
}

void Application::Reset() {
  window = nullptr;
  baseFolder.Clear();
  secondFolder.Clear();
  thirdFolder.Clear();
  state = kStateStartUp;
  active = 0;
  foreground = 0;
  ReleaseCursorClip();
}

void Application::SetState(int32_t newState) {
  trace::State(state, newState);
  state = newState;
}

void Application::OnActivate(bool activated) {
  // RunApplication sets hasFocus itself, so a first activation message changes nothing here.
  if (static_cast<uint8_t>(activated) == hasFocus) return;
  hasFocus = activated ? 1 : 0;
  // Buffers without global focus fall silent while the window is inactive.
  SoundDevice::SetAppActive(activated);
  if (activated) {
    ClipCursorToWindow();
    if (!pausedBeforeDeactivation) {
      GamePause::SetPaused(false);
      GameAudio::ResumeAllSounds(0.5f);
    }
    active = 1;
    foreground = 1;
  } else {
    ReleaseCursorClip();
    // Read before the pause below; otherwise that pause would pass for an earlier one and stay on
    // when focus returns.
    pausedBeforeDeactivation = GamePause::IsPaused() ? 1 : 0;
    if (MultiplayerSession::gameMode == 0) {
      GamePause::SetPaused(true);
      GameAudio::PauseAllSounds(0.5f);
    }
    foreground = 0;
    // With gameMode 0 the pause just made clears active and the message loop waits; an unpaused
    // network game stays active and keeps running frames.
    active = GamePause::IsPaused() ? 0 : 1;
  }
}

void Application::ClipCursorToWindow() {
  if (!window || cursorClipped) return;
  platform::AppWindow::ConfineCursor(true);
  cursorClipped = 1;
}

void Application::ReleaseCursorClip() {
  if (!cursorClipped) return;
  platform::AppWindow::ConfineCursor(false);
  cursorClipped = 0;
}

void Application::ReclipCursor() {
  // Needed first, as ClipCursorToWindow does nothing while the flag is set.
  ReleaseCursorClip();
  ClipCursorToWindow();
}
