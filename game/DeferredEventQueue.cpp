/*
 * Keeps timed events in a fixed pool of records that move between a free list and a pending list.
 * Scheduling takes the head of the free list, fills the record and leaves it at the tail of the
 * pending list. Update and UpdateSounds walk the pending list, return each due record to the free
 * list and pass a copy to the installed handlers. Init must run before anything can be scheduled,
 * since until then the free list is empty.
 */
#include "game/DeferredEventQueue.h"

#include <new>

#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {
DeferredEventQueue::Handlers gHandlers;
}

// The id stays, because it names the record's place in the pool and Claim searches by it. The due
// time also stays; Begin overwrites it on the next use.
void DeferredEventQueue::Event::Reset() {
  type = kFree;
  unit = object_handle::kNone;
  animation = sound = speechEvent = channel = player = effect = -1;
  volume = 0.0f;
  position.x = position.y = position.z = 0.0f;
  animationOption = 0;
  soundFlag = 1;
}

DeferredEventQueue& DeferredEventQueue::Instance() {
  static DeferredEventQueue queue;
  return queue;
}

DeferredEventQueue::Handlers& DeferredEventQueue::InstalledHandlers() { return gHandlers; }

DeferredEventQueue::DeferredEventQueue() {
  pending_.Init(kRecordCount, 0);
  free_.Init(kRecordCount, 0);
}

DeferredEventQueue::~DeferredEventQueue() { Free(); }

void DeferredEventQueue::Init() {
  // Both lists hold pointers into the old array, so they are emptied before it is replaced. If the
  // allocation fails they stay empty, and scheduling answers null.
  Free();
  records_.reset(new (std::nothrow) Event[kRecordCount]);
  if (!records_) return;
  for (uint32_t i = 0; i < kRecordCount; ++i) {
    records_[i].id = i;
    records_[i].Reset();
    free_.Add(&records_[i]);
  }
}

void DeferredEventQueue::Free() {
  pending_.RemoveAll();
  free_.RemoveAll();
  records_.reset();
}

// Records go back at the tail in pending order, so later scheduling need not hand out ids in
// ascending order.
void DeferredEventQueue::Reset() {
  while (Event* e = pending_.RemoveHead()) {
    e->Reset();
    free_.Add(e);
  }
}

DeferredEventQueue::Event* DeferredEventQueue::Allocate() {
  Event* e = free_.RemoveHead();
  if (e) pending_.Add(e);
  return e;
}

DeferredEventQueue::Event* DeferredEventQueue::Claim(uint32_t id) {
  for (auto* node = free_.Head(); node; node = node->next) {
    if (node->value->id != id) continue;
    // The record is read out before its node is removed, as the node may not be used afterwards.
    Event* e = node->value;
    free_.Remove(node);
    pending_.Add(e);
    return e;
  }
  return nullptr;
}

void DeferredEventQueue::Release(Event* event) {
  auto* node = pending_.FindNode(event);
  // A record that is not pending is ignored, which keeps a second release from putting it on the
  // free list twice.
  if (!node) return;
  pending_.Remove(node);
  event->Reset();
  free_.Add(event);
}

DeferredEventQueue::Event* DeferredEventQueue::Begin(uint32_t due, uint32_t type, uint8_t soundFlag) {
  // The record is already pending when it is returned, with the fields not set here at their Reset
  // values; the Schedule methods then fill in their own.
  Event* e = Allocate();
  if (!e) return nullptr;
  e->dueTime = due;
  e->type = type;
  e->soundFlag = soundFlag;
  return e;
}

DeferredEventQueue::Event* DeferredEventQueue::ScheduleSound(uint32_t due, int32_t sound, float volume) {
  Event* e = Begin(due, kSound, 1);
  if (e) {
    e->sound = sound;
    e->volume = volume;
  }
  return e;
}

DeferredEventQueue::Event* DeferredEventQueue::ScheduleSpeech(uint32_t due, int32_t speechEvent, float volume,
                                                              int32_t channel) {
  Event* e = Begin(due, kSpeech, 1);
  if (e) {
    e->speechEvent = speechEvent;
    e->volume = volume;
    e->channel = channel;
  }
  return e;
}

DeferredEventQueue::Event* DeferredEventQueue::ScheduleUnitAnimation(uint32_t due, ObjectHandle unit,
                                                                     int32_t animation, uint8_t option) {
  Event* e = Begin(due, kUnitAnimation, 0);
  if (e) {
    e->unit = unit;
    e->animation = animation;
    e->animationOption = option;
  }
  return e;
}

DeferredEventQueue::Event* DeferredEventQueue::ScheduleCatapultImpact(uint32_t due, const Z_Vector& position,
                                                                      int32_t player) {
  Event* e = Begin(due, kCatapultImpact, 0);
  if (e) {
    e->position = Z_Vector{position.x, position.y, position.z, 1.0f};
    e->player = player;
  }
  return e;
}

DeferredEventQueue::Event* DeferredEventQueue::ScheduleEffect(uint32_t due, int32_t effect, const Z_Vector& position) {
  Event* e = Begin(due, kEffect, 0);
  if (e) {
    e->effect = effect;
    e->position = Z_Vector{position.x, position.y, position.z, 1.0f};
  }
  return e;
}

void DeferredEventQueue::Fire(Event& e) {
  const Handlers& h = gHandlers;
  switch (e.type) {
    case kSound:
      if (h.playSound) h.playSound(e.sound, e.volume);
      break;
    case kSpeech:
      if (h.playSpeechEvent)
        if (uint32_t sound = h.playSpeechEvent(e.speechEvent, e.channel); sound != 0 && h.setSoundVolume)
          h.setSoundVolume(sound, e.volume);
      break;
    case kUnitAnimation:
      // The handle is looked up when the event fires, not when it was scheduled, so a unit that
      // has died or gone in the meantime drops the event.
      if (const Unit* u = GetUnitByHandle(e.unit); u && !u->IsDeadOrDying() && h.playUnitAnimation)
        h.playUnitAnimation(e.unit, e.animation, e.animationOption);
      break;
    case kCatapultImpact:
      if (h.catapultImpact) h.catapultImpact(e.position, e.player);
      break;
    case kEffect:
      if (h.playEffect) h.playEffect(e.effect, e.position);
      break;
    default:
      break;
  }
}

// With soundsOnly set, due events without the sound flag stay pending in their places for the next
// full update.
void DeferredEventQueue::FireDue(uint32_t gameTime, bool soundsOnly) {
  // A fired event may schedule others (appended at the tail, seen by this
  // walk when due) but never sees itself again: it is released first.
  for (auto* node = pending_.Head(); node;) {
    auto* next = node->next;
    Event* e = node->value;
    if (e->dueTime <= gameTime && (!soundsOnly || e->soundFlag)) {
      // The handlers get a copy because the record is reset and free before they run. With the
      // pool full, an event scheduled by a handler takes this very record.
      Event fired = *e;
      pending_.Remove(node);
      e->Reset();
      free_.Add(e);
      Fire(fired);
      // With A due at 50 and B and C due at 10, a walk at time 20 passes A, fires B, starts again
      // at A, passes it once more and fires C.
      next = pending_.Head();
      // Restart from the head: firing may have released or claimed records.
      // Events already fired are gone, so the walk still ends.
    }
    node = next;
  }
}

void DeferredEventQueue::Update(uint32_t gameTime) { FireDue(gameTime, false); }

void DeferredEventQueue::UpdateSounds(uint32_t gameTime) { FireDue(gameTime, true); }
