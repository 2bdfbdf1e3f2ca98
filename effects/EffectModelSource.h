#pragma once
#include <cstdint>

class Z_ModelInstance;

// Where sprite keys that show a model take their model instance while they
// are read, and give it back when their definition is cleared. The effect
// model pool installs one; without it no key gets a model.
class EffectModelSource {
 public:
  virtual ~EffectModelSource() = default;
  virtual Z_ModelInstance* Take(uint32_t modelId) = 0;
  virtual void GiveBack(Z_ModelInstance* model) = 0;
};
