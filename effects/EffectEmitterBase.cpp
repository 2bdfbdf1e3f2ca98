/*
 * Runs an emitter's spawn clock and keeps its list of live particles. Start puts the clock at the
 * first key that spawns; each Update then ages the particles, decides how far spawning may run and
 * spawns for the times that have come due. Spawn chooses a record and takes an object from a pool,
 * and Place gives it position, orientation and velocity from the spawn keys. The clock
 * nextSpawnTime_ moves first and spinAngle_ is then integrated up to it. Start scales key times by
 * life_, so life_ has to be set before it.
 */
#include "effects/EffectEmitterBase.h"

#include <cmath>
#include <cstring>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectParticle.h"
#include "effects/EffectRandom.h"
#include "effects/EffectSubEmitter.h"
#include "effects/EffectSystem.h"
#include "effects/EffectTime.h"
#include "effects/EffectVisuals.h"
#include "effects/EmitterRecord.h"
#include "effects/LightParticle.h"
#include "effects/LightRecord.h"
#include "effects/SpriteParticle.h"
#include "effects/TrailParticle.h"
#include "effects/SpriteRecord.h"
#include "effects/SubEmitterRecord.h"
#include "effects/TrailRecord.h"

using EffectTime::After;
using EffectTime::ToTicks;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Z_Vector::DistanceSquared's own sums, inline: every live particle's sort
// key is one.
inline float DistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// A static key, so that SpawnKeysAt has something to return by reference when there is no record
// or no current key.
const SpawnKey& DefaultSpawnKey() {
  static const SpawnKey key;
  return key;
}

void Turn(Z_Vector& v, const Z_Vector& axis, float angle) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(axis, q, angle);
  Z_Quaternion::RotateVector(q, v);
}

// With blend false b is ignored, so callers may pass 0 for a next key that does not exist.
// Blending 2 and 6 at g 0.25 gives 3.
float Blend(float a, float b, float g, bool blend) { return blend ? a + g * (b - a) : a; }

}  // namespace

int32_t EffectEmitterBase::GetKind() const {
  const EmitterRecordBase* r = GetRecord();
  return r ? r->particleKind : -1;
}

float EffectEmitterBase::LifeFraction(uint32_t time) const { return EffectTime::Fraction(time, startTime_, life_); }

// When the defaults are returned, next stays null and g stays 0, so callers must test next before
// they read it.
const SpawnKey& EffectEmitterBase::SpawnKeysAt(uint32_t time, const SpawnKey** next, float* g) const {
  *next = nullptr;
  *g = 0.0f;
  const EmitterRecordBase* record = GetRecord();
  if (!record) return DefaultSpawnKey();
  void* kp = nullptr;
  void* np = nullptr;
  const float f = const_cast<Z_KeyTrack&>(record->spawnKeys.track).EvaluatePair(LifeFraction(time), &kp, &np);
  // Before the first key there is no current key: the key defaults stand in.
  if (!kp) return DefaultSpawnKey();
  // If the track names the same key twice there is nothing to blend towards, and next stays null.
  if (np != kp) *next = static_cast<const SpawnKey*>(np);
  *g = f;
  return *static_cast<const SpawnKey*>(kp);
}

void EffectEmitterBase::GetEffectPosition(Z_Vector& out) const {
  out = effect_ ? effect_->position : Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
}

void EffectEmitterBase::GetEffectOrientation(Z_Quaternion& out) const {
  if (effect_)
    out = effect_->orientation;
  else
    out = Z_Quaternion{1.0f, 0.0f, 0.0f, 0.0f};
}

// Adds at the tail, so the list runs in the order of spawning.
void EffectEmitterBase::Append(EffectParticle* p) {
  p->prev = last_;
  p->next = nullptr;
  if (last_)
    last_->next = p;
  else
    first_ = p;
  last_ = p;
  ++particleCount_;
}

// The particle must be in this emitter's list, since the count drops regardless. Its links are
// cleared, so a loop over the list has to read next before calling this.
void EffectEmitterBase::Unlink(EffectParticle* p) {
  if (p->prev)
    p->prev->next = p->next;
  else
    first_ = p->next;
  if (p->next)
    p->next->prev = p->prev;
  else
    last_ = p->prev;
  p->next = p->prev = nullptr;
  --particleCount_;
}

