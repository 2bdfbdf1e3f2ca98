/*
 * Runs a particle drawn as a textured quad, a triangle or a model, with size, colour and picture
 * taken from the time-keyed values of its record. Init binds a record and draws the random parts.
 * An update then turns the time into a life fraction, finds the keys around it, blends them and
 * moves the motion. The draw methods rely on the size and colour that only an update sets, so one
 * has to run first. When life runs out, Kill can restart the same object from a linked record or
 * spawn a linked sub-emitter.
 */
#include "effects/SpriteParticle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/Effect.h"
#include "effects/EffectColour.h"
#include "effects/EffectDrawFrame.h"
#include "effects/EffectDrawRecord.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectRandom.h"
#include "effects/EffectSubEmitter.h"
#include "effects/EffectTime.h"
#include "effects/EffectVertex.h"
#include "effects/EffectVisuals.h"
#include "effects/SpriteRecord.h"
#include "effects/SubEmitterRecord.h"
#include "foundation/Z_Color.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ModelRecords.h"
#include "render/Z_Rasterizer.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// A key's colour, or the effect's tint with the key's own alpha.
uint32_t KeyColour(const SpriteKey& k, const Effect* effect) {
  if (!k.useEffectColour || !effect) return k.colour;
  // Tint 0xFF336699 with key colour 0x80FFFFFF gives 0x80336699, so a key can still fade while the
  // effect picks the hue.
  return (effect->tint.argb & 0x00FFFFFFu) | (k.colour & 0xFF000000u);
}

// Passes null through, so asking for the successor of the last node gives a null key instead of a
// bad read.
const SpriteKey* KeyOf(const Z_KeyTrack::Node* node) {
  return node ? static_cast<const SpriteKey*>(node->value) : nullptr;
}

}  // namespace

bool SpriteParticle::LoopsLife() const { return record_ && record_->loopLife; }

void SpriteParticle::ResetParticle() {
  record_ = nullptr;
  uvPlayer_.Reset();
  model_ = nullptr;
  visualKind_ = 0;
  facingMode_ = 0;
  angle_ = 0.0f;
  lastFacing_ = startDirection_ = Z_Vector{0.0f, 1.0f, 0.0f, 0.0f};
  updateDepth_ = restarted_ = 0;
  foundKeyRecord_ = nullptr;
  foundKey_ = nullptr;
  // The remembered span and the found key belong to the old record, so they are dropped before the
  // particle is used again.
  keySpan_.Forget();
  EffectParticle::ResetParticle();
}

// A null key gives zero offsets, which lets Init pass a missing successor straight in. With
// uniform variance the height reuses the width's draw, while the depth keeps its own.
void SpriteParticle::DrawSizeOffsets(const SpriteKey* key, float out[3]) const {
  if (!key) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  out[0] = EffectRandomFloatCentered(key->sizeVariance.x);
  out[1] = EffectRandomFloatCentered(key->sizeVariance.y);
  out[2] = EffectRandomFloatCentered(key->sizeVariance.z);
  if (record_ && record_->uniformSizeVariance) out[1] = out[0];
}

