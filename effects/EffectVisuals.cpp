/*
 * Owns the fixed pools that effects, emitters and particles live in, so taking and returning one
 * allocates nothing. Init sizes the pools; before it, and after Shutdown, each Take gives null.
 * Objects leave from the head of a ring and come home at its tail, so the one returned last is the
 * last to be reused. Emitters and particles are reset on their way back, while effects are
 * returned as they are.
 */
#include "effects/EffectVisuals.h"

#include <memory>

#include "effects/Effect.h"
#include "effects/EffectBatchRenderer.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectEmitter.h"
#include "effects/EffectSubEmitter.h"
#include "effects/LightParticle.h"
#include "effects/SpriteParticle.h"
#include "effects/TrailNodeParticle.h"
#include "effects/TrailParticle.h"

namespace {

// A fixed pool whose free list is a ring: take from the head, return to the tail.
template <typename T>
class FifoPool {
 public:
  // Starts with the whole ring free and in slot order. Replacing objects_ destroys the old
  // objects, so pointers from an earlier Allocate are dead after it.
  void Allocate(uint32_t capacity) {
    objects_.reset(capacity ? new T[capacity] : nullptr);
    ring_.reset(capacity ? new T*[capacity] : nullptr);
    capacity_ = capacity;
    head_ = 0;
    count_ = capacity;
    for (uint32_t i = 0; i < capacity; ++i) ring_[i] = &objects_[i];
  }
  void Free() { Allocate(0); }
  T* Take() {
    if (count_ == 0) return nullptr;
    T* t = ring_[head_];
    head_ = (head_ + 1) % capacity_;
    --count_;
    return t;
  }
  // Refuses null, objects of other pools and anything beyond a full ring. The tail is head plus
  // count, wrapped: with capacity 4, head 3 and count 2, ring_[3] and ring_[0] are free and the
  // object goes into ring_[1]. Callers hand an object back once per Take.
  void Return(T* t) {
    if (!t || count_ >= capacity_ || Slot(t) < 0) return;
    ring_[(head_ + count_) % capacity_] = t;
    ++count_;
  }
  // Membership is judged by address alone: a null or foreign pointer gives -1, and the object
  // itself is not read.
  int32_t Slot(const T* t) const {
    if (!t || capacity_ == 0 || t < &objects_[0] || t >= &objects_[0] + capacity_) return -1;
    return int32_t(t - &objects_[0]);
  }
  T* At(uint32_t slot) { return slot < capacity_ ? &objects_[slot] : nullptr; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t FreeCount() const { return count_; }

 private:
  std::unique_ptr<T[]> objects_;
  std::unique_ptr<T*[]> ring_;
  uint32_t capacity_ = 0, head_ = 0, count_ = 0;
};

FifoPool<Effect> g_effects;
FifoPool<EffectEmitter> g_emitters;
FifoPool<EffectSubEmitter> g_subEmitters;
FifoPool<SpriteParticle> g_sprites;
FifoPool<LightParticle> g_lights;
FifoPool<TrailParticle> g_trails;
FifoPool<TrailNodeParticle> g_trailNodes;
uint32_t g_drawable = 0;

}  // namespace

namespace EffectVisuals {

bool Init(const Capacities& c) {
  // A second Init starts afresh, so effects still held from the first one are gone.
  Shutdown();
  EffectDefinitionCache::Instance().InitPool(c.definitions);
  g_emitters.Allocate(c.emitters);
  g_subEmitters.Allocate(c.subEmitters);
  g_sprites.Allocate(c.sprites);
  g_lights.Allocate(c.lights ? c.lights : 1);
  g_trails.Allocate(c.trails);
  g_trailNodes.Allocate(c.trailNodes);
  // Trail nodes are left out of the sum; the defaults give 128 + 1 + 4096 = 4225.
  g_drawable = c.trails + (c.lights ? c.lights : 1) + c.sprites;
  g_effects.Allocate(c.effects);
  // Without a device the buffers are missing and effects run undrawn.
  EffectBatchRenderer::Instance().Init();
  return true;
}

void Shutdown() {
  EffectBatchRenderer::Instance().Shutdown();
  // Runs over every slot, taken or free, so Release must also accept an idle effect. It comes
  // before the frees so that the emitter and particle pools still stand while effects let go of
  // what they hold.
  for (uint32_t i = 0; i < g_effects.Capacity(); ++i) g_effects.At(i)->Release();
  g_effects.Free();
  g_subEmitters.Free();
  g_emitters.Free();
  g_sprites.Free();
  g_lights.Free();
  // Trails first: they hand their nodes back as they go.
  g_trails.Free();
  g_trailNodes.Free();
  g_drawable = 0;
  EffectDefinitionCache::Instance().InitPool(0);
}

Effect* TakeEffect() { return g_effects.Take(); }
void ReturnEffect(Effect* effect) { g_effects.Return(effect); }
int32_t SlotOf(const Effect* effect) { return g_effects.Slot(effect); }
Effect* EffectAt(uint32_t slot) { return g_effects.At(slot); }
uint32_t EffectCapacity() { return g_effects.Capacity(); }
uint32_t FreeEffectCount() { return g_effects.FreeCount(); }

EffectEmitter* TakeEmitter() { return g_emitters.Take(); }
EffectSubEmitter* TakeSubEmitter() { return g_subEmitters.Take(); }

// Null, or an emitter of neither pool, is ignored.
void ReturnEmitter(EffectEmitterBase* emitter) {
  // The pool is told by address: an emitter whose record is gone still goes home.
  if (auto* e = dynamic_cast<EffectEmitter*>(emitter); e && g_emitters.Slot(e) >= 0) {
    e->Reset();
    g_emitters.Return(e);
  } else if (auto* s = dynamic_cast<EffectSubEmitter*>(emitter); s && g_subEmitters.Slot(s) >= 0) {
    s->Reset();
    g_subEmitters.Return(s);
  }
}
uint32_t FreeEmitterCount() { return g_emitters.FreeCount(); }
uint32_t FreeSubEmitterCount() { return g_subEmitters.FreeCount(); }

SpriteParticle* TakeSprite() { return g_sprites.Take(); }
LightParticle* TakeLight() { return g_lights.Take(); }
TrailParticle* TakeTrail() { return g_trails.Take(); }
TrailNodeParticle* TakeTrailNode() { return g_trailNodes.Take(); }

// The kind picks the cast, and the slot test comes before the reset, so a particle from outside
// the pool is left untouched.
void ReturnParticle(EffectParticle* particle) {
  if (!particle) return;
  switch (particle->GetType()) {
    case EffectParticle::kSprite: {
      auto* s = static_cast<SpriteParticle*>(particle);
      if (g_sprites.Slot(s) < 0) return;
      s->ResetParticle();
      g_sprites.Return(s);
      break;
    }
    case EffectParticle::kLight: {
      auto* l = static_cast<LightParticle*>(particle);
      if (g_lights.Slot(l) < 0) return;
      l->ResetParticle();
      g_lights.Return(l);
      break;
    }
    case EffectParticle::kTrail: {
      auto* t = static_cast<TrailParticle*>(particle);
      if (g_trails.Slot(t) < 0) return;
      t->ResetParticle();
      g_trails.Return(t);
      break;
    }
    case EffectParticle::kTrailNode: {
      auto* n = static_cast<TrailNodeParticle*>(particle);
      if (g_trailNodes.Slot(n) < 0) return;
      n->ResetParticle();
      g_trailNodes.Return(n);
      break;
    }
    default: break;
  }
}
uint32_t FreeSpriteCount() { return g_sprites.FreeCount(); }
uint32_t FreeLightCount() { return g_lights.FreeCount(); }
uint32_t FreeTrailCount() { return g_trails.FreeCount(); }
uint32_t FreeTrailNodeCount() { return g_trailNodes.FreeCount(); }
uint32_t DrawableParticleCapacity() { return g_drawable; }

}  // namespace EffectVisuals