// Unlink moves first_ on, which ends the loop. Particles go back without a Kill here, unlike in
// Clear.
void EffectEmitterBase::ResetBase() {
  while (first_) {
    EffectParticle* p = first_;
    Unlink(p);
    EffectVisuals::ReturnParticle(p);
  }
  effect_ = nullptr;
  spawning_ = 0;
  finished_ = 1;
  life_ = 1;
  startTime_ = stopTime_ = lastUpdateTime_ = nextSpawnTime_ = 0;
  spinAngle_ = 0.0f;
  choiceCounter_ = spacingCounter_ = spawnCount_ = 0;
  localOffset_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  localOrientation_ = Z_Quaternion{};
  for (uint32_t& c : frameCounters_) c = 0;
}

// startTime_ has to be set before ComputeFirstSpawn, which adds to it. frameCounters_ are not
// cleared here, only in ResetBase, so sprite start frames carry on over a restart.
void EffectEmitterBase::Start(uint32_t time) {
  finished_ = 0;
  choiceCounter_ = 0;
  spacingCounter_ = 0;
  spawning_ = 1;
  spawnCount_ = 0;
  startTime_ = lastUpdateTime_ = time;
  ComputeFirstSpawn();
  spinAngle_ = 0.0f;
}

// Looks for the first key with spawnOn set. With a life of 2000 and that key at 0.25, the first
// spawn is due 500 ticks after the start. Without such a key f stays 1 and the clock stands at the
// end of the life.
void EffectEmitterBase::ComputeFirstSpawn() {
  float f = 1.0f;
  const EmitterRecordBase* record = GetRecord();
  if (record) {
    for (uint32_t i = 0; i < record->spawnKeys.count; ++i) {
      if (record->spawnKeys.keys[i].spawnOn) {
        f = record->spawnKeys.keys[i].time;
        break;
      }
    }
  }
  nextSpawnTime_ = startTime_ + ToTicks(float(life_) * f);
}

// Advances the clock by the interval of the key at the present nextSpawnTime_, not at the current
// time, so late updates still space the births correctly. The effect's scale multiplies the
// interval, and a result of 0 becomes 1 so that the clock moves.
void EffectEmitterBase::ComputeNextSpawn() {
  const EmitterRecordBase* record = GetRecord();
  if (!record) return;
  Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record->spawnKeys.track);
  void* kp = nullptr;
  void* np = nullptr;
  const float g = track.EvaluatePair(LifeFraction(nextSpawnTime_), &kp, &np);
  // Before the first key the track has no current key: the first key's
  // interval still applies, so the clock never stalls there.
  const SpawnKey* k = static_cast<const SpawnKey*>(kp);
  if (!k && record->spawnKeys.count) k = &record->spawnKeys.keys[0];
  if (!k) return;
  const SpawnKey* n = static_cast<const SpawnKey*>(np);
  const float scale = effect_ ? effect_->GetSpawnIntervalScale() : 1.0f;
  if (kp && k->interpolate && n && n != k) {
    const float blended = float(k->spawnInterval) + (float(n->spawnInterval) - float(k->spawnInterval)) * g;
    uint32_t interval = ToTicks(blended * scale);
    nextSpawnTime_ += interval ? interval : 1;
    // The step may have landed in a key that does not spawn. Find places the track there and Next
    // walks on from it to the next key with spawnOn, or to the end of the life. With a life of
    // 1000 and that key at 0.8, the clock moves to 800 after the start.
    const SpawnKey* now = static_cast<const SpawnKey*>(track.Find(LifeFraction(nextSpawnTime_)));
    if (now && !now->spawnOn) {
      const SpawnKey* on = static_cast<const SpawnKey*>(track.Next());
      while (on && !on->spawnOn) on = static_cast<const SpawnKey*>(track.Next());
      nextSpawnTime_ = on ? startTime_ + ToTicks(float(life_) * on->time) : startTime_ + life_;
    }
    return;
  }
  const uint32_t interval = ToTicks(float(k->spawnInterval) * scale);
  nextSpawnTime_ += interval ? interval : 1;
}

