/*
 * Runs one link of a trail's chain from birth to death and builds the mesh between it and its
 * older neighbour. The trail calls Init to bind a record and join the chain, then Update, which
 * settles the life, then the keys, then the position and last the cross-section, as each step
 * needs the ones before. A node that dies keeps its place in the chain until the trail takes it
 * out, unless a linked record restarts it there. Drawing uses the width, colour, position and
 * section that the last Update left in both ends of the segment.
 */
#include "effects/TrailNodeParticle.h"

#include <algorithm>
#include <cmath>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDrawRecord.h"
#include "effects/EffectRandom.h"
#include "effects/EffectTime.h"
#include "effects/EffectVertex.h"
#include "effects/TrailNodeRecord.h"
#include "effects/TrailParticle.h"
#include "effects/TrailRecord.h"
#include "foundation/Z_Color.h"
#include "render/UVAnimation.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

Z_Vector Difference(const Z_Vector& from, const Z_Vector& to) {
  return Z_Vector{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
}

float Distance(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

// The tint replaces the colour but not the key's alpha, so keys can still fade a tinted node: key
// 0x80FFFFFF with tint 0xFF336699 gives 0x80336699.
uint32_t KeyColour(const TrailNodeKey& k, const Effect* effect) {
  if (!k.useEffectColour || !effect) return k.colour;
  return (effect->tint.argb & 0x00FFFFFFu) | (k.colour & 0xFF000000u);
}

// Needs a record with at least one key, because an empty track falls back to keys[0].
const TrailNodeKey& FirstKey(const TrailNodeRecord& r) {
  const Z_KeyTrack::Node* n = r.keys.track.First();
  return n ? *static_cast<const TrailNodeKey*>(n->value) : r.keys.keys[0];
}

}  // namespace

// Clears only this node's side of the links. Neighbours that still point here have to be relinked
// by the trail first, as its RemoveNodeAt does.
void TrailNodeParticle::ResetParticle() {
  record_ = nullptr;
  trail_ = nullptr;
  older = newer = nullptr;
  texturePosition = 1.0f;
  colour_ = 0xFFFFFFFFu;
  width_ = 0.0f;
  section_ = previousSection_ = EffectDrawFrame{};
  travelled_ = 0.0f;
  updateDepth_ = restarted_ = 0;
  EffectParticle::ResetParticle();
}

// Serves new nodes, anchors and linked restarts alike. Velocity, orientation and position belong
// to the caller, who sets them afterwards because the motion is started in here.
void TrailNodeParticle::Init(const TrailNodeRecord* record, uint32_t now, Effect* owner, TrailParticle* trail,
                             bool resetMotion, bool link) {
  record_ = record;
  effect = owner;
  trail_ = trail;
  emitter = trail ? trail->emitter : nullptr;
  startTime = lastUpdateTime = now;
  dead = false;
  // SpawnNode appends the node to the trail's list only after this call, so the newest node found
  // here is the previous one. The head anchor then hangs on this node instead.
  if (link && trail) {
    older = trail->NewestNode();
    if (older) older->newer = this;
    if (TrailNodeParticle* head = trail->HeadAnchor(); head && head != this) head->older = this;
    newer = nullptr;
  }
  section_ = EffectDrawFrame{};
  travelled_ = 0.0f;
  // The reader refuses node records without keys; a bare record shows nothing.
  if (!record || record->keys.count == 0) {
    dead = true;
    return;
  }
  life = record->life + EffectRandomInt(record->lifeVariance);
  motion.Start(&record->motion, life, now, false, resetMotion);
  motion.effect = owner;
  const Z_KeyTrack::Node* first = record->keys.track.First();
  const TrailNodeKey& k = FirstKey(*record);
  const TrailNodeKey* n = first && first->next ? static_cast<const TrailNodeKey*>(first->next->value) : nullptr;
  currentKeyTime_ = k.time;
  // The random offsets for this key and the next are drawn once and kept. Drawing them on each
  // update would make the width flicker.
  currentOffset_ = EffectRandomFloatCentered(k.widthVariance);
  nextKeyTime_ = n ? n->time : 0.0f;
  nextOffset_ = n ? EffectRandomFloatCentered(n->widthVariance) : 0.0f;
  width_ = currentOffset_ + k.width;
  colour_ = KeyColour(k, owner);
}

// Makes the position the motion's new origin and drops what it had moved so far, so later motion
// goes on from here. The velocity is kept.
void TrailNodeParticle::PlaceAt(const Z_Vector& position) {
  motion.origin = Z_Vector{position.x, position.y, position.z, 1.0f};
  motion.localPosition = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  motion.offset = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  motion.UpdateWorldTransform();
}

// With start 100 and life 50, time 120 leaves 30 and time 150 leaves 0; a time not after the start
// leaves the full 50.
uint32_t TrailNodeParticle::RemainingLife(uint32_t now) const {
  const uint32_t age = ElapsedTicks(now, startTime);
  return EffectTime::After(now, startTime) && age < life ? life - age : (EffectTime::After(now, startTime) ? 0 : life);
}

uint32_t TrailNodeParticle::SideCount() const {
  const TrailRecord* r = trail_ ? trail_->GetRecord() : nullptr;
  return r ? r->sideCount : 2;
}

// Needs a record with keys. The const_cast is there because the track's lookup is not const.
void TrailNodeParticle::ApplyKeys(float fraction) {
  Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record_->keys.track);
  void* kp = nullptr;
  void* np = nullptr;
  const float g = track.EvaluatePair(fraction, &kp, &np);
  const TrailNodeKey* k = kp ? static_cast<const TrailNodeKey*>(kp) : &record_->keys.keys[0];
  const TrailNodeKey* n = kp && np != kp ? static_cast<const TrailNodeKey*>(np) : nullptr;
  const bool blending = k->interpolate && n;
  // Taking over the offset already blended toward keeps the width continuous across a key. A key
  // that was not the expected next one, as after a long update, gets a fresh offset.
  if (k->time != currentKeyTime_) {
    // The offsets drawn for the next key become the current ones.
    currentOffset_ = nextKeyTime_ == k->time ? nextOffset_ : EffectRandomFloatCentered(k->widthVariance);
    nextOffset_ = n ? EffectRandomFloatCentered(n->widthVariance) : 0.0f;
    nextKeyTime_ = n ? n->time : 0.0f;
    currentKeyTime_ = k->time;
  }
  const float from = currentOffset_ + k->width;
  // Widths of 1 and 3 at g 0.25 give 1.5. Without interpolation, or on the last key, the key's own
  // values hold.
  if (blending) {
    const float to = nextOffset_ + n->width;
    width_ = from + (to - from) * g;
    Z_Color c;
    Z_Color::Lerp(Z_Color(KeyColour(*k, effect)), Z_Color(KeyColour(*n, effect)), c, std::clamp(g, 0.0f, 1.0f));
    colour_ = c.argb;
  } else {
    width_ = from;
    colour_ = KeyColour(*k, effect);
  }
}

