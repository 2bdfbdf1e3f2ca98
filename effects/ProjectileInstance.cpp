/*
 * Flies one projectile along its type's motion, visual and transform keys and through its impacts.
 * Launch draws the starting values; Update then makes each step in a fixed order: keys, path, spin
 * and offset, collision, events. The hit tests report through struck, the impact methods pick the
 * record for the surface, and Respond changes the flight, until LingerAndFade ends a stopped one.
 * Both copies of a projectile run this code; the simulation flag decides which one owns visual
 * objects and fires events. The write and read functions must keep the same byte order.
 */
#include "effects/ProjectileInstance.h"

#include <algorithm>
#include <cmath>

#include "effects/ProjectileEngine.h"
#include "effects/ProjectileType.h"
#include "effects/ProjectileVisuals.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Truncate.h"

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// base + variation x r, r uniform in [-1, 1].
float Sim(Z_Random& random, float base, float variation) { return base + variation * random.RangeFloat(-1.0f, 1.0f); }

// Rounds half up and turns a negative value into 0, which would otherwise wrap to a huge count:
// 2.4 gives 2, 2.5 gives 3, -3 gives 0.
uint32_t Round(float v) {
  const int32_t i = TruncateToInt(v + 0.5f);
  return i < 0 ? 0u : uint32_t(i);
}

// Base 2 with variation 5 gives 0 to 7. A draw is made even when the variation is 0.
uint32_t SimInt(Z_Random& random, uint32_t base, uint32_t variation) {
  return Round(float(base) + float(variation) * random.RangeFloat(-1.0f, 1.0f));
}

// Goes through Round as well, so the result is never negative: base 10 with variation 20 gives 0
// to 30.
int32_t SimSigned(Z_Random& random, int32_t base, int32_t variation) {
  return int32_t(std::min<uint32_t>(Round(float(base) + float(variation) * random.RangeFloat(-1.0f, 1.0f)), INT32_MAX));
}

// x is a draw made earlier, so asking again gives the same value and leaves the generator alone:
// base 2, variation 1 and x 0.6 make 2.6, rounded to 3.
uint32_t Fixed(uint32_t base, uint32_t variation, float x) { return Round(float(base) + float(variation) * x); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

Z_Vector Vec(float x, float y, float z) { return Z_Vector{x, y, z, 0.0f}; }
Z_Vector Sub(const Z_Vector& a, const Z_Vector& b) { return Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
Z_Vector Scaled(const Z_Vector& a, float f) { return Vec(a.x * f, a.y * f, a.z * f); }
float Length(const Z_Vector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// a x b in the usual sense (Z_Vector::Cross gives b x a).
Z_Vector CrossOf(const Z_Vector& a, const Z_Vector& b) {
  Z_Vector out{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector::Cross(b, a, out);
  out.w = 0.0f;
  return out;
}

// Unit length by an exact square root and division (the same bits on every
// processor); a zero vector stays zero.
Z_Vector Normalised(const Z_Vector& v) {
  const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (l2 == 0.0f) return Vec(0.0f, 0.0f, 0.0f);
  const float inv = 1.0f / std::sqrt(l2);
  return Vec(v.x * inv, v.y * inv, v.z * inv);
}

// v mirrored about the unit normal n, kept at v's length.
Z_Vector Reflected(const Z_Vector& v, const Z_Vector& n) {
  const float len = Length(v);
  // For v (3, 0, -4) and n (0, 0, 1) dot is -8, so z becomes -4 + 8 = 4 and r is (3, 0, 4).
  const float dot = 2.0f * Z_Vector::Dot(v, n);
  const Z_Vector r = Vec(v.x - dot * n.x, v.y - dot * n.y, v.z - dot * n.z);
  const float rl = Length(r);
  return rl > 0.0f ? Scaled(r, len / rl) : r;
}

// Turns v about axis by angle radians; a zero axis leaves it.
void RotateAbout(Z_Vector& v, const Z_Vector& axis, float angle) {
  if (axis.IsZero()) return;
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(axis, q, angle);
  const float w = v.w;
  Z_Quaternion::RotateVector(q, v);
  v.w = w;
}

// Moves base along the line through base and scatter: r = -1 gives scatter itself, r = 1 the point
// as far on the other side. Base 2 and scatter 1 land between 1 and 3. One draw for all three
// components keeps the result on that line.
Z_Vector Scatter(const Z_Vector& base, const Z_Vector& scatter, Z_Random& random) {
  const float r = random.RangeFloat(-1.0f, 1.0f);
  return Z_Vector{base.x + (base.x - scatter.x) * r, base.y + (base.y - scatter.y) * r,
                  base.z + (base.z - scatter.z) * r, base.w};
}

bool IsIdentity(const Z_Quaternion& q) { return q == Z_Quaternion(); }

// The number and order of the draws depend on the key alone, so equal seeds give equal flights.
// Moving a line here changes the draws that follow.
ProjectileInstance::TransformValues DrawTransform(const ProjectileTransformKey& k, Z_Random& random) {
  ProjectileInstance::TransformValues v;
  v.speedA = Clamp(Sim(random, k.spinASpeed[0], k.spinASpeed[1]), 0.0f, 1800.0f);
  // The axis is scattered only when the speed varies; otherwise no draw is made for it.
  v.axisA = k.spinASpeed[1] != 0.0f ? Scatter(k.spinAAxis, k.spinAAxisScatter, random) : k.spinAAxis;
  v.orientation = k.orientation;
  // Turns the orientation about the axis of orientationScatter by between minus and plus its
  // angle. MultiplyInto leaves the product in its second argument.
  if (!IsIdentity(k.orientation) && !IsIdentity(k.orientationScatter)) {
    const float r = random.RangeFloat(-1.0f, 1.0f);
    Z_Vector axis{0.0f, 0.0f, 1.0f, 0.0f};
    float angle = 0.0f;
    Z_Quaternion::ToAxisAngle(k.orientationScatter, axis, angle);
    Z_Quaternion turn;
    Z_Quaternion::FromAxisAngle(axis, turn, angle * r);
    Z_Quaternion::MultiplyInto(turn, v.orientation);
  }
  v.speedB = Clamp(Sim(random, k.spinBSpeed[0], k.spinBSpeed[1]), 0.0f, 1800.0f);
  v.axisB = k.spinBSpeed[1] != 0.0f ? Scatter(k.spinBAxis, k.spinBAxisScatter, random) : k.spinBAxis;
  v.offset = Scatter(k.offset, k.offsetScatter, random);
  v.wobbleAmplitude = Clamp(Sim(random, k.wobbleAmplitude[0], k.wobbleAmplitude[1]), 0.0f, 2.5f);
  v.wobbleRate = std::min(SimSigned(random, k.wobbleRate[0], k.wobbleRate[1]), 1800);
  v.wobbleDirection = std::min(SimSigned(random, k.wobbleDirection[0], k.wobbleDirection[1]), 359);
  v.swayAmplitude = Clamp(Sim(random, k.swayAmplitude[0], k.swayAmplitude[1]), 0.0f, 2.5f);
  v.swayWavelength = Clamp(Sim(random, k.swayWavelength[0], k.swayWavelength[1]), 0.0f, 6.0f);
  return v;
}

// A missing key means scale 1 and makes no draw.
float DrawScale(const ProjectileVisualKey* k, Z_Random& random) {
  return k ? Clamp(Sim(random, k->scale[0], k->scale[1]), 0.0f, 10.0f) : 1.0f;
}

template <typename Key>
const Z_KeyTrack::Node* NodeOf(const Z_KeySet<Key>& set, const Key* key) {
  for (const Z_KeyTrack::Node* n = set.track.First(); n; n = n->next)
    if (n->value == key) return n;
  return nullptr;
}

template <typename Key>
const Key* FirstKey(const Z_KeySet<Key>& set) {
  const Z_KeyTrack::Node* n = set.track.First();
  return n ? static_cast<const Key*>(n->value) : nullptr;
}

// Null in gives null out, so calls can be chained past the last key, as RestartKeys does.
template <typename Key>
const Key* KeyAfter(const Z_KeySet<Key>& set, const Key* key) {
  const Z_KeyTrack::Node* n = key ? NodeOf(set, key) : nullptr;
  return n && n->next ? static_cast<const Key*>(n->next->value) : nullptr;
}

template <typename Key>
float KeyTime(const Z_KeySet<Key>& set, const Key* key) {
  const Z_KeyTrack::Node* n = key ? NodeOf(set, key) : nullptr;
  return n ? n->time : 0.0f;
}

// The key current at time and the one after it, with the fraction between;
// before the first key the first key holds.
template <typename Key>
float Evaluate(Z_KeySet<Key>& set, float time, const Key*& current, const Key*& next) {
  const Z_KeyTrack::Node* first = set.track.First();
  if (!first || !first->next) {
    // No key or one: nothing to look up.
    current = first ? static_cast<const Key*>(first->value) : nullptr;
    next = nullptr;
    return 0.0f;
  }
  void* c = nullptr;
  void* n = nullptr;
  const float f = set.track.EvaluatePair(time, &c, &n);
  // Time lies before the first key. Fraction 0 makes the callers' interpolation return the first
  // key's value.
  if (!c) {
    current = FirstKey(set);
    next = KeyAfter(set, current);
    return 0.0f;
  }
  current = static_cast<const Key*>(c);
  next = static_cast<const Key*>(n);
  return Clamp(f, 0.0f, 1.0f);
}

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

void WriteVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}
void WriteQuaternion(Z_ByteWriter& out, const Z_Quaternion& q) {
  // w goes first here, while WriteVector puts it last.
  out.WriteF32(q.w);
  out.WriteF32(q.x);
  out.WriteF32(q.y);
  out.WriteF32(q.z);
}
void WriteMatrix(Z_ByteWriter& out, const Z_Matrix& m) {
  for (const auto& row : m.m)
    for (float f : row) out.WriteF32(f);
}
bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}
bool ReadQuaternion(Z_ByteReader& in, Z_Quaternion& q) {
  return in.ReadF32(q.w) && in.ReadF32(q.x) && in.ReadF32(q.y) && in.ReadF32(q.z);
}
bool ReadMatrix(Z_ByteReader& in, Z_Matrix& m) {
  for (auto& row : m.m)
    for (float& f : row)
      if (!in.ReadF32(f)) return false;
  return true;
}
bool ReadHandles(Z_ByteReader& in, std::vector<uint32_t>& handles) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  handles.resize(count);
  for (uint32_t& h : handles)
    if (!in.ReadU32(h)) return false;
  return true;
}

}  // namespace