// Adds up the spin between two times by walking the key segments. Parameter 5 is a speed in turns
// per second; the angle is in radians. Call it after the clock has been advanced, because
// nextSpawnTime_ is the end of the range.
void EffectEmitterBase::UpdateSpin(uint32_t from) {
  const EmitterRecordBase* record = GetRecord();
  if (!IsTopLevel() || !record || record->GetSpinMode() == 0 || record->spawnKeys.count == 0) return;
  if (!After(nextSpawnTime_, from)) return;
  // Segment by segment between key times, from the given time to the next spawn.
  const Z_KeyTrack::Node* node = record->spawnKeys.track.First();
  const float life = float(life_ ? life_ : 1u);
  // Signed differences from the start, so a time before it gives a negative t and not a huge one.
  double t = double(int32_t(from - startTime_));
  const double end = double(int32_t(nextSpawnTime_ - startTime_));
  double angle = spinAngle_;
  while (node && t < end) {
    const Z_KeyTrack::Node* after = node->next;
    const double keyEnd = after ? double(after->time) * life : end;
    // This segment ended before t, or has no length; go on to the next key without adding
    // anything.
    if (keyEnd <= t) {
      node = after;
      continue;
    }
    const double segmentEnd = keyEnd < end ? keyEnd : end;
    const SpawnKey& k = *static_cast<const SpawnKey*>(node->value);
    const double keyStart = double(node->time) * life;
    if (t >= keyStart) {
      if (k.interpolate && after) {
        const SpawnKey& n = *static_cast<const SpawnKey*>(after->value);
        const double span = keyEnd - keyStart;
        auto speedAt = [&](double x) {
          const double f = span > 0.0 ? (x - keyStart) / span : 0.0;
          return double(k.Parameter(5)) + (double(n.Parameter(5)) - double(k.Parameter(5))) * f;
        };
        // The speed changes linearly across the segment, so the mean of its two end speeds times
        // the duration is exact. From 1 to 3 turns per second over 500 ms gives 2 * 0.5 = 1 turn.
        angle += (speedAt(t) + speedAt(segmentEnd)) * 0.5 * (segmentEnd - t) * 0.001 * kTwoPi;
      } else {
        // Constant speed: the factor is two pi over 1000, taking turns per second and milliseconds
        // to radians. Half a turn per second for 1000 ms adds about 3.14.
        angle += double(k.Parameter(5)) * (segmentEnd - t) * 0.006283186;
      }
    }
    t = segmentEnd;
    if (t >= keyEnd) node = after;
  }
  // fmod keeps the sign, so a backward spin needs one turn added.
  spinAngle_ = float(std::fmod(angle, double(kTwoPi)));
  if (spinAngle_ < 0.0f) spinAngle_ += kTwoPi;
  // Adding a turn to a tiny negative angle can round up to a full turn, and a NaN fails both
  // comparisons. Either becomes 0, which keeps the angle in the range from 0 up to, but not
  // including, a full turn.
  if (!(spinAngle_ >= 0.0f && spinAngle_ < kTwoPi)) spinAngle_ = 0.0f;
}

// choice receives the slot in the key, while the result is the record index stored in that slot.
// Spawn needs both: the index for the record, the slot for its frame counter.
int32_t EffectEmitterBase::ChooseParticleRecord(uint32_t time, int32_t& choice) {
  choice = -1;
  const EmitterRecordBase* record = GetRecord();
  const EffectDefinition* def = effect_ ? effect_->GetDefinition() : nullptr;
  if (!record || !def) return -1;
  Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record->spawnKeys.track);
  const SpawnKey* key = static_cast<const SpawnKey*>(track.Find(LifeFraction(time)));
  // Before the first key there is no choice and so no spawn, although ComputeNextSpawn still moves
  // the clock there.
  if (!key || key->choiceCount == 0) return -1;
  // The count is capped at the size of the key's records array before it is used as an index
  // bound.
  const uint32_t count = key->choiceCount < SpawnKey::kMaxChoices ? key->choiceCount : SpawnKey::kMaxChoices;
  uint32_t at = 0;
  if (count > 1) {
    if (key->randomChoice) {
      at = EffectRandomInt(count - 1);
    } else {
      // The counter is shared by all keys, so it may be past the end when a key with fewer choices
      // becomes current. Three choices are taken as 0, 1, 2, 0.
      if (choiceCounter_ >= count) choiceCounter_ = 0;
      at = choiceCounter_++;
    }
  }
  choice = int32_t(at);
  const int32_t index = key->records[at];
  uint32_t size = 0;
  switch (record->particleKind) {
    case EmitterRecordBase::kSprites: size = def->spriteCount; break;
    case EmitterRecordBase::kTrails: size = def->trailCount; break;
    case EmitterRecordBase::kLights: size = def->lightCount; break;
    case EmitterRecordBase::kSubEmitters: size = def->subEmitterCount; break;
    default: return -1;
  }
  // Indices from the file that name no record mean none.
  if (index < 0 || uint32_t(index) >= size) return -1;
  return index;
}