void TrailNodeParticle::Update(uint32_t now) {
  // Kill can restart the node and call Update again from inside this one. Only the outermost call
  // clears the restart mark, and Leave lowers the depth on every return path.
  if (updateDepth_ == 0) restarted_ = 0;
  ++updateDepth_;
  struct Leave {
    uint8_t& depth;
    ~Leave() { --depth; }
  } leave{updateDepth_};

  if (dead || !record_ || record_->keys.count == 0) {
    dead = true;
    return;
  }
  // A node must have started before now to survive an update, which is why callers date a start to
  // now - 1 at the latest.
  if (!EffectTime::After(now, startTime)) {
    dead = true;
    return;
  }
  const TrailRecord* trailRecord = trail_ ? trail_->GetRecord() : nullptr;
  const uint32_t travelMode = trailRecord ? trailRecord->travelMode : 0;
  const uint32_t nodeMode = trailRecord ? trailRecord->nodeMode : 1;
  const uint32_t age = ElapsedTicks(now, startTime);
  // The target and the trail may both move, so the life is worked out again each time: distance 10
  // at speed 5 gives 2000 ticks. The lower bound on speed avoids a division by zero.
  if (travelMode == 2 && trail_ && effect) {
    const float speed = std::max(motion.velocity.Length(), 0.01f);
    life = EffectTime::ToTicks(Distance(trail_->motion.worldPosition, effect->target) / speed * 1000.0f);
  } else if (age >= life) {
    // The motion runs exactly to the end of life first, so that a linked restart sets off from
    // where this life ended.
    Z_Vector normal{};
    motion.Update(startTime + life, 0.0f, normal, this);
    Kill(now, startTime + life, uint32_t(-1), true);
    return;
  }
  // Comes after the life is settled, since the fraction depends on it.
  ApplyKeys(EffectTime::Fraction(now, startTime, life));

  if (travelMode == 2 && trail_ && effect) {
    // Straight from the trail toward the target, at the node's speed.
    const Z_Vector from = trail_->motion.worldPosition;
    const float total = Distance(from, effect->target);
    // Only the length of the velocity counts here: speed 4 at age 500 has come 2 units. The place
    // is derived afresh from the trail's position, not added up.
    travelled_ = motion.velocity.Length() * float(age) * 0.001f;
    if (travelled_ >= total) {
      PlaceAt(effect->target);
      dead = true;
      lastUpdateTime = now;
      return;
    }
    const Z_Vector d = EffectDrawFrame::UnitOr(Difference(from, effect->target), Z_Vector{});
    PlaceAt(Z_Vector{from.x + d.x * travelled_, from.y + d.y * travelled_, from.z + d.z * travelled_, 1.0f});
  } else {
    // The node keeps its speed but is turned against the trail's present direction on each update.
    if (nodeMode == 2 && trail_) {
      const float speed = motion.velocity.Length();
      const Z_Vector& dir = trail_->GetDirection();
      motion.velocity = Z_Vector{-dir.x * speed, -dir.y * speed, -dir.z * speed, 0.0f};
    }
    Z_Vector normal{};
    motion.Update(now, 0.0f, normal, this);
    // Must follow the motion update, which would otherwise carry the node off the trail's position
    // again.
    if (nodeMode == 3 && trail_) {
      PlaceAt(trail_->motion.worldPosition);
      motion.orientation = trail_->GetOrientation();
    }
  }
  UpdateSection();
  lastUpdateTime = now;
}

