#pragma once
#include <cstdint>

class Z_Random;

// The animation events that reach into the world around the owner:
// footsteps (dust, sound and footprint of the ground underfoot), blood
// decals, weather strikes, camera shakes and the battle-gear triggers.
class WorldEventHandlers {
 public:
  static constexpr uint32_t kFootstep = 6;
  static constexpr uint32_t kBloodDecal = 15;
  static constexpr uint32_t kWeatherStrike = 20;
  static constexpr uint32_t kCameraShake = 21;
  static constexpr uint32_t kGearTrigger28 = 28;
  static constexpr uint32_t kGearTrigger29 = 29;
  static constexpr uint32_t kGearTrigger30 = 30;
  static constexpr uint32_t kGearTrigger43 = 43;
  // The ground type of water, and how many ground types the terrain has.
  static constexpr int32_t kWaterGround = 3;
  static constexpr int32_t kGroundTypes = 7;
  // Camera shakes off screen: full within 20 of the camera's target, fading
  // to nothing at 30.
  static constexpr float kShakeFullSquared = 400.0f;
  static constexpr float kShakeNoneSquared = 900.0f;
  static constexpr int32_t kShakeMode = 2;

  static void Register();
  // The generator of decal choices and turns: presentation only, never the
  // simulation's.
  static Z_Random& LocalRandom();

  static int32_t Footstep(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t BloodDecal(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t WeatherStrike(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t CameraShake(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t GearTrigger28(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t GearTrigger29(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t GearTrigger30(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t GearTrigger43(const uint8_t* bytes, uint32_t count, uint32_t owner);
};