// The offset is in the emitter's own frame; Place turns it. parameter3 selects the shape, unless
// parameter4 is 1, which forces a disc with parameter 15 as its radius. Even spacing advances
// spacingCounter_, so call this once per birth.
void EffectEmitterBase::GetShapeOffset(uint32_t time, Z_Vector& out) {
  const SpawnKey* n = nullptr;
  float g = 0.0f;
  const SpawnKey& k = SpawnKeysAt(time, &n, &g);
  const bool blending = k.interpolate && n;
  // The shape decides which parameters count, so sizes are blended only towards a key of the same
  // shape.
  const bool sameShape = blending && n->parameter3 == k.parameter3;
  auto P = [&](int p, bool blend) { return Blend(k.Parameter(p), n ? n->Parameter(p) : 0.0f, g, blend); };
  auto R = [](float x) { return EffectRandomFloatCentered(x); };
  auto U = [](float x) { return EffectRandomFloat(x); };
  const EmitterRecordBase* record = GetRecord();
  const uint32_t maxLive = record ? record->maxLiveParticles : 0;
  const bool edge = k.spawnFlags[0] != 0;
  const bool even = k.spawnFlags[1] != 0;
  // Hands out 0 to maxLive - 1 and starts over, so evenly spaced places repeat after maxLive
  // births.
  auto nextSpacing = [&]() {
    const uint32_t c = spacingCounter_;
    spacingCounter_ = maxLive ? (spacingCounter_ + 1) % maxLive : 0;
    return c;
  };
  auto disc = [&](float r) {
    // The point starts on the z axis and is turned about y, so the disc lies in the xz plane. With
    // even spacing on the edge and maxLive 4, the angles are 0, a quarter, a half and three
    // quarters of a turn.
    Z_Vector v{0.0f, 0.0f, edge ? r : U(r), 1.0f};
    float angle;
    // Even spacing needs a count to divide the turn by; without one the angle is random.
    if (edge && even && maxLive > 0)
      angle = float(nextSpacing()) / float(maxLive) * kTwoPi;
    else
      angle = U(kTwoPi);
    Turn(v, kAxisY, angle);
    return v;
  };
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  if (k.parameter4 == 1) {
    out = disc(P(15, blending && n->parameter4 == 1));
    return;
  }
  switch (k.parameter3) {
    case 1: {
      // Even spacing includes both ends of the line, hence the division by maxLive - 1 and the
      // need for more than one. A length of 10 with maxLive 5 gives x of -5, -2.5, 0, 2.5 and 5.
      const float l = P(6, sameShape);
      if (even && maxLive > 1)
        out.x = l * float(nextSpacing()) / float(maxLive - 1) - l / 2.0f;
      else
        out.x = R(l);
      break;
    }
    case 2: out = disc(P(7, sameShape)); break;
    case 3: {
      const float w = P(9, sameShape), h = P(10, sameShape);
      out.x = R(w);
      out.z = R(h);
      // Moves the point to one of the four sides: the draw picks the axis, and copysign keeps the
      // sign already drawn, which picks the side.
      if (edge) {
        if (U(1.0f) < 0.5f)
          out.x = std::copysign(w / 2.0f, out.x);
        else
          out.z = std::copysign(h / 2.0f, out.z);
      }
      break;
    }
    case 4: {
      const float r = P(7, sameShape);
      Z_Vector d{R(2.0f), R(2.0f), R(2.0f), 1.0f};
      d.Normalize();
      const float len = edge ? r : U(r);
      out = Z_Vector{d.x * len, d.y * len, d.z * len, 1.0f};
      break;
    }
    case 5: {
      const float w = P(9, sameShape), h = P(10, sameShape), d = P(11, sameShape);
      out = Z_Vector{R(w), R(h), R(d), 1.0f};
      if (edge) {
        // One draw chooses the axis to push out to a face, in near equal thirds; the sign already
        // drawn picks which of the two faces.
        const float u = U(1.0f);
        if (u < 0.33f)
          out.x = std::copysign(w / 2.0f, out.x);
        else if (u < 0.66f)
          out.y = std::copysign(h / 2.0f, out.y);
        else
          out.z = std::copysign(d / 2.0f, out.z);
      }
      break;
    }
    case 6: {
      const float r = P(7, sameShape), h = P(8, sameShape);
      // Edge applies to the radius only, so points lie on the curved side and not on the end caps.
      // The height is spread about the middle.
      out = Z_Vector{0.0f, 0.0f, edge ? r : U(r), 1.0f};
      Turn(out, kAxisY, U(kTwoPi));
      out.y = R(h);
      break;
    }
    default: break;
  }
}