// Back to default values for the next use from the pool. The two handle vectors are moved out and
// back in empty, which keeps their memory for reuse.
void ProjectileInstance::Reset() {
  std::vector<uint32_t> keepCandidates = std::move(candidates), keepStruck = std::move(struckHandles);
  keepCandidates.clear();
  keepStruck.clear();
  *this = ProjectileInstance();
  candidates = std::move(keepCandidates);
  struckHandles = std::move(keepStruck);
  orientationMatrix.Identity();
  previousOrientationMatrix.Identity();
}

// Launch at 1000 with the clock at 990 gives 4294967285, far above a lifetime of 5000.
uint32_t ProjectileInstance::AgeAt(uint32_t gameTime) const {
  // A clock behind the launch gives a huge age, which expires the projectile.
  return gameTime >= launchTime ? gameTime - launchTime : gameTime - launchTime - 1u;
}

// The steps build on each other: RestartKeys reads type and launchTime, the start orientation
// comes from the transform values it draws, and StartTrajectory needs the motion key's speed and
// mode. The draws run wobble sense, keys, impact state, event values, trajectory; another order
// gives another flight for the same seed.
void ProjectileInstance::Launch(ProjectileType* newType, uint32_t time, const Z_Vector& aim, const Z_Vector& from,
                                Z_Random& random) {
  type = newType;
  launchTime = time;
  wobbleSense = random.Below(2);
  target = aim;
  launchPosition = position = previousPosition = pathPosition = from;
  offset = Vec(0.0f, 0.0f, 0.0f);
  RestartKeys(random);
  surface = 0;
  // Nothing has been struck yet; the record for surface 0 fills these values until an impact draws
  // its own.
  DrawImpactState(type->FindImpactRecord(0), random);
  for (float& e : eventRandom) e = random.RangeFloat(-1.0f, 1.0f);
  orientation = previousOrientation = transform.inUse.orientation;
  ProjectileHooks& hooks = ProjectileEngine::Hooks();
  hooks.groundHeight(*this);
  StartTrajectory(random);
  BuildOrientationMatrix();
  state = kFlying;
  hooks.onLaunched(*this);
  hooks.afterMove(*this);
}

// Puts all three tracks back to their first keys. A load uses it on a flight already read, so it
// leaves position, velocity and age alone.
void ProjectileInstance::RestartKeys(Z_Random& random) {
  motion = MotionState();
  const ProjectileMotionKey* m = FirstKey(type->motion);
  EnterMotionKey(m, KeyAfter(type->motion, m), random, true);

  visual = VisualState();
  const ProjectileVisualKey* v = FirstKey(type->visual);
  EnterVisualKey(v, KeyAfter(type->visual, v), KeyTime(type->visual, v), random, true);

  transform = TransformState();
  const ProjectileTransformKey* t = FirstKey(type->transform);
  if (t) {
    const ProjectileTransformKey* n = KeyAfter(type->transform, t);
    // Values are drawn for the current key and the two after it, so AdvanceKeys can shift them
    // down and draw just one new set.
    const ProjectileTransformKey* after = KeyAfter(type->transform, n);
    transform.key = t;
    transform.next = n;
    transform.keyTime = KeyTime(type->transform, t);
    transform.align = t->align;
    transform.values[0] = DrawTransform(*t, random);
    if (n) transform.values[1] = DrawTransform(*n, random);
    if (after) transform.values[2] = DrawTransform(*after, random);
  }
  transform.inUse = transform.values[0];
}

// Speeds are drawn one key early: nextSpeed becomes speed when its key starts. With keys of 20 and
// 30 and no variation, launch stores both, and entering the second key moves 30 into speed.
void ProjectileInstance::EnterMotionKey(const ProjectileMotionKey* key, const ProjectileMotionKey* next,
                                        Z_Random& random, bool launch) {
  if (launch) motion.speed = key ? Clamp(Sim(random, key->speed[0], key->speed[1]), 0.0f, 100.0f) : 0.0f;
  else motion.speed = Clamp(motion.nextSpeed, 0.0f, 100.0f);
  motion.nextSpeed = next ? Clamp(Sim(random, next->speed[0], next->speed[1]), 0.0f, 100.0f) : 0.0f;
  motion.key = key;
  motion.next = next;
  if (launch) motion.launchAngle = 45.0f;
  if (!key) return;
  motion.mode = key->mode;
  // A mode fills only its own settings; the others keep what an earlier key left.
  if (key->mode == ProjectileMotionKey::kBallistic) {
    motion.fixedAngle = key->fixedAngle;
    motion.spread = key->spread;
  } else if (key->mode == ProjectileMotionKey::kHoming) {
    motion.turnRate = key->turnRate;
  }
}

// scales holds the current key's scale, the next one's and the one after. Past launch they move
// down a place and only the last is drawn; where no key follows, the neighbour's value is repeated
// without a draw.
void ProjectileInstance::EnterVisualKey(const ProjectileVisualKey* key, const ProjectileVisualKey* next, float keyTime,
                                        Z_Random& random, bool launch) {
  // Remembered before visual.key changes, because the attached effects of both keys are compared
  // below.
  const ProjectileVisualKey* previous = visual.key;
  const ProjectileVisualKey* after = KeyAfter(type->visual, next);
  if (launch) {
    visual.scales[0] = DrawScale(key, random);
    visual.scales[1] = next ? DrawScale(next, random) : visual.scales[0];
  } else {
    visual.scales[0] = visual.scales[1];
    visual.scales[1] = visual.scales[2];
  }
  visual.scales[2] = after ? DrawScale(after, random) : visual.scales[1];
  visual.key = key;
  visual.next = next;
  visual.kind = key ? key->kind : int32_t(ProjectileVisualKey::kNone);
  visual.scale = visual.scales[0];
  PlaceVisualObjects(previous, key, keyTime, launch);
}

