#pragma once
#include <cstdint>

// One live visual effect made from a definition. This holds what the
// renderer and the model instances read: the definition, whether it runs and
// whether it has finished; the effect's emitters and drawing come with the
// effects subsystem proper.
class EffectInstance {
 public:
  void Reset();
  // Nothing when already running.
  void Start(uint32_t time);
  // Only when running; the instance then counts as finished.
  void Stop(uint32_t time);
  void Kill();

  bool IsRunning() const { return running_ != 0; }
  bool IsFinished() const { return finished_ != 0; }
  int32_t GetDefinition() const { return definition_; }
  uint32_t GetStartTime() const { return startTime_; }

 private:
  friend class EffectSystem;
  int32_t definition_ = -1;
  uint32_t startTime_ = 0;
  uint32_t stopTime_ = 0;
  uint8_t running_ = 0;
  uint8_t finished_ = 0;
  uint8_t inUse_ = 0;
};
