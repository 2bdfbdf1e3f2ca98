#include "game/GameUnitModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "game/ObjectManager.h"
#include "game/Trace.h"
#include "render/Z_MeshColorOverride.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ModelRecords.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

namespace {

// The simulation's model of each unit slot, with the animation id it plays
// (-1: none, the unit's animation is one the model lacks).
struct SimModel {
  Z_ModelInstance model;
  int32_t animation = -1;
  uint32_t time = 0;  // the game time the model was last advanced to
  bool created = false;
};

std::unique_ptr<SimModel[]> g_models;

SimModel* SlotOf(const Unit& u) {
  if (!g_models) return nullptr;
  const uint32_t slot = object_handle::SlotOf(u.handle);
  return slot < uint32_t(UnitManager::kSlotCount) ? &g_models[slot] : nullptr;
}

// The unit's simulation model when it is the one built for this unit.
SimModel* Built(const Unit& u) {
  SimModel* s = SlotOf(u);
  return s && s->created && u.GetModel() == &s->model ? s : nullptr;
}

void ApplyScale(Z_ModelInstance& m, const Unit& u) {
  Z_Vector extent{1.0f, 1.0f, 1.0f, 1.0f};
  if (const ModelResourceRecord* r = GetModelResourceRecord(u.unitType->field3); r && r->present)
    extent = Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f};
  m.SetScale(Z_Vector::MultiplyComponents(u.scale, extent), false);
}

void Release(Unit& u) {
  SimModel* s = SlotOf(u);
  if (!s || !s->created || u.GetModel() != &s->model) return;
  s->model.Release();
  s->created = false;
  s->animation = -1;
}

bool Build(Unit& u, int32_t) {
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  if (!context) return true;  // simulated without a model
  if (!g_models) g_models = std::make_unique<SimModel[]>(UnitManager::kSlotCount);
  SimModel* s = SlotOf(u);
  if (!s) return false;
  if (s->created) s->model.Release();
  s->created = false;
  if (!GameUnitModels::InitModel(s->model, u, *context, true)) return false;
  s->created = true;
  s->animation = -1;
  s->time = UnitServices::Now();
  u.SetModel(&s->model);
  return true;
}

// The trace names each animation id the battle's unit models play, once.
bool g_playTraced[100];

void TracePlayed(const Unit& u, int32_t id) {
  if (id < 0 || id >= 100 || g_playTraced[id] || !trace::Enabled()) return;
  g_playTraced[id] = true;
  char text[64];
  std::snprintf(text, sizeof text, "%d first played by a unit of type %d", id, u.GetTypeId());
  trace::Line("unit animation", text);
}

// A new animation starts where the unit asked for it: at the time the model
// was last advanced to (the tick that asked), then runs to this tick's time.
void Advance(Unit& u, uint32_t time, Z_Vector& rootMotion) {
  SimModel* s = Built(u);
  if (!s) return;
  Z_ModelInstance& m = s->model;
  if (u.animationChanged || u.currentAnimation != s->animation) {
    u.animationChanged = 0;
    const int32_t set = u.currentAnimation >= 0 && m.HasAnimationSet(u.currentAnimation) ? u.currentAnimation : -1;
    if (set >= 0) TracePlayed(u, set);
    s->animation = u.currentAnimation;
    if (set >= 0)
      m.PlayAnimationSet(set, s->time, false, false, true);
    else
      m.StopAnimation(false);
  }
  ApplyScale(m, u);
  m.UpdateAnimation(time, false, false, -1);
  s->time = time;
  Z_Quaternion turn;
  Z_Vector offset;
  m.GetRootMotion(offset, turn, true);
  rootMotion = Z_Vector{offset.x, offset.y, offset.z, 1.0f};
}

// A one-shot has played to its end, a looping animation through a cycle. An
// animation the unit asked for but the model has not started yet has not
// ended; one the model lacks has nothing left to play.
bool Ended(const Unit& u) {
  const SimModel* s = Built(u);
  if (!s) return false;
  if (u.animationChanged || u.currentAnimation != s->animation) return false;
  if (s->animation < 0 || !s->model.HasAnimationSet(s->animation)) return true;
  return s->model.IsLooping() ? s->model.HasWrapped() : s->model.IsAnimationAtEnd();
}

bool Stopped(const Unit& u) {
  const SimModel* s = Built(u);
  return s && !u.animationChanged && u.currentAnimation == s->animation && s->model.GetSpeed() == 0.0f;
}