void ProjectileInstance::PlaceVisualObjects(const ProjectileVisualKey* previous, const ProjectileVisualKey* key,
                                            float keyTime, bool launch) {
  // Only the simulation copy takes and gives back objects.
  ProjectileVisuals* visuals = ProjectileEngine::Visuals();
  if (!simulation || !visuals || !key) return;
  // Objects start at the key's own time, not at the step that noticed it: a key at 500 ms entered
  // at age 530 starts them 30 ms in.
  const uint32_t start = launchTime + uint32_t(keyTime);
  if (objects.model) visuals->GiveBackModel(objects.model);
  objects.model = nullptr;
  if (objects.effect) visuals->DestroyEffect(objects.effect);
  objects.effect = nullptr;
  if (key->kind == ProjectileVisualKey::kModel) objects.model = visuals->TakeModel(key->resource, start);
  if (key->kind == ProjectileVisualKey::kEffect && key->resource != -1)
    objects.effect = visuals->CreateEffect(key->resource, key->alwaysVisible != 0, start);
  for (uint32_t i = 0; i < ProjectileVisualKey::kSlots; ++i) {
    const ProjectileVisualKey::Slot& slot = key->slots[i];
    // An attached effect of the same type carries over into the new key without a restart.
    if (previous && !launch && previous->slots[i].effectType == slot.effectType) continue;
    if (objects.attached[i]) visuals->DestroyEffect(objects.attached[i]);
    objects.attached[i] = nullptr;
    if (slot.effectType != -1) objects.attached[i] = visuals->CreateEffect(slot.effectType, slot.alwaysVisible != 0, start);
  }
}

// Without a provider the pointers are just forgotten. Clearing them makes a second call do
// nothing.
void ProjectileInstance::ReleaseObjects() {
  ProjectileVisuals* visuals = ProjectileEngine::Visuals();
  if (visuals) {
    if (objects.model) visuals->GiveBackModel(objects.model);
    if (objects.effect) visuals->DestroyEffect(objects.effect);
    for (Effect* e : objects.attached)
      if (e) visuals->DestroyEffect(e);
  }
  objects = Objects();
}

// Moves each track to the key for the current age. Entering a key draws from the generator, so it
// is tied to the key pointer changing and not to the step.
void ProjectileInstance::AdvanceKeys(Z_Random& random) {
  const float a = float(age);
  const ProjectileMotionKey* m = nullptr;
  const ProjectileMotionKey* mn = nullptr;
  (void)Evaluate(type->motion, a, m, mn);
  if (m != motion.key) {
    EnterMotionKey(m, mn, random, false);
    // The new key aims afresh from the present position with its own speed and mode.
    StartTrajectory(random);
  }

  const ProjectileVisualKey* v = nullptr;
  const ProjectileVisualKey* vn = nullptr;
  const float vf = Evaluate(type->visual, a, v, vn);
  if (v != visual.key) EnterVisualKey(v, vn, KeyTime(type->visual, v), random, false);
  visual.scale = vn ? Lerp(visual.scales[0], visual.scales[1], vf) : visual.scales[0];

  // After an impact the transform values freeze, while motion and visual keys still advance.
  if (state >= (simulation ? uint32_t(kStruck) : uint32_t(kStruckShown))) return;
  const ProjectileTransformKey* t = nullptr;
  const ProjectileTransformKey* tn = nullptr;
  const float tf = Evaluate(type->transform, a, t, tn);
  if (t && t != transform.key) {
    const float newTime = KeyTime(type->transform, t);
    // The spin of the finished key, at the mean of its two end speeds.
    transform.angleA += (newTime - transform.keyTime) * (transform.values[0].speedA + transform.values[1].speedA) * 0.0005f;
    // 0.0005 is the half for the mean times 0.001 for milliseconds: 2000 ms from 90 to 180 degrees
    // a second add 2000 x 270 x 0.0005 = 270 degrees.
    transform.angleB += (newTime - transform.keyTime) * (transform.values[0].speedB + transform.values[1].speedB) * 0.0005f;
    transform.keyStart = newTime * 0.001f;
    transform.keyTime = newTime;
    // Shifted front to back, or a value would be lost. If no key follows the next one, values[2]
    // stays old, but it is not blended in, as transform.next is null once it has moved down.
    transform.values[0] = transform.values[1];
    transform.values[1] = transform.values[2];
    const ProjectileTransformKey* after = KeyAfter(type->transform, tn);
    if (after) transform.values[2] = DrawTransform(*after, random);
    transform.key = t;
    transform.next = tn;
    transform.align = t->align;
    transform.inUse = transform.values[0];
  }
  InterpolateTransform(tn ? tf : 0.0f);
}

void ProjectileInstance::InterpolateTransform(float f) {
  const TransformValues& c = transform.values[0];
  // Without a next key the values in use are the current key's, set when
  // the key was entered.
  if (!transform.next) return;
  const TransformValues& n = transform.values[1];
  TransformValues& u = transform.inUse;
  VectorLerpClamped(c.axisA, n.axisA, u.axisA, f);
  VectorLerpClamped(c.axisB, n.axisB, u.axisB, f);
  VectorLerpClamped(c.offset, n.offset, u.offset, f);
  Z_Quaternion::Slerp(c.orientation, n.orientation, u.orientation, f);
  u.speedA = Lerp(c.speedA, n.speedA, f);
  u.speedB = Lerp(c.speedB, n.speedB, f);
  u.wobbleAmplitude = Lerp(c.wobbleAmplitude, n.wobbleAmplitude, f);
  u.swayAmplitude = Lerp(c.swayAmplitude, n.swayAmplitude, f);
  u.swayWavelength = Lerp(c.swayWavelength, n.swayWavelength, f);
  // Whole numbers are cut, not rounded: rates 10 and 15 at fraction 0.5 give 12.
  u.wobbleRate = TruncateToInt(Lerp(float(c.wobbleRate), float(n.wobbleRate), f));
  u.wobbleDirection = TruncateToInt(Lerp(float(c.wobbleDirection), float(n.wobbleDirection), f));
}