// Finds the direction the chain takes at this node and builds the cross-section frame from it. The
// trail updates its nodes oldest first, so an older neighbour has already moved while a newer one
// has not.
void TrailNodeParticle::UpdateSection() {
  previousSection_ = section_;
  const TrailRecord* r = trail_ ? trail_->GetRecord() : nullptr;
  // A fixed section stays as SetSection left it when the node was spawned.
  if (!r || r->fixedSection) return;
  const bool travelToTarget = r->travelMode == 2 && effect;
  const Z_Vector& at = Position();
  Z_Vector chain{};
  if (this == trail_->HeadAnchor()) {
    chain = travelToTarget ? Difference(at, effect->target) : trail_->GetDirection();
    if (chain.IsZero() && older) chain = Difference(at, older->Position());
  } else if (older && older == trail_->TailAnchor()) {
    if (travelToTarget)
      chain = Difference(at, effect->target);
    else if (trail_->GetTailFadeTime() != 0)
      chain = Difference(at, trail_->GetTailPosition());
  } else if (older) {
    chain = Difference(at, older->Position());
  } else {
    // Nodes lying on the same spot give no direction, so the search goes on to the first newer one
    // that lies elsewhere.
    for (const TrailNodeParticle* n = newer; n; n = n->newer)
      if (!(n->Position() == at)) {
        chain = Difference(trail_->GetTailPosition(), n->Position());
        break;
      }
  }
  if (chain.IsZero() && newer) chain = Difference(newer->Position(), at);
  // A chain without any direction still needs a valid frame, hence the upward default.
  section_ = EffectDrawFrame::Facing(chain.IsZero() ? Z_Vector{0.0f, 1.0f, 0.0f, 0.0f} : chain);
  section_.TurnInPlane(motion.spinAngle1);
}