// How far the model's root travels over one cycle of an animation, and the
// cycle's length: the type's walking and running speeds come from them. The
// simulation model plays the cycle with its events off, in four steps (the
// last 1 ms short of the wrap), then forgets it: the unit's own animation
// starts again on the next tick's advance. Model data only, so every machine
// measures alike.
bool Cycle(const Unit& u, int32_t id, float& distance, float& duration) {
  SimModel* s = Built(u);
  if (!s || id < 0 || !s->model.HasAnimationSet(id)) return false;
  Z_ModelInstance& m = s->model;
  const float seconds = m.GetAnimationDuration(id, 0);
  if (!(seconds > 0.0f) || seconds > 3600.0f) return false;
  const uint32_t length = uint32_t(seconds * 1000.0f);
  if (length < 4) return false;
  ApplyScale(m, u);
  m.SetEventsEnabled(false);
  m.PlayAnimationSet(id, 0, false, false, true);
  Z_Vector sum{0.0f, 0.0f, 0.0f, 1.0f};
  for (uint32_t step = 1; step <= 4; ++step) {
    m.UpdateAnimation(step < 4 ? length * step / 4 : length - 1, false, false, -1);
    Z_Vector offset;
    Z_Quaternion turn;
    m.GetRootMotion(offset, turn, true);
    sum = Z_Vector{sum.x + offset.x, sum.y + offset.y, sum.z + offset.z, 1.0f};
  }
  m.SetEventsEnabled(true);
  s->animation = -1;
  distance = std::sqrt(sum.x * sum.x + sum.y * sum.y);
  duration = seconds;
  return true;
}

// The order controller's hold on the model, at game time only: a pause's
// end restarts the running animation now; lying in wait sets it to its start
// and lets it stop at the end of its cycle (no events fire from the jump); a
// resting body's timelines stop. A unit's animation the model has not
// started yet is left to the next tick's advance.
void RestartAnimation(Unit& u) {
  if (SimModel* s = Built(u)) s->model.RestartAnimation(UnitServices::Now(), false);
}
void FinishAnimation(Unit& u) {
  if (SimModel* s = Built(u)) s->model.FinishAnimation(false);
}
void SetAnimationPosition(Unit& u, float position) {
  if (SimModel* s = Built(u)) s->model.SetAnimationPosition(position, false, false);
}
void HoldTimelines(Unit& u, bool hold) {
  if (SimModel* s = Built(u); s && hold) s->model.PauseAnimation(false);
}
// An animation's length in seconds, as the model holds it; none for an id the
// model lacks or a length no animation has.
bool AnimationSeconds(const Unit& u, int32_t id, float& seconds) {
  const SimModel* s = Built(u);
  if (!s || id < 0 || !s->model.HasAnimationSet(id)) return false;
  const float d = s->model.GetAnimationDuration(id, 0);
  if (!(d > 0.0f) || d > 3600.0f) return false;
  seconds = d;
  return true;
}

// The root motion of the model's last advance, scaled, in the unit's frame:
// the point under the model is the unit's position moved by it turned by the
// unit's orientation. Game time only (the simulation model). None without a
// model or for a motion that is not finite.
bool Motion(const Unit& u, Z_Vector& motion) {
  const SimModel* s = Built(u);
  if (!s) return false;
  Z_Vector offset;
  Z_Quaternion turn;
  s->model.GetRootMotion(offset, turn, true);
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) return false;
  motion = Z_Vector{offset.x, offset.y, offset.z, 1.0f};
  return true;
}

// The model's duration factor: the second value of the unit's model-resource
// record, when it is a positive finite number; otherwise none, and each
// caller keeps its own default. A database value, alike on every machine.
bool DurationFactor(const Unit& u, float& factor) {
  if (!u.unitType) return false;
  const ModelResourceRecord* r = GetModelResourceRecord(u.unitType->field3);
  if (!r || !r->present || !std::isfinite(r->durationFactor) || !(r->durationFactor > 0.0f)) return false;
  factor = r->durationFactor;
  return true;
}

// Whether the unit's model holds an animation id: a unit simulated without
// a model plays every id as asked. Model data only, alike on every machine.
bool ModelHoldsAnimation(const Unit& u, int32_t id) {
  const SimModel* s = Built(u);
  return !s || s->model.HasAnimationSet(id);
}

// The trace names each fallback link the battle follows, once.
bool g_fallbackTraced[100];

// The animation record's fallback id; an id without a record ends the chain.
int32_t AnimationFallback(int32_t id) {
  const Table57Record* r = GetAnimationRecord(id);
  const int32_t next = r && r->present ? r->fallbackId : -1;
  if (id >= 0 && id < 100 && !g_fallbackTraced[id] && trace::Enabled()) {
    g_fallbackTraced[id] = true;
    char text[96];
    if (next == -1) std::snprintf(text, sizeof text, "a model without %d has no fallback for it", id);
    else std::snprintf(text, sizeof text, "a model without %d plays %d in its place", id, next);
    trace::Line("unit animation fallback", text);
  }
  return next;
}

}  // namespace

