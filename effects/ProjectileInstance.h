#pragma once
#include <cstdint>
#include <vector>

#include "effects/ProjectileTypeRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Effect;
class ProjectileType;
class Z_ByteReader;
class Z_ByteWriter;
class Z_ModelInstance;
class Z_Random;

// One copy of a projectile in flight. Every projectile exists twice: the
// simulation copy, moved by the lockstep tick with the synchronised
// generator, and the presentation copy, moved every frame with the local
// generator and drawn. The simulation copy owns the visual objects (model,
// effect, attached effects); the presentation copy only reads them through
// its link.
class ProjectileInstance {
 public:
  enum State : uint32_t {
    kIdle = 0, kFlying = 1, kStruckShown = 2, kStruck = 3, kDropping = 4, kStopped = 5, kFinished = 6
  };
  static constexpr float kGravity = -5.6f;
  static constexpr uint32_t kRecordVersion = 2;

  struct MotionState {
    const ProjectileMotionKey* key = nullptr;
    const ProjectileMotionKey* next = nullptr;
    float speed = 0.0f;
    float nextSpeed = 0.0f;
    uint32_t mode = ProjectileMotionKey::kStraight;
    uint8_t fixedAngle = 0;
    float launchAngle = 45.0f;
    float spread = 0.0f;
    uint32_t turnRate = 0;
  };
  struct VisualState {
    const ProjectileVisualKey* key = nullptr;
    const ProjectileVisualKey* next = nullptr;
    int32_t kind = ProjectileVisualKey::kNone;
    float scale = 1.0f;
    float scales[3] = {1.0f, 1.0f, 1.0f};  // current key, next key, the key after
  };
  // The drawn values of one transform key.
  struct TransformValues {
    Z_Vector axisA{0.0f, 0.0f, 1.0f, 0.0f};
    float speedA = 0.0f;
    Z_Quaternion orientation;
    Z_Vector axisB{0.0f, 0.0f, 1.0f, 0.0f};
    float speedB = 0.0f;
    Z_Vector offset{0.0f, 0.0f, 0.0f, 0.0f};
    float wobbleAmplitude = 0.0f;
    int32_t wobbleRate = 0;
    int32_t wobbleDirection = 0;
    float swayAmplitude = 0.0f;
    float swayWavelength = 0.0f;
  };
  struct TransformState {
    const ProjectileTransformKey* key = nullptr;
    const ProjectileTransformKey* next = nullptr;
    float keyTime = 0.0f;  // ms
    uint8_t align = 0;
    TransformValues values[3];  // current key, next key, the key after
    TransformValues inUse;
    float angleA = 0.0f, angleB = 0.0f;  // degrees over finished keys
    float keyStart = 0.0f;               // seconds
  };
  struct Objects {
    Z_ModelInstance* model = nullptr;
    Effect* effect = nullptr;
    Effect* attached[ProjectileVisualKey::kSlots] = {};
  };

  // Everything a fresh launch starts from; lists keep their capacity.
  void Reset();

  // --- used by the engine ---
  // The launch steps of the simulation copy.
  void Launch(ProjectileType* type, uint32_t time, const Z_Vector& target, const Z_Vector& from, Z_Random& random);
  // One update to gameTime: a tick of the simulation copy or a frame of the
  // presentation copy.
  void Update(uint32_t gameTime, Z_Random& random);
  // The values the tick hands the presentation copy (never ids, ages,
  // impact state, randoms, lists or objects).
  void CopyFlightFrom(const ProjectileInstance& from);
  // Key states from the first keys again (after a load).
  void RestartKeys(Z_Random& random);
  void StartTrajectory(Z_Random& random);
  // Gives back every visual object (simulation copy only).
  void ReleaseObjects();
  // The world matrix of the projectile (translation and spinning
  // orientation, with the flight direction when the key aligns).
  void WorldMatrix(Z_Matrix& out) const;
  void WriteRecord(Z_ByteWriter& out) const;
  bool ReadRecord(Z_ByteReader& in, uint32_t& presentFlag);
  // What the record has no room for and a loaded flight needs to go on as
  // it would have: the homing radius and the motion, visual and transform
  // key states (a key named by its place in the type's track, -1 for none;
  // a later key's entry draws from the generator).
  struct KeyState {
    float homingRadius = 4.0f;
    int32_t motionKey = -1, motionNext = -1;
    MotionState motion;
    int32_t visualKey = -1, visualNext = -1;
    VisualState visual;
    int32_t transformKey = -1, transformNext = -1;
    TransformState transform;
  };
  void WriteKeyState(Z_ByteWriter& out) const;
  static bool ReadKeyState(Z_ByteReader& in, KeyState& out);
  // False, nothing changed, when a key's place is past its track.
  bool ApplyKeyState(const KeyState& state);
  uint32_t AgeAt(uint32_t gameTime) const;
  // The segment the hit tests follow this update: previous to current
  // position, or the collision joint's two positions when the type asks for
  // it and the model has that joint (posed at this copy's own ages).
  void CollisionSegment(Z_Vector& from, Z_Vector& to) const;
  // The copy whose objects are shown (itself for the simulation copy).
  const Objects& ShownObjects() const { return simulation ? objects : (link ? link->objects : objects); }

