/*
 * Fills two callback tables at start-up, one with object questions for the order handlers and one
 * with what the selection cheer needs. The object answers share a lookup that treats a dying
 * object as missing, so an order cannot take one as its target. The cheer's entries are thin
 * adapters to the camera, the deferred event queue and the audio, which are reached when a
 * callback runs, not at installation.
 */
#include "game/GameOrderCommands.h"

#include "audio/GameAudio.h"
#include "control/GameCamera.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "game/DeferredEventQueue.h"
#include "game/Object.h"
#include "net/OrderCommandHandlers.h"
#include "scene/HandleLookups.h"
#include "units/SelectionCheer.h"
#include "units/Unit.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitTickServices.h"

namespace {

// Gives null both for a handle that finds nothing and for an object already dying, so callers need
// one test.
const Object* LiveObject(ObjectHandle h) {
  const Object* o = GetObjectByHandle(h);
  return o && !o->IsDying() ? o : nullptr;
}

// The cheer's values until the game parameters and side records name their
// fields: a stand-in with plain numbers, the streak maximum taken from the
// streak values when the battle has them.
bool CheerValues(int32_t, SelectionCheer::Values& v) {
  v.minimumGroupSize = 3;
  v.radius = 12.0f;
  UnitTickServices::StreakValues streak;
  const UnitTickServices& t = UnitTickServices::Get();
  // A missing hook, a failed call and a count that is not positive all fall back to 10: a count of
  // 4 stays 4, a count of 0 becomes 10.
  v.streakMaximum = t.streakValues && t.streakValues(streak) && streak.maxCount > 0 ? streak.maxCount : 10;
  v.minimumGroupVolume = 0.5f;
  v.minimumTypeVolume = 0.5f;
  v.groupShoutThreshold = 6;
  v.typeShoutThresholds[0] = 3;
  v.typeShoutThresholds[1] = 6;
  v.typeShoutThresholds[2] = 10;
  v.delayBase = 200;
  v.delaySpread = 600;
  v.sideShout = -1;
  return true;
}

}  // namespace

void GameOrderCommands::Install() {
  OrderCommandHandlers::ObjectQueries& q = OrderCommandHandlers::Objects();
  q.find = [](ObjectHandle h, float& x, float& y, float& z) {
    const Object* o = LiveObject(h);
    if (!o) return false;
    x = o->position.x;
    y = o->position.y;
    z = o->position.z;
    return true;
  };
  q.unitCanWorkAt = [](const Unit& u, ObjectHandle h) {
    const UnitEconomyServices& e = UnitEconomyServices::Get();
    return e.unitCanWorkAt && e.unitCanWorkAt(u, h);
  };
  // -1 covers a missing, dying or resourceless object; a kind other than 0 comes back as 1.
  q.resourceKind = [](ObjectHandle h) -> int32_t {
    const Object* o = LiveObject(h);
    if (!o || !o->HoldsResource()) return -1;
    return o->IsResourceKind0() ? 0 : 1;
  };
  // The objects a unit uses: their type names a gear to start.
  q.isObjectTarget = [](ObjectHandle h) {
    const Object* o = LiveObject(h);
    const ObjectTypeRecord* t = o ? GetObjectTypeRecord(o->GetTypeId()) : nullptr;
    // Gear 0 counts as a gear to start; only a negative number means none.
    return t && t->useGear >= 0;
  };
  OrderCommandHandlers::Install();

  SelectionCheer::Services& s = SelectionCheer::Get();
  s.selectedUnit = SelectionManager::GetPlayerSelectedUnit;
  s.values = CheerValues;
  s.cameraEye = [](Z_Vector& eye) {
    GameCamera::Instance().GetEyePosition(eye);
    return true;
  };
  s.scheduleUnitAnimation = [](uint32_t due, ObjectHandle unit, int32_t animation, bool once) {
    DeferredEventQueue::Instance().ScheduleUnitAnimation(due, unit, animation, once ? 1 : 0);
  };
  s.schedulePositionedSound = [](uint32_t due, const Z_Vector& at, int32_t sound) {
    // The position is written after scheduling, and only if the queue returned an event to write
    // it to.
    if (DeferredEventQueue::Event* e = DeferredEventQueue::Instance().ScheduleSound(due, sound, 1.0f))
      e->position = Z_Vector{at.x, at.y, at.z, 1.0f};
  };
  s.scheduleSpeech = [](uint32_t due, int32_t event, int32_t unitType, float volume) {
    // Volume and unit type swap places here; int and float convert implicitly, so a mix-up would
    // still compile.
    DeferredEventQueue::Instance().ScheduleSpeech(due, event, volume, unitType);
  };
  s.scheduleSound = [](uint32_t due, int32_t sound, float volume) {
    DeferredEventQueue::Instance().ScheduleSound(due, sound, volume);
  };
  s.playSound = [](int32_t sound, float volume) { GameAudio::PlaySound(sound, volume, 0.0f); };
  s.playSpeech = [](int32_t event, int32_t unitType, float volume) {
    GameAudio::PlaySpeechEvent(event, unitType, false, volume);
  };
}