bool GameUnitModels::InitModel(Z_ModelInstance& model, const Unit& unit, Z_RenderContext& context, bool simulation) {
  if (!unit.unitType) return false;
  const uint8_t flags[4] = {0, 0, 0, 0};
  model.SetUseGameRandom(simulation);
  if (!model.Init(unit.unitType->field3, &context, 0, nullptr, flags)) return false;
  model.SetUseGameRandom(simulation);
  model.SetEventsEnabled(simulation);
  model.SetEventOwner(simulation ? unit.handle : Z_ModelInstance::kNoEventOwner);
  // The unit dresses its own copy as it builds it (its draws choose the worn
  // parts); the drawing's copy wears the same.
  if (!simulation) unit.DressModel(model);
  return true;
}

void GameUnitModels::AdoptRestoredUnits() {
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    SimModel* s = Built(u);
    if (!s) continue;
    s->model.SetEventOwner(u.handle);
    // A unit whose animation was cleared without a new one asked for stops
    // the model's at its next advance, as the battle that was saved would.
    const int32_t playing = s->model.GetAnimationSet();
    s->animation = u.currentAnimation == -1 && playing >= 0 ? playing : u.currentAnimation;
  }
}

void GameUnitModels::Install() {
  Unit::SetModelBuilder(&Build);
  Unit::SetModelReleaser(&Release);
  // An id the unit's model lacks plays through the animation records'
  // fallback chain.
  Unit::SetModelAnimationTest(&ModelHoldsAnimation);
  Unit::SetAnimationFallbackSource(&AnimationFallback);
  UnitTickServices::Get().advanceModel = &Advance;
  UnitManagerServices::Get().animationCycle = &Cycle;
  UnitOrderServices& o = UnitOrderServices::Get();
  o.animationEnded = &Ended;
  o.animationStopped = &Stopped;
  o.restartAnimation = &RestartAnimation;
  o.finishAnimation = &FinishAnimation;
  o.setAnimationPosition = &SetAnimationPosition;
  o.holdModelTimelines = &HoldTimelines;
  o.animationSeconds = &AnimationSeconds;
  o.animationMotion = &Motion;
  o.modelDurationFactor = &DurationFactor;
}

void GameUnitModels::ReleaseAll() {
  for (bool& traced : g_fallbackTraced) traced = false;
  for (bool& traced : g_playTraced) traced = false;
  if (!g_models) return;
  for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) {
    SimModel& s = g_models[i];
    if (!s.created) continue;
    if (Unit* u = GetUnitSlotByHandle(uint32_t(i) | (object_handle::kUnit << object_handle::kKindShift));
        u && u->GetModel() == &s.model)
      u->SetModel(nullptr);
    s.model.Release();
    s.created = false;
    s.animation = -1;
  }
}

void GameUnitModels::DescribeLooks(char* out, size_t size) {
  uint32_t models = 0, parts = 0, worn = 0, coloured = 0, boxed = 0, aiming = 0, centred = 0;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    SimModel* s = Built(u);
    if (!s) continue;
    ++models;
    const Z_ModelData* data = s->model.GetModelData();
    const uint32_t count = data ? std::min<uint32_t>(s->model.GetSubModelCount(), uint32_t(data->subModels.size())) : 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t flags = data->subModels[i].head.mask1;
      if (flags & 0x100u) {
        ++parts;
        worn += s->model.IsSubModelVisible(i) ? 1u : 0u;
      }
      if ((flags & 0x40000000u) && s->model.GetSubModel(i)->GetColorOverride(0) &&
          s->model.GetSubModel(i)->GetColorOverride(0)->tint.argb != 0xFFFFFFFFu)
        ++coloured;
    }
    boxed += u.cullHalfExtents.x > 0.0f && u.cullHalfExtents.z > 0.0f ? 1u : 0u;
    aiming += u.aimHeight > 0.0f ? 1u : 0u;
    centred += u.modelCentre.z > u.position.z ? 1u : 0u;
  }
  std::snprintf(out, size,
                "%u models, %u of %u optional parts worn, %u team-coloured parts, %u culled by their box, "
                "%u aimed at above their feet, %u centred above them",
                models, worn, parts, coloured, boxed, aiming, centred);
}

uint32_t GameUnitModels::LiveCount() {
  uint32_t n = 0;
  if (g_models)
    for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) n += g_models[i].created ? 1u : 0u;
  return n;
}
