// The lockstep harness's dialogue scene: at 1 s a knight of player 0 speaks
// the demo's first line with its talking animation and the other actor
// answers, each waited for (their subtitles stay half a second longer); the
// lines' lengths, the time waited and the end print with their game time, so
// the two machines' prints compare (the lengths are the recordings', with
// sound or without).
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kKnight = 1, kGold = 0, kBlue = 1, kTalk = 5;

void DialogueScene(BattleScriptInterface* s) {
  uint32_t speaker = kNone;
  s->UnitCreateAtLocation(kKnight, 0, &speaker, 20.0f, 40.0f, true, false);
  s->DialogueEnableSpeech();
  s->DialogueEnableSubtitles();
  s->DialogueLoadActor(kGold);
  s->DialogueLoadActor(kBlue);
  const uint32_t start = s->GetGameTime();
  const uint32_t first = s->DialoguePlayLine(kGold, 1, true, 500, speaker, kTalk, 0, true);
  const uint32_t second = s->DialoguePlayLine(kBlue, 1, true, 500, kNone, -1, 0, true);
  char text[128];
  std::snprintf(text, sizeof text, "dialogue scene: lines of %u and %u ms, waited %u ms", first, second,
                s->GetGameTime() - start);
  s->Print(text);
  s->DialogueUnloadAllActors();
  std::snprintf(text, sizeof text, "dialogue scene done at %u", s->GetGameTime());
  s->Print(text);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) { s->RegisterCountdownGameTimer(1, 1.0f); }

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t) {
  if (type == 0 && a == 1) DialogueScene(s);
}
