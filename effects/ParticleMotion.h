#pragma once
#include <cstdint>

#include "effects/EffectKeySpan.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Effect;
class EffectEmitterBase;
class EffectParticle;
class MotionRecord;
struct MotionKey;

// The motion every particle and sub-emitter carries: velocity and position
// under gravity, wind, keyed acceleration, drag, attraction and turbulence,
// an orbit or wobble offset, two spin angles and a wobble phase, and what
// happens where it meets the ground. Driven by the motion keys of its record
// over the owner's life.
class ParticleMotion {
 public:
  static constexpr int kOffsetCount = 10;

  ParticleMotion() { Reset(); }
  void Reset();
  // With reset the state is cleared first; the first key's random offsets
  // are drawn, the turbulence and, when asked for, random start angles.
  void Start(const MotionRecord* record, uint32_t life, uint32_t birth, bool alignToTravel, bool reset);
  // Advances to time; particle is the owner to kill or link at contacts
  // (null for a sub-emitter); the ground normal is written when stuck.
  void Update(uint32_t time, float radius, Z_Vector& groundNormal, EffectParticle* particle);
  void UpdateWorldTransform();
  bool IsStuck() const;

  // The motion key current at a life fraction; the record's first key
  // before its first key time, a default key without keys.
  static const MotionKey& KeyAt(const MotionRecord* record, float fraction, const MotionKey** next, float* g);
  // The same, remembering the span of the keys found: its owner and its
  // update ask one after the other, and most updates stay between two keys.
  const MotionKey& KeyAtRemembered(const MotionRecord* record, float fraction, const MotionKey** next, float* g);
  // A start orientation from the first motion key's orientation mode: 4
  // turns about Z and then X by the record's angles (mirrored: 2 pi minus
  // them) with their variances, 5 at random; other modes leave out alone.
  static void StartOrientationFromRecord(const MotionRecord& record, Z_Quaternion& out, bool mirrored);
  // std::fmod(x, 1), bit for bit: how the wobble phase wraps.
  static float WrapPhase(float x);
  // d's unit direction mirrored about the normal, then normalised.
  static void ReflectDirection(const Z_Vector& d, const Z_Vector& n, Z_Vector& out);

  Z_Vector previousTurbulence{};
  Z_Vector turbulence{};
  Z_Vector direction{};
  Z_Vector velocity{};
  Z_Vector localPosition{};
  Z_Vector origin{};
  Z_Vector offset{};
  Z_Quaternion worldOrientation;
  Z_Quaternion startOrientation;
  Z_Quaternion orientation;
  const MotionRecord* record = nullptr;
  EffectEmitterBase* parentEmitter = nullptr;
  Effect* effect = nullptr;
  uint8_t alignToTravel = 0;
  uint8_t frozen = 0;
  uint8_t landed = 0;
  uint8_t stuck = 0;
  uint32_t life = 0;
  uint32_t birthTime = 0;
  uint32_t lastUpdateTime = 0;
  float spinAngle1 = 0.0f;
  float spinSpeed1 = 0.0f;
  float spinAngle2 = 0.0f;
  float spinSpeed2 = 0.0f;
  float bounceLoss = 0.0f;
  float wobblePhase = 0.0f;
  float wobblePeriod = 0.0f;
  float wobbleAmplitude = 0.0f;
  uint32_t bounceCount = 0;
  uint32_t lastTurbulenceTime = 0;
  uint32_t turbulenceInterval = 0;
  float currentKeyTime = 0.0f;
  float currentOffsets[kOffsetCount] = {};
  float nextKeyTime = 0.0f;
  float nextOffsets[kOffsetCount] = {};

 private:
  float tilt_[2] = {};
  uint8_t tiltTurned_ = 0;
  // The span of motion-key times KeyAtRemembered last searched.
  EffectKeySpan keySpan_;
  // The direction last turned from the tilt angles (valid when tiltTurned_).
  Z_Vector tiltedDirection_{};

 public:
  // The position last, with no room after it: the draw reads it and little
  // else of the motion, and it shares its cache line with the first fields
  // of the owning particle's kind, which the draw reads too.
  Z_Vector worldPosition{};

 private:

  // Parameter n of the keys (1..27) with the drawn offsets, blended by g when interpolating.
  float Parameter(const MotionKey& k, const MotionKey* n, float g, int p) const;
  bool AttractionTarget(uint32_t time, int32_t index, uint32_t mode, Z_Vector& target, float& arrival,
                        const MotionKey& k) const;
  void NewTurbulence(float speed);
  uint32_t ContactTime(uint32_t time, float fraction) const;
};
