/*
 * Answers the animation-event handlers' questions about the battle world and carries out what they
 * ask for. Install puts the functions of the unnamed namespace into a table of hooks, registers
 * the handler groups, then makes the tool script executor the dispatcher of model events. Objects
 * are looked up by handle on each call, so nothing here holds on to a unit or building; a handle
 * that finds nothing gives null, false or no effect. The state kept here is the voice last started
 * for each sound id: the play functions write it, the playing test reads it and Uninstall clears
 * it.
 */
#include "game/AnimationEventServices.h"

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/AnimationEventHooks.h"
#include "effects/EffectEventHandlers.h"
#include "effects/ModelEventHandlers.h"
#include "effects/SoundEventHandlers.h"
#include "effects/ToolScriptExecutor.h"
#include "effects/WorldEventHandlers.h"
#include "game/CombatEventHandlers.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/Object.h"
#include "game/VisualObject.h"
#include "game/WeatherStrikeQueue.h"
#include "game/World.h"
#include "render/Z_AnimationEvent.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

using namespace object_handle;

constexpr int32_t kSoundIds = 417;
constexpr int32_t kRingingStepsGear = 47;
constexpr int32_t kUnitSurface = 0;
// The last voice each sound id was started with by an event: the "is it
// still playing" test of the sound events asks after it.
uint32_t g_lastVoice[kSoundIds] = {};

// Ids outside 0 to 416 are dropped here, which keeps the array access in bounds: sound 417 is
// still handed to the audio code but leaves no voice to ask after. A new start of the same id
// replaces the older voice.
void Remember(int32_t sound, uint32_t voice) {
  if (sound >= 0 && sound < kSoundIds) g_lastVoice[sound] = voice;
}

// The handle's kind picks the lookup, as each kind reaches its model in its own way. Null means
// the kind has no model here, the object is gone, or it has no model now, so callers must test the
// result.
Z_ModelInstance* ModelOf(uint32_t handle) {
  switch (KindOf(handle)) {
    case kUnit:
      if (const Unit* u = GetUnitByHandle(handle)) return u->GetModel();
      return nullptr;
    case kMapObject:
      if (Object* o = GetObjectByHandle(handle)) return o->GetModelInstance();
      return nullptr;
    case kBuilding:
      if (Building* b = GetBuildingByHandle(handle)) return b->GetModelInstance();
      return nullptr;
    case kVisualBuilding: {
      VisualBuilding* v = VisualBuildingManager::Get(handle);
      // HasModel comes first because Model() is used as a reference and has no null to answer
      // with.
      return v && v->HasModel() ? &v->Model() : nullptr;
    }
    case kVisualObject:
      // A visual object reaches its model through the object it holds, and that one may be missing
      // even when the visual object is found.
      if (const VisualObject* v = GetVisualObjectByHandle(handle); v && v->GetObject())
        return v->GetObject()->GetModelInstance();
      return nullptr;
    default: return nullptr;
  }
}

// On false nothing in out has been written. A unit without a unit type still succeeds: its path
// mask is 0 and its blood decals stay as the caller had them.
bool UnitOf(uint32_t handle, AnimationEventUnitView& out) {
  const Unit* u = GetUnitByHandle(handle);
  if (!u) return false;
  out.type = u->typeId;
  out.pathMask = u->unitType ? u->unitType->pathingCategory : 0;
  out.renderTransform = Z_Matrix(u->renderPosition, u->renderOrientation);
  out.effectOverride = u->eventEffectOverride;
  if (u->unitType)
    for (int i = 0; i < 3; ++i) out.bloodDecals[i] = u->unitType->bloodDecals[i];
  // Gear 47 makes its wearer's footsteps ring: the impact row of the unit's
  // own surface, which is 0 for every unit until units carry a surface value
  // (the projectiles' hit tests read them so too).
  out.gearStepImpact = u->HasBattleGear(kRingingStepsGear) ? kUnitSurface : -1;
  return true;
}