void SpriteParticle::Init(const SpriteRecord* record, uint32_t now, Effect* owner, EffectEmitterBase* from,
                          bool resetMotion) {
  effect = owner;
  emitter = from;
  record_ = record;
  // A new record may sit where an old one was: its keys are searched afresh.
  keySpan_.Forget();
  foundKeyRecord_ = nullptr;
  startTime = lastUpdateTime = now;
  dead = false;
  lastFacing_ = Z_Vector{0.0f, 1.0f, 0.0f, 0.0f};
  // The reader refuses sprite records without keys; a bare record plays nothing.
  if (!record || record->keys.count == 0) {
    // Set after dead was cleared above, so a caller sees at once that nothing started;
    // RestartLinked returns false on this.
    dead = true;
    return;
  }
  life = record->life + EffectRandomInt(record->lifeVariance);
  motion.Start(&record->motion, life, now, true, resetMotion);
  motion.effect = owner;

  const Z_KeyTrack::Node* firstNode = record->keys.track.First();
  // Falls back to the first key of the array when the track has no nodes.
  const SpriteKey* current = firstNode ? KeyOf(firstNode) : &record->keys.keys[0];
  const SpriteKey* next = firstNode ? KeyOf(firstNode->next) : nullptr;
  uvPlayer_.SetAnimationObject(const_cast<UVAnimation*>(&current->uvAnimation));
  uvPlayer_.Start(now);
  uvPlayer_.CopyUVs(uvs_);
  DrawSizeOffsets(current, currentOffsets_);
  currentKeyTime_ = 0.0f;
  // When offsets are redrawn per key, the successor's are drawn ahead and tagged with its time, so
  // that UpdateBody can recognise them on reaching that key. Otherwise both ends share one draw,
  // and the variance stays constant for the whole life.
  if (record->rerandomisePerKey) {
    DrawSizeOffsets(next, nextOffsets_);
    nextKeyTime_ = next ? next->time : 0.0f;
  } else {
    std::copy(std::begin(currentOffsets_), std::end(currentOffsets_), nextOffsets_);
  }
  visualKind_ = current->visualKind;
  model_ = current->model;

  const MotionRecord& m = record->motion;
  const MotionKey& first = ParticleMotion::KeyAt(&m, 0.0f, nullptr, nullptr);
  // Sets the starting angle or direction that the orientation mode of the first motion key calls
  // for. Modes without a case leave angle_ and startDirection_ as they were, which matters when a
  // linked restart runs Init on a used particle.
  switch (first.orientationMode) {
    case 0: angle_ = m.Word(5) + EffectRandomFloatCentered(m.Word(6)); break;
    case 1: angle_ = EffectRandomFloat(kTwoPi); break;
    case 4:
    case 5: {
      Z_Quaternion turn;
      ParticleMotion::StartOrientationFromRecord(m, turn, false);
      // The start direction is the Y axis turned by the record's orientation; DrawFrameInto faces
      // the sprite along it.
      startDirection_ = kAxisY;
      Z_Quaternion::RotateVector(turn, startDirection_);
      startDirection_.w = 0.0f;
      break;
    }
    case 7:
      if (m.words[3] == 6 && owner) {
        Z_Vector forward = kAxisY;
        Z_Quaternion::RotateVector(owner->orientation, forward);
        float heading = 0.0f, pitch = 0.0f;
        DirectionToHeadingAndPitch(forward, heading, pitch, true);
        angle_ = kTwoPi - heading;
      }
      break;
    default: break;
  }
}

void SpriteParticle::Update(uint32_t now) {
  // Only the outermost call clears the restart mark. When Kill restarts the particle and calls
  // Update again, the depth is already 1, so the mark survives and a second expiry within the same
  // update ends the particle.
  if (updateDepth_ == 0) restarted_ = 0;
  ++updateDepth_;
  UpdateBody(now);
  --updateDepth_;
}

float SpriteParticle::CollisionRadius() const {
  // A sprite reaches half its longer side: a size of 2 by 1 gives 1.0.
  if (visualKind_ == 0) return std::max(size_.x, size_.y) * 0.5f;
  const std::vector<Z_AttachmentPoint>* set = model_ ? model_->GetAttachmentPointSet(0) : nullptr;
  // A model without its first attachment point has no reach.
  if (!set || set->empty()) return 0.0f;
  const Z_AttachmentPoint* p = &(*set)[0];
  return std::max({p->halfExtents.x, p->halfExtents.y, p->halfExtents.z}) * 0.5f;
}