// Sets the velocity that leads from the present position to target in the key's mode. h is the
// level distance. Move adds g to the upward speed, so a downward pull is a negative g.
void ProjectileInstance::StartTrajectory(Z_Random& random) {
  const Z_Vector d = Sub(target, position);
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  float s = motion.speed;
  const float g = ProjectileEngine::Gravity();
  // Degenerate aims (no speed, no distance) leave the projectile still
  // rather than give it a velocity of NaN or infinity.
  switch (motion.mode) {
    case ProjectileMotionKey::kBallistic:
      if (motion.fixedAngle) {
        ProjectileEngine::Hooks().launchAngle(*this);
        float angle = motion.launchAngle;
        // Spread only lowers the angle here: 45 with spread 0.2 lands between 36 and 45.
        if (motion.spread != 0.0f) angle -= angle * random.RangeFloat(0.0f, motion.spread);
        const float theta = angle * kDegree;
        const float c = FastCos(theta), sn = FastSin(theta);
        // Solves the arc through the target for its speed at this angle. Taking g = -10, h = 10
        // and a level target at 45 degrees, w is 5, v2 is -100 and v is 10, which covers the
        // distance in about 1.41 seconds. The absolute value removes the sign, and a target out of
        // reach at this angle gives no NaN.
        float w = sn * c * h;
        if (d.z != 0.0f) w -= c * c * d.z;
        float v2 = g * h * h * 0.5f;
        if (w != 0.0f) v2 /= w;
        const float v = std::sqrt(std::fabs(v2));
        const float hx = h > 0.0f ? d.x / h : 0.0f, hy = h > 0.0f ? d.y / h : 0.0f;
        velocity = Vec(hx * c * v, hy * c * v, sn * v);
      } else {
        // Here spread goes both ways: speed 20 with spread 0.1 gives 18 to 22.
        if (motion.spread != 0.0f) s -= random.RangeFloat(-1.0f, 1.0f) * s * motion.spread;
        if (!(s > 0.0f)) {
          velocity = Vec(0.0f, 0.0f, 0.0f);
        } else if (h == 0.0f) {
          velocity = Vec(0.0f, 0.0f, d.z > 0.0f ? s : (d.z < 0.0f ? -s : 0.0f));
        } else {
          // The level part keeps speed s, which fixes the flight time; the upward part makes up
          // for gravity over that time. h = 20, s = 10, g = -10 and a level target give t = 2 and
          // an upward speed of 10.
          const float t = h / s;
          velocity = Vec(d.x / t, d.y / t, d.z / t - g * t * 0.5f);
        }
      }
      break;
    case ProjectileMotionKey::kStraight:
    case ProjectileMotionKey::kHoming: {
      const float len = Length(d);
      velocity = len > 0.0f ? Scaled(d, s / len) : Vec(0.0f, 0.0f, 0.0f);
      break;
    }
    case ProjectileMotionKey::kGround:
      // Height is left out, as Move takes it from the ground at each step.
      velocity = h > 0.0f ? Vec(d.x * s / h, d.y * s / h, 0.0f) : Vec(0.0f, 0.0f, 0.0f);
      break;
    case ProjectileMotionKey::kHalfCircle: {
      const float len = Length(d);
      // Speed for a half circle with len as its diameter, done in half the lifetime: a level
      // target 10 away and a lifetime of 5000 give 6.28, and the arc of 15.7 takes 2.5 seconds.
      // Only this speed lasts; Move works out the direction anew.
      const float k = len * kPi / (float(type->lifetime) * 0.001f);
      const Z_Vector u = len > 0.0f ? Scaled(d, 1.0f / len) : Vec(0.0f, 0.0f, 0.0f);
      velocity = Vec(k * u.y, -k * u.x, k * u.z);
      // In this mode launchPosition becomes the centre that Move circles, halfway to target.
      launchPosition.x += (target.x - launchPosition.x) * 0.5f;
      launchPosition.y += (target.y - launchPosition.y) * 0.5f;
      launchPosition.z += (target.z - launchPosition.z) * 0.5f;
      break;
    }
    default: velocity = Vec(1.0f, 1.0f, 1.0f); break;
  }
}

// The order matters: keys set speed and offset values before the path moves, the matrix follows
// the new velocity, the offset is turned by that matrix, and the hit tests need the finished
// position. previousAge changes last, because the collision segment and the events both read the
// span from it to age.
void ProjectileInstance::Update(uint32_t gameTime, Z_Random& random) {
  const uint32_t a = AgeAt(gameTime);
  // The same clock twice makes no step, so no draw or event is repeated.
  if (a == previousAge) return;
  age = a;
  const float dt = float(a - previousAge) * 0.001f;
  AdvanceKeys(random);
  previousPosition = position;
  previousOrientation = orientation;
  previousGroundHeight = groundHeight;
  previousOrientationMatrix = orientationMatrix;
  Move(dt);
  // A zero velocity has no direction, so a stopped projectile keeps its last matrix.
  if (!velocity.IsZero()) BuildOrientationMatrix();
  SpinAndOffset();
  // pathPosition is the plain path and position adds the offset on top. Kept apart, the offset
  // does not build up from step to step.
  position = Vec(pathPosition.x + offset.x, pathPosition.y + offset.y, pathPosition.z + offset.z);
  position.w = 1.0f;
  if (state < kDropping) CollisionStep(random);
  // Left to the simulation copy, or the pair would fire each event twice.
  if (simulation) FireEvents();
  ProjectileEngine::Hooks().afterMove(*this);
  previousAge = a;
}

// Turns the velocity by at most rate degrees a second: rate 90 and dt 0.05 allow 4.5 degrees.
// flatten measures the angle on the level, so the climb or fall of an arc does not count as being
// off course.
void ProjectileInstance::Turn(const Z_Vector& towards, float dt, float rate, bool flatten) {
  Z_Vector v = velocity, t = towards;
  float angle;
  if (flatten) {
    v.z = t.z = 0.0f;
    angle = Z_Vector::AngleToFull(v, t, false);
    // 270 degrees one way are 90 the other.
    if (angle > kPi) angle = kTwoPi - angle;
  } else {
    angle = Z_Vector::AngleTo(v, t, false);
  }
  // Within one degree nothing is turned. The negated test also catches a NaN.
  if (!(angle > kDegree) || angle == 3.4028235e38f || angle == 1.1754944e-38f) return;
  angle = std::min(angle, dt * rate * kDegree);
  // The axis is square to both directions. If they are exactly opposite it is zero, and
  // RotateAbout leaves the velocity alone.
  RotateAbout(velocity, CrossOf(velocity, t), angle);
}

void ProjectileInstance::Move(float dt) {
  ProjectileHooks& hooks = ProjectileEngine::Hooks();
  switch (state) {
    case kStruckShown:
      // A shown impact lasts until the next step; then the presentation copy flies on.
      state = kFlying;
      [[fallthrough]];
    case kFlying:
    case kStruck:
      switch (motion.mode) {
        case ProjectileMotionKey::kBallistic: {
          // Taken before gravity acts: the mean of old and new velocity follows a constant pull
          // exactly, whatever the step length. From an upward speed of 10 with g = -10 and dt 0.1
          // the rise is 0.1 x (10 + 9) / 2 = 0.95.
          const Z_Vector old = velocity;
          velocity.z += dt * ProjectileEngine::Gravity();
          hooks.trackTarget(*this);
          // Uses the instance's turnRate; homing flight below uses the one from the motion key.
          if (std::sqrt(Z_Vector::DistanceSquared(pathPosition, target)) <= homingRadius)
            Turn(Sub(target, pathPosition), dt, turnRate, true);
          pathPosition.x += dt * (old.x + velocity.x) * 0.5f;
          pathPosition.y += dt * (old.y + velocity.y) * 0.5f;
          pathPosition.z += dt * (old.z + velocity.z) * 0.5f;
          break;
        }
        case ProjectileMotionKey::kStraight:
          pathPosition.x += velocity.x * dt;
          pathPosition.y += velocity.y * dt;
          pathPosition.z += velocity.z * dt;
          break;
        case ProjectileMotionKey::kGround: {
          pathPosition.x += velocity.x * dt;
          pathPosition.y += velocity.y * dt;
          pathPosition.z += velocity.z * dt;
          // The hooks get only the instance, so position is set early for the height lookup.
          // Update writes it again with the offset.
          position = pathPosition;
          hooks.groundHeight(*this);
          hooks.onStopped(*this);
          hooks.onImpactEvent(*this);
          const float radius = type->collision.shape == ProjectileCollision::kSphere ? type->collision.radius : 0.0f;
          // Replaces the height from the velocity: ground 3 and a sphere of radius 0.5 give 3.51.
          pathPosition.z = groundHeight + radius + 0.01f;
          break;
        }
        case ProjectileMotionKey::kHalfCircle: {
          const Z_Vector p = Sub(pathPosition, launchPosition);
          // The level part is square to the line from the centre: at (-5, 0) from it the direction
          // is (0, 5), so the path runs clockwise seen from above. The height heads for the
          // target's.
          const Z_Vector dir = Normalised(Vec(p.y, -p.x, target.z - pathPosition.z));
          velocity = Scaled(dir, Length(velocity));
          pathPosition.x += velocity.x * dt;
          pathPosition.y += velocity.y * dt;
          pathPosition.z += velocity.z * dt;
          break;
        }
        case ProjectileMotionKey::kHoming:
          hooks.trackTarget(*this);
          Turn(Sub(target, pathPosition), dt, float(motion.turnRate), false);
          pathPosition.x += velocity.x * dt;
          pathPosition.y += velocity.y * dt;
          pathPosition.z += velocity.z * dt;
          break;
        default: break;
      }
      // Length of path flown, read by the sway and by the near-target event.
      distance += dt * Length(velocity);
      break;
    case kDropping:
      // Level speed decays with a rate of 1.3 a second: 10 falls to 8.7 in a step of 0.1. The fall
      // speed from Respond stays, since no gravity is added here.
      if (std::fabs(velocity.x) >= 0.001f) velocity.x -= velocity.x * dt * 1.3f;
      if (std::fabs(velocity.y) >= 0.001f) velocity.y -= velocity.y * dt * 1.3f;
      pathPosition.x += velocity.x * dt;
      pathPosition.y += velocity.y * dt;
      pathPosition.z += velocity.z * dt;
      break;
    case kStopped: LingerAndFade(); break;
    default: break;
  }
}

