/*
 * Integrates the motion of a particle or sub-emitter step by step. Start binds a record and draws
 * the first random offsets; Update then blends the current and next key, adds up the forces, moves
 * localPosition, works out a separate orbit, wobble and turbulence offset, and has
 * UpdateWorldTransform combine them into worldPosition before the ground is tested. The speeds,
 * periods and times left by one update are inputs to the next, so Start must come before Update
 * and lastUpdateTime may only move once a step has finished using it. A reset also clears the
 * emitter and effect pointers, which therefore have to be set after it.
 */
#include "effects/ParticleMotion.h"

#include <algorithm>
#include <cmath>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectEmitterBase.h"
#include "effects/EffectGroundHooks.h"
#include "effects/EffectManager.h"
#include "effects/EffectParticle.h"
#include "effects/EffectRandom.h"
#include "effects/EffectTime.h"
#include "effects/EmitterRecord.h"
#include "effects/GroundCollisionQuery.h"
#include "effects/MotionRecord.h"
#include "foundation/SineTable.h"

namespace {

// Acts along Z, the up axis here, and is scaled by motion parameter 7.
constexpr float kGravity = -9.8f;
constexpr float kPi = 3.1415927f;
// Parameters that carry a random offset; each one's variance is the next parameter.
constexpr int kOffsetParameters[ParticleMotion::kOffsetCount] = {12, 14, 1, 3, 5, 16, 18, 20, 22, 24};
// Indices into kOffsetParameters for parameters 1, 3 and 5; reordering that table means changing
// these too.
enum OffsetSlot { kSpin1 = 2, kTiltZ = 3, kTiltX = 4 };

// Returned by reference where no key applies; being static, it outlives any caller's use.
const MotionKey& DefaultKey() {
  static const MotionKey key;
  return key;
}

// The offset slot of each parameter number (-1: none): every parameter of
// every particle's update looks its slot up.
struct OffsetSlots {
  // Covers parameter numbers 0 to 31, more than the 27 in use. For example slot[12] is 0, slot[1]
  // is 2 and slot[26] stays -1.
  int8_t slot[32];
  constexpr OffsetSlots() : slot{} {
    for (int8_t& s : slot) s = -1;
    for (int i = 0; i < ParticleMotion::kOffsetCount; ++i) slot[kOffsetParameters[i]] = int8_t(i);
  }
};
constexpr OffsetSlots kOffsetSlots;

int OffsetSlotOf(int parameter) { return parameter >= 0 && parameter < 32 ? kOffsetSlots.slot[parameter] : -1; }

// Fills all ten slots from one key. Slot 0 belongs to parameter 12, so its variance is read from
// parameters[12], which is parameter 13.
void DrawOffsets(const MotionKey& k, float out[ParticleMotion::kOffsetCount]) {
  for (int i = 0; i < ParticleMotion::kOffsetCount; ++i)
    out[i] = EffectRandomFloatCentered(k.parameters[kOffsetParameters[i]]);  // parameters[p] is p + 1
}

void Turn(Z_Vector& v, const Z_Vector& axis, float angle) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(axis, q, angle);
  Z_Quaternion::RotateVector(q, v);
}

// The Y axis turned about Z by a, then about X by b.
Z_Vector TiltedY(float a, float b) {
  // The order counts: a quarter turn about Z puts the vector on the X axis, where the second turn
  // no longer moves it.
  Z_Vector v = kAxisY;
  Turn(v, kAxisZ, a);
  Turn(v, kAxisX, b);
  return v;
}

// Z_Quaternion::MultiplyInto's own steps (q becomes q r, w clamped to -1..1),
// inline: every particle update turns its orientation by two of them.
inline void TurnBy(const Z_Quaternion& b, Z_Quaternion& q) {
  // A copy is needed because q is overwritten while its old components are still being read.
  const Z_Quaternion a = q;
  q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  q.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  q.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  if (q.w < -1.0f) q.w = -1.0f;
  if (q.w > 1.0f) q.w = 1.0f;
}

