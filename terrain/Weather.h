#pragma once
// The battle's weather: humidity and wind speed wander between the level's
// limits towards random targets, the wind direction drifts around the level's
// main direction, gusts travel over the map and short blasts push outwards.
// Above the rain threshold it rains around the camera with its sound and the
// ground's overlay darkens; above the lightning threshold lightning strikes
// with a screen flash and thunder.
//
// Tick is simulation: it reads only game time and draws only from the
// synchronised generator it is given, so every machine has the same weather.
// Update and DrawFlash are presentation: their few draws come from a local
// generator, never from a synchronised one.
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Vector.h"
#include "terrain/FadeTexture.h"

class WeatherHooks;
class Z_ByteReader;
class Z_ByteWriter;

class Weather {
 public:
  static constexpr uint32_t kBlastCount = 5;
  static constexpr float kDefaultStep = 0.008f;
  static constexpr int32_t kThunderDelayStart = 10000;

  // What a level gives the weather (the world's weather fields).
  struct LevelSettings {
    float humidityMin = 0, humidityMax = 100, humidityStart = 50;
    float windMin = 0, windMax = 100, windStart = 50;
    Z_Vector windDirection{};
    float directionSpread = 0;
    int32_t weatherRecord = -1, windRecord = -1;
  };

  struct Gust {
    float wavelength = 0, frequency = 0, amplitude = 0, speed = 0;
  };

  struct Blast {
    Z_Vector position{};
    float radius = 0, strength = 0, decay = 0, radiusSquared = 0, outerSquared = 0, growth = 0;
  };

  Weather();
  ~Weather();
  Weather(const Weather&) = delete;
  Weather& operator=(const Weather&) = delete;

  static Weather& Instance();

  // Null restores the defaults (nothing above the terrain layer).
  static void SetHooks(WeatherHooks* hooks);
  static WeatherHooks& Hooks();
  // The synchronised generator the tick draws from (the weather's purpose
  // generator in the game); null restores a private one.
  void SetRandom(Z_Random* random);
  Z_Random& Random() { return *random_; }
  // The presentation's own generator.
  Z_Random& LocalRandom() { return local_; }

  // Stops the rain and its sounds, frees the overlay and resets every value.
  void Clear();
  // Clear, then takes the level's settings at game time now; detail 0..4
  // thins the rain (the level passes 4).
  void SetUp(int detail, const LevelSettings& level, uint32_t now);
  // Makes the overlay again (level set-up, lost device, options applied).
  void RebuildFadeTexture();
  void RefreshFadeTexture();
  void SetRunning(bool running);
  bool IsRunning() const { return running_ != 0; }
  bool IsSetUp() const { return setUp_ != 0; }

  // Script-facing setters; all but the limits do nothing while paused.
  void SetMinHumidity(float x);
  void SetMaxHumidity(float x);
  void SetHumidity(float x);
  void SetDesiredHumidity(bool forced, float x, float seconds);
  void SetWindSpeedNow(float x);
  void SetDesiredWindSpeed(bool forced, float x, float seconds);
  void SetWindDirectionNow(const Z_Vector& direction);
  void SetDesiredWindDirection(bool forced, const Z_Vector& direction);
  // A strike, at a point or (null) without one; forced strikes flash bright
  // even where lightning is not allowed.
  void FlashLightning(const Z_Vector* position, bool forced);

  float GetHumidity() const { return humidity_; }
  float GetRainFraction() const;
  bool IsRaining() const { return humidity_ >= rainThreshold_; }
  float GetWindSpeed() const { return wind_; }
  const Z_Vector& GetWindDirection() const { return direction_; }
  float GetWindFactor() const;
  float GetGustAt(float x, float y) const;
  float GetWindSpeedAt(const Z_Vector& point) const { return wind_ + GetGustAt(point.x, point.y); }
  float GetWindFactorAt(const Z_Vector& point) const;
  Z_Vector GetWindVectorAt(const Z_Vector& point) const;
  // GetWindVectorAt over many points of one frame: what does not depend on
  // the point is taken once, each point gives the same bits.
  class WindSampler {
   public:
    Z_Vector At(const Z_Vector& point) const;

