#pragma once
#include <cstdint>

#include "effects/ParticleMotion.h"

class Effect;
class EffectEmitterBase;
class ParticleRecord;
struct EffectDrawRecord;
struct EffectVertex;

// What every particle kind shares: its owners, its motion, whether it is
// dead, its life and its distance from the camera for the back-to-front sort.
// Particles live in fixed pools and in their emitter's list (the links).
class EffectParticle {
 public:
  enum Type : uint32_t { kSprite = 2, kTrailNode = 3, kTrail = 4, kLight = 5 };

  virtual ~EffectParticle() = default;
  virtual uint32_t GetType() const = 0;
  virtual void Update(uint32_t now) = 0;
  virtual void Kill(uint32_t now, uint32_t end, uint32_t linkIndex, bool follow);
  virtual void SpawnLinked(uint32_t now, uint32_t end, uint32_t linkIndex);
  // Drawing: the render state of the particle's call, its geometry written
  // at the batch's counters (indices already offset by first), or, for a
  // model description, the model's record. Kinds without geometry keep the
  // defaults and draw nothing.
  virtual void FillDrawDesc(uint32_t now, EffectDrawRecord& desc);
  virtual void WriteGeometry(EffectVertex* vertices, uint16_t* indices, uint16_t first);
  virtual void WriteModelRecord(EffectDrawRecord& record);
  virtual uint32_t VertexCount() const { return 0; }
  virtual uint32_t IndexCount() const { return 0; }
  virtual uint32_t PrimitiveCount() const { return 0; }
  // The three counts at once: a kind may share the lookups behind them.
  virtual void GeometryCounts(uint32_t& vertices, uint32_t& indices, uint32_t& primitives) const {
    vertices = VertexCount();
    indices = IndexCount();
    primitives = PrimitiveCount();
  }
  // Sprites and lights whose record loops their life never die by age: their
  // emitter kills them when it stops.
  virtual bool LoopsLife() const { return false; }
  // Back to the pooled state: no owners, dead, times zero, motion reset.
  virtual void ResetParticle();

  // The linked record index chosen by a link index: 0..14 pick entry
  // index + 1, anything else (-1 too) entry 0; -1 when the entry names no
  // record of the array of count records.
  static int32_t LinkedRecord(const ParticleRecord& record, uint32_t linkIndex, uint32_t count);

  // The shared state fills the object's first cache line and the motion
  // starts the second; its position comes last, and the kind's own fields
  // follow it on the same line: a draw, visiting particles in distance
  // order, reads the first line, that one and the next two.
  Effect* effect = nullptr;
  EffectEmitterBase* emitter = nullptr;
  // The owning emitter's list.
  EffectParticle* next = nullptr;
  EffectParticle* prev = nullptr;
  bool dead = true;
  uint32_t life = 0;
  uint32_t startTime = 0;
  uint32_t lastUpdateTime = 0;
  float cameraDistance = 0.0f;
  alignas(64) ParticleMotion motion;
};