// Z_Quaternion::RotateVector's own sums, inline for the same reason.
inline void Rotate(const Z_Quaternion& q, Z_Vector& v) {
  // The old components are saved first, as v.x is written before v.y and v.z are worked out. The
  // sums expect a unit quaternion; another length would scale the vector by its square.
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  const float vx = v.x, vy = v.y, vz = v.z;
  v.x = (w * w + x * x - y * y - z * z) * vx + 2.0f * (x * y - w * z) * vy + 2.0f * (w * y + x * z) * vz;
  v.y = 2.0f * (x * y + w * z) * vx + (w * w - x * x + y * y - z * z) * vy + 2.0f * (y * z - w * x) * vz;
  v.z = 2.0f * (x * z - w * y) * vx + 2.0f * (y * z + w * x) * vy + (w * w - x * x - y * y + z * z) * vz;
}

// VectorLerpClamped's own sums (x, y and z; out's w untouched), inline: the
// turbulence fades through it at every particle update.
inline void LerpClamped(const Z_Vector& a, const Z_Vector& b, Z_Vector& out, float t) {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  out.x = a.x + t * (b.x - a.x);
  out.y = a.y + t * (b.y - a.y);
  out.z = a.z + t * (b.z - a.z);
}


// In these three helpers w comes from the first argument, so a position goes first to keep its w
// of 1.
Z_Vector Sum(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
Z_Vector Diff(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x - b.x, a.y - b.y, a.z - b.z, a.w}; }
Z_Vector Times(const Z_Vector& a, float f) { return Z_Vector{a.x * f, a.y * f, a.z * f, a.w}; }

}  // namespace

void ParticleMotion::Reset() {
  record = nullptr;
  parentEmitter = nullptr;
  effect = nullptr;
  alignToTravel = frozen = landed = stuck = 0;
  tiltTurned_ = 0;
  // The remembered span belongs to the old record's keys.
  keySpan_.Forget();
  tilt_[0] = tilt_[1] = 0.0f;
  tiltedDirection_ = Z_Vector{0.0f, 1.0f, 0.0f, 0.0f};
  const Z_Vector zero{0.0f, 0.0f, 0.0f, 0.0f};
  previousTurbulence = turbulence = velocity = offset = zero;
  direction = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
  localPosition = origin = worldPosition = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  worldOrientation = startOrientation = orientation = Z_Quaternion{};
  life = birthTime = lastUpdateTime = 0;
  spinAngle1 = spinSpeed1 = spinAngle2 = spinSpeed2 = bounceLoss = 0.0f;
  wobblePhase = wobblePeriod = wobbleAmplitude = 0.0f;
  bounceCount = lastTurbulenceTime = turbulenceInterval = 0;
  currentKeyTime = nextKeyTime = 0.0f;
  std::fill(std::begin(currentOffsets), std::end(currentOffsets), 0.0f);
  std::fill(std::begin(nextOffsets), std::end(nextOffsets), 0.0f);
}

// Finds the key in force at a life fraction, the key to blend towards and the blend weight. Both
// outputs are cleared first, so the early returns leave no next key and a weight of 0.
const MotionKey& ParticleMotion::KeyAt(const MotionRecord* record, float fraction, const MotionKey** next, float* g) {
  if (next) *next = nullptr;
  if (g) *g = 0.0f;
  if (!record || record->keys.count == 0) return DefaultKey();
  void* kp = nullptr;
  void* np = nullptr;
  const float f = const_cast<Z_KeyTrack&>(record->keys.track).EvaluatePair(fraction, &kp, &np);
  // Before the first key there is no current key: the key defaults stand in.
  if (!kp) return DefaultKey();
  // When the track gives the same key twice there is nothing to blend towards, and next stays
  // null.
  if (next && np != kp) *next = static_cast<const MotionKey*>(np);
  if (g) *g = f;
  return *static_cast<const MotionKey*>(kp);
}