void SpriteParticle::UpdateBody(uint32_t now) {
  if (!record_ || record_->keys.count == 0) {
    dead = true;
    return;
  }
  // A particle updated at or before its start tick dies, except a looping one exactly on it. A
  // loop that wraps right at now leaves startTime equal to now, and another update in that tick
  // must not kill it.
  if (!EffectTime::After(now, startTime) && !(now == startTime && record_->loopLife)) {
    dead = true;
    return;
  }
  // A zero life counts as one tick, so the fractions below have a span to divide by.
  const uint32_t span = life ? life : 1;
  const uint32_t age = EffectTime::Elapsed(now, startTime);
  if (age >= span) {
    if (!record_->loopLife) {
      // The end passed on is the tick at which life ran out, not now, so linked particles start on
      // time. Kill may already have updated the restarted particle, hence the return.
      Kill(now, startTime + life, uint32_t(-1), true);
      return;
    }
    // Moves on by one life, or to just before now when more than two were missed. With a span of
    // 1000 and a start of 0, now 1500 gives 1000, and now 2500 gives 2499. The 64-bit product
    // keeps doubling a long span from wrapping.
    startTime = lastUpdateTime = age > 2 * uint64_t(span) ? now - 1 : startTime + span;
  }
  const float f = EffectTime::Fraction(now, startTime, span);
  const float fp = EffectTime::Fraction(lastUpdateTime, startTime, span);
  Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record_->keys.track);
  // The key at f and its successor, found once: the key at f is also the one
  // whose UV animation starts when the update crossed into it.
  void* kp = nullptr;
  void* np = nullptr;
  const float g = keySpan_.Evaluate(track, f, &kp, &np);
  const SpriteKey* atF = static_cast<const SpriteKey*>(kp);
  // The last update's fraction is usually this one's start: its key is known.
  const SpriteKey* atFp = foundKeyRecord_ == record_ && fp == foundKeyFraction_
                              ? foundKey_
                              : static_cast<const SpriteKey*>(track.Find(fp));
  // Stored for the next update and for FillDrawDesc, which both compare record and fraction before
  // trusting the key.
  foundKeyRecord_ = record_;
  foundKey_ = atF;
  foundKeyFraction_ = f;
  // Keys that share the same UV animation let it run on; restarting it at each key would make the
  // picture jump.
  if (atF && atFp && atF != atFp && !atF->uvAnimation.Equals(atFp->uvAnimation)) {
    uvPlayer_.SetAnimationObject(const_cast<UVAnimation*>(&atF->uvAnimation));
    // Starts the animation at the key's own time, so a late update doesn't delay it: with a life
    // of 1000 and a key at 0.25 it began 250 ticks after the start.
    uvPlayer_.Start(startTime + EffectTime::ToTicks(float(life) * atF->time));
  }
  uvPlayer_.Update(now);
  std::memcpy(uvs_, uvPlayer_.UVs(), sizeof uvs_);

  const SpriteKey* k = kp ? static_cast<const SpriteKey*>(kp) : &record_->keys.keys[0];
  // A successor equal to the key itself means there is nothing to blend towards.
  const SpriteKey* n = kp && np != kp ? static_cast<const SpriteKey*>(np) : nullptr;
  const bool blending = k->interpolate && n;
  const MotionKey& mk = motion.KeyAtRemembered(&record_->motion, f, nullptr, nullptr);

  // Exact comparison works here because currentKeyTime_ is copied from a key and never computed.
  if (record_->rerandomisePerKey && k->time != currentKeyTime_) {
    if (blending) {
      // On reaching the key whose offsets were drawn ahead, they become the current ones and the
      // size continues without a jump. If an update skipped past that key, the tag doesn't match
      // and fresh offsets are drawn.
      if (nextKeyTime_ == k->time)
        std::copy(std::begin(nextOffsets_), std::end(nextOffsets_), currentOffsets_);
      else
        DrawSizeOffsets(k, currentOffsets_);
      DrawSizeOffsets(n, nextOffsets_);
      nextKeyTime_ = n->time;
    } else {
      DrawSizeOffsets(k, currentOffsets_);
    }
    currentKeyTime_ = k->time;
  }

  const Z_Vector from{currentOffsets_[0] + k->size.x, currentOffsets_[1] + k->size.y, currentOffsets_[2] + k->size.z,
                      0.0f};
  if (blending) {
    const Z_Vector to{nextOffsets_[0] + n->size.x, nextOffsets_[1] + n->size.y, nextOffsets_[2] + n->size.z, 0.0f};
    // A width going from 1 to 3 at g 0.25 comes out as 1.5. The size uses g as it is, while the
    // colour weight below is clamped to 0..1.
    size_ = Z_Vector{from.x + (to.x - from.x) * g, from.y + (to.y - from.y) * g, from.z + (to.z - from.z) * g, 0.0f};
    colour_ = effect_colour::Blend(KeyColour(*k, effect), KeyColour(*n, effect), std::clamp(g, 0.0f, 1.0f));
  } else {
    size_ = from;
    colour_ = KeyColour(*k, effect);
  }
  visualKind_ = k->visualKind;
  // Written only when it changes: it is alone on the particle's last line,
  // which then stays clean and is not written back at every update.
  if (model_ != k->model) model_ = k->model;
  facingMode_ = mk.orientationMode;

  // Must follow the assignments above: CollisionRadius reads the new visual kind, size and model.
  motion.Update(now, CollisionRadius(), startDirection_, this);
  // Zero velocity is skipped, so a particle that stops keeps facing the way it last moved.
  if (!motion.velocity.IsZero()) lastFacing_ = motion.velocity;
  lastUpdateTime = now;
}

