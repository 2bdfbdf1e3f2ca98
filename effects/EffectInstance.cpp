#include "effects/EffectInstance.h"

void EffectInstance::Reset() {
  definition_ = -1;
  startTime_ = stopTime_ = 0;
  running_ = finished_ = 0;
}

void EffectInstance::Start(uint32_t time) {
  if (running_) return;
  running_ = 1;
  finished_ = 0;
  startTime_ = time;
}

void EffectInstance::Stop(uint32_t time) {
  if (!running_) return;
  running_ = 0;
  finished_ = 1;
  stopTime_ = time;
}

void EffectInstance::Kill() {
  running_ = 0;
  finished_ = 1;
}