// The rows are side, forward and up. A velocity of (0, 5, 0) gives side (5, 0, 0) and up (0, 0,
// 25) before scaling, so flight along y makes the identity.
void ProjectileInstance::BuildOrientationMatrix() {
  const Z_Vector up = Vec(0.0f, 0.0f, 1.0f);
  const Z_Vector side = CrossOf(velocity, up);
  const Z_Vector rows[3] = {Normalised(side), Normalised(velocity), Normalised(CrossOf(side, velocity))};
  for (int r = 0; r < 3; ++r) {
    orientationMatrix.m[r][0] = rows[r].x;
    orientationMatrix.m[r][1] = rows[r].y;
    orientationMatrix.m[r][2] = rows[r].z;
    orientationMatrix.m[r][3] = 0.0f;
  }
  orientationMatrix.m[3][0] = orientationMatrix.m[3][1] = orientationMatrix.m[3][2] = 0.0f;
  orientationMatrix.m[3][3] = 1.0f;
}

void ProjectileInstance::SpinAndOffset() {
  const TransformValues& cur = transform.values[0];
  const TransformValues& use = transform.inUse;
  // After the first impact the clock for the spin stands still, which stops the turning.
  const float t = float(state > kFlying ? firstImpactTime : age) * 0.001f;
  if (t != 0.0f) {
    // Speed changes evenly within a key, so the angle is mean speed times elapsed time. From 90 to
    // 180 over 2 seconds this is (90 + 135) x 0.5 = 112.5 degrees after 1 second and 270 at the
    // end, the same amount AdvanceKeys adds, so the spin does not jump at a key.
    const float angleB = transform.angleB + (cur.speedB + use.speedB) * (t - transform.keyStart) * 0.5f;
    const float angleA = transform.angleA + (cur.speedA + use.speedA) * (t - transform.keyStart) * 0.5f;
    if (angleA == 0.0f && angleB == 0.0f) {
      // Turns by 0 are identities: the same bits without the products.
      orientation = use.orientation;
      orientation.ClampW();
    } else {
      Z_Quaternion spinB, spinA;
      Z_Quaternion::FromAxisAngleDegrees(use.axisB, spinB, angleB);
      Z_Quaternion q = use.orientation;
      // The product is spin B, orientation, spin A; another order gives another attitude.
      Z_Quaternion::MultiplyInto(spinB, q);
      Z_Quaternion::FromAxisAngleDegrees(use.axisA, spinA, angleA);
      Z_Quaternion::MultiplyInto(q, spinA);
      orientation = spinA;
    }
  }
  if (state > kStruckShown) return;
  Z_Vector local = Vec(use.offset.x, use.offset.y, use.offset.z);
  const float s = float(age) * 0.001f;
  if (s != 0.0f) {
    if (use.wobbleAmplitude != 0.0f) {
      // A circle in the local x-z plane, across the flight. A rate of 360 is one turn a second,
      // and wobbleSense picks the way round.
      const float turn = float(use.wobbleRate) * s * kDegree * (wobbleSense ? -1.0f : 1.0f);
      local.x += FastCos(turn) * use.wobbleAmplitude;
      local.z += FastSin(turn) * use.wobbleAmplitude;
    }
    // Sway follows the distance flown, not time: wavelength 4 reaches full amplitude after 1 unit.
    // Direction 0 sways along up, 90 along side. Wavelength 0 means no sway and is not divided by.
    if (use.swayWavelength != 0.0f) {
      const float v = FastSin(distance / use.swayWavelength * kTwoPi) * use.swayAmplitude;
      local.z += FastCos(float(use.wobbleDirection) * kDegree) * v;
      local.x += FastSin(float(use.wobbleDirection) * kDegree) * v;
    }
  }
  const auto& m = orientationMatrix.m;
  offset = Vec(local.x * m[0][0] + local.y * m[1][0] + local.z * m[2][0],
               local.x * m[0][1] + local.y * m[1][1] + local.z * m[2][1],
               local.x * m[0][2] + local.y * m[1][2] + local.z * m[2][2]);
}

// The stretch to test runs between the two positions, or between the places of a joint at both
// ends of the step if the type uses one and a model is shown. Both ends are filled in first, so an
// early return leaves a usable pair.
void ProjectileInstance::CollisionSegment(Z_Vector& from, Z_Vector& to) const {
  from = previousPosition;
  to = position;
  const ProjectileCollision& c = type->collision;
  const Objects& o = ShownObjects();
  ProjectileVisuals* visuals = ProjectileEngine::Visuals();
  if (!c.useJoint || c.joint == 0xFFFFFFFFu || !o.model || !visuals) return;
  Z_Matrix was, now, a, b;
  was.Identity();
  now.Identity();
  was.SetPositionRotation(previousPosition, previousOrientation);
  now.SetPositionRotation(position, orientation);
  if (!visuals->JointMatrix(o.model, c.joint, launchTime + previousAge, was, a) ||
      !visuals->JointMatrix(o.model, c.joint, launchTime + age, now, b))
    return;
  from = Z_Vector{a.m[3][0], a.m[3][1], a.m[3][2], 1.0f};
  to = Z_Vector{b.m[3][0], b.m[3][1], b.m[3][2], 1.0f};
}

// Objects come first: when one is struck, the ground is neither looked up nor tested.
void ProjectileInstance::CollisionStep(Z_Random& random) {
  ProjectileHooks& hooks = ProjectileEngine::Hooks();
  hooks.testObjectHit(*this);
  if (!struck) {
    hooks.groundHeight(*this);
    hooks.testGroundHit(*this);
  }
  if (!struck) return;
  if (simulation) Impact(random);
  else PresentationImpact(random);
  // Cleared so that the next step does not start with an old hit.
  struck = 0;
}

// Draws in a fixed order what the record leaves to chance: a hit limit of 1 to 100, linger and
// fade of 0 to 60 seconds, r1 for the bounce limit and r2 for the drop. impactSurface lets
// LingerAndFade find the same record later.
void ProjectileInstance::DrawImpactState(const ProjectileImpactRecord& record, Z_Random& random) {
  hitLimit = SimInt(random, type->collision.hitLimit[0], type->collision.hitLimit[1]);
  hitLimit = std::clamp(hitLimit, 1u, 100u);
  linger = Clamp(Sim(random, record.linger[0], record.linger[1]), 0.0f, 60.0f);
  fade = Clamp(Sim(random, record.fade[0], record.fade[1]), 0.0f, 60.0f);
  r1 = random.RangeFloat(-1.0f, 1.0f);
  r2 = random.RangeFloat(-1.0f, 1.0f);
  impactSurface = record.surface;
}

