#include "game/GameUnitEffects.h"

#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitTickServices.h"
#include "units/UnitViewServices.h"

namespace {

// The hit-streak values until the game parameters name their fields: plain
// numbers, the same on every machine (they boost damage). The selection
// cheer reads the maximum count from here too.
bool UnitStreakValues(UnitTickServices::StreakValues& v) {
  v.firstWindow = 0.5f;
  v.lastWindow = 4.0f;
  v.minCount = 2;
  v.maxCount = 10;
  v.firstBoost = 1.1f;
  v.lastBoost = 1.5f;
  v.boostDuration = 10.0f;
  v.coolDown = 5.0f;
  v.effectParameterAtMax = 2.0f;
  v.revealAtZero = 2.0f;
  v.revealAtMax = 6.0f;
  return true;
}

// The streak glow's fade-out length (ms) for a living unit.
constexpr float kUnitStreakFadeMs = 1000.0f;

// Effect instance handles are never 0, so 0 stays "none".
uint32_t UnitEffectCreate(int32_t id) {
  if (id < 0) return 0;
  EffectInstance* e = EffectManager::CreateEffect(uint32_t(id));
  return e ? uint32_t(e->GetHandle()) : 0;
}

// A stopped effect lets its live particles play out and is then freed.
void UnitEffectStop(uint32_t effect) {
  if (EffectInstance* e = GetEffectInstanceByHandle(effect)) {
    e->ClearAttachment();
    e->Stop();
    e->SetAutoRelease(true);
  }
}

// The effect follows its unit from the first placement on.
void UnitEffectPlace(uint32_t effect, const Unit& unit, const Z_Vector& position, const Z_Quaternion& orientation) {
  EffectInstance* e = GetEffectInstanceByHandle(effect);
  if (!e) return;
  if (e->GetAttachedUnit() == ObjectHandle(unit.GetHandle())) return;
  e->SetPosition(position);
  e->SetOrientation(orientation);
  e->AttachToObject(ObjectHandle(unit.GetHandle()));
}

// A counted hit grows the glow and ends a fade that was running.
void UnitEffectParameter(uint32_t effect, float value) {
  if (EffectInstance* e = GetEffectInstanceByHandle(effect)) {
    e->SetParameter(value);
    e->SetOpacity(1.0f);
  }
}

void UnitStreakOpacity(uint32_t effect, float opacity) {
  if (EffectInstance* e = GetEffectInstanceByHandle(effect)) e->SetOpacity(opacity);
}

}  // namespace

void InstallGameUnitEffects() {
  UnitTickServices& t = UnitTickServices::Get();
  t.streakValues = UnitStreakValues;
  t.createEffect = UnitEffectCreate;
  t.stopEffect = UnitEffectStop;
  t.placeEffect = UnitEffectPlace;
  t.setEffectParameter = UnitEffectParameter;
  // The fade itself runs with the frames (the opacity below).
  t.fadeEffect = [](uint32_t) {};
  UnitViewServices& v = UnitViewServices::Get();
  v.fadeStreakEffect = UnitStreakOpacity;
  v.streakFadeMs = [] { return kUnitStreakFadeMs; };
}
