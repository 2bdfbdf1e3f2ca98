#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Effect;

// The effect of an effect widget, played in the interface's own effect
// system. The system may destroy its effects behind the holder's back (a
// reset, a release of every effect), so the holder keeps only the handle and
// resolves it at each use: a handle the system no longer holds counts as none.
class UIEffectHolder {
 public:
  UIEffectHolder() = default;
  ~UIEffectHolder();
  // Each holder owns its effect: a widget copy makes its own.
  UIEffectHolder(const UIEffectHolder&) = delete;
  UIEffectHolder& operator=(const UIEffectHolder&) = delete;

  // Destroys the current effect; for an index other than -1 creates the
  // effect of that cache index, not running, with the holder's position,
  // orientation and opacity. An index the effect archive lacks creates none.
  void Create(int32_t index);
  // Gives the effect back to the system; no handle, index -1.
  void Destroy();
  // The live effect, or null (and the handle forgotten).
  Effect* Resolve();

  void SetPosition(const Z_Vector& p);
  void SetOrientation(const Z_Quaternion& q);
  // Clamped by the effect to 0..1.
  void SetOpacity(float o);

  int32_t effectIndex = -1;
  uint32_t handle = 0;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion orientation;
  float opacity = 1.0f;
};
