#pragma once
#include <cstdint>

// The animation events that play effects: at a bone of the owner's model,
// at the owner, at a projectile; and the slots kept as deliberate no-ops.
// An effect type of -1 or past the effect-type table plays nothing.
class EffectEventHandlers {
 public:
  static constexpr uint32_t kNothing = 14;
  static constexpr uint32_t kNothing2 = 38;
  static constexpr uint32_t kNothing3 = 39;
  static constexpr uint32_t kEffectAtBone = 44;
  static constexpr uint32_t kEffectAtObject = 45;
  static constexpr uint32_t kEffectAtProjectile = 47;

  static void Register();

  static int32_t Nothing(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t EffectAtBone(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t EffectAtObject(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t EffectAtProjectile(const uint8_t* bytes, uint32_t count, uint32_t owner);
};
