// The tutorials' and the demo campaign's mission script: one source, built
// once per mission with its number (MISSION_NUMBER). Setup declares the
// mission, shows its line of text and registers a game-time timer ten seconds
// away whose event ends the battle won: a mission's story and record follow
// as after any win. The timer is a registered event, not a wait, because a
// saved game keeps registered events but not a script suspended in a wait;
// a loaded game declares the mission again (Setup does not run on a load).
#include "script/ScriptApi.h"

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

#ifndef MISSION_NUMBER
#error "MISSION_NUMBER names the mission this script is built for"
#endif

namespace {

constexpr float kSecondsToWin = 10.0f;
// The game-time countdown event and the id of the win's timer.
constexpr uint32_t kTimerEvent = 0;
constexpr uint32_t kWinTimer = 1;
// What Save writes: the mission's number, which Load checks.
constexpr uint32_t kSavedMission = MISSION_NUMBER;

const char16_t* LineOf(int mission) {
  switch (mission) {
    case 21: return u"First lesson: move the view over the valley.";
    case 22: return u"Second lesson: choose your soldiers and lead them.";
    case 23: return u"Third lesson: build, gather and train.";
    case 24: return u"The Horde's lesson: the dark side's ways of war.";
    default: return u"Hold the valley a little while and it is yours.";
  }
}

uint32_t LengthOf(const char16_t* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) {
  s->SetMissionType(MISSION_NUMBER);
  const char16_t* line = LineOf(MISSION_NUMBER);
  s->TextMessage(line, LengthOf(line));
  s->RegisterCountdownGameTimer(kWinTimer, kSecondsToWin);
  s->Print("TimedWinMission: waiting to win");
}

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t) {
  if (type != kTimerEvent || a != kWinTimer) return;
  s->Print("TimedWinMission: won");
  s->EndGame(true);
}

MISSION_ENTRY bool Save(const BattleScriptInterface*, ScriptStream stream) {
  return stream.StreamWriteU32(kSavedMission);
}

MISSION_ENTRY bool Load(BattleScriptInterface* s, ScriptStream stream) {
  uint32_t mission = 0;
  if (!stream.StreamReadU32(&mission) || mission != kSavedMission) return false;
  s->SetMissionType(MISSION_NUMBER);
  s->Print("TimedWinMission: loaded, waiting to win");
  return true;
}