// The first hit ends kFlying and calls onImpact. Later hits skip that part, as kStruck goes on
// moving like flight.
void ProjectileInstance::Impact(Z_Random& random) {
  if (state == kFlying) {
    state = kStruck;
    firstImpactTime = age;
    ProjectileEngine::Hooks().onImpact(*this);
  }
  const ProjectileImpactRecord& record = type->FindImpactRecord(surface);
  DrawImpactState(record, random);
  Respond(record, random);
  if (record.eventSwitch != -1) ProjectileEngine::DispatchEvent(record.eventBytes, *this);
  // The copy that strikes first plays sound and effect: this side skips them once the linked copy
  // has shown the impact, and PresentationImpact checks the other way round.
  if (!link || link->state < kStruckShown) ImpactPresentation(record);
  // Respond may have stopped or dropped it already; only kStruck still counts hits. A limit of 3
  // stops it at the third.
  if (state == kStruck && ++hitCount >= hitLimit) Stop();
}

void ProjectileInstance::PresentationImpact(Z_Random& random) {
  if (state == kFlying) {
    state = kStruckShown;
    firstImpactTime = age;
  }
  const ProjectileImpactRecord& record = type->FindImpactRecord(surface);
  DrawImpactState(record, random);
  // Such bounces are left to the simulation copy, whose new flight arrives through CopyFlightFrom.
  // A response here would use other draws and go its own way.
  if (record.mode == ProjectileImpactRecord::kBounce && record.bounceLimit[0] > 0) return;
  Respond(record, random);
  if (link && link->state < kStruck) ImpactPresentation(record);
  if (state == kStruckShown && ++hitCount >= hitLimit) Stop();
}

void ProjectileInstance::Respond(const ProjectileImpactRecord& record, Z_Random& random) {
  ProjectileHooks& hooks = ProjectileEngine::Hooks();
  switch (record.mode) {
    case ProjectileImpactRecord::kBounce: {
      hooks.getImpactNormal(*this);
      // Set back only after the hook, which still sees the struck place in position.
      position = previousPosition;
      const float c = Clamp(Sim(random, record.damping[0], record.damping[1]), 0.0f, 1.0f);
      // A damping of 0.3 takes a speed of 10 to 7; the clamp keeps the velocity from reversing.
      velocity = Scaled(velocity, 1.0f - c);
      const Z_Vector n = Normalised(impactNormal);
      if (!n.IsZero()) velocity = Reflected(velocity, n);
      LiftPath();
      ++bounceCount;
      // The limit is the number of bounces allowed: with 2 and no variation, the third one stops
      // the projectile.
      if (bounceCount >= Fixed(record.bounceLimit[0], record.bounceLimit[1], r1) + 1) Stop();
      break;
    }
    case ProjectileImpactRecord::kRicochet: {
      hooks.getImpactNormal(*this);
      velocity = Scaled(velocity, 1.0f - Sim(random, record.damping[0], record.damping[1]));
      const Z_Vector n = Normalised(impactNormal);
      // Drawn before the normal is tested, so both paths make the same number of draws.
      const uint32_t limit = SimInt(random, record.angle[0], record.angle[1]);
      bool dropping = true;
      if (!n.IsZero()) {
        const Z_Vector r = Reflected(velocity, n);
        const float degrees = Z_Vector::AngleTo(n, r, false) * 57.29578f;
        // 90 degrees means flight along the surface. With a limit of 30, paths within 30 degrees
        // of it glance off and steeper ones drop.
        if (degrees >= 90.0f - float(limit)) {
          velocity = r;
          dropping = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y) < 1.0f;
        }
      }
      if (dropping) {
        state = kDropping;
        // A drop of 3 with variation 1 and r2 at 0.5 gives a fall speed of 3.5.
        velocity.z = -(record.drop[1] * r2 + record.drop[0]);
      }
      LiftPath();
      break;
    }
    case ProjectileImpactRecord::kHandOff:
      handOffValue = record.handOff;
      hooks.onHandOff(*this);
      break;
    case ProjectileImpactRecord::kDeflect: {
      Z_Vector w = Vec(0.0f, 0.0f, 0.0f);
      // Separate statements fix the order of the draws, which the arguments of a single call would
      // not.
      w.x = random.RangeFloat(-1.0f, 1.0f);
      w.y = random.RangeFloat(-1.0f, 1.0f);
      w.z = random.RangeFloat(-1.0f, 1.0f);
      // Square to the flight, so the velocity turns by the full angle drawn.
      const Z_Vector axis = Normalised(CrossOf(velocity, w));
      const uint32_t degrees = std::min(SimInt(random, record.angle[0], record.angle[1]), 180u);
      RotateAbout(velocity, axis, float(degrees) * kDegree);
      LiftPath();
      break;
    }
    default: break;
  }
}

// The sound and the effect need a visual provider; the event id goes to its hook without one too.
void ProjectileInstance::ImpactPresentation(const ProjectileImpactRecord& record) {
  if (ProjectileVisuals* visuals = ProjectileEngine::Visuals()) {
    if (record.soundId != -1) visuals->PlaySound(record.soundId, position, 20.0f, 40.0f);
    // Room is checked before the effect is made, since a full list would destroy it at once. Once
    // added it belongs to the engine, which destroys it when it has played out.
    if (record.effectType != -1 && ProjectileEngine::ImpactEffectCount() < ProjectileEngine::kMaxImpactEffects) {
      if (Effect* e = visuals->CreateEffect(record.effectType, false, launchTime + age)) {
        Z_Matrix m;
        m.Identity();
        m.SetPositionRotation(pathPosition, orientation);
        visuals->PlaceEffect(e, m, 1.0f);
        (void)ProjectileEngine::AddImpactEffect(e);
      }
    }
  }
  if (record.impactEventId != -1) {
    pendingEventId = record.impactEventId;
    ProjectileEngine::Hooks().onImpactEvent(*this);
  }
}

// Raises the path until the shape clears the ground and never lowers it. A box uses its half
// diagonal, which fits however it is turned: 2 x 4 x 4 gives sqrt(1 + 4 + 4) = 3.
void ProjectileInstance::LiftPath() {
  const ProjectileCollision& c = type->collision;
  float lift = 0.0f;
  if (c.shape == ProjectileCollision::kSphere) {
    lift = c.radius;
  } else if (c.shape == ProjectileCollision::kBox) {
    const float x = c.box[0] * 0.5f, y = c.box[1] * 0.5f, z = c.box[2] * 0.5f;
    lift = std::sqrt(x * x + y * y + z * z);
  }
  pathPosition.z = std::max(pathPosition.z, groundHeight + lift);
}

void ProjectileInstance::Stop() {
  state = kStopped;
  stopTime = age;
  velocity = Vec(0.0f, 0.0f, 0.0f);
}

// Fires what falls in the span from previousAge to age. Times are 64 bits wide, because seconds
// times 1000 outgrow 32 bits above about 4.29 million seconds.
void ProjectileInstance::FireEvents() {
  const uint64_t p = previousAge, a = age;
  for (const ProjectileEventRecord& e : type->events) {
    if (e.eventSwitch == -1) continue;
    bool fire = false;
    switch (e.trigger) {
      case ProjectileEventRecord::kOnce: {
        // Times are whole seconds: 2 with variation 1 and a draw of 0.6 round to 3, so the event
        // fires in the step from 2950 to 3000 and not in the one from 3000 to 3050.
        const uint64_t t = uint64_t(Fixed(e.seconds[0], e.seconds[1], eventRandom[0])) * 1000u;
        // Once: the tick whose span ends at or after the time, not also the
        // next one that starts exactly there (the first tick starts at 0).
        fire = t <= a && (t > p || (p == 0 && t == 0));
        break;
      }
      case ProjectileEventRecord::kInterval: {
        uint64_t interval = uint64_t(Fixed(e.seconds[0], e.seconds[1], eventRandom[1])) * 1000u;
        if (interval == 0) interval = 1;  // an interval drawn to 0 fires every millisecond
        // Compares the intervals completed before and after the step. Passing several fires once:
        // from 900 to 2100 at 1000 the count goes from 0 to 2.
        fire = p / interval < a / interval;
        break;
      }
      case ProjectileEventRecord::kNearTarget: {
        const float d = e.distance[0] + e.distance[1] * eventRandom[2];
        const float x = std::sqrt(Z_Vector::DistanceSquared(position, target));
        // The first test asks for a place within d, the second for a flight long enough to have
        // come from outside. A shot launched 3 from its target with d = 5 is at 2 after flying 1;
        // 2 + 1 is not above 5, so nothing fires.
        fire = x <= d && x + distance > d;
        break;
      }
      default: break;
    }
    if (fire) ProjectileEngine::DispatchEvent(e.eventBytes, *this);
  }
}

