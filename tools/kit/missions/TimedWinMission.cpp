// The tutorials' and the demo campaign's mission script: one source, built
// once per mission with its number (MISSION_NUMBER). Setup declares the
// mission, shows its line of text at the first tick, waits ten seconds of
// game time and ends the battle won: a mission's story and record follow as
// after any win.
#include "script/ScriptApi.h"

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

#ifndef MISSION_NUMBER
#error "MISSION_NUMBER names the mission this script is built for"
#endif

namespace {

constexpr float kSecondsToWin = 10.0f;
constexpr float kFirstTick = 0.0005f;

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
  // Setup runs while the battle loads, before the interface lays out its
  // message lines (which empties them): the line waits for the first tick.
  s->WaitGameTime(kFirstTick);
  const char16_t* line = LineOf(MISSION_NUMBER);
  s->TextMessage(line, LengthOf(line));
  s->Print("TimedWinMission: waiting to win");
  s->WaitGameTime(kSecondsToWin);
  s->Print("TimedWinMission: won");
  s->EndGame(true);
}
