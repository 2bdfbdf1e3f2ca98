/*
 * Simulates a sheet of particles joined by springs. Step cuts the elapsed time into sub-steps;
 * each gathers forces, cancels those on pinned particles, integrates, resolves collider contacts
 * and recomputes normals. Those normals feed the drag and self-collision of the next sub-step, so
 * the order matters. Scratch memory, the active collider list and the global wind belong to
 * Z_ClothSystem and are shared between cloths, while particles, nodes and springs are held by the
 * cloth.
 */
#include "render/Z_Cloth.h"

#include <cstring>

#include "render/UVAnimationCache.h"
#include "foundation/Fatal.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "render/Z_ClothCollider.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_Material.h"

namespace {

Z_Vector Sub(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }

void AddScaled(Z_Vector& to, const Z_Vector& v, float f) {
  to.x += v.x * f;
  to.y += v.y * f;
  to.z += v.z * f;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Z_Cloth::Z_Cloth() {
  pinned_.Init(16, 16);
  colliders_.Init(8, 8);
  Reset();
}

Z_Cloth::~Z_Cloth() { Reset(); }

// The pointers are nulled so that a second call, such as Reset followed by the destructor, deletes
// nothing twice.
void Z_Cloth::FreeData() {
  delete[] springs_;
  delete[] nodes_;
  delete[] particles_;
  springs_ = nullptr;
  nodes_ = nullptr;
  particles_ = nullptr;
  ownsData_ = false;
}

void Z_Cloth::Reset() {
  FreeData();
  // With counts of -1 the particle and spring loops run zero times and Step returns at once.
  springCount_ = -1;
  particleCount_ = -1;
  scale_ = 1.0f;
  fade_ = 0.0f;
  materialsArchive_ = nullptr;
  description_ = nullptr;
  indexCount_ = vertexCount_ = primitiveCount_ = 0;
  indicesNeedRebuild_ = coloursChanged_ = false;
  pinned_.RemoveAll();
  // A free cloth keeps no colliders: the next owner binds its own.
  colliders_.RemoveAll();
  parameters_.SetDefaults();
  bounds_.SetEmpty();
  material_.reset();
  materialIndex_ = 0;
  for (int s = 0; s < kStages; ++s) {
    // The handle is taken from the player before the player is reset.
    UVAnimationCache::Instance().Release(stagePlayers_[s].GetHandle());
    stageAnimation_[s] = -1;
    stagePlayers_[s].Reset();
    stageTextures_[s] = 0;
  }
  stagesInUse_ = 0;
  clock_ = 0;
  buffers_.Release();
}

// Converts a number that counts down the columns into an index that runs along the rows. With 4
// columns and 3 rows, number 5 is column 1, row 2, so the index is 1 + 2 * 4 = 9.
uint32_t Z_Cloth::ArrayPosition(uint32_t g) const {
  const uint32_t w = parameters_.columns, h = parameters_.rows;
  if (h == 0) return g;
  return g / h + (g % h) * w;
}

uint32_t Z_Cloth::SubStepLength(uint32_t elapsedMs, uint32_t maxStepMs, bool subSteps) {
  // A maximum of 0 cannot split the time; the step then runs whole.
  if (!subSteps || maxStepMs == 0 || elapsedMs == 0) return elapsedMs;
  // Both divisions round up, giving near-equal steps no longer than the maximum. For 50 ms with a
  // maximum of 20, n is 3 and the length 17, so Step runs 17, 17 and 16 ms. The 64-bit sum cannot
  // overflow.
  const uint64_t n = (uint64_t(elapsedMs) + maxStepMs - 1) / maxStepMs;
  uint32_t length = uint32_t((elapsedMs + n - 1) / n);
  if (length < 1) length = 1;
  if (length > maxStepMs) length = maxStepMs;
  return length;
}

// Returns the number of sub-steps in which Integrate had to limit a force, or 0 when nothing was
// simulated.
uint16_t Z_Cloth::Step(uint32_t elapsedMs, bool subSteps) {
  if (!Z_ClothSystem::enabled || elapsedMs == 0 || particleCount_ <= 0) return 0;
  const uint32_t length = SubStepLength(elapsedMs, parameters_.maxSubStepMs, subSteps);
  const uint32_t count = uint32_t(particleCount_);
  uint16_t clamped = 0;
  uint32_t remaining = elapsedMs;
  while (remaining > 0) {
    const uint32_t t = length < remaining ? length : remaining;
    ApplyForces(4, Z_ClothSystem::wind);
    // Runs after the forces are gathered and before integration: with zero velocity and force,
    // Integrate adds nothing to a pinned particle's position. Pin numbers outside the cloth are
    // skipped.
    for (ClothPinned* pin = pinned_.First(); pin; pin = pinned_.Next()) {
      const uint32_t p = ArrayPosition(pin->number);
      if (p >= count) continue;
      particles_[p].velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
      particles_[p].force = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
    }
    // Integration works on a copy. Copying the result back, not swapping arrays, keeps pointers to
    // the particles valid.
    ClothParticle* scratch = Z_ClothSystem::Scratch(count);
    std::memcpy(static_cast<void*>(scratch), particles_, sizeof(ClothParticle) * count);
    if (!Integrate(t, 1.0f, scratch)) ++clamped;
    std::memcpy(static_cast<void*>(particles_), scratch, sizeof(ClothParticle) * count);
    // The bounds must follow the new positions before CollectColliders tests against them.
    UpdateBounds(false);
    if (parameters_.colliders && CollectColliders()) {
      for (uint32_t i = 0; i < count; ++i) {
        Z_Vector push, velocity;
        if (CollideParticle(particles_[i].position, particles_[i].velocity, push, velocity)) {
          particles_[i].position.x += push.x;
          particles_[i].position.y += push.y;
          particles_[i].position.z += push.z;
          particles_[i].velocity = velocity;
        }
      }
    }
    // The list is shared, so it is emptied before another cloth can see these colliders.
    Z_ClothSystem::ActiveColliders().RemoveAll();
    UpdateNormals();
    remaining -= t;
  }
  return clamped;
}

// External forces come first because that pass assigns each active particle's force, while springs
// and self-collision add to it.
void Z_Cloth::ApplyForces(int level, const Z_Vector& wind) {
  ApplyExternalForces(wind);
  ApplySprings(level);
  ApplySelfCollision();
}

void Z_Cloth::ApplyExternalForces(const Z_Vector& wind) {
  const ClothParameters& prm = parameters_;
  for (int32_t i = 0; i < particleCount_; ++i) {
    ClothNode& node = nodes_[i];
    if (!node.active) continue;
    ClothParticle& p = *node.particle;
    p.force = Z_Vector{prm.gravity.x * p.weight, prm.gravity.y * p.weight, prm.gravity.z * p.weight, 1.0f};
    if (prm.damping > 0.0f) AddScaled(p.force, p.velocity, -prm.damping);
    if (prm.drag) {
      Z_Vector w = p.velocity;
      if (prm.globalWind) AddScaled(w, wind, 1.0f);
      if (prm.ownWind) AddScaled(w, prm.ownWindVector, 1.0f);
      const float len = w.Length();
      if (len > 0.0001f) {
        // Scaling by its own length makes drag grow with the square of the speed: a vector of
        // length 2 becomes length 4. Only its part along the normal acts on the cloth.
        w.x *= len;
        w.y *= len;
        w.z *= len;
        const float h = Z_Vector::Dot(w, node.normal) * prm.dragCoefficient;
        AddScaled(p.force, node.normal, -h);
      }
    }
  }
}

void Z_Cloth::ApplySprings(int level) {
  for (int32_t i = 0; i < springCount_; ++i) {
    const ClothSpring& s = springs_[i];
    if (!s.active) continue;
    // The level switches spring kinds on: 0 and 3 work at every level, 2 from level 2 and 1 from
    // level 3. Step passes 4, which allows all four.
    const bool allowed = s.kind == 0 || s.kind == 3 || (s.kind == 2 && level >= 2) || (s.kind == 1 && level >= 3);
    if (!allowed) continue;
    ClothParticle& a = *s.a->particle;
    ClothParticle& b = *s.b->particle;
    Z_Vector d = Sub(a.position, b.position);
    float len = d.Length();
    // Keeps the division by len below finite when both ends meet.
    if (len < 0.001f) len = 0.001f;
    const float sv = Z_Vector::Dot(Sub(a.velocity, b.velocity), d);
    // Damping grows with the square beyond 1 and keeps its sign: 3 gives 9, -3 gives -9, and 0.5
    // stays 0.5.
    const float g = sv > 1.0f ? sv * sv : (sv < -1.0f ? -sv * sv : sv);
    // A spring at length 1.2 with rest length 1, stiffness 10 and no damping gives -2, which draws
    // the ends together. The limit of 100 bounds what one spring can add.
    const float f = Clamp(-((len - s.restLength) * s.stiffness + g * (s.damping / len)), -100.0f, 100.0f);
    d.Normalize();
    AddScaled(a.force, d, f);
    AddScaled(b.force, d, -f);
  }
}

void Z_Cloth::ApplySelfCollision() {
  if (!parameters_.selfCollision) return;
  // When every normal lies on one side of some direction the cloth cannot
  // fold onto itself.
  static const float kDirections[14][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},  {0, 1, 0},   {0, 0, -1},
                                           {0, 0, 1},  {1, 1, 1},  {1, 1, -1},  {1, -1, 1},  {1, -1, -1},
                                           {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  // A direction survives only while its dot product with every normal seen so far is above zero.
  // One survivor is enough to skip the pair test, whose cost grows with the square of the particle
  // count.
  bool alive[14];
  int left = 14;
  for (bool& a : alive) a = true;
  for (int32_t i = 0; i < particleCount_ && left > 0; ++i) {
    const Z_Vector& n = nodes_[i].normal;
    for (int d = 0; d < 14; ++d) {
      if (!alive[d]) continue;
      if (kDirections[d][0] * n.x + kDirections[d][1] * n.y + kDirections[d][2] * n.z <= 0.0f) {
        alive[d] = false;
        --left;
      }
    }
  }
  if (left > 0) return;

  const float r = parameters_.selfCollisionDistance * 1.41f;
  const float r2 = r * r;
  const int32_t w = parameters_.columns;
  for (int32_t i = 0; i < particleCount_; ++i) {
    for (int32_t s = 0; s < i; ++s) {
      // Near neighbours in the grid are left to the springs. With 10 columns, particle 25 skips
      // 23, 24, 14 to 16 and 5.
      if (s == i - 1 || s == i - 2 || s == i + 1 || s == i + 2 || s == i - 2 * w || s == i + 2 * w) continue;
      if ((s >= i - w - 1 && s <= i - w + 1) || (s >= i + w - 1 && s <= i + w + 1)) continue;
      ClothParticle& ps = particles_[s];
      ClothParticle& pi = particles_[i];
      Z_Vector d = Sub(ps.position, pi.position);
      // Positive only when the pair is closer than r; squared lengths avoid a root for distant
      // pairs.
      const float x = r2 - Z_Vector::LengthSquared(d);
      if (!(x > 0.0f)) continue;
      d.Normalize();
      const float m = Z_Vector::Dot(Sub(ps.velocity, pi.velocity), d);
      // Pairs that are already separating, or keep their distance, get no push.
      if (!(m < 0.0f)) continue;
      // x is positive and m negative here, so push is negative and the two opposite forces drive
      // the pair apart, harder when closer or approaching faster.
      const float push = (ps.weight + pi.weight) * (x - m) * -3.0f;
      AddScaled(ps.force, d, -push);
      AddScaled(pi.force, d, push);
    }
  }
}

// Moves the given particles by t milliseconds and returns false if any force component was
// limited. The denominator damps the step as k or the time grows.
bool Z_Cloth::Integrate(uint32_t t, float k, ClothParticle* particles) {
  const float h = float(t) * 0.001f;
  const float denominator = 1.0f + k * h * h;
  const float a = h * h / denominator;
  const float b = h / denominator;
  // The limit shrinks with the step: 20 ms allows 0.2 per axis.
  const float limit = 10.0f * h;
  bool ok = true;
  for (int32_t i = 0; i < particleCount_; ++i) {
    ClothParticle& p = particles[i];
    float* f[3] = {&p.force.x, &p.force.y, &p.force.z};
    for (float* c : f) {
      if (*c < -limit) {
        *c = -limit;
        ok = false;
      } else if (*c > limit) {
        *c = limit;
        ok = false;
      }
    }
    // The old velocity is saved because the position update needs it after p.velocity has changed.
    const Z_Vector v = p.velocity;
    p.velocity.x = v.x + b * p.force.x - a * k * v.x;
    p.velocity.y = v.y + b * p.force.y - a * k * v.y;
    p.velocity.z = v.z + b * p.force.z - a * k * v.z;
    p.position.x += b * v.x + a * p.force.x;
    p.position.y += b * v.y + a * p.force.y;
    p.position.z += b * v.z + a * p.force.z;
  }
  // Only the cloth being stepped moves its clock: its UV animations run at
  // real speed however many cloths step in a frame.
  clock_ += t;
  return ok;
}

// Pushes from all touching colliders add up, while their velocities are averaged. Both outputs are
// zero when the result is false.
bool Z_Cloth::CollideParticle(const Z_Vector& position, const Z_Vector& velocity, Z_Vector& push,
                              Z_Vector& newVelocity) {
  push = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  newVelocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t hits = 0;
  Z_List<Z_ClothCollider>& active = Z_ClothSystem::ActiveColliders();
  for (auto* node = active.Head(); node; node = node->next) {
    const Z_ClothCollider* c = node->value;
    if (c->kind >= Z_ClothCollider::kKindCount) FatalError(Z_String("INVALID RIGID BODY TYPE!\r\n"));
    Z_Vector p, v;
    if (!c->Collide(position, velocity, p, v)) continue;
    ++hits;
    AddScaled(push, p, 1.0f);
    AddScaled(newVelocity, v, 1.0f);
  }
  if (hits == 0) return false;
  const float inv = 1.0f / float(hits);
  newVelocity.x *= inv;
  newVelocity.y *= inv;
  newVelocity.z *= inv;
  return true;
}

// Narrows the cloth's colliders to those overlapping its bounds, so the per-particle loop tests
// fewer. Unknown kinds are left out here and do not reach the fatal check in CollideParticle.
bool Z_Cloth::CollectColliders() {
  Z_List<Z_ClothCollider>& active = Z_ClothSystem::ActiveColliders();
  active.RemoveAll();
  bool any = false;
  for (auto* node = colliders_.Head(); node; node = node->next) {
    Z_ClothCollider* c = node->value;
    if (c->kind < Z_ClothCollider::kKindCount && c->Overlaps(bounds_)) {
      active.Add(c);
      any = true;
    }
  }
  return any;
}

void Z_Cloth::UpdateNormals() {
  for (int32_t i = 0; i < particleCount_; ++i) {
    ClothNode& node = nodes_[i];
    if (!node.active) continue;
    // Neighbour pairs in order around the node; the first pair with both nodes active supplies the
    // normal. A corner with only right and up neighbours uses the third pair.
    ClothNode* pairs[4][2] = {{node.left, node.down}, {node.down, node.right}, {node.right, node.up},
                              {node.up, node.left}};
    Z_Vector n{0.0f, 0.0f, 0.0f, 0.0f};
    for (auto& pair : pairs) {
      if (pair[0] && pair[1] && pair[0]->active && pair[1]->active) {
        const Z_Vector& p = node.particle->position;
        const Z_Vector u = Sub(pair[0]->particle->position, p);
        const Z_Vector v = Sub(pair[1]->particle->position, p);
        Z_Vector::Cross(v, u, n);  // u × v
        break;
      }
    }
    n.Normalize();
    node.normal = n;
  }
}

// Unless forced, a cloth with neither kind of collision skips the work and is left with empty
// bounds.
void Z_Cloth::UpdateBounds(bool force) {
  bounds_.SetEmpty();
  if (!force && !parameters_.selfCollision && !parameters_.colliders) return;
  if (particleCount_ <= 0) return;
  const Z_Vector& first = particles_[0].position;
  // Starting 0.01 either side of the first particle keeps even a flat cloth's box at least about
  // 0.02 thick on each axis.
  Z_Vector lo{first.x - 0.01f, first.y - 0.01f, first.z - 0.01f, 1.0f};
  Z_Vector hi{first.x + 0.01f, first.y + 0.01f, first.z + 0.01f, 1.0f};
  for (int32_t i = 1; i < particleCount_; ++i) {
    const Z_Vector& p = particles_[i].position;
    if (p.x < lo.x) lo.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
  }
  bounds_.centre = Z_Vector{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
  bounds_.halfExtents = Z_Vector{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f, 0.0f};
  bounds_.orientation = Z_Quaternion{};
}

// Moves positions only; velocities, normals and bounds stay as they were.
void Z_Cloth::TransformParticles(const Z_Matrix& m) {
  for (int32_t i = 0; i < particleCount_; ++i) Z_Matrix::TransformPoint(m, particles_[i].position);
}

void Z_Cloth::SetScale(float s) {
  // Rest lengths already include the old scale, so only the ratio is applied: going from 2 to 3
  // multiplies them by 1.5. The scale must not be 0, since the next call divides by it.
  const float f = s / scale_;
  for (int32_t i = 0; i < springCount_; ++i) springs_[i].restLength *= f;
  scale_ = s;
}

// Null is ignored. The list holds pointers, so a collider must be removed from the cloth before it
// is destroyed.
void Z_Cloth::AddCollider(Z_ClothCollider* collider) {
  if (collider) colliders_.Add(collider);
}

void Z_Cloth::RemoveCollider(Z_ClothCollider* collider) { colliders_.RemoveValue(collider); }