// Swaps the record in place, leaving the links to the neighbours as they are. The flags and turns
// are copied first because Init replaces the record and restarts the motion. False when there is
// no usable linked record or it has no keys.
bool TrailNodeParticle::RestartLinked(uint32_t linkIndex, uint32_t start) {
  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  if (!def || !record_) return false;
  const int32_t index = LinkedRecord(*record_, linkIndex, def->trailNodeCount);
  if (index < 0) return false;
  const bool clearVelocity = record_->linkedFlag1 != 0;
  const bool keepNewTurn = record_->linkedFlag2 != 0;
  const Z_Quaternion turn = motion.orientation;
  const Z_Quaternion startTurn = motion.startOrientation;
  // Same chain, same place: only the record and its life start again.
  Init(&def->trailNodes[uint32_t(index)], start, effect, trail_, false, false);
  if (clearVelocity) motion.velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  if (!keepNewTurn) {
    motion.orientation = turn;
    motion.startOrientation = startTurn;
  }
  return !dead;
}

// Marks the node dead, then lets a mode 2 link bring it back through Init, which clears the flag.
// Without that the trail removes it at its next pass.
void TrailNodeParticle::Kill(uint32_t now, uint32_t end, uint32_t linkIndex, bool follow) {
  dead = true;
  if (!follow || !record_ || record_->linkedMode != 2) return;
  // One linked restart per update: short or cyclic links would restart without end.
  if (restarted_) return;
  restarted_ = 1;
  // The new life begins where the old one ended: with end 980 and now 1000 the Update below plays
  // 20 ticks at once. An end at now becomes 999, as Update kills a node that has not started
  // earlier.
  const uint32_t start = EffectTime::After(end, now - 1) ? now - 1 : end;
  if (RestartLinked(linkIndex, start)) Update(now);
}

// Unlike Kill this acts on a living node and leaves the first update of the new record to the
// trail.
void TrailNodeParticle::SpawnLinked(uint32_t, uint32_t end, uint32_t linkIndex) {
  if (!record_ || dead || record_->linkedMode != 1) return;
  RestartLinked(linkIndex, end);
}

void TrailNodeParticle::FillDrawDesc(uint32_t now, EffectDrawRecord& desc) {
  desc.modelRecord = 0;
  desc.batchKey = effect ? effect->fog.argb : 0;
  if (record_ && record_->keys.count) {
    Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record_->keys.track);
    // The blend mode cannot be interpolated, so it comes straight from the key in force.
    const auto* k = static_cast<const TrailNodeKey*>(track.Find(EffectTime::Fraction(now, startTime, life)));
    desc.additive = (k ? k : &FirstKey(*record_))->additive;
  }
  if (trail_) {
    desc.texture = trail_->GetUVPlayer().GetTexture();
    const UVAnimation* a = trail_->GetUVPlayer().GetAnimation();
    desc.addressMode = a ? a->wrapMode : 0;
  }
  // Tubes write depth; the flat two-sided strip does not.
  desc.zWrite = SideCount() > 2;
}