bool SpriteParticle::RestartLinked(uint32_t linkIndex, uint32_t start) {
  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  if (!def || !record_) return false;
  const int32_t index = LinkedRecord(*record_, linkIndex, def->spriteCount);
  if (index < 0) return false;
  // The flags and the turn are copied out first, because Init replaces record_ and can overwrite
  // the angle and start direction.
  const bool clearVelocity = record_->linkedFlag1 != 0;
  const bool keepNewTurn = record_->linkedFlag2 != 0;
  const Z_Quaternion turn = motion.orientation;
  const Z_Quaternion startTurn = motion.startOrientation;
  const float angle = angle_;
  const Z_Vector direction = startDirection_;
  Init(&def->sprites[uint32_t(index)], start, effect, emitter, false);
  // Init was told not to reset the motion, so dropping the old velocity needs this separate step.
  if (clearVelocity) motion.velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  if (!keepNewTurn) {
    motion.orientation = turn;
    motion.startOrientation = startTurn;
    angle_ = angle;
    startDirection_ = direction;
  }
  return !dead;
}

bool SpriteParticle::SpawnLinkedSubEmitter(uint32_t linkIndex, uint32_t end, uint32_t now) {
  const EffectDefinition* def = effect ? effect->GetDefinition() : nullptr;
  // No sub-emitter is added once the effect holds 64 emitters.
  if (!def || !record_ || effect->GetEmitterCount() >= 64) return false;
  const int32_t index = LinkedRecord(*record_, linkIndex, def->subEmitterCount);
  if (index < 0) return false;
  EffectSubEmitter* sub = EffectVisuals::TakeSubEmitter();
  if (!sub) return false;
  const SubEmitterRecord& r = def->subEmitters[uint32_t(index)];
  sub->Init(&r, end, effect);
  // Born where the particle is, in world terms, turned as it was.
  ParticleMotion& m = sub->Motion();
  m.origin = motion.worldPosition;
  m.localPosition = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  m.orientation = motion.worldOrientation;
  m.spinAngle1 = motion.spinAngle1;
  m.spinAngle2 = motion.spinAngle2;
  m.direction = motion.direction;
  if (r.motion.inheritVelocity) m.velocity = motion.velocity;
  // Has to come after the origin, orientation and velocity are copied, since the world transform
  // is rebuilt from the motion's fields.
  m.UpdateWorldTransform();
  if (!effect->AddEmitter(sub)) {
    // The effect didn't accept the sub-emitter, so it goes back to where it was taken from.
    EffectVisuals::ReturnEmitter(sub);
    return false;
  }
  // The particle's own velocity and turn are cleared only now, after the sub-emitter has copied
  // them.
  if (record_->linkedFlag1) motion.velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  if (record_->linkedFlag2) {
    motion.orientation = Z_Quaternion{};
    angle_ = 0.0f;
  }
  // Started at the moment of the event and then updated to now, so the time between the two isn't
  // lost.
  sub->Start(end);
  sub->Update(now);
  return true;
}

// Marks the particle dead first; a successful restart clears that again through Init. Modes 1 and
// 3 do nothing here, as they belong to SpawnLinked.
void SpriteParticle::Kill(uint32_t now, uint32_t end, uint32_t linkIndex, bool follow) {
  dead = true;
  if (!follow || !record_) return;
  if (record_->linkedMode == 2) {
    // One linked restart per update: a short or cyclic chain of links would
    // otherwise die and restart without end.
    if (restarted_) return;
    restarted_ = 1;
    // Keeps the start before now, or the update that follows would kill the particle at its start
    // tick. With now at 1000, an end of 1000 becomes 999, while an end of 990 stays.
    const uint32_t start = EffectTime::After(end, now - 1) ? now - 1 : end;
    if (RestartLinked(linkIndex, start)) Update(now);
  } else if (record_->linkedMode == 4) {
    SpawnLinkedSubEmitter(linkIndex, end, now);
  }
}