// Relies on keySpan_ matching the record passed in; Start forgets the span whenever it binds a
// record.
const MotionKey& ParticleMotion::KeyAtRemembered(const MotionRecord* rec, float fraction, const MotionKey** next,
                                                 float* g) {
  if (!rec || rec->keys.count == 0) return KeyAt(rec, fraction, next, g);
  // KeyAt's answer, with the search skipped while the fraction stays in the span.
  void* kp = nullptr;
  void* np = nullptr;
  const float f = keySpan_.Evaluate(const_cast<Z_KeyTrack&>(rec->keys.track), fraction, &kp, &np);
  if (next) *next = nullptr;
  if (g) *g = 0.0f;
  if (!kp) return DefaultKey();
  if (next && np != kp) *next = static_cast<const MotionKey*>(np);
  if (g) *g = f;
  return *static_cast<const MotionKey*>(kp);
}

// Picks a random direction in the XZ plane by turning X about Y, with a random length drawn from
// speed. Update later turns it by the orientation.
void ParticleMotion::NewTurbulence(float speed) {
  Z_Vector t = kAxisX;
  Turn(t, kAxisY, EffectRandomFloat(2.0f * kPi));
  turbulence = Times(t, EffectRandomFloat(speed));
  turbulence.w = 0.0f;
}

void ParticleMotion::Start(const MotionRecord* rec, uint32_t lifeMs, uint32_t birth, bool align, bool reset) {
  // Has to come first, since Reset would wipe the values set below.
  if (reset) Reset();
  // A new record may sit where an old one was: its keys are searched afresh.
  keySpan_.Forget();
  alignToTravel = align ? 1 : 0;
  life = lifeMs;
  // Equal birth and last update times are what let Update run once at the moment of birth, with a
  // step of zero.
  birthTime = lastUpdateTime = birth;
  record = rec;
  const MotionKey* n = nullptr;
  const MotionKey& k = KeyAt(record, 0.0f, &n, nullptr);
  currentKeyTime = 0.0f;
  DrawOffsets(k, currentOffsets);
  if (n)
    DrawOffsets(*n, nextOffsets);
  else
    std::fill(std::begin(nextOffsets), std::end(nextOffsets), 0.0f);
  nextKeyTime = n ? n->time : 0.0f;
  // Update averages the old and new values of these four, so they are seeded from the first key;
  // left at 0 they would halve the first step's spin.
  spinSpeed1 = k.parameters[0] + currentOffsets[OffsetSlotOf(1)];
  spinSpeed2 = k.parameters[17] + currentOffsets[OffsetSlotOf(18)];
  wobblePeriod = k.parameters[19] + currentOffsets[OffsetSlotOf(20)];
  wobbleAmplitude = k.parameters[21] + currentOffsets[OffsetSlotOf(22)];
  lastTurbulenceTime = birth;
  turbulenceInterval = k.parameter29;
  // After a reset previousTurbulence is zero, so this first turbulence fades in from nothing.
  if (k.parameter28 > 0.0f) NewTurbulence(k.parameter28);
  if (record && record->randomStartAngles) {
    spinAngle1 = EffectRandomFloat(2.0f * kPi);
    spinAngle2 = EffectRandomFloat(2.0f * kPi);
    wobblePhase = EffectRandomFloat(1.0f);
  }
}

// Ground mode 6 counts as stuck from the start; mode 7 gets there by setting the flag at its first
// contact.
bool ParticleMotion::IsStuck() const { return (record && record->words[3] == 6) || stuck; }

// p must lie in 1 to 27, as it is not checked. Offsets are added to both ends before blending:
// values 2 and 6 with offsets 0.5 and -0.5 at g 0.25 give 2.5 + (5.5 - 2.5) * 0.25 = 3.25.
float ParticleMotion::Parameter(const MotionKey& k, const MotionKey* n, float g, int p) const {
  const int slot = OffsetSlotOf(p);
  float v = k.parameters[p - 1] + (slot >= 0 ? currentOffsets[slot] : 0.0f);
  if (n) {
    const float w = n->parameters[p - 1] + (slot >= 0 ? nextOffsets[slot] : 0.0f);
    v += (w - v) * g;
  }
  return v;
}

// Negative input reaches fmod and keeps its sign: -0.25 stays -0.25, while 2.75 gives 0.75.
float ParticleMotion::WrapPhase(float x) {
  // Where the remainder is plain it is made without the call, exactly: x
  // itself in 0..1 (a -0 stays -0), x - 1 (exact) in 1..2.
  if (x >= 0.0f && x < 1.0f) return x;
  if (x >= 1.0f && x < 2.0f) return x - 1.0f;
  return std::fmod(x, 1.0f);
}

