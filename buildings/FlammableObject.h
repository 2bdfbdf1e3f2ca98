#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "buildings/FirePoint.h"
#include "buildings/GameObjectBase.h"

class EffectInstance;
class Z_ByteReader;
class Z_ByteWriter;
class Z_ModelInstance;

// The common base of map objects and buildings: the fire model. A fire value
// (health lost per second) grows with the fire put on the object, decays every
// tick, plays damage sounds by threshold, shows effects on the model's fire
// points and throws burning debris. Threshold and debris draws come from the
// synchronised generators; effects and interface alerts are view side only.
class FlammableObject : public GameObjectBase {
 public:
  static constexpr float kTickSeconds = 0.1f;
  static constexpr uint32_t kFireBoneBits = 0x1C0;  // bits 6, 7 and 8
  static constexpr int32_t kDebrisProjectile = 66;
  static constexpr int32_t kLoudFireSound = 121;
  static constexpr int32_t kMediumFireSound = 122;
  static constexpr int32_t kQuietFireSound = 123;
  static constexpr uint32_t kForceLaunch = 0xFFFFFFFFu;

  FlammableObject() = default;
  ~FlammableObject() override;

  // ---- what each burnable class answers ----
  virtual int32_t GetOwner() const = 0;
  virtual float GetFireThreshold1() const = 0;
  virtual float GetFireThreshold2() const = 0;
  virtual float GetFireThreshold3() const = 0;
  virtual float GetFireResistance() const = 0;
  virtual float GetFireDecay() const = 0;
  virtual float GetMaxFireValue() const = 0;
  virtual bool CanBurn() const = 0;
  virtual bool IsDead() const = 0;
  virtual Z_ModelInstance* GetModelInstance() = 0;
  virtual void AddHealth(float amount, bool fromFire) = 0;
  virtual void PlayDamageSound(int32_t soundId, float fadeTime) = 0;
  virtual void StopDamageSound(float fadeTime) = 0;

  // ---- the fire model ----
  // Puts amount per second on for ms milliseconds (negative puts fire out).
  void AddFire(int32_t setter, float amount, uint32_t ms, bool applyResistance);
  void SetFireValue(float value, int32_t setter);
  float GetFireFraction() const;
  // Once per simulation tick.
  void UpdateFire();
  // When the model is created or replaced.
  void BuildFirePoints();
  void AssignFireThresholds();
  void UpdateFireEffects();
  void ShowFireEffect(FirePoint& point, float intensity);
  void StopFireEffects();
  // now = kForceLaunch launches whatever the debris clock says.
  void LaunchBurningDebris(uint32_t now, uint32_t count);
  void ResetFireState();

  // ---- saved games: the object-base record (the game-object record, the
  // fire value, the fire points without their running effects, the debris
  // clock and the fire setter) ----
  static constexpr uint32_t kSavedFirePointSize = 48;
  struct Record {
    GameObjectBase::Record base;
    float fireValue = 0.0f;
    uint32_t lastDebrisTime = 0, debrisInterval = 0;
    std::vector<FirePoint> points;
    int32_t fireSetter = -1;
    // False on a short read, a point count beyond the bytes left or a value
    // that is not finite.
    bool Read(Z_ByteReader& in, uint32_t sceneVersion);
  };
  void Save(Z_ByteWriter& out) const;
  // Lets the fire points and their effects go, then takes the record: no
  // effect shows until the next effect update.
  void Apply(const Record& record);
  bool Load(Z_ByteReader& in, uint32_t sceneVersion);

  float GetFireValue() const { return fireValue_; }
  int32_t GetFireSetter() const { return fireSetter_; }
  bool AreFireEffectsShown() const { return fireEffectsShown_ != 0; }
  uint32_t GetFirePointCount() const { return firePointCount_; }
  FirePoint* GetFirePoints() { return firePoints_.get(); }
  const FirePoint* GetFirePoints() const { return firePoints_.get(); }
  uint32_t GetLastDebrisTime() const { return lastDebrisTime_; }
  uint32_t GetDebrisInterval() const { return debrisInterval_; }

 private:
  void FreeFirePoints();
  // The point's running effect, or null (and the point forgets it) when the
  // effects manager has removed it.
  EffectInstance* PointEffect(FirePoint& point);

  float fireValue_ = 0.0f;
  uint8_t fireEffectsShown_ = 0;
  uint32_t firePointCount_ = 0;
  std::unique_ptr<FirePoint[]> firePoints_;
  uint32_t lastDebrisTime_ = 0;
  uint32_t debrisInterval_ = 0;
  int32_t fireSetter_ = -1;
};
