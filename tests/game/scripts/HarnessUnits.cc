// The lockstep harness's unit scene: at 1 s a script creates knights of
// player 0 and a thrall and a spider of player 1, hurts, heals, trains and
// morphs them (experience reaches only the hero), hands the thrall to player 0, hides and shows it, gives a
// knight gear and uses it, puts the spider into its egg sac, summons a
// knight, moves one by hand and counts units near the origin; at 4 s the
// state prints again and player 1's units all die; at 6 s the sides' counts
// print. Each line carries its game time, so the two machines' prints compare.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Demo unit types and gear.
constexpr int32_t kKnight = 1, kPaladin = 2, kThrall = 3, kSpider = 13, kHorn = 2;

uint32_t g_units[4] = {kNone, kNone, kNone, kNone};

void PrintUnits(const BattleScriptInterface* s, const char* when) {
  char text[192];
  for (int i = 0; i < 4; ++i) {
    const uint32_t id = g_units[i];
    uint32_t health = 0, type = kNone;
    float experience = 0, x = 0, y = 0, z = 0, w = 0;
    s->UnitGetHealth(id, &health);
    s->UnitGetType(id, &type);
    s->UnitGetExperience(id, &experience);
    s->UnitGetPositionVector(id, &x, &y, &z, &w);
    std::snprintf(text, sizeof text, "unit scene %s: unit %d type %d health %u experience %.3f at %.4f %.4f alive %d",
                  when, i, int(type), health, double(experience), double(x), double(y),
                  s->UnitIsUnitAlive(id) ? 1 : 0);
    s->Print(text);
  }
  uint32_t side0 = 0, side1 = 0, near = 0, knights = 0;
  s->UnitGetTotalUnitsOnSide(0, &side0);
  s->UnitGetTotalUnitsOnSide(1, &side1);
  s->UnitGetNumUnitsOfType(kKnight, 0, &knights);
  // The map has no named waypoints: an unknown name is the origin.
  s->UnitGetNumUnitsNearWaypoint(0, s->GetMapWaypointID(u"Origin", 6), 60.0f, &near);
  std::snprintf(text, sizeof text, "unit scene %s: sides %u %u knights %u near %u egg sac %d gear %d at %u", when,
                side0, side1, knights, near, s->UnitIsUnitInEggSac(g_units[3]) ? 1 : 0,
                s->UnitBattleGearHasBattleGear(g_units[0], kHorn) ? 1 : 0, s->GetGameTime());
  s->Print(text);
}

void UnitScene(BattleScriptInterface* s) {
  s->UnitCreateAtLocation(kKnight, 0, &g_units[0], 20.0f, 40.0f, true, false);
  s->UnitCreateAtLocation(kKnight, 0, &g_units[1], 23.0f, 40.0f, true, false);
  s->UnitCreateAtLocation(kThrall, 1, &g_units[2], 40.0f, 44.0f, true, false);
  s->UnitCreateAtLocation(kSpider, 1, &g_units[3], 44.0f, 44.0f, true, false);
  s->UnitSetHealth(g_units[0], 50);
  s->UnitAddHealth(g_units[1], -10.0f);
  s->UnitAddExperience(g_units[0], 120.0f);
  s->UnitSetExperienceLevel(g_units[1], 2);
  s->UnitMorphUnit(g_units[1], kPaladin, 0);
  // Experience is a hero's: the knight above gains none, the paladin it
  // became gains it and passes its first threshold.
  s->UnitAddExperience(g_units[1], 120.0f);
  s->UnitChangePlayer(g_units[2], 0);
  s->UnitHide(g_units[2], true, false);
  s->UnitHide(g_units[2], false, false);
  s->UnitBattleGearGiveBattleGear(g_units[0], kHorn);
  s->UnitBattleGearActivate(g_units[0], kHorn, false);
  s->UnitSetSpiderInEggSac(g_units[3]);
  s->UnitSetSummoning(g_units[1]);
  s->UnitSetPosition(g_units[0], 24.0f, 44.0f);
  PrintUnits(s, "start");
  s->RegisterCountdownGameTimer(2, 3.0f);
  s->RegisterCountdownGameTimer(3, 5.0f);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) { s->RegisterCountdownGameTimer(1, 1.0f); }

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t) {
  if (type != 0) return;
  if (a == 1) UnitScene(s);
  if (a == 2) {
    PrintUnits(s, "later");
    s->UnitKillAll(1, -1);
  }
  if (a == 3) PrintUnits(s, "done");
}