   private:
    friend class Weather;
    const Weather* weather_ = nullptr;
    Z_Vector direction_{};
    float length_ = 0, wind_ = 0;
    float frequency_ = 0, amplitude_ = 0, shiftX_ = 0, shiftY_ = 0;
    float previousFrequency_ = 0, previousAmplitude_ = 0, previousShiftX_ = 0, previousShiftY_ = 0;
    float sinceSwitch_ = 0;
    bool blending_ = false, blasts_ = false;
  };
  WindSampler MakeWindSampler() const;
  Z_Vector GetBlastPushAt(const Z_Vector& point) const;
  // The published wind of the particle effects: the direction times the wind factor.
  Z_Vector GetEffectWind() const;
  // Nothing happens when all five records are in use.
  void AddBlast(const Z_Vector& position, float growth, float strength, float decay);

  void Tick(uint32_t now);
  void Update(uint32_t now);
  void DrawFlash();

  FadeTexture& Overlay() { return fade_; }

  // The saved-game record: the slow state the tick reads and advances, with
  // its blasts. Parse reads a record into scratch, checking what the bytes can
  // tell (false on a short or bad record, naming the check through fail);
  // Restore clears the weather and puts the scratch in place, the view state
  // restarting as after a level start. Sound indices are -1 or below
  // soundCount; record indices -1 or a present database record.
  void Save(Z_ByteWriter& out) const;
  static bool Parse(Z_ByteReader& in, int32_t soundCount, void (*fail)(const char*));
  bool Restore();
  static void DiscardParsed();
  // The blast records' slots in the active or the free list's order; the
  // saved orders put back (the active blasts keep their values, in order),
  // false when they do not make up the pool.
  uint32_t BlastSlots(uint32_t* out, uint32_t capacity, bool active) const;
  bool OrderBlasts(const uint32_t* active, uint32_t activeCount, const uint32_t* free, uint32_t freeCount);
  // The slow state's digest: what every machine advances alike.
  uint64_t SlowStateHash() const;

  // Read-outs for the set-up, tests and the golden trace.
  float HumidityMin() const { return humidityMin_; }
  float HumidityMax() const { return humidityMax_; }
  float HumidityTarget() const { return humidityTarget_; }
  float WindTarget() const { return windTarget_; }
  const Z_Vector& DirectionTarget() const { return directionTarget_; }
  bool HumidityForced() const { return humidityForced_ != 0; }
  bool WindForced() const { return windForced_ != 0; }
  bool DirectionForced() const { return directionForced_ != 0; }
  float LightningRate() const { return lightningRate_; }
  int32_t LightningTimer() const { return lightningTimer_; }
  float RainDensity() const { return rainDensity_; }
  float RainInterval() const { return rainInterval_; }
  float RainEmitterValue() const { return rainEmitter_; }
  bool FlashRequested() const { return flashRequested_ != 0; }
  bool FlashRunning() const { return flashRunning_ != 0; }
  bool StrikeForced() const { return strikeForced_ != 0; }
  bool ThunderPending() const { return thunderPending_ != 0; }
  int32_t StrikeClass() const { return strikeClass_; }
  int32_t ThunderDelay() const { return thunderDelay_; }
  int32_t FlashTimer() const { return flashTimer_; }
  uint32_t FlashStep() const { return flashStep_; }
  uint32_t StrikeCount() const { return strikeCount_; }
  uint32_t ActiveBlastCount() const { return activeBlasts_.Count(); }
  const Gust& CurrentGust() const { return gust_; }
  uint32_t NextGustSwitch() const { return nextSwitch_; }
  void* RainEffect() const { return rainEffect_; }
  uint32_t RainSound() const { return rainSoundHandle_; }
  uint32_t WindSound() const { return windSoundHandle_; }