void ProjectileInstance::LingerAndFade() {
  const ProjectileImpactRecord& record = type->FindImpactRecord(impactSurface);
  if (record.stoppedHook) ProjectileEngine::Hooks().onStopped(*this);
  const float e = float(age - stopTime);
  const float lingerMs = linger * 1000.0f;
  if (!(e > lingerMs)) return;
  const float over = e - lingerMs, fadeMs = fade * 1000.0f;
  const Objects& o = ShownObjects();
  // With nothing to fade, the same time still has to pass before the end.
  if (!o.model && !o.effect) {
    if (over >= fadeMs) state = kFinished;
    return;
  }
  // Ends at once, since a fade of 0 cannot be divided by below.
  if (fadeMs <= 0.0f) {
    SetObjectsOpacity(0.0f);
    state = kFinished;
    return;
  }
  // With linger 2 and fade 4, 3 seconds after the stop over is 1000 and the opacity 0.75. At 6
  // seconds the state is kFinished, on which Tick removes the projectile.
  SetObjectsOpacity(Clamp(1.0f - over / fadeMs, 0.0f, 1.0f));
  if (over >= fadeMs) state = kFinished;
}

void ProjectileInstance::SetObjectsOpacity(float opacity) {
  ProjectileVisuals* visuals = ProjectileEngine::Visuals();
  if (!simulation || !visuals) return;
  if (objects.model) visuals->SetModelOpacity(objects.model, opacity);
  if (objects.effect) visuals->SetEffectOpacity(objects.effect, opacity);
  for (Effect* e : objects.attached)
    if (e) visuals->SetEffectOpacity(e, opacity);
}

// With align the orientation is applied within the frame of flight, so it follows the path;
// otherwise it counts alone.
void ProjectileInstance::WorldMatrix(Z_Matrix& out) const {
  Z_Quaternion q = orientation;
  if (transform.align) {
    Z_Quaternion flight;
    Z_Quaternion::FromMatrix(orientationMatrix, flight);
    Z_Quaternion::MultiplyInto(flight, q);
  }
  out.Identity();
  out.SetPositionRotation(position, q);
}

// Lets the presentation copy go on from the latest tick. previousAge is taken but age is not, so
// its next step runs from the tick to the frame time. Its id, link, simulation flag, objects and
// drawn impact and event values stay its own.
void ProjectileInstance::CopyFlightFrom(const ProjectileInstance& f) {
  state = f.state;
  type = f.type;
  owner = f.owner;
  launchTime = f.launchTime;
  previousAge = f.previousAge;
  distance = f.distance;
  velocity = f.velocity;
  target = f.target;
  launchPosition = f.launchPosition;
  position = f.position;
  previousPosition = f.previousPosition;
  pathPosition = f.pathPosition;
  offset = f.offset;
  orientationMatrix = f.orientationMatrix;
  previousOrientationMatrix = f.previousOrientationMatrix;
  orientation = f.orientation;
  previousOrientation = f.previousOrientation;
  spareOrientation = f.spareOrientation;
  groundHeight = f.groundHeight;
  previousGroundHeight = f.previousGroundHeight;
  visible = f.visible;
  struck = f.struck;
  groundStruck = f.groundStruck;
  surface = f.surface;
  impactNormal = f.impactNormal;
  hitCount = f.hitCount;
  bounceCount = f.bounceCount;
  firstImpactTime = f.firstImpactTime;
  stopTime = f.stopTime;
  pendingEventId = f.pendingEventId;
  handOffValue = f.handOffValue;
  targetHandle = f.targetHandle;
  turnRate = f.turnRate;
  homingRadius = f.homingRadius;
  tinted = f.tinted;
  tint = f.tint;
  wobbleSense = f.wobbleSense;
  motion = f.motion;
  visual = f.visual;
  transform = f.transform;
}

// The order here is the format, and ReadRecord must match it. The smallest size the engine tests
// counts against is its sum, 437 bytes with no candidates. Key states are left to WriteKeyState.
void ProjectileInstance::WriteRecord(Z_ByteWriter& out) const {
  out.WriteU32(kRecordVersion);
  out.WriteU32(id);
  out.WriteU32(state);
  out.WriteU32(launchTime);
  out.WriteU32(age);
  out.WriteU32(previousAge);
  out.WriteF32(distance);
  for (const Z_Vector* v : {&velocity, &target, &launchPosition, &position, &previousPosition, &pathPosition, &offset})
    WriteVector(out, *v);
  WriteMatrix(out, orientationMatrix);
  WriteMatrix(out, previousOrientationMatrix);
  WriteQuaternion(out, orientation);
  WriteQuaternion(out, previousOrientation);
  WriteQuaternion(out, spareOrientation);
  out.WriteU8(visible);
  out.WriteF32(groundHeight);
  out.WriteF32(previousGroundHeight);
  out.WriteU8(struck);
  out.WriteU8(simulation);
  out.WriteI32(surface);
  WriteVector(out, impactNormal);
  out.WriteU32(hitCount);
  out.WriteU32(bounceCount);
  out.WriteU32(firstImpactTime);
  out.WriteU32(stopTime);
  out.WriteI32(pendingEventId);
  out.WriteI32(handOffValue);
  out.WriteU8(groundStruck);
  out.WriteI32(targetHandle);
  out.WriteF32(turnRate);
  out.WriteU8(tinted);
  out.WriteU32(tint);
  out.WriteU32(chainStep);
  out.WriteU32(uint32_t(candidates.size()));
  for (uint32_t h : candidates) out.WriteU32(h);
  // This part has a version of its own, which ReadRecord requires to be 1; so do the event values
  // below.
  out.WriteU32(1);
  out.WriteU32(hitLimit);
  out.WriteF32(linger);
  out.WriteF32(fade);
  out.WriteI32(impactSurface);
  out.WriteF32(r1);
  out.WriteF32(r2);
  out.WriteU32(1);
  for (float e : eventRandom) out.WriteF32(e);
  // The presentation copy follows its simulation copy (the engine writes it).
}

namespace {

// A pointer means nothing in saved data, so a key is written as its place in the track, counted
// from 0, with -1 for none. KeyAtPlace turns it back.
template <typename Key>
int32_t PlaceOf(const Z_KeySet<Key>& set, const Key* key) {
  int32_t place = 0;
  for (const Z_KeyTrack::Node* n = set.track.First(); n; n = n->next, ++place)
    if (n->value == key) return place;
  return -1;
}

// The key at a place of the track; true with none for -1, false past the end.
template <typename Key>
bool KeyAtPlace(const Z_KeySet<Key>& set, int32_t place, const Key*& out) {
  out = nullptr;
  if (place == -1) return true;
  if (place < 0) return false;
  const Z_KeyTrack::Node* n = set.track.First();
  for (int32_t i = 0; n && i < place; ++i) n = n->next;
  if (!n) return false;
  out = static_cast<const Key*>(n->value);
  return true;
}

void WriteTransformValues(Z_ByteWriter& out, const ProjectileInstance::TransformValues& v) {
  WriteVector(out, v.axisA);
  out.WriteF32(v.speedA);
  WriteQuaternion(out, v.orientation);
  WriteVector(out, v.axisB);
  out.WriteF32(v.speedB);
  WriteVector(out, v.offset);
  out.WriteF32(v.wobbleAmplitude);
  out.WriteI32(v.wobbleRate);
  out.WriteI32(v.wobbleDirection);
  out.WriteF32(v.swayAmplitude);
  out.WriteF32(v.swayWavelength);
}

bool ReadTransformValues(Z_ByteReader& in, ProjectileInstance::TransformValues& v) {
  return ReadVector(in, v.axisA) && in.ReadF32(v.speedA) && ReadQuaternion(in, v.orientation) &&
         ReadVector(in, v.axisB) && in.ReadF32(v.speedB) && ReadVector(in, v.offset) &&
         in.ReadF32(v.wobbleAmplitude) && in.ReadI32(v.wobbleRate) && in.ReadI32(v.wobbleDirection) &&
         in.ReadF32(v.swayAmplitude) && in.ReadF32(v.swayWavelength);
}

}  // namespace

