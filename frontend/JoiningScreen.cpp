/*
 * Runs the wait between choosing a network game and entering its staging room. OnShow starts the
 * session and registers OnSessionEvent, which records the outcome in connected or in the status
 * text. Update polls that flag and, once the minimum time has passed, queues FinishJoin behind the
 * closing animation; FinishJoin then fades over to the next screen. Cancel is the other way out.
 * The static flags finished and cancelled keep Update from starting the handover twice or after a
 * cancel.
 */
#include "frontend/JoiningScreen.h"

#include <cstdio>

#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/NetworkGameScreen.h"
#include "frontend/ScreenManager.h"
#include "net/MultiplayerSession.h"
#include "ui/UIButton.h"
#include "ui/UIEffect.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

uint32_t FlowClock() { return F::Now(); }

void Trace(const char* what, const char* text) {
  if (F::services.trace) F::services.trace(what, text);
}

}  // namespace

uint8_t JoiningScreen::finished = 0;
uint8_t JoiningScreen::cancelled = 0;
uint32_t (*JoiningScreen::clock)() = &FlowClock;

// Null when no screen of this kind is found or when it is of another class.
JoiningScreen* JoiningScreen::Instance() {
  return dynamic_cast<JoiningScreen*>(ScreenManager::PeekScreen(kKind));
}

void JoiningScreen::SetEffects(bool on) {
  for (int32_t id : kEffects)
    if (auto* effect = dynamic_cast<UIEffect*>(GetControlById(id))) {
      if (on) effect->RestartEffect();
      else effect->StopEffect();
    }
}

void JoiningScreen::SetButtonText(uint32_t id) {
  Z_String text;
  FrontEndLooks::GetScreenText(this, id, text);
  if (auto* button = dynamic_cast<UIButton*>(GetControlById(kCancel))) button->SetText(text);
}

void JoiningScreen::SetStatusText(uint32_t id) {
  Z_String text;
  FrontEndLooks::GetScreenText(this, id, text);
  if (auto* label = dynamic_cast<UILabel*>(GetControlById(kStatus))) label->SetText(text);
}

void JoiningScreen::OnShow() {
  UIScreen::OnShow();
  SetEffects(true);
  MultiplayerSession::gameMode = kLocalNetworkGame;
  // The command-line mark is used once: clearing it here makes a later join from the browser count
  // as a local-network game again.
  if (NetworkGameScreen::commandLineStart) {
    NetworkGameScreen::commandLineStart = 0;
    MultiplayerSession::gameMode = kCommandLineGame;
  }
  MultiplayerSession::SetEventHandler(&OnSessionEvent, this);
  // The session is a client here: it starts waiting for the host whose
  // address the browser stored.
  MultiplayerSession::BeginGame();
  connected = 0;
  finished = 0;
  cancelled = 0;
  if (UIWidget* cancel = GetControlById(kCancel)) cancel->Enable();
  SetButtonText(kCancelText);
  SetStatusText(kWaitingText);
  // The minimum time is measured from this moment, on the same clock that Update reads.
  shownAt = clock ? clock() : 0;
}

void JoiningScreen::OnSessionEvent(int32_t type, int32_t a, int32_t b, void* user) {
  char line[80];
  std::snprintf(line, sizeof line, "notice kind %d player %d text %d", type, a, b);
  Trace("session", line);
  auto* screen = static_cast<JoiningScreen*>(user);
  if (!screen) return;
  if (type == MultiplayerSession::kJoined) {
    screen->connected = 1;
  } else if (type == MultiplayerSession::kJoinFailed) {
    // For a failed join, b carries the text id of the reason; a negative one becomes 0 rather than
    // wrapping to a huge id. connected stays 0, so Update keeps the dialog up until the player
    // leaves.
    screen->SetStatusText(b < 0 ? 0u : uint32_t(b));
    screen->SetButtonText(kBackText);
  }
}

void JoiningScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  if (!connected || finished || cancelled) return;
  // An unsigned difference: a frame time that wrapped past 2^32 still waits.
  const uint32_t frameTime = clock ? clock() : now;
  // The wait must be exceeded: 750 ms still waits and 751 goes on. Shown at 4294967000 with the
  // clock now at 455, the difference is 296 + 455 = 751.
  if (uint32_t(frameTime - shownAt) <= kMinimumShowMs) return;
  if (UIWidget* cancel = GetControlById(kCancel)) cancel->Disable();
  // The closing part of the timeline: what lies after its third mark.
  RewindTimeline();
  for (int i = 0; i < 3; ++i) SkipToNextTimedEntry();
  PlayTimeline();
  // FinishJoin waits for the timeline to stop. Setting finished right after queueing it keeps the
  // next update from queueing a second one.
  F::QueueAction(&FinishJoin, &F::TimelineStopped, F::kDerive, this);
  finished = 1;
}

void JoiningScreen::StopEffects(void* screen) {
  if (auto* s = static_cast<JoiningScreen*>(screen)) s->SetEffects(false);
}

void JoiningScreen::FinishJoin(void* screen) {
  if (NetworkGameScreen* browser = NetworkGameScreen::Instance()) browser->joined = 1;
  MultiplayerSession::ClearEventHandler();
  finished = 1;
  F::FadeTo(kStagingKind);
  F::Payload leave;
  // Leaving and stopping the effects both wait for the fade to end, so the dialog stays alive and
  // animated beneath it.
  leave.condition = &F::NoFadeRunning;
  F::QueueScreenMessage(leave, F::kLeaveKind, F::kDerive);
  F::QueueAction(&StopEffects, &F::NoFadeRunning, F::kDerive, screen);
}

void JoiningScreen::Cancel() {
  // Set first, so an update that still runs while the screen closes cannot begin the handover,
  // even if the session has already joined.
  cancelled = 1;
  F::CloseCurrentScreen();
  F::QueueAction(&StopEffects, &F::NoFadeRunning, F::kDerive, this);
  if (NetworkGameScreen* browser = NetworkGameScreen::Instance()) browser->joining = 0;
  // A fresh client session for the next join; no game begins here.
  MultiplayerSession::SetMode(2, true, false);
  MultiplayerSession::ClearEventHandler();
}

void JoiningScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind == kEventButtonClicked && widget && widget->id == kCancel) Cancel();
}
