/*
 * Runs one effect instance from start to idle. Init binds a definition, Start creates emitters
 * from its records, and Update advances them, removes finished ones and restarts a looping run.
 * Stop ends the running state but leaves the emitters to finish; a later Update turns the effect
 * idle once none remain. Emitters are taken from EffectVisuals and returned there, and the owner's
 * running list is joined in Start.
 */
#include "effects/Effect.h"

#include <algorithm>

#include "effects/EffectDefinition.h"
#include "effects/EffectEmitter.h"
#include "effects/EffectRandom.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EmitterRecord.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Matrix.h"

bool Effect::Init(EffectDefinition* definition, bool cullBySphere) {
  // Frees the emitters of an earlier use first. This also resets tint, position and the scales, so
  // callers set those after Init.
  Release();
  if (!definition) return false;
  definition_ = definition;
  cullBySphere_ = cullBySphere ? 1 : 0;
  effectType_ = definition->archiveIndex;
  return true;
}

void Effect::Release() {
  if (!idle_ && owner_) owner_->RemoveFromRunning(this);
  idle_ = 1;
  Reset();
}

void Effect::ClearEmitters(uint32_t time) {
  for (uint32_t i = 0; i < emitterCount_; ++i) {
    emitters_[i]->Clear(time, false);
    EffectVisuals::ReturnEmitter(emitters_[i]);
    emitters_[i] = nullptr;
  }
  emitterCount_ = 0;
}

// The owner is deliberately not among the reset fields, so a reused effect joins the same system's
// list at its next Start.
void Effect::Reset() {
  // Comes first because the clear time is computed from two fields that are zeroed below.
  ClearEmitters(startTime_ + runDuration_);
  definition_ = nullptr;
  effectType_ = -1;
  cacheIndex_ = -1;
  cullBySphere_ = 0;
  idle_ = 1;
  running_ = 0;
  visible_ = 1;
  drawn_ = 1;
  runDuration_ = 0;
  sizeScale_ = 1.0f;
  spawnIntervalScale_ = 1.0f;
  startTime_ = 0;
  tint = Z_Color(0xFFFFFFFFu);
  fog = Z_Color(0xFF000000u);
  position = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  orientation = Z_Quaternion{};
  wind = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  target = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  targetRadius = 0.1f;
  opacity_ = 1.0f;
}

void Effect::SetInstanceOpacity(float opacity) { opacity_ = std::clamp(opacity, 0.0f, 1.0f); }

// On success the effect updates the emitter and returns it to EffectVisuals like its own; on false
// it stays with the caller.
bool Effect::AddEmitter(EffectEmitterBase* emitter) {
  if (!emitter || emitterCount_ >= kMaxEmitters) return false;
  emitters_[emitterCount_++] = emitter;
  return true;
}

uint32_t Effect::GetSubEmitterCount() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < emitterCount_; ++i)
    if (!emitters_[i]->IsTopLevel()) ++n;
  return n;
}

// Does nothing when no emitter can be taken. The array bound is not checked here, so callers must
// make sure there is room.
void Effect::StartEmitter(uint32_t record, uint32_t time) {
  EffectEmitter* e = EffectVisuals::TakeEmitter();
  if (!e) return;
  e->Init(&definition_->emitters[record], time, this);
  e->Start(time);
  emitters_[emitterCount_++] = e;
}

// Closes the gap and keeps the order. The next emitter then sits at index i, so a loop must not
// advance after a removal.
void Effect::RemoveEmitterAt(uint32_t i) {
  EffectVisuals::ReturnEmitter(emitters_[i]);
  for (uint32_t j = i + 1; j < emitterCount_; ++j) emitters_[j - 1] = emitters_[j];
  emitters_[--emitterCount_] = nullptr;
}

