#pragma once
#include <cstdint>

class Effect;
class EffectEmitter;
class EffectEmitterBase;
class EffectParticle;
class EffectSubEmitter;
class LightParticle;
class SpriteParticle;
class TrailNodeParticle;
class TrailParticle;

// The effect runtime's pools: effects, emitters, sub-emitters and the
// particle kinds, taken from the head of a free list and returned to its
// tail. Everything is allocated by Init; nothing is allocated while effects
// run.
namespace EffectVisuals {

struct Capacities {
  uint32_t effects = 2048;
  uint32_t definitions = 405;
  uint32_t emitters = 4096;
  uint32_t subEmitters = 512;
  uint32_t sprites = 4096;
  uint32_t trailNodes = 2048;
  uint32_t trails = 128;
  uint32_t lights = 1;  // 0 is raised to 1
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
EffectSubEmitter* TakeSubEmitter();
// Reset and back to the pool that holds it.
void ReturnEmitter(EffectEmitterBase* emitter);
uint32_t FreeEmitterCount();
uint32_t FreeSubEmitterCount();

SpriteParticle* TakeSprite();
LightParticle* TakeLight();
TrailParticle* TakeTrail();
TrailNodeParticle* TakeTrailNode();
// Reset and back to the pool of its kind.
void ReturnParticle(EffectParticle* particle);
uint32_t FreeSpriteCount();
uint32_t FreeLightCount();
uint32_t FreeTrailCount();
uint32_t FreeTrailNodeCount();
// What the draw lists are sized by: every particle kind that can be drawn.
uint32_t DrawableParticleCapacity();

}  // namespace EffectVisuals
