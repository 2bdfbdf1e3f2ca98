#include "game/ObjectServiceHooks.h"

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/Z_Input.h"
#include "control/KeyBindings.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectManager.h"
#include "game/GameClock.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/VisualObjectManager.h"
#include "terrain/PushGrid.h"
#include "units/Unit.h"

namespace {

// A battle without a fog grid (no terrain) sees everything.
bool InLineOfSight(int32_t player, float x, float y) {
  const FogOfWar& fog = FogOfWar::Instance();
  return !fog.IsSetUp() || fog.IsPositionInLOS(player, x, y);
}

// A sight-giving object looks from where it stands, as far as its type sees,
// for its owner. It never moves on its own, so its disc is stationary.
void AddSightGiver(Object& object) {
  const ObjectTypeRecord* type = object.GetType();
  FogOfWar& fog = FogOfWar::Instance();
  const float spacing = fog.Spacing();
  const float r = type && type->sightRadius > 0.0f ? type->sightRadius : 0.0f;
  object.sight.stationary = 1;
  object.sight.radius = r;
  object.sight.radiusVertices = spacing > 0.0f ? static_cast<int32_t>((r + spacing * 0.5f) / spacing) : 0;
  object.sight.x = object.position.x;
  object.sight.y = object.position.y;
  fog.AddPlayerObject(object.GetOwner(), &object);
}

void RemoveSightGiver(Object& object) {
  FogOfWar& fog = FogOfWar::Instance();
  fog.RemovePlayerObject(object.GetOwner(), &object);
  fog.ObjectDisableLOS(&object);
}

VisualObject* CreateVisual(Object& object) { return VisualObjectManager::Instance().CreateFor(object); }

void UnlinkVisual(VisualObject& visual) { VisualObjectManager::Instance().UnlinkObject(visual); }

void CameraFocus(float& x, float& y) {
  x = GameCamera::Instance().TargetX();
  y = GameCamera::Instance().TargetY();
}

bool UnitSeen(const Unit& unit) {
  return FogOfWar::Instance().IsUnitInLOS(PlayerManager::GetLocalPlayerIndex(), &unit) && unit.IsInView();
}

bool BuildingSeen(const Building& building) {
  return FogOfWar::Instance().IsBuildingInLOS(PlayerManager::GetLocalPlayerIndex(), &building) && building.IsInView();
}

uint32_t ObjectGameTime() { return GameClock::Instance().gameTime; }

// A collapse gives only a strength: the shake lasts a second and fades out,
// as the shakes of animation events do.
void ShakeForCollapse(float strength) {
  GameCamera::Instance().StartJitter(ObjectServiceHooks::kCollapseShakeSeconds, ObjectServiceHooks::kCollapseShakeMode,
                                     strength, GameClock::Instance().gameTime);
}

// Map objects' sounds are heard as the other world sounds are: full within
// 20 units, gone beyond 40; each at its effect's own volume.
uint32_t PlayObjectSound(int32_t sound, const Z_Vector* at) {
  constexpr float kInner = 20.0f, kOuter = 40.0f;
  if (!at) return GameAudio::PlaySound(sound, -1.0f, 0.0f);
  return GameAudio::PlaySoundAtPosition(sound, *at, 0.0f, -1.0f, kInner, kOuter);
}

}  // namespace

// The key of a key action is held with every modifier its binding asks
// for (either key of a pair will do).
bool ActionKeyHeld(uint32_t action) {
  const KeyBindings::Entry* e = KeyBindings::Active().GetEntry(action);
  bool down = false;
  uint32_t held = 0;
  if (!e || e->key >= 256 || !Z_Input::IsKeyDown(e->key, down, held) || !down) return false;
  for (uint32_t pair : {0x03u, 0x0Cu, 0x30u})
    if ((e->modifierMask & pair) != 0 && (held & pair) == 0) return false;
  return true;
}

// The two key actions that keep a selection while a click picks again.
bool SelectionKeyHeld() {
  return ActionKeyHeld(ObjectServiceHooks::kKeepSelectionActionA) ||
         ActionKeyHeld(ObjectServiceHooks::kKeepSelectionActionB);
}

void ObjectServiceHooks::Install() {
  ObjectServices& s = ObjectServices::Installed();
  s.isInLineOfSight = &InLineOfSight;
  s.addSightGiver = &AddSightGiver;
  s.removeSightGiver = &RemoveSightGiver;
  s.shakeCamera = &ShakeForCollapse;
  s.createVisual = &CreateVisual;
  // The local picking lets go of an object that dies or goes; no command is
  // sent, so nothing simulated changes.
  s.forgetSelection = [](Object& o) { ObjectManager::Instance().ForgetSelection(o); };
  s.unlinkVisual = &UnlinkVisual;
  s.selectionKeyHeld = &SelectionKeyHeld;
  s.carriesTechniqueEffects = [](ObjectHandle h) { return PlaceOfPowerManager::FindAtObject(h) != nullptr; };
  s.playEffect = [](int32_t effect, const Z_Vector& at) { EffectManager::PlayEffectAtPosition(uint32_t(effect), at); };
  s.playSound = &PlayObjectSound;
  s.isSoundPlaying = &GameAudio::IsSoundPlaying;
  s.stopSound = &GameAudio::StopSound;
  PushGrid::Source push;
  push.focus = &CameraFocus;
  push.unitSeen = &UnitSeen;
  push.buildingSeen = &BuildingSeen;
  push.gameTime = &ObjectGameTime;
  PushGrid::SetSource(push);
}