void SpriteParticle::SpawnLinked(uint32_t now, uint32_t end, uint32_t linkIndex) {
  // A dead particle is left to Kill, which handles the links taken at death.
  if (!record_ || dead) return;
  if (record_->linkedMode == 1)
    RestartLinked(linkIndex, end);
  else if (record_->linkedMode == 3)
    SpawnLinkedSubEmitter(linkIndex, end, now);
}

bool SpriteParticle::FollowsOwnOrientation() const {
  return record_ && record_->motion.words[3] == 6;
}

// Written in place: built for every sprite drawn, a frame copied back from a
// temporary costs more than the rest of its sums.
[[gnu::always_inline]] inline void SpriteParticle::DrawFrameInto(EffectDrawFrame& out) const {
  const Z_Vector& at = motion.worldPosition;
  const bool own = FollowsOwnOrientation();
  auto effectForward = [this]() {
    Z_Vector f = kAxisY;
    if (effect) Z_Quaternion::RotateVector(effect->orientation, f);
    return f;
  };
  auto camera = [](Z_Vector& right, Z_Vector& up, Z_Vector& forward) {
    Z_Rasterizer::GetCameraRightVector(right);
    Z_Rasterizer::GetCameraUpVector(up);
    Z_Rasterizer::GetCameraForwardVector(forward);
  };
  // Lays the sprite along a given axis, using the direction to the eye to settle its remaining
  // freedom, then rolls it by angle_.
  auto along = [&](const Z_Vector& axis) {
    Z_Vector right, up, forward, eye, target, viewUp;
    camera(right, up, forward);
    Z_Rasterizer::GetViewParameters(eye, target, viewUp);
    const Z_Vector toEye{eye.x - at.x, eye.y - at.y, eye.z - at.z, 0.0f};
    EffectDrawFrame f = EffectDrawFrame::AlongAxis(axis, toEye, right);
    f.TurnAboutUp(angle_);
    return f;
  };
  // A particle that follows its own orientation skips the facing modes and is drawn along its
  // start direction.
  if (!own) {
    switch (facingMode_) {
      case 0:
      case 1: {
        // The view plane: camera right and up, facing back at the camera.
        Z_Vector forward;
        camera(out.right, out.up, forward);
        out.right.w = out.up.w = 0.0f;
        out.normal = Z_Vector{forward.x * -1.0f, forward.y * -1.0f, forward.z * -1.0f, 0.0f};
        out.TurnInPlane(angle_);
        return;
      }
      case 2: out = along(lastFacing_); return;
      case 3: out = along(effectForward()); return;
      case 6: out = EffectDrawFrame::Facing(lastFacing_); return;
      case 7: out = EffectDrawFrame::Facing(effectForward()); return;
      case 8: {
        const Z_Vector away = effect ? Z_Vector{at.x - effect->position.x, at.y - effect->position.y,
                                                at.z - effect->position.z, 0.0f}
                                     : lastFacing_;
        // A particle exactly at the effect's position has no outward direction, so its last facing
        // stands in.
        out = EffectDrawFrame::Facing(away.IsZero() ? lastFacing_ : away);
        return;
      }
      // Modes 4 and 5 end up here; Init prepared startDirection_ for them.
      default: break;
    }
  }
  out = EffectDrawFrame::Facing(startDirection_);
}

EffectDrawFrame SpriteParticle::DrawFrame() const {
  EffectDrawFrame f;
  DrawFrameInto(f);
  return f;
}

