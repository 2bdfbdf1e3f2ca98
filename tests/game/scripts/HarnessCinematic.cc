// The lockstep harness's cinematic: at 0.5 s the script camera takes the
// view and the cinematic begins with a 0.5 s fade; cinematic mode is entered
// again over 1 s with a wait on the bars; a line is shown and the Sweep path
// flown; when the flight is complete the cinematic ends and fades back in.
// Each step prints its game time, so the two machines' prints compare.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kTimerEvent = 0, kPathCompleted = 56;

void Print(const BattleScriptInterface* s, const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "cinematic %s at %u", what, s->GetGameTime());
  s->Print(text);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) { s->RegisterCountdownGameTimer(1, 0.5f); }

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t, uint32_t) {
  if (type == kTimerEvent) {
    Print(s, "start");
    s->CameraEnable();
    s->CinematicBegin(0.5f, true);
    Print(s, "begun");
    s->CameraEnterCinematicMode(1.0f, true);
    Print(s, "bars");
    s->CinematicTextAddLine(u"The ford", 8, 2000);
    s->CameraFollowPath(u"Sweep", 5);
    s->RegisterCameraPathCompleted();
    return;
  }
  if (type != kPathCompleted) return;
  Print(s, "path completed");
  s->CinematicEnd(0.5f);
  Print(s, "ended");
  s->CinematicFadeInAfterCinematic(0.5f);
  Print(s, "done");
}