void Effect::Start(uint32_t time) {
  if (running_) return;
  // Stopped, but not yet idle: leave the list and drop the remaining emitters, or the start below
  // would list the effect twice.
  if (!idle_) {
    if (owner_) owner_->RemoveFromRunning(this);
    ClearEmitters(time);
  }
  if (!definition_) return;
  idle_ = 0;
  running_ = 1;
  startTime_ = time;
  // The random part is drawn once per Start; Restart keeps the same length for later loops.
  runDuration_ = definition_->duration + EffectRandomInt(definition_->durationVariance);
  if (owner_) owner_->AddToRunning(this);
  for (uint32_t r = 0; r < definition_->emitterCount && emitterCount_ < kMaxEmitters; ++r) StartEmitter(r, time);
}

bool Effect::IsDone(uint32_t time) const {
  if (!running_ || !definition_) return true;
  if (definition_->loop) return false;
  return ElapsedTicks(time, startTime_) >= runDuration_;
}

void Effect::Stop(uint32_t time) {
  if (!running_) return;
  running_ = 0;
  for (uint32_t i = 0; i < emitterCount_; ++i) emitters_[i]->Stop(time);
}

void Effect::StopAtEmitterTimes() {
  if (!running_) return;
  running_ = 0;
  // Each emitter ends at the time it has already reached, so no common stop time is needed.
  for (uint32_t i = 0; i < emitterCount_; ++i) emitters_[i]->Stop(emitters_[i]->GetLastUpdateTime());
}

bool Effect::PastRun(uint32_t time) const {
  const uint32_t elapsed = ElapsedTicks(time, startTime_);
  // Elapsed values with the top bit set count as not past, which covers a time just before the
  // start that wraps around. With a duration of 1000, 1000 is not yet past and 1001 is.
  return elapsed < 0x80000000u && elapsed > Duration();
}

void Effect::Update(uint32_t time) {
  if (idle_ || !definition_) return;
  if (running_ && definition_->loop && PastRun(time)) Restart(time);
  for (uint32_t i = 0; i < emitterCount_;) {
    emitters_[i]->Update(time);
    if (emitters_[i]->IsFinished())
      RemoveEmitterAt(i);
    else
      ++i;
  }
  // An effect that was stopped or whose time is up lives on until its last emitter has finished,
  // and only then turns idle.
  if (running_ && !IsDone(time)) {
    if (definition_->loop && PastRun(time)) Restart(time);
  } else if (emitterCount_ == 0) {
    idle_ = 1;
  }
}

void Effect::Restart(uint32_t time) {
  // One step of whole runs, however late the update comes.
  const uint32_t d = Duration();
  const uint32_t elapsed = ElapsedTicks(time, startTime_);
  // Leaves 1 to d ticks elapsed. With d = 1000, an elapsed 2500 moves the start by 2499 / 1000 *
  // 1000 = 2000 and leaves 500; an elapsed 2000 moves it by 1000 and leaves 1000.
  if (elapsed > d) startTime_ += (elapsed - 1) / d * d;
  for (uint32_t r = 0; r < definition_->emitterCount && emitterCount_ < kMaxEmitters; ++r) {
    if (!MayRespawnEmitter(r)) continue;
    const uint32_t before = emitterCount_;
    StartEmitter(r, startTime_);
    // The new emitter starts at the run's start, so it is brought up to the present at once. The
    // count shows whether one was really added.
    if (emitterCount_ > before) emitters_[before]->Update(time);
  }
}

bool Effect::MayRespawnEmitter(uint32_t record) const {
  if (!definition_ || record >= definition_->emitterCount) return false;
  const EmitterRecord* r = &definition_->emitters[record];
  // Only mode 0 is held back while an emitter of the same record still spawns; without that, each
  // loop would stack another one on it.
  if (r->emissionMode != 0) return true;
  for (uint32_t i = 0; i < emitterCount_; ++i)
    if (emitters_[i]->GetRecord() == r && emitters_[i]->IsSpawning()) return false;
  return true;
}

void Effect::SetTransformFromMatrix(const Z_Matrix& m) {
  position = Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  Z_Matrix::GetRotation(m, orientation);
}
