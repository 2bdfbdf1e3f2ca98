// The lockstep harness's world scene: at 1 s three soldiers of player 1
// stand in a knock-back band and a damage band of player 0; the humidity is
// sent towards 80 over 10 s, the wind set (its natural change time drawn
// from the weather's generator) and turned, lightning flashed, the sun light
// changed over 10 s and the sky coloured; an effect is played and killed
// (presentation: its id depends on the local detail and is not printed). At
// 3 s and at 12 s the soldiers' health and places and the humidity print
// with their game time, so the two machines' prints compare.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// The demo's thrall, a soldier of player 1's side.
constexpr int32_t kSoldier = 3;
constexpr float kBandX = 40.0f, kBandY = 20.0f;

uint32_t g_soldiers[3] = {kNone, kNone, kNone};

void PrintState(const BattleScriptInterface* s, const char* when) {
  char text[160];
  uint32_t humidity = 0;
  s->WeatherGetHumidity(&humidity);
  std::snprintf(text, sizeof text, "world scene %s: humidity %u at %u", when, humidity, s->GetGameTime());
  s->Print(text);
  for (uint32_t id : g_soldiers) {
    uint32_t health = 0;
    float x = 0, y = 0, z = 0, w = 0;
    s->UnitGetHealth(id, &health);
    s->UnitGetPositionVector(id, &x, &y, &z, &w);
    std::snprintf(text, sizeof text, "world scene %s: soldier health %u at %.4f %.4f", when, health, double(x),
                  double(y));
    s->Print(text);
  }
}

void WorldScene(BattleScriptInterface* s) {
  for (int i = 0; i < 3; ++i)
    s->UnitCreateAtLocation(kSoldier, 1, &g_soldiers[i], kBandX + 1.5f * float(i), kBandY + 1.0f, true, false);
  s->GrowingMagicRadiusCreateKnockbackUnits(0, kBandX, kBandY, 0.0f, 8.0f, 1.0f, 0.0f, 6.0f, false);
  s->GrowingMagicRadiusCreateDamageUnits(0, kBandX, kBandY, 0.0f, 6.0f, 2.0f, 15.0f, false);
  uint32_t effect = kNone;
  s->EffectPlayPosition(0, kBandX, kBandY, 0.0f, &effect);
  s->EffectKillEffect(effect);
  s->WeatherSetDesiredHumidity(80, 10.0f);
  s->WeatherSetWindSpeed(30);
  s->WeatherSetWindDirection(0.0f, 1.0f);
  s->WeatherFlashLightning();
  s->TimeOfDayChangeSunLightOverTime(0.3f, 0.4f, 0.3f, 0.5f, 0.5f, 0.8f, 0.5f, 0.4f, 10000);
  s->SetSkyColor(0.6f, 0.4f, 0.5f);
  PrintState(s, "start");
  s->RegisterCountdownGameTimer(2, 2.0f);
  s->RegisterCountdownGameTimer(3, 11.0f);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) { s->RegisterCountdownGameTimer(1, 1.0f); }

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t) {
  if (type != 0) return;
  if (a == 1) WorldScene(s);
  if (a == 2) PrintState(s, "bands over");
  if (a == 3) PrintState(s, "done");
}