// Expects n to be of unit length. With d (1, 0, -1) and n (0, 0, 1), u is about (0.707, 0,
// -0.707), the dot product is -0.707, and out becomes (0.707, 0, 0.707).
void ParticleMotion::ReflectDirection(const Z_Vector& d, const Z_Vector& n, Z_Vector& out) {
  Z_Vector u = d;
  u.Normalize();
  const float dot = Z_Vector::Dot(u, n);
  out = Diff(u, Times(n, 2.0f * dot));
  out.Normalize();
}

// Modes 3 and 4 aim at the effect's own target; the others use the key's index, where a negative
// one means the parent emitter and the rest name an emitter record of the definition. False means
// the particle is not attracted in this update.
bool ParticleMotion::AttractionTarget(uint32_t time, int32_t index, uint32_t mode, Z_Vector& target,
                                      float& arrival, const MotionKey& k) const {
  if (mode == 3 || mode == 4) {
    if (!effect) return false;
    target = effect->target;
    arrival = effect->targetRadius;
    return true;
  }
  // Parameter 27 of the current key, taken as stored without blending towards the next key.
  arrival = k.parameters[26];
  if (index < 0) {
    if (!parentEmitter) return false;
    parentEmitter->GetWorldPosition(target);
    return true;
  }
  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  // An index naming no emitter record means no target.
  if (!def || uint32_t(index) >= def->emitterCount) return false;
  EmitterRecord& r = def->emitters[uint32_t(index)];
  Z_Vector p{0.0f, 0.0f, 0.0f, 1.0f};
  // The emitter record's transform keys are read at its own life fraction, counted from the
  // effect's start. A non-null def has already shown that effect is set.
  EvaluateTransformPosition(r.transformKeys, EffectTime::Fraction(time, effect->GetStartTime(), r.life), p);
  target = Sum(p, effect->position);
  return true;
}

uint32_t ParticleMotion::ContactTime(uint32_t time, float fraction) const {
  return lastUpdateTime + EffectTime::ToTicks(float(EffectTime::Elapsed(time, lastUpdateTime)) * fraction);
}