void SpriteParticle::FillDrawDesc(uint32_t now, EffectDrawRecord& desc) {
  const SpriteKey* key = nullptr;
  if (record_ && record_->keys.count) {
    // The search answers the same for the same fraction of the same keys.
    const float f = EffectTime::Fraction(now, startTime, life);
    if (foundKeyRecord_ == record_ && f == foundKeyFraction_) {
      key = foundKey_;
    } else {
      Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record_->keys.track);
      key = static_cast<const SpriteKey*>(track.Find(f));
    }
    // Covers both a failed search and a remembered null, as UpdateBody does, so the draw uses the
    // same key as the update.
    if (!key) key = &record_->keys.keys[0];
  }
  desc.modelRecord = visualKind_ == 1;
  desc.batchKey = effect ? effect->fog.argb : 0;
  desc.additive = key ? key->additive : 0;
  // Models write depth, sprites don't.
  desc.zWrite = desc.modelRecord;
  if (!desc.modelRecord) {
    const UVAnimation* a = uvPlayer_.GetAnimation();
    desc.texture = a ? a->texture : 0;
    desc.addressMode = a ? a->wrapMode : 0;
  }
}

// These counts must agree with what WriteGeometry stores: three vertices and indices for a
// triangle, four and six for a quad. Without an animation it is a quad in both.
void SpriteParticle::GeometryCounts(uint32_t& vertices, uint32_t& indices, uint32_t& primitives) const {
  const UVAnimation* a = uvPlayer_.GetAnimation();
  const bool triangle = a && a->IsTriangle();
  vertices = triangle ? 3 : 4;
  indices = triangle ? 3 : 6;
  primitives = triangle ? 1 : 2;
}

void SpriteParticle::WriteGeometry(EffectVertex* vertices, uint16_t* indices, uint16_t first) {
  const float scale = effect ? effect->GetSizeScale() : 1.0f;
  const float w = size_.x * scale * 0.5f, h = size_.y * scale * 0.5f;
  const float opacity = effect ? effect->GetOpacity() : 1.0f;
  // The fraction is cut off, not rounded: alpha 201 at opacity 0.5 gives 100. The clamp keeps the
  // result within the eight bits it is shifted into.
  const uint32_t alpha = uint32_t(float(colour_ >> 24) * std::clamp(opacity, 0.0f, 1.0f));
  const uint32_t diffuse = (colour_ & 0x00FFFFFFu) | (alpha << 24);
  const uint32_t specular = effect ? effect->fog.argb : 0xFF000000u;
  const UVAnimation* animation = uvPlayer_.GetAnimation();
  const uint32_t shape = animation ? animation->shape : 0;
  EffectDrawFrame frame;
  DrawFrameInto(frame);
  const Z_Vector& centre = motion.worldPosition;
  auto put = [&](uint32_t i, float x, float z) {
    const Z_Vector p = frame.Point(centre, x, z);
    vertices[i] = EffectVertex{p.x, p.y, p.z, diffuse, specular, uvs_[i][0], uvs_[i][1]};
  };
  // Indices are offset by first because the vertices sit at that position in a larger batch. These
  // three serve the triangle and the first half of the quad.
  indices[0] = first;
  indices[1] = uint16_t(first + 1);
  indices[2] = uint16_t(first + 2);
  if (shape != 1 && shape != 2) {
    // The quad, written out: nearly every sprite is one.
    put(0, -w, -h);
    put(1, w, -h);
    put(2, -w, h);
    put(3, w, h);
    // The second half, 1-3-2, shares the edge between corners 1 and 2 and winds the same way as
    // 0-1-2.
    indices[3] = uint16_t(first + 1);
    indices[4] = uint16_t(first + 3);
    indices[5] = uint16_t(first + 2);
    return;
  }
  float corners[3][2] = {{-w, -h}, {w, -h}, {-w, h}};
  if (shape == 2) corners[2][0] = 0.0f;  // the apex
  if (shape == 1)
    for (auto& c : corners) {
      c[0] -= w / 2.0f;
      c[1] -= h / 2.0f;
    }
  for (uint32_t i = 0; i < 3; ++i) put(i, corners[i][0], corners[i][1]);
}

void SpriteParticle::WriteModelRecord(EffectDrawRecord& record) {
  // A model is scaled evenly by the z size alone; x and y only shape sprites.
  const float scale = (effect ? effect->GetSizeScale() : 1.0f) * size_.z;
  record.modelColour = Z_Color(colour_);
  DrawFrame().ToMatrix(motion.worldPosition, scale, record.world);
  // A scale of 0.95 is close enough to 1 to leave the normals alone, while 2.0 asks for them to be
  // normalised.
  record.normalizeNormals = std::fabs(scale - 1.0f) >= 0.1f;
  record.model = model_;
}