// Reads the motion's localPosition, origin and orientation, so these must be filled in first.
// parameter4 selects how the direction is found; an unlisted value leaves it at the y axis.
void EffectEmitterBase::GetInitialVelocity(uint32_t time, Z_Vector& out, const ParticleMotion& motion) {
  const SpawnKey* n = nullptr;
  float g = 0.0f;
  const SpawnKey& k = SpawnKeysAt(time, &n, &g);
  // Keys with different direction modes are not blended at all, speed included.
  const bool blending = k.interpolate && n && n->parameter4 == k.parameter4;
  auto P = [&](int p) { return Blend(k.Parameter(p), n ? n->Parameter(p) : 0.0f, g, blending); };
  Z_Vector v = kAxisY;
  switch (k.parameter4) {
    case 0:
      Turn(v, kAxisZ, EffectRandomFloatCentered(P(13)));
      Turn(v, kAxisX, EffectRandomFloatCentered(P(14)));
      break;
    case 1: {
      Z_Vector d{EffectRandomFloatCentered(2.0f), 0.0f, EffectRandomFloatCentered(2.0f), 1.0f};
      d.Normalize();
      const float reach = EffectRandomFloat(P(16));
      // A point in a disc of radius parameter 16 at height parameter 17, turned like the emitter;
      // the particle heads for it from its own place.
      Z_Vector target{d.x * reach, P(17), d.z * reach, 1.0f};
      Z_Quaternion::RotateVector(motion.orientation, target);
      v = Z_Vector{target.x - motion.localPosition.x, target.y - motion.localPosition.y,
                   target.z - motion.localPosition.z, 1.0f};
      v.Normalize();
      break;
    }
    case 2:
    case 3:
      v = motion.localPosition;
      // A particle born exactly at the centre has no outward direction, so the y axis stands in.
      if (v.IsZero()) v = kAxisY;
      v.Normalize();
      if (k.parameter4 == 3) v = Z_Vector{-v.x, -v.y, -v.z, v.w};
      break;
    case 4: {
      v = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
      const EffectDefinition* def = effect_ ? effect_->GetDefinition() : nullptr;
      // A path record the definition does not hold means no direction.
      if (k.parameter18 >= 0 && def && uint32_t(k.parameter18) < def->emitterCount) {
        EmitterRecord& r = def->emitters[uint32_t(k.parameter18)];
        Z_Vector p{0.0f, 0.0f, 0.0f, 1.0f};
        // Aims at where that emitter record's path is at this time, measured from the effect's
        // start and not from this emitter's. If the record is not found, v stays zero and so does
        // the velocity.
        EvaluateTransformPosition(r.transformKeys, EffectTime::Fraction(time, effect_->GetStartTime(), r.life), p);
        v = Z_Vector{p.x - (motion.origin.x + motion.localPosition.x), p.y - (motion.origin.y + motion.localPosition.y),
                     p.z - (motion.origin.z + motion.localPosition.z), 1.0f};
        v.Normalize();
      }
      break;
    }
    default: break;
  }
  const float speed = EffectRandomFloatCentered(P(2)) + P(1);
  out = Z_Vector{v.x * speed, v.y * speed, v.z * speed, 0.0f};
  // Only this mode builds its direction in the unturned frame. Modes 1 to 3 start from positions
  // Place has already turned, and turning them again would apply the rotation twice.
  if (k.parameter4 == 0) {
    Z_Quaternion::RotateVector(motion.orientation, out);
    if (!IsTopLevel() && motion.record && motion.record->inheritVelocity) {
      Z_Vector own;
      GetVelocity(own);
      out = Z_Vector{out.x + own.x, out.y + own.y, out.z + own.z, 0.0f};
    }
  }
}

