/*
 * Moves the head of a trail and lays nodes behind it at timed intervals. Init binds a record and
 * Start sets the clocks and takes the two anchors; from then on Update moves the head, ages the
 * nodes, lays those that have fallen due and refits the anchors. The node list is kept oldest
 * first, and the older and newer links must agree with it. Stop ends the laying and, outside
 * travel mode 2, lets the remaining nodes fade, while Kill returns everything at once. Nodes and
 * anchors come from EffectVisuals and go back there.
 */
#include "effects/TrailParticle.h"

#include <algorithm>
#include <cmath>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDrawFrame.h"
#include "effects/EffectRandom.h"
#include "effects/EffectSystem.h"
#include "effects/EffectTime.h"
#include "effects/EffectVisuals.h"
#include "effects/TrailNodeParticle.h"
#include "effects/TrailNodeRecord.h"
#include "effects/TrailRecord.h"

namespace {

float Distance(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

Z_Vector Difference(const Z_Vector& from, const Z_Vector& to) {
  return Z_Vector{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
}

// Needs a record with at least one key.
const TrailKey& FirstKey(const TrailRecord& r) {
  const Z_KeyTrack::Node* n = r.keys.track.First();
  return n ? *static_cast<const TrailKey*>(n->value) : r.keys.keys[0];
}

// A zero direction leaves the given orientation unchanged.
void OrientationToward(const Z_Vector& direction, Z_Quaternion& out) {
  if (direction.IsZero()) return;
  const EffectDrawFrame f = EffectDrawFrame::Facing(direction);
  Z_Quaternion::FromAxes(f.right, f.normal, f.up, out);
}

// Clears the caller's pointer as well, so returning an anchor twice does no harm.
void ReturnNode(TrailNodeParticle*& node) {
  if (!node) return;
  EffectVisuals::ReturnParticle(node);
  node = nullptr;
}

}  // namespace

// Maps a node time between the last laying and now to 1..2: with the last at 1000 and now 1100,
// time 1025 gives 1.25. The signed differences stay right when the tick counter wraps.
float TrailParticle::CurveParameter(uint32_t t, uint32_t lastNodeTime, uint32_t now) {
  const int32_t span = int32_t(now - lastNodeTime);
  // An update without length places its nodes at the end of the range.
  if (span <= 0) return 2.0f;
  return 1.0f + std::clamp(float(int32_t(t - lastNodeTime)) / float(span), 0.0f, 1.0f);
}

float TrailParticle::LifeFraction(uint32_t time) const { return EffectTime::Fraction(time, startTime, life); }

// Needs a record with keys. The next key is null when there is nothing to blend toward.
const TrailKey& TrailParticle::KeyAt(float fraction, const TrailKey** next, float* g) const {
  Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record_->keys.track);
  void* kp = nullptr;
  void* np = nullptr;
  const float blend = track.EvaluatePair(fraction, &kp, &np);
  const TrailKey* k = kp ? static_cast<const TrailKey*>(kp) : &FirstKey(*record_);
  if (next) *next = kp && np != kp ? static_cast<const TrailKey*>(np) : nullptr;
  if (g) *g = std::clamp(blend, 0.0f, 1.0f);
  return *k;
}

// Intervals of 100 and 50 at g 0.5 give 75, and a scale of 2 makes that 150. The minimum of 1
// keeps the laying loop in UpdateNodes moving forward.
uint32_t TrailParticle::NodeInterval(uint32_t time) const {
  const TrailKey* n = nullptr;
  float g = 0.0f;
  const TrailKey& k = KeyAt(LifeFraction(time), &n, &g);
  float interval = float(k.nodeInterval);
  if (k.interpolateInterval && n) interval += (float(n->nodeInterval) - interval) * g;
  if (effect) interval *= effect->GetSpawnIntervalScale();
  return std::max(EffectTime::ToTicks(interval), 1u);
}

// The start is the time at which the key begins, not the frame that noticed it, so the animation's
// phase does not depend on the update rate.
void TrailParticle::BindUV(const TrailKey& key, uint32_t start) {
  uvKey_ = &key;
  uvPlayer_.SetAnimationObject(const_cast<UVAnimation*>(&key.uvAnimation));
  uvPlayer_.Start(start);
}

void TrailParticle::ResetParticle() {
  ReleaseNodes();
  ReleaseAnchors();
  record_ = nullptr;
  started_ = historyFilled_ = 0;
  uvPlayer_.Reset();
  uvKey_ = nullptr;
  direction_ = Z_Vector{};
  stopTime_ = nodeClock_ = lastNodeTime_ = nodeCursor_ = tailFadeTime_ = 0;
  facingMode_ = 0;
  EffectParticle::ResetParticle();
}

// Prepares the trail without starting it: no nodes are laid until Start sets started_. Nodes
// already in the list stay there, which a linked restart relies on.
void TrailParticle::Init(const TrailRecord* record, uint32_t now, Effect* owner, EffectEmitterBase* from,
                         bool resetMotion) {
  effect = owner;
  emitter = from;
  record_ = record;
  startTime = lastUpdateTime = lastNodeTime_ = nodeClock_ = now;
  nodeCursor_ = 0;
  dead = false;
  // Makes the next Update refill the position history, so the curve does not reach back to where
  // an earlier run left off.
  historyFilled_ = 0;
  // The reader refuses trail records without keys; a bare record plays nothing.
  if (!record || record->keys.count == 0) {
    dead = true;
    return;
  }
  life = record->life + EffectRandomInt(record->lifeVariance);
  motion.Start(&record->motion, life, now, true, resetMotion);
  motion.effect = owner;
  BindUV(FirstKey(*record), now);
}

// Also called again by Update while the effect is not drawn, so it has to cope with nodes and
// anchors that already exist.
void TrailParticle::Start(uint32_t now) {
  if (!record_ || record_->keys.count == 0) return;
  started_ = 1;
  dead = false;
  startTime = lastUpdateTime = now;
  const TrailKey& first = FirstKey(*record_);
  // The trail is dated back by its whole life so that it stands at full length at once. Distance
  // 10 at speed 5 gives a life of 2000, and a start at 5000 becomes 3001; the first update then
  // lays the nodes for that whole span.
  if (record_->travelMode == 2 && effect && first.nodeSpeed > 0.0f) {
    const float distance = Distance(motion.worldPosition, effect->target);
    life = std::max(EffectTime::ToTicks(distance / first.nodeSpeed * 1000.0f), 1u);
    startTime = lastUpdateTime = now - life + 1;
    motion.Start(&record_->motion, life, startTime, true, false);
  }
  // Laying waits for the first key's time: a life of 1000 and a key at 0.1 delay the first node by
  // 100 ticks.
  nodeClock_ = startTime + EffectTime::ToTicks(float(life) * first.time);
  lastNodeTime_ = now;
  // A restart keeps its nodes: the one chained to the old tail anchor loses it.
  for (uint32_t i = 0; i < nodeCount_; ++i)
    if (tailAnchor_ && nodes_[i]->older == tailAnchor_) nodes_[i]->older = nullptr;
  ReleaseAnchors();
  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  if (first.nodeChoiceCount == 0 || !def) return;
  // The first key's first choice lends the anchors a record until real nodes exist.
  const int32_t index = first.nodeRecords[0];
  if (index < 0 || uint32_t(index) >= def->trailNodeCount) return;
  const TrailNodeRecord* r = &def->trailNodes[uint32_t(index)];
  headAnchor_ = EffectVisuals::TakeTrailNode();
  tailAnchor_ = EffectVisuals::TakeTrailNode();
  // The anchors are used as a pair, so a single one is given back.
  if (!headAnchor_ || !tailAnchor_) {
    ReleaseAnchors();
    return;
  }
  // Initialised without linking, as anchors are not in the node list; the empty chain is just the
  // head anchor followed by the tail anchor.
  headAnchor_->Init(r, startTime, effect, this, true, false);
  tailAnchor_->Init(r, now, effect, this, true, false);
  headAnchor_->PlaceAt(motion.worldPosition);
  tailAnchor_->PlaceAt(motion.worldPosition);
  tailPosition_ = motion.worldPosition;
  tailFadeTime_ = 0;
  headAnchor_->older = tailAnchor_;
}

void TrailParticle::ReleaseAnchors() {
  ReturnNode(headAnchor_);
  ReturnNode(tailAnchor_);
}

// The links are not mended here because the whole chain goes.
void TrailParticle::ReleaseNodes() {
  for (uint32_t i = 0; i < nodeCount_; ++i) EffectVisuals::ReturnParticle(nodes_[i]);
  nodeCount_ = 0;
}

// Takes no account of its arguments: a trail follows no link on death, and its nodes vanish
// instead of fading.
void TrailParticle::Kill(uint32_t, uint32_t, uint32_t, bool) {
  ReleaseNodes();
  ReleaseAnchors();
  started_ = 0;
  dead = true;
}

// Replaces the record of a living trail and keeps its emitter and nodes. Flags and turns are
// copied first, since Init changes the record and the motion.
void TrailParticle::SpawnLinked(uint32_t, uint32_t end, uint32_t linkIndex) {
  if (!record_ || dead || record_->linkedMode != 1) return;
  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  if (!def) return;
  const int32_t index = LinkedRecord(*record_, linkIndex, def->trailCount);
  if (index < 0) return;
  const bool clearVelocity = record_->linkedFlag1 != 0;
  const bool keepNewTurn = record_->linkedFlag2 != 0;
  const Z_Quaternion turn = motion.orientation;
  const Z_Quaternion startTurn = motion.startOrientation;
  Init(&def->trails[uint32_t(index)], end, effect, emitter, false);
  if (clearVelocity) motion.velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  if (!keepNewTurn) {
    motion.orientation = turn;
    motion.startOrientation = startTurn;
  }
}

// Chooses a direction by node mode and scales it by the key's speed plus a random part. The flag
// that blends the interval also blends the speed: 2 and 4 at g 0.5 give 3.
void TrailParticle::NodeVelocity(const TrailKey& key, const TrailKey* next, float g, Z_Vector& out) const {
  Z_Vector d{0.0f, 1.0f, 0.0f, 0.0f};
  switch (record_->nodeMode) {
    case 0:
      if (record_->travelMode != 2) Z_Quaternion::RotateVector(orientation_, d);
      break;
    case 1:
    case 2: {
      const Z_Vector& v = motion.velocity;
      // A trail standing still has no backward direction, so its nodes start without speed.
      d = EffectDrawFrame::UnitOr(Z_Vector{-v.x, -v.y, -v.z, 0.0f}, Z_Vector{});
      break;
    }
    case 3: d = Z_Vector{0.0f, -1.0f, 0.0f, 0.0f}; break;
    default: break;
  }
  const bool blend = key.interpolateInterval && next;
  const float speed = blend ? key.nodeSpeed + (next->nodeSpeed - key.nodeSpeed) * g : key.nodeSpeed;
  const float variance =
      blend ? key.nodeSpeedVariance + (next->nodeSpeedVariance - key.nodeSpeedVariance) * g : key.nodeSpeedVariance;
  const float length = speed + EffectRandomFloatCentered(variance);
  out = Z_Vector{d.x * length, d.y * length, d.z * length, 0.0f};
}

// The order matters: the nodes need the head's history from before this update, and the history is
// shifted only at the end.
void TrailParticle::Update(uint32_t now) {
  if (dead) return;
  if (!record_ || record_->keys.count == 0) {
    dead = true;
    return;
  }
  if (!EffectTime::After(now, startTime)) {
    Kill(now, now, uint32_t(-1), false);
    return;
  }
  // Restarting on each undrawn update keeps the start and node clock at the present, so outside
  // travel mode 2 no backlog of nodes appears when the effect is drawn again.
  if (effect && !effect->IsDrawn() && started_) Start(now);
  if (!historyFilled_) {
    for (Z_Vector& h : history_) h = motion.worldPosition;
    orientation_ = previousOrientation_ = motion.worldOrientation;
    historyFilled_ = 1;
  }
  const bool toTarget = record_->travelMode == 2 && effect;
  // Node modes 0 and 1 move the head first and spread new nodes along its past path. The higher
  // modes lay nodes while the motion is stepped, and the rest of the motion follows below.
  const bool motionFirst = !toTarget && record_->nodeMode <= 1;
  // Stop may need this place for the head anchor, as the motion may already have moved on by then.
  positionBeforeMotion_ = motion.worldPosition;
  Z_Vector normal{};
  if (motionFirst) {
    motion.Update(now, 0.0f, normal, this);
    orientation_ = motion.worldOrientation;
  } else if (toTarget) {
    OrientationToward(Difference(motion.worldPosition, effect->target), orientation_);
  }
  // A head at rest keeps its last direction.
  if (!motion.velocity.IsZero()) direction_ = EffectDrawFrame::UnitOr(motion.velocity, direction_);
  if (toTarget) direction_ = EffectDrawFrame::UnitOr(Difference(motion.worldPosition, effect->target), direction_);

  UpdateNodes(now);
  // UpdateNodes may have killed the trail and given back its nodes and anchors.
  if (dead) return;

  const TrailKey& now_ = KeyAt(LifeFraction(now), nullptr, nullptr);
  // Keys with equal animations share one running player, so passing from one to the other does not
  // restart the texture.
  if (&now_ != uvKey_ && uvKey_ && !now_.uvAnimation.Equals(uvKey_->uvAnimation))
    BindUV(now_, startTime + EffectTime::ToTicks(float(life) * now_.time));
  else
    uvKey_ = &now_;
  uvPlayer_.Update(now);
  float uvs[4][2];
  uvPlayer_.CopyUVs(uvs);
  // Across the trail from the frame's left to its right edge, along it from bottom to top.
  uvLeft_ = uvs[0][0];
  uvRight_ = uvs[1][0];
  vStart_ = uvs[0][1];
  vEnd_ = uvs[2][1];
  facingMode_ = ParticleMotion::KeyAt(&record_->motion, LifeFraction(now), nullptr, nullptr).orientationMode;

  // The motion runs for its other effects, but the head must stay put. The origin is shifted by
  // what it moved: kept x 5, moved to 7 and origin 1 make the origin -1.
  if (toTarget) {
    const Z_Vector kept = motion.worldPosition;
    motion.Update(now, 0.0f, normal, this);
    motion.origin = Z_Vector{motion.origin.x + kept.x - motion.worldPosition.x,
                             motion.origin.y + kept.y - motion.worldPosition.y,
                             motion.origin.z + kept.z - motion.worldPosition.z, 1.0f};
    motion.UpdateWorldTransform();
  } else if (!motionFirst) {
    motion.Update(now, 0.0f, normal, this);
    orientation_ = motion.worldOrientation;
  }
  // Kept newest first, so during the next update entry 0 is where the head stood at the end of
  // this one.
  history_[2] = history_[1];
  history_[1] = history_[0];
  history_[0] = motion.worldPosition;
  previousOrientation_ = orientation_;
  lastUpdateTime = now;
}

// Closes the gap by shifting, not by swapping in the last entry, because nodes_[0] must remain the
// oldest. The node itself is not returned.
void TrailParticle::RemoveNodeFromList(uint32_t i) {
  for (uint32_t j = i + 1; j < nodeCount_; ++j) nodes_[j - 1] = nodes_[j];
  --nodeCount_;
}

// Takes a node out of the chain and the list. All links to it are mended before it goes back to
// the pool.
void TrailParticle::RemoveNodeAt(uint32_t i, uint32_t now) {
  TrailNodeParticle* gone = nodes_[i];
  TrailNodeParticle* newer = gone->newer;
  TrailNodeParticle* older = gone->older;
  const bool oldest = !older || older == tailAnchor_;
  if (newer) {
    // When the oldest goes, the tail begins at the place it left and has the next node's remaining
    // life to draw in toward it.
    if (oldest) {
      newer->older = tailAnchor_;
      if (record_->travelMode == 2 && effect) {
        tailPosition_ = effect->target;
        tailFadeTime_ = 0;
      } else {
        tailPosition_ = gone->Position();
        tailFadeTime_ = newer->RemainingLife(now);
      }
    } else {
      newer->older = older;
    }
  }
  if (older && older != tailAnchor_) older->newer = newer;
  // The newest node hangs on the head anchor by this link alone, so it is checked separately.
  if (headAnchor_ && headAnchor_->older == gone) headAnchor_->older = older ? older : tailAnchor_;
  RemoveNodeFromList(i);
  EffectVisuals::ReturnParticle(gone);
}

// Ages and draws the existing nodes, then lays new ones up to a time limit, then refits the
// anchors.
void TrailParticle::UpdateNodes(uint32_t now) {
  const bool toTarget = record_->travelMode == 2 && effect;
  if (toTarget) tailPosition_ = effect->target;
  EffectSystem* system = effect ? effect->GetOwner() : nullptr;
  const bool drawn = effect && effect->GetOpacity() > 0.0f;
  for (uint32_t i = 0; i < nodeCount_;) {
    TrailNodeParticle* n = nodes_[i];
    n->Update(now);
    if (n->dead) {
      // The list has closed up, so the same index now holds the next node and must not be
      // advanced.
      RemoveNodeAt(i, now);
      continue;
    }
    // A node without an older neighbour has no segment to draw.
    if (n->older) {
      n->cameraDistance = system ? Z_Vector::DistanceSquared(system->GetViewPoint(), n->Position()) : 0.0f;
      if (drawn && system) system->AddToDrawList(n, n->cameraDistance);
    }
    ++i;
  }

  // How far node creation goes in this update.
  const uint32_t end = startTime + life;
  uint32_t limit = now;
  if (started_) {
    if (record_->continuous) {
      // After a long gap at most one life's worth of nodes is made up: with life 500, now 2000 and
      // the clock at 1000, laying resumes from 1500.
      if (EffectTime::After(now - life, nodeClock_)) nodeClock_ = now - life;
    } else if (EffectTime::After(now, end)) {
      limit = end;
    }
  } else {
    // The stop lies before the last update, so no more nodes are due. The trail only fades, and
    // ends when the list is empty.
    if (!EffectTime::After(stopTime_, lastUpdateTime)) {
      if (nodeCount_ == 0) {
        ReturnNode(tailAnchor_);
        Kill(now, now, uint32_t(-1), false);
        return;
      }
      UpdateTailAnchor(now);
      return;
    }
    // Stopped since the last update: nodes due before the stop are still laid.
    limit = EffectTime::After(stopTime_, end) ? end : stopTime_;
  }

  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  // Modes whose motion runs after the nodes step it to each node time.
  const bool stepMotion = !toTarget && record_->nodeMode > 1;
  while (def && EffectTime::After(limit, nodeClock_)) {
    if (nodeCount_ >= kMaxNodes) {
      // Full: the clock moves on to the limit instead of stepping to it.
      nodeClock_ = limit;
      break;
    }
    const uint32_t t = nodeClock_;
    // Puts the head where it was at the node's time, since the new node takes its position.
    if (stepMotion && EffectTime::After(t, motion.lastUpdateTime)) {
      Z_Vector normal{};
      motion.Update(t, 0.0f, normal, this);
    }
    SpawnNode(t, now);
    nodeClock_ = t + NodeInterval(t);
  }
  // Set after the loop, because CurveParameter measures from the previous laying.
  lastNodeTime_ = now;
  // Stop may kill the trail or pass the head anchor to the list; UpdateAnchors accepts missing
  // anchors.
  if (started_ && !record_->continuous && EffectTime::After(now, end)) Stop(now);
  UpdateAnchors(now);
}

// Creates one node at time t and brings it up to now. When it gives up, the caller's clock still
// moves on, so that node is simply left out.
void TrailParticle::SpawnNode(uint32_t t, uint32_t now) {
  if (nodeCount_ >= kMaxNodes) return;
  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  if (!def) return;
  const TrailKey* next = nullptr;
  float g = 0.0f;
  const TrailKey& key = KeyAt(LifeFraction(t), &next, &g);
  const uint32_t choices = std::min(key.nodeChoiceCount, TrailKey::kMaxNodeChoices);
  if (choices == 0) return;
  uint32_t at = 0;
  if (choices > 1) {
    if (key.randomChoice) {
      at = EffectRandomInt(choices - 1);
    } else {
      // The cursor is shared by keys with different numbers of choices, so it is checked before
      // use. Three choices give 0, 1, 2, 0.
      if (nodeCursor_ >= choices) nodeCursor_ = 0;
      at = nodeCursor_++;
    }
  }
  const int32_t index = key.nodeRecords[at];
  // Indices from the file that name no node record make no node.
  if (index < 0 || uint32_t(index) >= def->trailNodeCount) return;
  TrailNodeParticle* node = EffectVisuals::TakeTrailNode();
  if (!node) return;
  node->ResetParticle();

  const bool toTarget = record_->travelMode == 2;
  Z_Vector position = motion.worldPosition;
  Z_Quaternion turn = orientation_;
  // With few nodes, or in the other modes, the node starts at the head itself.
  if (!toTarget && record_->nodeMode <= 1 && nodeCount_ > 2) {
    // On the curve through the last head positions, oldest first.
    while (curve_.KeyCount() < 4) curve_.AddKey(Z_Vector{});
    const Z_Vector points[4] = {history_[2], history_[1], history_[0], motion.worldPosition};
    for (uint32_t i = 0; i < 4; ++i) curve_.KeyByIndex(i)->position = points[i];
    curve_.ComputeTangents(false);
    // The range 1..2 less 1 is also the fraction for turning between the previous and the present
    // orientation.
    const float u = CurveParameter(t, lastNodeTime_, now);
    curve_.Evaluate(position, u);
    position.w = 1.0f;
    Z_Quaternion::Slerp(previousOrientation_, orientation_, turn, u - 1.0f);
  }
  Z_Vector velocity;
  NodeVelocity(key, next, g, velocity);
  const TrailNodeRecord& r = def->trailNodes[uint32_t(index)];
  if (r.motion.inheritVelocity)
    velocity = Z_Vector{velocity.x + motion.velocity.x, velocity.y + motion.velocity.y,
                        velocity.z + motion.velocity.z, 0.0f};

  // Starts at t, not now, so nodes laid in the same update differ in age. The motion values are
  // set after this, because Init restarts the motion.
  node->Init(&r, t, effect, this, true);
  if (node->dead) {
    EffectVisuals::ReturnParticle(node);
    return;
  }
  node->motion.orientation = turn;
  node->motion.velocity = velocity;
  node->PlaceAt(position);
  Z_Vector up{0.0f, 1.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(turn, up);
  node->SetSection(EffectDrawFrame::Facing(up));
  // A travelling node takes the trail's life in place of its record's.
  if (toTarget) node->life = life;
  nodes_[nodeCount_++] = node;
  // A node that dies here stays in the list and is removed by the next UpdateNodes.
  node->Update(now);
  EffectSystem* system = effect->GetOwner();
  if (!node->dead && system) node->cameraDistance = Z_Vector::DistanceSquared(system->GetViewPoint(), node->Position());
}

// Rebuilds the head anchor on every update so that the trail reaches the head between two node
// times. It borrows the newest node's record to match its look.
void TrailParticle::UpdateAnchors(uint32_t now) {
  if (headAnchor_) {
    TrailNodeParticle* newest = NewestNode();
    TrailNodeParticle* older = newest ? newest : tailAnchor_;
    const TrailNodeRecord* r = newest ? newest->GetRecord() : headAnchor_->GetRecord();
    if (r && older) {
      const Z_Vector olderBefore = older->Position();
      // Dated one tick back because a node's Update kills it unless it started before now.
      headAnchor_->Init(r, now - 1, effect, this, true, false);
      headAnchor_->older = older;
      headAnchor_->newer = nullptr;
      headAnchor_->life = r->life;
      const bool moving = record_->nodeMode == 1 && !direction_.IsZero();
      if (moving) OrientationToward(direction_, headAnchor_->motion.orientation);
      else headAnchor_->motion.orientation = orientation_;
      headAnchor_->PlaceAt(motion.worldPosition);
      headAnchor_->Update(now);
      Z_Vector at = motion.worldPosition;
      if (record_->travelMode == 2) {
        const Z_Vector moved = Difference(olderBefore, older->Position());
        at = Z_Vector{at.x + moved.x, at.y + moved.y, at.z + moved.z, 1.0f};
      }
      // Update may have moved or killed the anchor, so its place and its dead flag are set again.
      headAnchor_->PlaceAt(at);
      headAnchor_->dead = false;
      // The texture row runs from the newest node toward the next node time.
      const int32_t span = int32_t(nodeClock_ - older->startTime);
      // Falls from 1 to 0 as the next node comes due: with the newest at 1000, the clock at 1100
      // and now 1025 it is 0.75.
      headAnchor_->texturePosition =
          span > 0 ? std::clamp(float(int32_t(nodeClock_ - now)) / float(span), 0.0f, 1.0f) : 0.0f;
      EffectSystem* system = effect ? effect->GetOwner() : nullptr;
      if (newest && system && effect->GetOpacity() > 0.0f) {
        headAnchor_->cameraDistance = Z_Vector::DistanceSquared(system->GetViewPoint(), headAnchor_->Position());
        system->AddToDrawList(headAnchor_, headAnchor_->cameraDistance);
      }
    }
  }
  UpdateTailAnchor(now);
}

// Refits the tail anchor to the oldest node, so the trail shortens smoothly instead of jumping
// when a node dies.
void TrailParticle::UpdateTailAnchor(uint32_t now) {
  if (!tailAnchor_ || nodeCount_ == 0) return;
  TrailNodeParticle* oldest = nodes_[0];
  const TrailNodeRecord* r = oldest->GetRecord();
  if (!r) return;
  // Puts the anchor on the last tick of its life, where the keys have faded furthest and Update
  // does not yet kill it: with life 200 and now 1000 it starts at 801, at age 199.
  tailAnchor_->Init(r, now - r->life + 1, effect, this, true, false);
  tailAnchor_->life = r->life;
  tailAnchor_->motion.orientation = orientation_;
  tailAnchor_->PlaceAt(tailPosition_);
  tailAnchor_->Update(now);
  tailAnchor_->dead = false;
  float d = 1.0f;
  if (record_->travelMode == 2 && effect) {
    const float span = oldest->older ? Distance(oldest->Position(), oldest->older->Position()) : 0.0f;
    // A node sitting on its neighbour is at the end of its fade.
    d = span > 0.0f ? 1.0f - Distance(oldest->Position(), effect->target) / span : 1.0f;
    oldest->motion.velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  } else if (tailFadeTime_ != 0) {
    // With a fade time of 100 and 25 left, d is 0.75, and an interpolated tail stands three
    // quarters of the way to the oldest node.
    d = 1.0f - float(oldest->RemainingLife(now)) / float(tailFadeTime_);
  }
  d = std::clamp(d, 0.0f, 1.0f);
  Z_Vector at = tailPosition_;
  if (record_->tailInterpolation) {
    const Z_Vector& o = oldest->Position();
    at = Z_Vector{at.x + (o.x - at.x) * d, at.y + (o.y - at.y) * d, at.z + (o.z - at.z) * d, 1.0f};
  }
  tailAnchor_->PlaceAt(at);
  tailAnchor_->texturePosition = 1.0f - d;
  // The section is built again because the anchor was moved after its Update.
  if (!record_->fixedSection) {
    const Z_Vector toward = Difference(at, oldest->Position());
    EffectDrawFrame section = EffectDrawFrame::Facing(toward.IsZero() ? Z_Vector{0.0f, 1.0f, 0.0f, 0.0f} : toward);
    section.TurnInPlane(tailAnchor_->motion.spinAngle1);
    tailAnchor_->SetSection(section);
  }
}

// Ends the laying of nodes. In travel mode 2 the trail goes at once; otherwise Update carries on
// until the last node has died.
void TrailParticle::Stop(uint32_t now) {
  started_ = 0;
  stopTime_ = now;
  if (!record_) return;
  if (record_->travelMode == 2) {
    Kill(now, now, uint32_t(-1), false);
    return;
  }
  // With no real node behind it, the head anchor has nothing to continue.
  if (!headAnchor_ || !headAnchor_->older || headAnchor_->older == tailAnchor_) return;
  // The head anchor stays where the head was and joins the chain as its newest node.
  headAnchor_->PlaceAt(record_->nodeMode <= 1 ? positionBeforeMotion_ : motion.worldPosition);
  const TrailNodeRecord* r = headAnchor_->GetRecord();
  const TrailKey* next = nullptr;
  float g = 0.0f;
  const TrailKey& key = KeyAt(LifeFraction(now), &next, &g);
  // From here on the anchor moves like any laid node, so it gets the velocity one would have had.
  NodeVelocity(key, next, g, headAnchor_->motion.velocity);
  if (r && r->motion.inheritVelocity)
    headAnchor_->motion.velocity = Z_Vector{headAnchor_->motion.velocity.x + motion.velocity.x,
                                            headAnchor_->motion.velocity.y + motion.velocity.y,
                                            headAnchor_->motion.velocity.z + motion.velocity.z, 0.0f};
  if (nodeCount_ < kMaxNodes) {
    // The newest node is looked up before the append, which would make the anchor its own
    // neighbour.
    if (TrailNodeParticle* newest = NewestNode()) newest->newer = headAnchor_;
    nodes_[nodeCount_++] = headAnchor_;
    // The list owns the anchor now, and clearing the pointer keeps it from being returned twice.
    headAnchor_ = nullptr;
  } else {
    ReturnNode(headAnchor_);
  }
}