// While the flag is set the unit's update keeps its type's looped sound going.
void SetLoopSound(uint32_t handle, bool on) {
  if (Unit* u = GetUnitByHandle(handle)) u->loopedSoundFlag = on ? 1 : 0;
}

bool ObjectTransform(uint32_t handle, Z_Matrix& out) {
  const uint32_t kind = KindOf(handle);
  // Other kinds are turned away before the general lookup, so visual buildings and visual objects
  // get false here although ModelOf knows them.
  if (kind != kUnit && kind != kBuilding && kind != kMapObject) return false;
  const SceneObject* o = FindObjectByHandle(handle);
  if (!o) return false;
  out = Z_Matrix(o->position, o->rotation);
  return true;
}

void PlaySoundAt(int32_t sound, const Z_Vector& at, float minimum, float maximum) {
  Remember(sound, GameAudio::PlaySoundAtPosition(sound, at, 0.0f, -1.0f, minimum, maximum));
}
void PlaySound(int32_t sound) { Remember(sound, GameAudio::PlaySound(sound, -1.0f, 0.0f)); }
// The range test must come before the array is read. A stored voice of 0 means no voice to ask
// after, and the audio code is then not asked. Only the newest voice of the id counts, not earlier
// ones that may still sound.
bool IsSoundIdPlaying(int32_t sound) {
  return sound >= 0 && sound < kSoundIds && g_lastVoice[sound] && GameAudio::IsSoundPlaying(g_lastVoice[sound]);
}
void PlaySpeechAt(int32_t event, int32_t type, const Z_Vector& at) {
  GameAudio::PlaySpeechEventAtPosition(event, type, at, false, -1.0f);
}

bool IsWaterAt(float x, float y) { return World::IsWaterAtStatic(x, y); }

// The ground type of the surface painted under a point: surface id 0 is
// ground type 0, any other the value of its surface type.
int32_t GroundTypeAt(float x, float y) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  // Without a terrain the answer is 0, the same as for surface id 0.
  return terrain ? terrain->GetGroundTypeAt(x, y) : 0;
}

int32_t GroundEffectRow(int32_t unitType, int32_t ground) { return UnitManager::GetGroundEffectRecord(unitType, ground); }

void PlaceGroundDecal(int32_t type, uint32_t time, const Z_Vector& at, float rotation, bool footprint) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle h = pool.CreateByType(time, type);
  // A zero handle from the pool or a failed lookup means no decal is placed, and the caller is not
  // told.
  GroundDecal* d = h ? pool.GetGroundDecal(h) : nullptr;
  if (!d) return;
  d->SetPosition(at);
  d->SetRotation(rotation);
  // Other decals leave here with what CreateByType gave them; the settings below are for
  // footprints alone.
  if (!footprint) return;
  // A footprint is there at once, at its full size.
  if (const GroundDecalTypeRecord* t = GetGroundDecalTypeRecord(type)) {
    d->SetAlpha(t->alpha, t->alphaVariation);
    d->SetEndScaleX(t->endScaleX, 0.0f);
    d->SetEndScaleY(t->endScaleY, 0.0f);
  }
  // Delay and duration both have to be 0, for the fade as well as for the growth: a value left
  // from the type would make the footprint show late or swell into place.
  d->SetFadeInDelay(0, 0);
  d->SetFadeInTime(0, 0);
  d->SetGrowDelay(0, 0);
  d->SetGrowTime(0, 0);
}

bool InLocalSight(const Z_Vector& at) {
  const FogOfWar& fog = FogOfWar::Instance();
  // Until the fog is set up, every point counts as seen.
  return !fog.IsSetUp() || fog.IsPositionInLOS(PlayerManager::GetLocalPlayerIndex(), at.x, at.y);
}
bool UnitInLocalSight(uint32_t handle) {
  const FogOfWar& fog = FogOfWar::Instance();
  const Unit* u = GetUnitByHandle(handle);
  // Unlike a point, a unit that can't be found counts as unseen even when there is no fog.
  return u && (!fog.IsSetUp() || fog.IsUnitInLOS(PlayerManager::GetLocalPlayerIndex(), u));
}