// Expects motion.record to be set already, since its first word selects the space. With 0, the
// origin is the effect's position plus the emitter's turned offset; otherwise the origin stays
// zero and the motion refers back to this emitter. With 2, neither the offset nor the orientation
// is turned.
void EffectEmitterBase::Place(uint32_t time, ParticleMotion& motion) {
  Z_Vector offset;
  GetShapeOffset(time, offset);
  Z_Vector base{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion effectTurn;
  GetEffectOrientation(effectTurn);
  const uint32_t space = motion.record ? motion.record->words[0] : 0;
  if (space != 0) {
    motion.parentEmitter = this;
  } else {
    Z_Vector local;
    GetLocalOffset(time, local);
    Z_Quaternion::RotateVector(effectTurn, local);
    GetEffectPosition(base);
    base = Z_Vector{base.x + local.x, base.y + local.y, base.z + local.z, 1.0f};
  }
  Z_Quaternion o;
  if (space != 2) {
    Z_Quaternion local;
    GetLocalOrientation(time, local);
    o = local;
    Z_Vector axis{0.0f, 0.0f, 1.0f, 0.0f};
    const float a = GetSpin(time, spinAngle_, axis);
    const EmitterRecordBase* record = GetRecord();
    if (a != 0.0f) {
      // The flag decides whether the spin turns about the emitter's own axis or about the axis as
      // given.
      if (record && record->orientationFlag)
        Z_Quaternion::RotateAboutLocalAxis(axis, o, a);
      else
        Z_Quaternion::RotateAboutWorldAxis(o, axis, a);
    }
    Z_Quaternion::MultiplyInto(effectTurn, o);
    Z_Quaternion::RotateVector(o, offset);
    Z_Quaternion start = local;
    Z_Quaternion::MultiplyInto(motion.startOrientation, start);
    motion.startOrientation = start;
  }
  motion.localPosition = Z_Vector{offset.x, offset.y, offset.z, 1.0f};
  motion.origin = base;
  motion.orientation = o;
  motion.effect = effect_;
  motion.UpdateWorldTransform();
  // Comes last because it reads the position, origin and orientation stored above.
  GetInitialVelocity(time, motion.velocity, motion);
}

// Refusals that need no object come before a pool is asked. After one is taken, any failure must
// return it. The false result also matters to Update, where it ends a burst or a refill.
bool EffectEmitterBase::Spawn(uint32_t time) {
  const EmitterRecordBase* record = GetRecord();
  if (!record || !effect_) return false;
  if (record->particleKind == EmitterRecordBase::kSubEmitters) return SpawnSubEmitter(time);
  if (particleCount_ >= record->maxLiveParticles) return false;
  int32_t choice = -1;
  const int32_t index = ChooseParticleRecord(time, choice);
  if (index < 0) return false;
  EffectDefinition* def = effect_->GetDefinition();
  EffectParticle* p = nullptr;
  switch (record->particleKind) {
    case EmitterRecordBase::kSprites: {
      const SpriteRecord& r = def->sprites[uint32_t(index)];
      // Stop kills looping particles, so one born after it would miss that.
      if (r.loopLife && !spawning_) return false;
      SpriteParticle* s = EffectVisuals::TakeSprite();
      if (!s) return false;
      s->ResetParticle();
      s->Init(&r, time, effect_, this, true);
      const UVAnimation& uv = r.keys.keys[0].uvAnimation;
      // Sprites from the same choice slot begin on successive frames: with 4 frames they start at
      // 0, 1, 2, 3 and 0 again. The slot must fit the counter array.
      if (uv.startMode == 2 && choice >= 0 && uint32_t(choice) < kFrameCounters) {
        uint32_t& counter = frameCounters_[choice];
        s->GetUVPlayer().SetFrame(counter);
        if (++counter >= uv.FrameCountAtLeastOne()) counter = 0;
      }
      p = s;
      break;
    }
    case EmitterRecordBase::kLights: {
      LightParticle* l = EffectVisuals::TakeLight();
      if (!l) return false;
      l->ResetParticle();
      l->Init(&def->lights[uint32_t(index)], time, effect_, this, true);
      p = l;
      break;
    }
    case EmitterRecordBase::kTrails: {
      TrailParticle* t = EffectVisuals::TakeTrail();
      if (!t) return false;
      t->ResetParticle();
      t->Init(&def->trails[uint32_t(index)], time, effect_, this, true);
      p = t;
      break;
    }
    default: return false;
  }
  // Born already dead at the emitter's last update: not worth making.
  if (int32_t(lastUpdateTime_ - time) >= 0 && lastUpdateTime_ - time >= p->life) {
    EffectVisuals::ReturnParticle(p);
    return false;
  }
  Place(time, p->motion);
  Append(p);
  // A trail starts once it stands where it was born.
  if (p->GetType() == EffectParticle::kTrail) static_cast<TrailParticle*>(p)->Start(time);
  ++spawnCount_;
  return true;
}

// Limited twice: by 64 emitters in the effect, and by this record's maximum against all
// sub-emitters of the effect. A sub-emitter joins the effect and not this emitter's particle list,
// so particleCount_ does not change.
bool EffectEmitterBase::SpawnSubEmitter(uint32_t time) {
  const EmitterRecordBase* record = GetRecord();
  if (!record || !effect_ || effect_->GetEmitterCount() >= 64) return false;
  if (effect_->GetSubEmitterCount() >= record->maxLiveParticles) return false;
  int32_t choice = -1;
  const int32_t index = ChooseParticleRecord(time, choice);
  if (index < 0) return false;
  EffectSubEmitter* sub = EffectVisuals::TakeSubEmitter();
  if (!sub) return false;
  sub->Init(&effect_->GetDefinition()->subEmitters[uint32_t(index)], time, effect_);
  if (!effect_->AddEmitter(sub)) {
    EffectVisuals::ReturnEmitter(sub);
    return false;
  }
  Place(time, sub->Motion());
  sub->Start(time);
  ++spawnCount_;
  return true;
}

// Other particles live out their lives, so finished_ is not set here; Update sets it once the list
// is empty.
void EffectEmitterBase::Stop(uint32_t time) {
  spawning_ = 0;
  stopTime_ = time;
  // Particles that never die by age die with their emitter's spawning.
  for (EffectParticle* p = first_; p; p = p->next) {
    if (p->LoopsLife()) p->Kill(time, time, uint32_t(-1), false);
    // Trails stop leaving nodes; the ones they left fade on their own.
    if (p->GetType() == EffectParticle::kTrail) static_cast<TrailParticle*>(p)->Stop(time);
  }
}

void EffectEmitterBase::Clear(uint32_t time, bool follow) {
  spawning_ = 0;
  while (first_) {
    EffectParticle* p = first_;
    p->Kill(time, time, uint32_t(-1), follow);
    Unlink(p);
    EffectVisuals::ReturnParticle(p);
  }
}

// Needs times in rising order. A top-level emitter is placed once, before anything else; a
// sub-emitter is moved to each spawn's time and at the end to the current time.
void EffectEmitterBase::Update(uint32_t time) {
  const EmitterRecordBase* record = GetRecord();
  if (!record) return;
  uint32_t previous = lastUpdateTime_;
  lastUpdateTime_ = time;
  if (IsTopLevel()) UpdateTransform(time);
  if (!After(time, startTime_)) return;

  const uint32_t mode = record->emissionMode;
  // A burst is made whole at the previous update's time. Stop clears spawning_, so it happens
  // once.
  if (mode == 2 && spawning_) {
    if (!IsTopLevel()) UpdateTransform(time);
    // The count comes from the file: a spawn that makes nothing ends the burst.
    for (uint32_t i = 0; i < record->maxLiveParticles; ++i)
      if (!Spawn(previous)) break;
    Stop(time);
    // Stop has just set stopTime_ to time. Matching it here keeps the code below from seeing a
    // recent stop and spawning again.
    previous = time;
  }

  // Live particles age; the dead go back to their pools, the rest are offered for drawing.
  EffectSystem* system = effect_ ? effect_->GetOwner() : nullptr;
  const bool drawn = effect_ && effect_->GetOpacity() > 0.0f;
  for (EffectParticle* p = first_; p;) {
    // Unlink clears p->next, so it is read beforehand.
    EffectParticle* next = p->next;
    p->Update(time);
    if (p->dead) {
      Unlink(p);
      EffectVisuals::ReturnParticle(p);
    } else if (p->GetType() != EffectParticle::kTrail) {
      p->cameraDistance = system ? DistanceSquared(system->GetViewPoint(), p->motion.worldPosition) : 0.0f;
      if (drawn && system) system->AddToDrawList(p, p->cameraDistance);
    }
    p = next;
  }

  uint32_t limit = time;
  bool spawn = true;
  if (!spawning_) {
    // The stop fell after the previous update, so births due up to it are still made.
    if (After(stopTime_, previous)) {
      limit = stopTime_;
    } else {
      if (particleCount_ == 0) finished_ = 1;
      spawn = false;
    }
  } else if (mode != 0) {
    // Every mode but 0 stops after one life.
    if (ElapsedTicks(time, startTime_) >= life_) {
      Stop(time);
      spawn = false;
    }
  } else if (After(time, nextSpawnTime_ + life_)) {
    // Catch up at most one life of spawns.
    nextSpawnTime_ = time - life_;
    ComputeNextSpawn();
    UpdateSpin(time - life_);
  }

  if (spawn) {
    // A refill never needs more spawns in one update than its maximum.
    uint32_t refills = 0;
    while (After(limit, nextSpawnTime_)) {
      if (!IsTopLevel()) UpdateTransform(nextSpawnTime_);
      const uint32_t at = nextSpawnTime_;
      const bool made = Spawn(at);
      if (mode == 3) {
        // Setting the clock to just before time runs the loop again; setting it to limit ends it.
        // With a maximum of 10 and 7 alive, three successful spawns fill the list.
        if (made && spawning_ && particleCount_ < record->maxLiveParticles && ++refills < record->maxLiveParticles)
          nextSpawnTime_ = time - 1;
        else
          nextSpawnTime_ = limit;
      } else {
        ComputeNextSpawn();
        if (nextSpawnTime_ == at) break;  // a stalled clock would spin forever
        UpdateSpin(at);
      }
    }
    // Particles born in this catch-up missed the first Stop, so it runs again. It also moves
    // stopTime_ to time, so the next update makes no more.
    if (limit != time) Stop(time);
  }
  if (!IsTopLevel()) UpdateTransform(time);
}

// The stored values are all the inputs of the result, so a reused emitter needs no clearing of
// this cache.
const Z_Vector& EffectEmitterBase::ParticleOrigin(const Z_Quaternion& effectTurn, const Z_Vector& effectPosition) const {
  // Bit for bit the same values give bit for bit the same origin.
  if (!originKnown_ || std::memcmp(&effectTurn, &originTurn_, sizeof originTurn_) != 0 ||
      std::memcmp(&effectPosition, &originPosition_, sizeof originPosition_) != 0 ||
      std::memcmp(&localOffset_, &originOffset_, sizeof originOffset_) != 0) {
    Z_Vector offset = localOffset_;
    Z_Quaternion::RotateVector(effectTurn, offset);
    origin_ = Z_Vector{effectPosition.x + offset.x, effectPosition.y + offset.y, effectPosition.z + offset.z, 1.0f};
    originTurn_ = effectTurn;
    originPosition_ = effectPosition;
    originOffset_ = localOffset_;
    originKnown_ = 1;
  }
  return origin_;
}