 private:
  friend struct WeatherFields;
  struct Drift {
    float* value;
    float* target;
    float* step;
    int32_t* timer;
    uint8_t* forced;
    float min, max;
  };

  void ResetValues();
  void ResetBlasts();
  void SetDesired(float& target, float& current, float& step, int32_t& timer, uint8_t& forced, float min, float max,
                  bool isForced, float x, float seconds);
  void DriftValue(const Drift& d, int32_t elapsed);
  void DriftDirection(int32_t elapsed);
  void RunLightningTimer(int32_t elapsed);
  void RunWindEventTimer(int32_t elapsed);
  void SwitchGust(uint32_t now);
  void UpdateBlasts(uint32_t now);
  void RequestStrike(const Z_Vector* position, bool forced);
  float GustValue(const Gust& g, float x, float y) const;
  void UpdateRain();
  void WrapRainParticles();
  void StopRain();
  void UpdateThunderAndFlash(uint32_t now);
  void UpdateWindSound();

  uint8_t running_ = 1, setUp_ = 0;
  float humidityMin_ = 0, humidityMax_ = 0, humidityStart_ = 0, humidityTarget_ = 0, humidity_ = 0;
  float windMin_ = 0, windMax_ = 0, windStart_ = 0, windTarget_ = 0, wind_ = 0;
  float spread_ = 0;
  Z_Vector mainDirection_{}, direction_{}, directionTarget_{};
  int32_t weatherRecord_ = -1, windRecord_ = -1;

  // From the weather record.
  float rainThreshold_ = 100, lightningThreshold_ = 100;
  float rainDensityLow_ = 1, rainDensityHigh_ = 1, rainDensity_ = 1, rainInterval_ = 0;
  float rainEmitterLow_ = 0, rainEmitterHigh_ = 0, rainEmitter_ = 0;
  float rainVolumeLow_ = 0, rainVolumeHigh_ = 0, rainVolume_ = 0;
  float lightningRateLow_ = 0, lightningRateHigh_ = 0, lightningRate_ = 0;
  uint8_t lightningAllowed_ = 1;
  int32_t thunderSounds_[3] = {-1, -1, -1};
  int32_t rainEffectType_ = -1, rainSound_ = -1;

  // From the wind record.
  float windVolumeLow_ = 0, windVolumeHigh_ = 0;
  uint8_t windFlag_ = 0;
  float windEventRateLow_ = 0, windEventRateHigh_ = 0, windEventRate_ = 0;
  float windValues_[2] = {};
  int32_t windSounds_[2] = {-1, -1};  // light, strong

  uint32_t lastTick_ = 0, lastFrame_ = 0;
  int32_t humidityTimer_ = 0, lightningTimer_ = 0, windTimer_ = 0, directionTimer_ = 0, windEventTimer_ = 0;
  float humidityStep_ = kDefaultStep, windStep_ = kDefaultStep, directionStep_ = kDefaultStep;
  int32_t flashTimer_ = 0, strikeClass_ = 0, thunderDelay_ = kThunderDelayStart;
  uint32_t flashStep_ = 0;
  uint8_t humidityForced_ = 0, windForced_ = 0, directionForced_ = 0;
  uint8_t flashRequested_ = 0, strikeForced_ = 0, flashRunning_ = 0, thunderPending_ = 0, strikeHasPosition_ = 0;
  Z_Vector strikePosition_{};
  uint32_t strikeCount_ = 0;  // strikes requested by the lightning timer (a read-out)

  FadeTexture fade_;
  void* rainEffect_ = nullptr;
  uint32_t rainSoundHandle_ = 0, windSoundHandle_ = 0;
  int32_t windSoundKind_ = -1;  // 0 light, 1 strong

  Gust gust_, previousGust_;
  uint32_t lastSwitch_ = 0, nextSwitch_ = 0;

  uint32_t lastBlastUpdate_ = 0;
  Blast blasts_[kBlastCount];
  Z_List<Blast> freeBlasts_, activeBlasts_;

  Z_Random own_;
  Z_Random* random_ = &own_;
  Z_Random local_;
};