  uint32_t id = 0;
  void* owner = nullptr;
  uint32_t state = kIdle;
  ProjectileType* type = nullptr;
  uint32_t launchTime = 0, age = 0, previousAge = 0;
  float distance = 0.0f;
  Z_Vector velocity{}, target{}, launchPosition{}, position{}, previousPosition{}, pathPosition{}, offset{};
  Z_Matrix orientationMatrix{}, previousOrientationMatrix{};
  Z_Quaternion orientation, previousOrientation, spareOrientation;
  Z_Vector impactNormal{};
  float groundHeight = 0.0f, previousGroundHeight = 0.0f;
  uint8_t groundStruck = 0, struck = 0, simulation = 0, visible = 1;
  int32_t surface = 0;
  uint32_t hitCount = 0, bounceCount = 0, firstImpactTime = 0, stopTime = 0;
  int32_t pendingEventId = -1, handOffValue = -1;
  int32_t targetHandle = -1;
  float turnRate = 0.0f, homingRadius = 4.0f;
  uint8_t tinted = 0;
  uint32_t tint = 0xFFFFFFFFu;
  uint32_t wobbleSense = 0;
  uint32_t chainStep = 0;
  std::vector<uint32_t> candidates, struckHandles;
  MotionState motion;
  VisualState visual;
  TransformState transform;
  // Impact state, drawn again at every impact.
  uint32_t hitLimit = 1;
  float linger = 0.0f, fade = 0.0f;
  int32_t impactSurface = 0;
  float r1 = 0.0f, r2 = 0.0f;
  float eventRandom[3] = {0.0f, 0.0f, 0.0f};
  ProjectileInstance* link = nullptr;
  Objects objects;

 private:
  void EnterMotionKey(const ProjectileMotionKey* key, const ProjectileMotionKey* next, Z_Random& random, bool launch);
  void EnterVisualKey(const ProjectileVisualKey* key, const ProjectileVisualKey* next, float keyTime,
                      Z_Random& random, bool launch);
  // The simulation copy's objects for the key (the attached effects a
  // previous key shares kept), without drawing.
  void PlaceVisualObjects(const ProjectileVisualKey* previous, const ProjectileVisualKey* key, float keyTime,
                          bool launch);
  void AdvanceKeys(Z_Random& random);
  void InterpolateTransform(float fraction);
  void DrawImpactState(const ProjectileImpactRecord& record, Z_Random& random);
  void Move(float dt);
  void Turn(const Z_Vector& towards, float dt, float rate, bool flatten);
  void BuildOrientationMatrix();
  void SpinAndOffset();
  void CollisionStep(Z_Random& random);
  void Impact(Z_Random& random);
  void PresentationImpact(Z_Random& random);
  void Respond(const ProjectileImpactRecord& record, Z_Random& random);
  void ImpactPresentation(const ProjectileImpactRecord& record);
  void LiftPath();
  void Stop();
  void FireEvents();
  void LingerAndFade();
  void SetObjectsOpacity(float opacity);
};
