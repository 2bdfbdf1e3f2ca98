// The lockstep harness's AI scene: at 1 s computer player 2's building goes
// off, it takes a custom profile of aggressiveness 0.9, and the script raises
// an assault party of three knights by player 2's start, aims it at
// buildings, deploys it on player 3's base and orders it onto a knight of
// player 3 it made there; it hears when the party completes that order or
// disbands. Each step prints with its game time, so the two machines' prints
// compare.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kComputer = 2, kOther = 3, kKnight = 1, kFocusBuildings = 2;
constexpr uint32_t kSceneTimer = 1, kTimerEvent = 0, kDisbanded = 77, kCompleted = 84, kAttackUnit = 9;

void Print(const BattleScriptInterface* s, const char* what, uint32_t a, uint32_t b) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %u %u at %u", what, a, b, s->GetGameTime());
  s->Print(text);
}

void AIScene(BattleScriptInterface* s) {
  s->EnableAIBuilding(kComputer, false);
  s->AIUseCustomProfile(kComputer);
  s->AIProfileSetAggressivenessAlpha(kComputer, 0.9f);
  uint32_t party = kNone;
  s->CreateAssaultWarParty(kComputer, party);
  if (party == kNone) return s->Print("AI scene: no war party");
  for (int i = 0; i < 3; ++i) {
    uint32_t knight = kNone;
    s->UnitCreateAtLocation(kKnight, kComputer, &knight, 14.0f + 2.0f * float(i), 36.0f, true, false);
    s->AddUnitToWarParty(kComputer, party, knight);
  }
  uint32_t members = 0, foe = kNone;
  s->AIWarPartyGetNumUnits(kComputer, party, members);
  s->ClearWarPartyAttackFocusList(kComputer, party);
  s->AddWarPartyAttackFocusType(kComputer, party, kFocusBuildings, 0, -1, -1);
  s->DeployWarPartyToPosition(kComputer, party, 48.0f, 32.0f, 0.0f);
  s->UnitCreateAtLocation(kKnight, kOther, &foe, 44.0f, 36.0f, true, false);
  s->AIWarPartyAttackUnit(kComputer, party, foe, true, false, false);
  s->RegisterAIWarPartyDisbanded(kComputer, party);
  s->RegisterAIWarPartyHasCompletedOrder(kComputer, party, kAttackUnit);
  Print(s, "AI scene: party", party, members);
  Print(s, "AI scene: building", s->IsAIBuildingEnabled(kComputer) ? 1u : 0u, 0);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) { s->RegisterCountdownGameTimer(kSceneTimer, 1.0f); }

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t b) {
  if (type == kTimerEvent && a == kSceneTimer) return AIScene(s);
  if (type == kDisbanded) return Print(s, "AI scene: party disbanded", b, a);
  if (type == kCompleted) return Print(s, "AI scene: party completed order", a, b);
}

MISSION_ENTRY bool Save(const BattleScriptInterface*, ScriptStream) { return true; }
MISSION_ENTRY bool Load(BattleScriptInterface*, ScriptStream) { return true; }