bool OnScreen(const Z_Vector& at) {
  int w = 0, h = 0, x = 0, y = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  Z_Rasterizer::WorldToScreen(at, x, y);
  // The far edges are outside: on a screen 1024 wide, x = 1023 is on it and x = 1024 is not. Only
  // the point itself is tested, not the extent of whatever is shown there.
  return x >= 0 && y >= 0 && x < w && y < h;
}

// The camera that holds the view shakes, on the game clock: the script
// camera while a cinematic films, else the player's.
void ShakeCamera(float duration, int32_t mode, float intensity) {
  ScriptCamera& script = ScriptCamera::Instance();
  if (script.enabled) script.StartJitter(duration, mode, intensity);
  else GameCamera::Instance().StartJitter(duration, mode, intensity, GameClock::Instance().gameTime);
}

// Gives the script camera's target while that camera is enabled, else the player's. The answer is
// true on both paths.
bool CameraTarget(Z_Vector& out) {
  const ScriptCamera& script = ScriptCamera::Instance();
  if (script.enabled) {
    out = script.target;
    return true;
  }
  const GameCamera& camera = GameCamera::Instance();
  // Only x and y are taken from the player's camera; the height is a plain 0, not that of the
  // ground there.
  out = Z_Vector{camera.TargetX(), camera.TargetY(), 0.0f, 1.0f};
  return true;
}

}  // namespace

namespace AnimationEventServices {

void Install() {
  AnimationEventHooks h;
  h.modelOf = ModelOf;
  h.unitOf = UnitOf;
  h.objectTransform = ObjectTransform;
  h.playSoundAt = PlaySoundAt;
  h.playSound = PlaySound;
  h.isSoundIdPlaying = IsSoundIdPlaying;
  h.playSpeechAt = PlaySpeechAt;
  h.setLoopSound = SetLoopSound;
  h.isWaterAt = IsWaterAt;
  h.groundTypeAt = GroundTypeAt;
  h.groundEffectRow = GroundEffectRow;
  h.placeGroundDecal = PlaceGroundDecal;
  h.inLocalSight = InLocalSight;
  h.unitInLocalSight = UnitInLocalSight;
  h.onScreen = OnScreen;
  h.cameraTarget = CameraTarget;
  h.shakeCamera = ShakeCamera;
  h.queueWeatherStrike = [](const Z_Vector& at, uint32_t a, uint32_t b, uint32_t c) {
    WeatherStrikeQueue::Queue(at, a, b, c);
  };
  // The hooks go in before the handlers are registered and before the dispatcher is set, so an
  // event from a model can't reach a handler that has no world to ask.
  AnimationEventHooks::Install(h);

  ModelEventHandlers::Register();
  SoundEventHandlers::Register();
  EffectEventHandlers::Register();
  WorldEventHandlers::Register();
  CombatEventHandlers::Register();
  Z_ModelInstance::SetEventDispatcher(ToolScriptExecutor::Dispatch);
  ToolScriptExecutor::InstallEventOptionHook();
}

// The dispatcher goes first, so models stop sending events before the handlers and the hooks they
// rely on are taken away.
void Uninstall() {
  Z_ModelInstance::SetEventDispatcher(nullptr);
  Z_AnimationEvent::SetPostLoadHook(nullptr);
  ToolScriptExecutor::ClearRegisteredHandlers();
  AnimationEventHooks::Uninstall();
  // Old voice numbers must not outlive the hooks, or after another Install a sound could be judged
  // by a voice from before.
  for (uint32_t& v : g_lastVoice) v = 0;
}

}  // namespace AnimationEventServices
