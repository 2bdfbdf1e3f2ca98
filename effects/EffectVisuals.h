#pragma once
#include <cstdint>

class Effect;
class EffectEmitter;

// The effect runtime's pools: effects and emitters, taken from the head of
// a free list and returned to its tail. Everything is allocated by Init;
// nothing is allocated while effects run.
namespace EffectVisuals {

struct Capacities {
  uint32_t effects = 2048;
  uint32_t definitions = 405;
  uint32_t emitters = 4096;
};

bool Init(const Capacities& capacities = Capacities{});
void Shutdown();

Effect* TakeEffect();
void ReturnEffect(Effect* effect);
// The pool slot of an effect (its handle is the slot + 1), or -1.
int32_t SlotOf(const Effect* effect);
Effect* EffectAt(uint32_t slot);
uint32_t EffectCapacity();
uint32_t FreeEffectCount();

EffectEmitter* TakeEmitter();
void ReturnEmitter(EffectEmitter* emitter);
uint32_t FreeEmitterCount();

}  // namespace EffectVisuals