// A node without an older neighbour (or no longer in a trail) has no segment to draw.
uint32_t TrailNodeParticle::VertexCount() const {
  if (!older || !trail_) return 0;
  const uint32_t n = SideCount();
  // A tube repeats the first point of each ring to close the texture: 4 sides make 2 rings of 5,
  // with 24 indices and 8 triangles.
  return n == 2 ? 6 : 2 * n + 2;
}
uint32_t TrailNodeParticle::IndexCount() const {
  return older && trail_ ? 6 * (SideCount() == 2 ? 1 : SideCount()) : 0;
}
uint32_t TrailNodeParticle::PrimitiveCount() const {
  return older && trail_ ? 2 * (SideCount() == 2 ? 1 : SideCount()) : 0;
}

// The tail anchor is tested first and is the far end in every mode. Travelling nodes go by
// distance covered, the others by given position or by age.
float TrailNodeParticle::TextureRow() const {
  const TrailRecord* r = trail_ ? trail_->GetRecord() : nullptr;
  if (trail_ && this == trail_->TailAnchor()) return 1.0f;
  if (r && r->travelMode == 2 && effect && trail_) {
    const float total = Distance(trail_->motion.worldPosition, effect->target);
    return total > 0.0f ? std::clamp(travelled_ / total, 0.0f, 1.0f) : 1.0f;
  }
  if ((r && r->textureByPosition) || (trail_ && this == trail_->HeadAnchor())) return texturePosition;
  return std::clamp(EffectTime::Fraction(lastUpdateTime, startTime, life), 0.0f, 1.0f);
}

// Writes this node's ring, then the older one's, so a segment blends between the widths and
// colours of both. Indices are offset by first, and the sums must fit 16 bits.
void TrailNodeParticle::WriteGeometry(EffectVertex* vertices, uint16_t* indices, uint16_t first) {
  if (!older || !trail_) return;
  const uint32_t n = SideCount();
  const uint32_t k = n == 2 ? 2 : n + 1;
  const float opacity = effect ? std::clamp(effect->GetOpacity(), 0.0f, 1.0f) : 1.0f;
  const uint32_t specular = effect ? effect->fog.argb : 0xFF000000u;
  const float uLeft = trail_->ULeft(), uRight = trail_->URight();
  const float vStart = trail_->VStart(), vEnd = trail_->VEnd();
  const TrailNodeParticle* ends[2] = {this, older};
  for (uint32_t e = 0; e < 2; ++e) {
    const TrailNodeParticle& node = *ends[e];
    const uint32_t alpha = uint32_t(float(node.colour_ >> 24) * opacity);
    const uint32_t diffuse = (node.colour_ & 0x00FFFFFFu) | (alpha << 24);
    const float v = vStart + (vEnd - vStart) * node.TextureRow();
    for (uint32_t i = 0; i < k; ++i) {
      // The extra point lies exactly on point 0 but carries the right texture edge: with 4 sides u
      // runs 0, 0.25, 0.5, 0.75, 1 across a full frame. A strip has points at angles 0 and pi, so
      // it is twice the width across.
      const bool closing = i == n;
      const float angle = closing ? 0.0f : kTwoPi * float(i) / float(n);
      const float x = node.width_ * std::cos(angle), z = node.width_ * std::sin(angle);
      const Z_Vector p = node.section_.Point(node.Position(), x, z);
      const float u = closing || (n == 2 && i == 1) ? uRight : uLeft + (uRight - uLeft) * float(i) / float(n);
      vertices[e * k + i] = EffectVertex{p.x, p.y, p.z, diffuse, specular, u, v};
    }
  }
  uint16_t* out = indices;
  auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
    *out++ = uint16_t(first + a);
    *out++ = uint16_t(first + b);
    *out++ = uint16_t(first + c);
  };
  for (uint32_t i = 0; i + 1 < n; ++i) {
    tri(i, i + 1, k + i);
    tri(i + 1, k + i + 1, k + i);
  }
  // The last face joins side n - 1 to the repeated point, in the same winding as the loop: for 4
  // sides, triangles 9-8-4 and 8-3-4.
  if (n >= 3) {
    tri(2 * k - 1, 2 * k - 2, n);
    tri(2 * k - 2, n - 1, n);
  }
}