// Saves the place in the three tracks together with the values already drawn, so a flight can go
// on without drawing them again.
void ProjectileInstance::WriteKeyState(Z_ByteWriter& out) const {
  out.WriteF32(homingRadius);
  out.WriteI32(type ? PlaceOf(type->motion, motion.key) : -1);
  out.WriteI32(type ? PlaceOf(type->motion, motion.next) : -1);
  out.WriteF32(motion.speed);
  out.WriteF32(motion.nextSpeed);
  out.WriteU32(motion.mode);
  out.WriteU8(motion.fixedAngle);
  out.WriteF32(motion.launchAngle);
  out.WriteF32(motion.spread);
  out.WriteU32(motion.turnRate);
  out.WriteI32(type ? PlaceOf(type->visual, visual.key) : -1);
  out.WriteI32(type ? PlaceOf(type->visual, visual.next) : -1);
  out.WriteI32(visual.kind);
  out.WriteF32(visual.scale);
  for (float f : visual.scales) out.WriteF32(f);
  out.WriteI32(type ? PlaceOf(type->transform, transform.key) : -1);
  out.WriteI32(type ? PlaceOf(type->transform, transform.next) : -1);
  out.WriteF32(transform.keyTime);
  out.WriteU8(transform.align);
  for (const TransformValues& v : transform.values) WriteTransformValues(out, v);
  WriteTransformValues(out, transform.inUse);
  out.WriteF32(transform.angleA);
  out.WriteF32(transform.angleB);
  out.WriteF32(transform.keyStart);
}

bool ProjectileInstance::ReadKeyState(Z_ByteReader& in, KeyState& s) {
  bool ok = in.ReadF32(s.homingRadius) && in.ReadI32(s.motionKey) && in.ReadI32(s.motionNext) &&
            in.ReadF32(s.motion.speed) && in.ReadF32(s.motion.nextSpeed) && in.ReadU32(s.motion.mode) &&
            in.ReadU8(s.motion.fixedAngle) && in.ReadF32(s.motion.launchAngle) && in.ReadF32(s.motion.spread) &&
            in.ReadU32(s.motion.turnRate) && in.ReadI32(s.visualKey) && in.ReadI32(s.visualNext) &&
            in.ReadI32(s.visual.kind) && in.ReadF32(s.visual.scale) && in.ReadF32(s.visual.scales[0]) &&
            in.ReadF32(s.visual.scales[1]) && in.ReadF32(s.visual.scales[2]) && in.ReadI32(s.transformKey) &&
            in.ReadI32(s.transformNext) &&
            in.ReadF32(s.transform.keyTime) && in.ReadU8(s.transform.align);
  for (TransformValues& v : s.transform.values) ok = ok && ReadTransformValues(in, v);
  // Checks what needs no type: the mode in range, the radius and speeds finite. The key places are
  // checked in ApplyKeyState.
  return ok && ReadTransformValues(in, s.transform.inUse) && in.ReadF32(s.transform.angleA) &&
         in.ReadF32(s.transform.angleB) && in.ReadF32(s.transform.keyStart) &&
         s.motion.mode <= ProjectileMotionKey::kHoming && std::isfinite(s.homingRadius) &&
         std::isfinite(s.motion.speed) && std::isfinite(s.motion.nextSpeed);
}

bool ProjectileInstance::ApplyKeyState(const KeyState& s) {
  if (!type) return false;
  const ProjectileMotionKey *motionKey = nullptr, *motionNext = nullptr;
  const ProjectileTransformKey *transformKey = nullptr, *transformNext = nullptr;
  const ProjectileVisualKey *visualKey = nullptr, *visualNext = nullptr;
  // All six places are looked up before anything changes, so a bad one leaves the instance as it
  // was.
  if (!KeyAtPlace(type->motion, s.motionKey, motionKey) || !KeyAtPlace(type->motion, s.motionNext, motionNext) ||
      !KeyAtPlace(type->visual, s.visualKey, visualKey) || !KeyAtPlace(type->visual, s.visualNext, visualNext) ||
      !KeyAtPlace(type->transform, s.transformKey, transformKey) ||
      !KeyAtPlace(type->transform, s.transformNext, transformNext))
    return false;
  homingRadius = s.homingRadius;
  motion = s.motion;
  motion.key = motionKey;
  motion.next = motionNext;
  transform = s.transform;
  transform.key = transformKey;
  transform.next = transformNext;
  // The restart took the first key's objects: a flight saved in a later key
  // shows that key's (without the draws the key's entry made).
  if (visualKey != visual.key) PlaceVisualObjects(nullptr, visualKey, KeyTime(type->visual, visualKey), true);
  // Replaced only now, because the comparison above needs the key shown so far.
  visual = s.visual;
  visual.key = visualKey;
  visual.next = visualNext;
  return true;
}

// The first failing read ends the reading and leaves the fields half filled, so the caller must
// discard the record. recordVersion goes back to the caller, as only version 2 is followed by
// struck handles.
bool ProjectileInstance::ReadRecord(Z_ByteReader& in, uint32_t& recordVersion) {
  uint32_t impactVersion = 0, randomVersion = 0;
  bool ok = in.ReadU32(recordVersion) && (recordVersion == 1 || recordVersion == 2) && in.ReadU32(id) &&
            in.ReadU32(state) && state <= kFinished && in.ReadU32(launchTime) && in.ReadU32(age) &&
            in.ReadU32(previousAge) && in.ReadF32(distance);
  for (Z_Vector* v : {&velocity, &target, &launchPosition, &position, &previousPosition, &pathPosition, &offset})
    ok = ok && ReadVector(in, *v);
  ok = ok && ReadMatrix(in, orientationMatrix) && ReadMatrix(in, previousOrientationMatrix) &&
       ReadQuaternion(in, orientation) && ReadQuaternion(in, previousOrientation) &&
       ReadQuaternion(in, spareOrientation) && in.ReadU8(visible) && in.ReadF32(groundHeight) &&
       in.ReadF32(previousGroundHeight) && in.ReadU8(struck) && in.ReadU8(simulation) && in.ReadI32(surface) &&
       ReadVector(in, impactNormal) && in.ReadU32(hitCount) && in.ReadU32(bounceCount) &&
       in.ReadU32(firstImpactTime) && in.ReadU32(stopTime) && in.ReadI32(pendingEventId) &&
       in.ReadI32(handOffValue) && in.ReadU8(groundStruck) && in.ReadI32(targetHandle) && in.ReadF32(turnRate) &&
       in.ReadU8(tinted) && in.ReadU32(tint) && in.ReadU32(chainStep) && ReadHandles(in, candidates) &&
       in.ReadU32(impactVersion) && impactVersion == 1 && in.ReadU32(hitLimit) && in.ReadF32(linger) &&
       in.ReadF32(fade) && in.ReadI32(impactSurface) && in.ReadF32(r1) && in.ReadF32(r2) &&
       in.ReadU32(randomVersion) && randomVersion == 1;
  for (float& e : eventRandom) ok = ok && in.ReadF32(e);
  return ok;
}
