#include "effects/EffectVisuals.h"

#include <memory>

#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectEmitter.h"

namespace {

// A fixed pool whose free list is a ring: take from the head, return to the tail.
template <typename T>
class FifoPool {
 public:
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
  void Return(T* t) {
    if (!t || count_ >= capacity_ || Slot(t) < 0) return;
    ring_[(head_ + count_) % capacity_] = t;
    ++count_;
  }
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

}  // namespace

namespace EffectVisuals {

bool Init(const Capacities& c) {
  Shutdown();
  EffectDefinitionCache::Instance().InitPool(c.definitions);
  g_emitters.Allocate(c.emitters);
  g_effects.Allocate(c.effects);
  return true;
}

void Shutdown() {
  for (uint32_t i = 0; i < g_effects.Capacity(); ++i) g_effects.At(i)->Release();
  g_effects.Free();
  g_emitters.Free();
  EffectDefinitionCache::Instance().InitPool(0);
}

Effect* TakeEffect() { return g_effects.Take(); }
void ReturnEffect(Effect* effect) { g_effects.Return(effect); }
int32_t SlotOf(const Effect* effect) { return g_effects.Slot(effect); }
Effect* EffectAt(uint32_t slot) { return g_effects.At(slot); }
uint32_t EffectCapacity() { return g_effects.Capacity(); }
uint32_t FreeEffectCount() { return g_effects.FreeCount(); }

EffectEmitter* TakeEmitter() { return g_emitters.Take(); }
void ReturnEmitter(EffectEmitter* emitter) {
  if (emitter) emitter->Reset();
  g_emitters.Return(emitter);
}
uint32_t FreeEmitterCount() { return g_emitters.FreeCount(); }

}  // namespace EffectVisuals