void ParticleMotion::Update(uint32_t time, float radius, Z_Vector& groundNormal, EffectParticle* particle) {
  const bool atBirth = time == lastUpdateTime && time == birthTime;
  // A time already reached is ignored, so no step is applied twice; birth is the one exception.
  if (!EffectTime::After(time, lastUpdateTime) && !atBirth) return;
  // A frozen motion still follows its emitter, but keys and forces no longer touch it.
  if (frozen) {
    UpdateWorldTransform();
    lastUpdateTime = time;
    return;
  }
  // Ticks to seconds: 40 become 0.04.
  const float dt = float(EffectTime::Elapsed(time, lastUpdateTime)) * 0.001f;

  // Keys and their random offsets, drawn only when a key becomes current.
  const MotionKey* next = nullptr;
  float g = 0.0f;
  const MotionKey& k = KeyAtRemembered(record, EffectTime::Fraction(time, birthTime, life), &next, &g);
  // With flag1 clear the key holds its values until the next key takes over, and nothing is
  // blended.
  const MotionKey* n = k.flag1 ? next : nullptr;
  if (k.time != currentKeyTime) {
    if (n) {
      // The key just reached was the blend target until now, so its offsets move over and the
      // value does not jump. With keys at 0, 0.5 and 1, crossing 0.5 keeps the offsets drawn for
      // 0.5 and draws new ones for 1. A step that skips a key finds no match and draws both.
      if (nextKeyTime == k.time)
        std::copy(std::begin(nextOffsets), std::end(nextOffsets), currentOffsets);
      else
        DrawOffsets(k, currentOffsets);
      DrawOffsets(*n, nextOffsets);
      nextKeyTime = n->time;
    } else {
      DrawOffsets(k, currentOffsets);
    }
    currentKeyTime = k.time;
  }
  auto P = [&](int p) { return Parameter(k, n, g, p); };
  Z_Vector push = k.vector;
  if (n) LerpClamped(k.vector, n->vector, push, g);
  const float turbulenceSpeed = n ? k.parameter28 + (n->parameter28 - k.parameter28) * g : k.parameter28;
  // The conversion to float comes before the subtraction, as the unsigned difference would wrap
  // when the next interval is shorter. Intervals 250 and 500 at g 0.5 give 375.
  const uint32_t newInterval =
      n ? EffectTime::ToTicks(float(k.parameter29) + (float(n->parameter29) - float(k.parameter29)) * g)
        : k.parameter29;

  // Ground test and friction.
  const EffectGroundHooks::CollisionFn collide = EffectGroundHooks::Collision();
  // The hooks can be null, and each is tested before it is called.
  const EffectGroundHooks::HeightAboveGroundFn height = EffectGroundHooks::HeightAboveGround();
  const uint32_t groundMode = record ? record->words[3] : 0;
  const uint32_t maxBounces = record ? record->words[10] : 5;
  const bool resting = groundMode == 2 || groundMode == 3 || groundMode == 4 || groundMode == 7 ||
                       bounceCount >= maxBounces;
  // Gravity is left out within 0.001 of the ground in these modes or once the bounces are used up,
  // so that a resting particle is not pulled down again each step. The height is taken at the
  // previous update's position.
  const bool gravity = !(resting && collide && height && height(worldPosition, radius) < 0.001f);
  float friction = 0.0f;
  // Friction applies while stuck, and in mode 4 once bounceCount shows that the ground has been
  // met.
  if (record && (IsStuck() || (groundMode == 4 && bounceCount > 0 && collide && height))) friction = record->Word(10);

  // Forces.
  const Z_Vector oldVelocity = velocity;
  Z_Vector v = velocity;
  if (gravity) v.z += kGravity * P(7) * dt;
  Z_Vector wind = EffectManager::Wind();
  if (effect) wind = Sum(wind, effect->wind);
  v = Sum(v, Times(wind, P(8) * dt));
  // The keyed push is given in the motion's own frame and turned by its orientation before it is
  // added.
  if (!push.IsZero()) {
    Z_Vector a = push;
    Z_Quaternion::RotateVector(orientation, a);
    v = Sum(v, Times(a, dt));
  }
  const uint32_t attraction = record ? record->words[2] : 0;
  Z_Vector target{};
  float arrival = 0.0f;
  // A sub-emitter passes no particle and so is never attracted. The later arrival test relies on
  // this when it uses particle.
  const bool attracted =
      particle && attraction >= 1 && attraction <= 4 && AttractionTarget(time, k.index, attraction, target, arrival, k);
  if (attracted) {
    // Aims from the position without the orbit or wobble offset, which would otherwise sway the
    // pull.
    Z_Vector toward = Diff(target, Sum(origin, localPosition));
    toward.Normalize();
    v = Sum(v, Times(toward, P(26) * dt));
  }
  v = Sum(v, Times(v, P(10) * dt));
  // A cut longer than the velocity stops it rather than reversing it: friction 30 over 0.04 s
  // would take away 1.2 times v, so v becomes zero.
  if (friction != 0.0f) {
    const Z_Vector cut = Times(v, friction * dt);
    v = Z_Vector::LengthSquared(cut) > Z_Vector::LengthSquared(v) ? Z_Vector{0.0f, 0.0f, 0.0f, v.w} : Diff(v, cut);
  }
  v = Sum(v, Times(v, -P(11) * dt));
  // Ends a slow crawl by treating anything up to 0.01 on all three axes as rest.
  if (std::fabs(v.x) <= 0.01f && std::fabs(v.y) <= 0.01f && std::fabs(v.z) <= 0.01f) v = Z_Vector{0.0f, 0.0f, 0.0f, v.w};
  velocity = v;
  // The mean of old and new velocity is exact under constant acceleration: from rest, gravity
  // alone for 0.1 s at parameter 7 = 1 gives -0.98 and a move of -0.049.
  localPosition = Sum(localPosition, Times(Sum(oldVelocity, v), 0.5f * dt));

  // Spins and wobble.
  const float spin1 = P(1);
  // Speeds are in turns per second, hence the 2 pi: one turn per second over 0.04 s adds about
  // 0.251 radians. bounceLoss slows this spin, and at 1 stops it.
  spinAngle1 += (spinSpeed1 + spin1) * 0.5f * (1.0f - bounceLoss) * dt * 2.0f * kPi;
  spinSpeed1 = spin1;
  // The tilt seldom changes between updates: it is turned into a direction
  // only when its angles do. The direction itself is written every update,
  // as others may have set it since.
  const float tiltZ = P(3), tiltX = P(5);
  // Exact comparison is enough, since steady keys give identical floats. tiltTurned_ forces the
  // first turn, when tilt_ holds no real angles yet.
  if (!tiltTurned_ || tiltZ != tilt_[0] || tiltX != tilt_[1]) {
    tiltedDirection_ = TiltedY(tiltZ, tiltX);
    tiltedDirection_.w = 0.0f;
    tilt_[0] = tiltZ;
    tilt_[1] = tiltX;
    tiltTurned_ = 1;
  }
  direction = tiltedDirection_;
  const float spin2 = P(18);
  spinAngle2 += (spinSpeed2 + spin2) * 0.5f * dt * 2.0f * kPi;
  spinSpeed2 = spin2;
  const float period = P(20);
  // The phase counts cycles: 0.04 s at a mean period of 0.5 adds 0.08, so 0.98 wraps to 0.06.
  const float meanPeriod = (wobblePeriod + period) * 0.5f;
  // A period averaging 0 or less would divide by it: the phase stays.
  if (meanPeriod > 0.0f) wobblePhase = WrapPhase(wobblePhase + dt / meanPeriod);
  wobblePeriod = period;
  const float amplitude = P(22);
  const float meanAmplitude = (wobbleAmplitude + amplitude) * 0.5f;
  wobbleAmplitude = amplitude;

  // Turbulence.
  if (EffectTime::Elapsed(time, lastTurbulenceTime) > turbulenceInterval && newInterval != 0) {
    // The finished turbulence becomes the start of the next fade, which keeps the motion
    // continuous.
    previousTurbulence = turbulence;
    turbulenceInterval = newInterval;
    lastTurbulenceTime = time;
    const int64_t age = EffectTime::Elapsed(time, birthTime);
    // In the last one and a half intervals of life the fade goes to zero: with life 2000 and
    // interval 400, new turbulence stops from age 1400. Signed 64-bit values let the limit go
    // negative for short lives.
    if (age < int64_t(life) - int64_t(EffectTime::ToTicks(1.5f * float(newInterval))))
      NewTurbulence(turbulenceSpeed);
    else
      turbulence = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  }
  Z_Vector turb = turbulence;
  // An interval of 0 has no fade: the current turbulence holds.
  if (turbulenceInterval)
    LerpClamped(previousTurbulence, turbulence, turb,
                      float(EffectTime::Elapsed(time, lastTurbulenceTime)) / float(turbulenceInterval));

  // Orbit or wobble offset.
  const uint32_t offsetMode = record ? record->words[1] : 0;
  Z_Vector off{0.0f, 0.0f, 0.0f, 0.0f};
  if (offsetMode == 1 || offsetMode == 2) {
    // The axis to circle or swing about: the direction of travel when flag2 is set, with Y
    // standing in at rest, otherwise the keyed tilt.
    Z_Vector d = k.flag2 ? (v.IsZero() ? kAxisY : v) : TiltedY(P(12), P(14));
    d.Normalize();
    if (offsetMode == 1) {
      // A cross product with X would vanish for an axis along X, so another side vector is used
      // there.
      const Z_Vector side = d == kAxisX ? Z_Vector{0.0f, -1.0f, 0.0f, 1.0f} : kAxisX;
      Z_Vector::Cross(d, side, off);
      off.Normalize();
      off.SetLength(P(16));
      Turn(off, d, spinAngle2);
    } else {
      Z_Vector::Cross(d, kAxisZ, off);
      off.Normalize();
      // The sine swings the offset to both sides of the axis: about the full mean amplitude at
      // phase 0.25, and as far the other way at 0.75.
      off.SetLength(FastSin(2.0f * kPi * wobblePhase) * meanAmplitude);
      Turn(off, d, P(24));
    }
  }
  // Turning no turbulence gives none.
  if (!turb.IsZero()) Z_Quaternion::RotateVector(orientation, turb);
  // Kept apart from localPosition, so that it is made anew each time and does not build up.
  offset = Sum(off, turb);
  offset.w = 0.0f;

  // Saved before the transform overwrites it: the collision path and the travel direction both
  // start here.
  const Z_Vector previousWorld = worldPosition;
  UpdateWorldTransform();

  // Modes 2 and 4 kill the particle on arrival; squared values avoid a square root.
  if (attracted && (attraction == 2 || attraction == 4) &&
      Z_Vector::DistanceSquared(target, worldPosition) < arrival * arrival) {
    particle->Kill(time, time - 1, uint32_t(-1), true);
    return;
  }

  // Ground contact.
  if (IsStuck()) {
    // Only the world position is put on the ground, with radius 0; a landed particle below rests
    // at its radius instead.
    if (height) worldPosition.z -= height(worldPosition, 0.0f);
    if (EffectGroundHooks::GroundNormal()) EffectGroundHooks::GroundNormal()(worldPosition, groundNormal);
    lastUpdateTime = time;
    return;
  }
  if (landed) {
    if (height) worldPosition.z -= height(worldPosition, radius);
    lastUpdateTime = time;
    return;
  }
  if (collide && groundMode != 0) {
    GroundCollisionQuery q;
    q.from = previousWorld;
    q.to = worldPosition;
    q.radius = radius;
    if (collide(q)) {
      worldPosition = q.contact;
      worldPosition.w = 1.0f;
      // Carries the contact back into the integrated position, so the next step does not start
      // from beyond the ground.
      localPosition = Diff(q.contact, origin);
      localPosition.w = 1.0f;
      const uint32_t surface = uint32_t(q.surfaceKind);
      switch (groundMode) {
        case 1:
          if (particle) {
            // Computed before lastUpdateTime is assigned, because ContactTime reads it.
            const uint32_t at = ContactTime(time, q.stepFraction);
            lastUpdateTime = at;
            particle->Kill(time, at, surface, true);
            return;
          }
          break;
        case 2:
        case 3: {
          const bool first = bounceCount == 0;
          // The loss grows with each bounce: with Word(9) at 0.2 and 5 bounces the first gives 0.2
          // + 0.8 * 1 / 5 = 0.36, keeping 64% of the speed, and the fifth gives 1, which stops it.
          bounceCount = std::min(bounceCount + 1, maxBounces);
          const float r = record->Word(9);
          // No bounces allowed means every bounce loses everything.
          bounceLoss = maxBounces ? r + (1.0f - r) * float(bounceCount) / float(maxBounces) : 1.0f;
          const float speed = velocity.Length() * (1.0f - bounceLoss);
          Z_Vector dir;
          ReflectDirection(velocity, q.normal, dir);
          velocity = Times(dir, speed);
          velocity.w = 0.0f;
          if (groundMode == 3 && first) {
            // Both sets are overwritten so that blending cannot pull the tumble back to the old
            // offsets before the next key draws new ones.
            currentOffsets[kSpin1] = nextOffsets[kSpin1] = EffectRandomFloatCentered(8.0f * kPi);
            currentOffsets[kTiltZ] = nextOffsets[kTiltZ] = EffectRandomFloat(2.0f * kPi);
            currentOffsets[kTiltX] = nextOffsets[kTiltX] = EffectRandomFloat(kPi);
          }
          break;
        }
        case 4:
          // A non-zero count turns on the friction for this mode, and the remaining horizontal
          // velocity becomes a slide.
          bounceCount = 1;
          velocity.z = 0.0f;
          landed = 1;
          break;
        case 5:
        case 7:
          // Mode 5 freezes the motion altogether, while mode 7 leaves it stuck and still updating.
          // Both end the step here, so the travel alignment below is skipped.
          velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
          bounceCount = 1;
          (groundMode == 5 ? frozen : stuck) = 1;
          if (particle) {
            const uint32_t at = ContactTime(time, q.stepFraction);
            lastUpdateTime = at;
            particle->SpawnLinked(time, at, surface);
          } else {
            lastUpdateTime = time;
          }
          return;
        default:
          break;
      }
      // Bounces, landings and the rest: links happen at the contact.
      const uint32_t step = EffectTime::ToTicks(float(EffectTime::Elapsed(time, lastUpdateTime)) * q.stepFraction);
      // Moves on by at least one tick: 40 elapsed at fraction 0.25 gives 10, and fraction 0 gives
      // 1.
      lastUpdateTime += step ? step : 1;
      if (particle) particle->SpawnLinked(time, lastUpdateTime, surface);
    }
  }

  const Z_Vector stepMade = Diff(worldPosition, previousWorld);
  lastUpdateTime = time;
  // The world transform is already built, so the new start orientation shows from the next one on.
  // A step without movement leaves it at the default.
  if (alignToTravel && k.orientationMode == 6) {
    startOrientation = Z_Quaternion{};
    if (!stepMade.IsZero()) {
      Z_Vector d = stepMade;
      d.Normalize();
      float heading = 0.0f, pitch = 0.0f;
      DirectionToHeadingAndPitch(d, heading, pitch, true);
      Z_Quaternion::FromAxisAngle(kAxisZ, startOrientation, heading);
      Z_Quaternion::RotateAboutLocalAxis(kAxisX, startOrientation, pitch);
    }
  }
}

// Rebuilds the world position and orientation from the local state. Under a parent emitter the
// origin is asked for again on each call; without one, the origin already set is used and the
// effect's orientation plays no part.
void ParticleMotion::UpdateWorldTransform() {
  if (parentEmitter) {
    Z_Quaternion effectTurn;
    Z_Vector effectPosition{0.0f, 0.0f, 0.0f, 1.0f};
    if (effect) {
      effectTurn = effect->orientation;
      effectPosition = effect->position;
    }
    worldPosition = Sum(localPosition, offset);
    Rotate(effectTurn, worldPosition);
    worldOrientation = parentEmitter->GetLocalOrientationNow();
    TurnBy(startOrientation, worldOrientation);
    TurnBy(effectTurn, worldOrientation);
    // Needs worldOrientation complete, and must precede adding the origin, which would otherwise
    // be rotated as well.
    if (record && record->words[0] == 2) Rotate(worldOrientation, worldPosition);
    origin = parentEmitter->ParticleOrigin(effectTurn, effectPosition);
  } else {
    worldPosition = Sum(localPosition, offset);
    worldOrientation = orientation;
    TurnBy(startOrientation, worldOrientation);
  }
  worldPosition = Sum(worldPosition, origin);
  worldPosition.w = 1.0f;
}

// Reads the key at life fraction 0. Words 5 and 7 hold the angles about Z and X, words 6 and 8
// their variances; mirrored, an angle of pi / 2 becomes 3 pi / 2 before its variance is added.
void ParticleMotion::StartOrientationFromRecord(const MotionRecord& m, Z_Quaternion& out, bool mirrored) {
  const MotionKey& k = ParticleMotion::KeyAt(&m, 0.0f, nullptr, nullptr);
  float aboutZ = 0.0f, aboutX = 0.0f;
  if (k.orientationMode == 4) {
    const float z = m.Word(5), x = m.Word(7);
    aboutZ = (mirrored ? 2.0f * kPi - z : z) + EffectRandomFloatCentered(m.Word(6));
    aboutX = (mirrored ? 2.0f * kPi - x : x) + EffectRandomFloatCentered(m.Word(8));
  } else if (k.orientationMode == 5) {
    aboutZ = EffectRandomFloat(2.0f * kPi);
    aboutX = EffectRandomFloat(2.0f * kPi);
  } else {
    return;
  }
  // Z is set first, and the X turn is then made about the axis it has already moved.
  Z_Quaternion::FromAxisAngle(kAxisZ, out, aboutZ);
  Z_Quaternion::RotateAboutLocalAxis(kAxisX, out, aboutX);
}

