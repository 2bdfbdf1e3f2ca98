/*
 * Runs a level's weather at two paces. Tick advances the slow state (humidity, wind, gusts, blasts
 * and strike timers), while Update and DrawFlash turn that state into rain, sounds and screen
 * flashes through the hooks. SetUp loads the level's limits and records and sets the clocks, so it
 * comes before the first Tick or Update. A strike travels through shared flags: RequestStrike
 * raises them, UpdateThunderAndFlash starts the strike and its thunder, and DrawFlash shows it and
 * lowers the request. The tick draws from Random() and the frame from local_, which keeps the
 * frame rate out of the slow state.
 */
#include "terrain/Weather.h"

#include <cmath>
#include <cstring>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fnv1a.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Quaternion.h"
#include "terrain/WeatherHooks.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kSineIndexScale = 572.9578f;  // radians to tenths of a degree
constexpr int32_t kChangeTimeBase = 115000, kChangeTimeSpread = 10000;
constexpr int32_t kFirstStrikeDelay = 4000;
// DriftValue and DriftDirection set a value exactly to its target once it passes, so this
// tolerance can be tiny and still be met.
constexpr float kReachedTolerance = 1e-8f;
// The strike interval is kept where the int32 timers can hold one and a half of it.
constexpr int64_t kLongestInterval = 1000000000;
// Milliseconds to wait before each step of a flash. The 0 at index 0 doubles as the end mark:
// DrawFlash stops when the step wraps round to it.
constexpr int32_t kFlashDelays[4] = {0, 40, 120, 40};
constexpr uint32_t kRainParticleLimit = 256;
constexpr float kBlastRing = 2.0f;
constexpr int64_t kLongestWait = 1000000;  // frame timers never run further below 0 than this

WeatherHooks gDefaultHooks;
WeatherHooks* gHooks = &gDefaultHooks;

float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
// The negated test also turns a value that is not a number into 0, whereas Clamp lets one through.
float Clamp01(float x) { return !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x); }

// (value − threshold) / (100 − threshold) in 0..1; 0 when the threshold leaves
// no room above it (a threshold of 100 or more would divide by 0 or turn the sign).
float FractionAbove(float value, float threshold) {
  if (!(threshold < 100.0f)) return 0.0f;
  // With a threshold of 60, a value of 80 gives 20 / 40 = 0.5.
  return Clamp01((value - threshold) / (100.0f - threshold));
}

// trunc(120000 / rate) for a positive rate, computed and clamped in 64 bits.
uint32_t StrikeInterval(float rate) {
  const double i = 120000.0 / double(rate);
  // The negated comparison catches an infinite quotient from a tiny rate as well as a merely long
  // one. A rate of 6 gives 20000 ms.
  if (!(i < double(kLongestInterval))) return uint32_t(kLongestInterval);
  return uint32_t(int64_t(i));
}

// The sine table entry at trunc(a × 572.9578) tenths of a degree, wrapped into
// one turn in 64 bits (game time makes the argument grow without bound).
float TableSine(float a) {
  const float tenths = a * kSineIndexScale;
  // Beyond this bound the cast to int64 would overflow. Infinities and values that are not numbers
  // also end here, as 0.
  if (!(std::fabs(tenths) < 9.0e18f)) return 0.0f;
  int64_t i = int64_t(tenths) % 3600;
  // The remainder keeps the sign of the angle: -450 tenths becomes 3150, a valid table index.
  if (i < 0) i += 3600;
  return SinTenths(int32_t(i));
}

float DegreesFromTo(const Z_Vector& target, const Z_Vector& current) {
  return Z_Vector::AngleToFull(target, current, false) * kRadiansToDegrees;
}

void TurnAboutVertical(Z_Vector& v, float degrees) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngleDegrees(kAxisZ, q, degrees);
  q.Normalize();
  Z_Quaternion::RotateVector(q, v);
}

// The unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFFB to 5 is
// 10. A time earlier than the last one comes out negative.
int32_t ElapsedSince(uint32_t now, uint32_t then) { return int32_t(now - then); }

int32_t CountDown(int32_t timer, int32_t elapsed) {
  // Subtracting in 64 bits cannot overflow, whatever the two int32 values are. A negative elapsed
  // time lengthens the wait.
  const int64_t t = int64_t(timer) - elapsed;
  return int32_t(t < -kLongestWait ? -kLongestWait : t);
}

// x moved into the span [low, high] by whole spans, as a particle leaving one
// side of the rain area comes back on the other.
float WrapInto(float x, float low, float high) {
  // The span must be above 0, or fmod has nothing to divide by; WrapRainParticles checks the
  // extents first. For 0 to 10, -3 becomes 7 and 23 becomes 3.
  const float span = high - low;
  if (x < low) return high - std::fmod(low - x, span);
  if (x > high) return low + std::fmod(x - high, span);
  return x;
}

}  // namespace

Weather::Weather() {
  // Both lists need their storage before ResetBlasts can clear them and put the addresses of
  // blasts_ into the free one.
  freeBlasts_.Init(kBlastCount, 0);
  activeBlasts_.Init(kBlastCount, 0);
  ResetBlasts();
  Clear();
}

Weather::~Weather() {
  Clear();
  freeBlasts_.FreeAll();
  activeBlasts_.FreeAll();
}

Weather& Weather::Instance() {
  static Weather weather;
  return weather;
}

// The hooks are kept by pointer and not owned, so they must outlive their use here, including the
// Clear in the destructor. Effect and sound handles already held would go to the new hooks, so
// switch while none are held.
void Weather::SetHooks(WeatherHooks* hooks) { gHooks = hooks ? hooks : &gDefaultHooks; }
WeatherHooks& Weather::Hooks() { return *gHooks; }

void Weather::SetRandom(Z_Random* random) { random_ = random ? random : &own_; }

// ---- Set-up and state ----

void Weather::Clear() {
  StopRain();
  WeatherHooks& hooks = Hooks();
  if (rainSoundHandle_) hooks.FadeOutSound(rainSoundHandle_, 0.0f);
  if (windSoundHandle_) hooks.FadeOutSound(windSoundHandle_, 0.0f);
  rainSoundHandle_ = windSoundHandle_ = 0;
  windSoundKind_ = -1;
  fade_.Free();
  // ResetValues leaves the rain effect and the sound handles alone. They are released above, while
  // they are still known.
  ResetValues();
}

void Weather::ResetValues() {
  running_ = 1;
  setUp_ = 0;
  humidityMin_ = humidityMax_ = humidityStart_ = humidityTarget_ = humidity_ = 0;
  windMin_ = windMax_ = windStart_ = windTarget_ = wind_ = 0;
  spread_ = 0;
  mainDirection_ = direction_ = directionTarget_ = Z_Vector{};
  weatherRecord_ = windRecord_ = -1;
  // Without a weather record nothing crosses a threshold.
  rainThreshold_ = lightningThreshold_ = 100;
  rainDensityLow_ = rainDensityHigh_ = rainDensity_ = 1;
  rainInterval_ = 0;
  rainEmitterLow_ = rainEmitterHigh_ = rainEmitter_ = 0;
  rainVolumeLow_ = rainVolumeHigh_ = rainVolume_ = 0;
  lightningRateLow_ = lightningRateHigh_ = lightningRate_ = 0;
  lightningAllowed_ = 1;
  thunderSounds_[0] = thunderSounds_[1] = thunderSounds_[2] = -1;
  rainEffectType_ = rainSound_ = -1;
  windVolumeLow_ = windVolumeHigh_ = 0;
  windFlag_ = 0;
  windEventRateLow_ = windEventRateHigh_ = windEventRate_ = 0;
  windValues_[0] = windValues_[1] = 0;
  windSounds_[0] = windSounds_[1] = -1;
  lastTick_ = lastFrame_ = 0;
  humidityTimer_ = lightningTimer_ = windTimer_ = directionTimer_ = windEventTimer_ = 0;
  flashTimer_ = strikeClass_ = 0;
  thunderDelay_ = kThunderDelayStart;
  flashStep_ = 0;
  humidityStep_ = windStep_ = directionStep_ = kDefaultStep;
  humidityForced_ = windForced_ = directionForced_ = 0;
  flashRequested_ = strikeForced_ = flashRunning_ = thunderPending_ = strikeHasPosition_ = 0;
  strikePosition_ = Z_Vector{};
  strikeCount_ = 0;
  gust_ = previousGust_ = Gust{};
  lastSwitch_ = nextSwitch_ = 0;
  lastBlastUpdate_ = 0;
}

void Weather::ResetBlasts() {
  freeBlasts_.Clear();
  activeBlasts_.Clear();
  // Blasts are never allocated one by one: each element of blasts_ is in the free list or the
  // active list, and both hold plain pointers into the array.
  for (Blast& b : blasts_) {
    b = Blast{};
    freeBlasts_.Add(&b);
  }
}

void Weather::SetUp(int detail, const LevelSettings& level, uint32_t now) {
  Clear();
  // Starting the clocks at now keeps the first Tick and Update from seeing all the time since 0 as
  // elapsed. The drift timers stay 0 after Clear, so unless a setter fills them the first tick
  // picks new targets.
  lastTick_ = lastFrame_ = lastBlastUpdate_ = now;
  humidityMin_ = level.humidityMin;
  humidityMax_ = level.humidityMax;
  humidityStart_ = humidityTarget_ = humidity_ = level.humidityStart;
  windMin_ = level.windMin;
  windMax_ = level.windMax;
  windStart_ = windTarget_ = wind_ = level.windStart;
  mainDirection_ = direction_ = directionTarget_ = level.windDirection;
  spread_ = level.directionSpread;

  // Without a usable record weatherRecord_ stays -1, which keeps Update out of UpdateRain, and the
  // thresholds stay at 100, where FractionAbove returns 0.
  if (const Table46Record* r = GetWeatherRecord(level.weatherRecord); r && r->present) {
    weatherRecord_ = level.weatherRecord;
    rainThreshold_ = r->rainThreshold.Float();
    lightningThreshold_ = r->lightningThreshold.Float();
    rainDensityLow_ = Clamp(float(r->rainDensityLow), 1.0f, 256.0f);
    rainDensityHigh_ = Clamp(float(r->rainDensityHigh), 1.0f, 256.0f);
    rainEmitterLow_ = float(r->rainEmitterLow);
    rainEmitterHigh_ = float(r->rainEmitterHigh);
    lightningAllowed_ = r->lightningAllowed != 0 ? 1 : 0;
    rainVolumeLow_ = r->rainVolumeLow.Float();
    rainVolumeHigh_ = r->rainVolumeHigh.Float();
    lightningRateLow_ = float(r->lightningRateLow);
    lightningRateHigh_ = float(r->lightningRateHigh);
    thunderSounds_[0] = r->thunderNearSound.Int();
    thunderSounds_[1] = r->thunderMiddleSound.Int();
    thunderSounds_[2] = r->thunderFarSound.Int();
    rainEffectType_ = r->rainEffectType.Int();
    rainSound_ = r->rainSound.Int();
  }
  if (const Table82Record* r = GetWindRecord(level.windRecord); r && r->present) {
    windRecord_ = level.windRecord;
    windVolumeLow_ = r->windVolumeLow.Float();
    windVolumeHigh_ = r->windVolumeHigh.Float();
    windValues_[0] = r->field3.Float();
    windValues_[1] = r->field4.Float();
    windFlag_ = r->windFlag != 0 ? 1 : 0;
    windEventRateLow_ = float(r->windEventRateLow);
    windEventRateHigh_ = float(r->windEventRateHigh);
    windSounds_[0] = r->lightWindSound.Int();
    windSounds_[1] = r->strongWindSound.Int();
  }
  // setUp_ is still 0 here, so the rebuild does not hand the texture to the hooks.
  // SetRunning(true) does that.
  RebuildFadeTexture();
  // 0.15707964 is pi / 20, the same relation SwitchGust keeps between frequency and wavelength.
  gust_ = Gust{20.0f, 0.15707964f, 50.0f, 10.0f};
  previousGust_ = Gust{20.0f, 0.15707964f, 50.0f, 0.0f};
  lastSwitch_ = 0;
  nextSwitch_ = 1000;
  // Lower detail thins the rain: detail 4 keeps the full density, detail 0 a fifth of it, so 100
  // becomes 20. This follows the clamp to 1..256, so the final density may be below 1.
  const float thinning = 1.0f / float(5 - (detail < 0 ? 0 : (detail > 4 ? 4 : detail)));
  rainDensityLow_ *= thinning;
  rainDensityHigh_ *= thinning;
  rainDensity_ = rainDensityLow_;
  ResetBlasts();
  setUp_ = 1;
}

void Weather::RebuildFadeTexture() {
  WeatherHooks& hooks = Hooks();
  fade_.Create(0.99f);
  if (const NameFourValueRecord* r = GetTerrainSetRecord(hooks.TerrainSetIndex()); r && r->present) {
    fade_.SetLow(r->value1.Float());
    fade_.SetHigh(r->value2.Float());
  }
  // Enabling fills the new texture; a disabled one is filled white.
  if (!fade_.SetEnabled(hooks.OverlayAllowed()) || !fade_.IsEnabled()) fade_.Refill();
  // The old texture is gone: the ground must not keep drawing its handle.
  if (setUp_ && running_) hooks.SetWorldOverlay(fade_.GetTexture());
}

void Weather::RefreshFadeTexture() { fade_.Refill(); }

void Weather::SetRunning(bool running) {
  if (running) {
    Hooks().SetWorldOverlay(fade_.GetTexture());
  } else {
    // Pausing drops the values together with their targets. After resuming they stay at 0 until
    // their timers run out and new targets are drawn, or a setter gives them one.
    humidity_ = humidityTarget_ = 0;
    wind_ = windTarget_ = 0;
    Hooks().SetWorldOverlay(0);
  }
  running_ = running ? 1 : 0;
}

// ---- Script-facing setters ----

void Weather::SetMinHumidity(float x) {
  // The top of 99 leaves room to push the maximum one above the minimum without passing 100. With
  // limits 20 to 50, a minimum of 70 makes them 70 to 71. SetMaxHumidity mirrors this with a
  // bottom of 1.
  humidityMin_ = Clamp(x, 0.0f, 99.0f);
  if (humidityMin_ >= humidityMax_) humidityMax_ = humidityMin_ + 1.0f;
}

void Weather::SetMaxHumidity(float x) {
  humidityMax_ = Clamp(x, 1.0f, 100.0f);
  if (humidityMax_ <= humidityMin_) humidityMin_ = humidityMax_ - 1.0f;
}

void Weather::SetHumidity(float x) {
  if (!running_) return;
  humidity_ = humidityTarget_ = Clamp(x, 0.0f, 100.0f);
  // The current value takes x as given, but an unforced target must lie within the level's limits.
  // With limits 20 to 60, setting 80 gives a humidity of 80 and a target of 60.
  if (!humidityForced_) humidityTarget_ = Clamp(humidityTarget_, humidityMin_, humidityMax_);
}

void Weather::SetWindSpeedNow(float x) {
  if (!running_) return;
  wind_ = windTarget_ = Clamp(x, 0.0f, 100.0f);
  if (!windForced_) windTarget_ = Clamp(windTarget_, windMin_, windMax_);
}

void Weather::SetDesired(float& target, float& current, float& step, int32_t& timer, uint8_t& forced, float min,
                         float max, bool isForced, float x, float seconds) {
  if (!running_) return;
  // A forced target may leave the level's limits but not 0..100. The flag also stops DriftValue
  // from replacing the target when the timer runs out.
  target = isForced ? Clamp(x, 0.0f, 100.0f) : Clamp(x, min, max);
  forced = isForced ? 1 : 0;
  if (seconds >= 0.0f) {
    const float ms = seconds * 1000.0f;
    // The cap keeps the cast within int32. A negative time means no wish, and a wait of about two
    // minutes is drawn instead.
    timer = ms < 2.0e9f ? int32_t(ms) : 2000000000;
  } else {
    timer = kChangeTimeBase + int32_t(Random().Below(kChangeTimeSpread));
  }
  if (timer <= 0) {
    // No time to get there: arrive at once (a zero timer would divide by 0).
    current = target;
    step = 0.0f;
    return;
  }
  // DriftValue adds the step once per tick without scaling it by elapsed time, so this counts on
  // ticks 100 ms apart. Going from 20 to 50 in 60 seconds takes 600 ticks of 0.05.
  step = (target - current) / (float(timer) * 0.01f);
}

void Weather::SetDesiredHumidity(bool forced, float x, float seconds) {
  SetDesired(humidityTarget_, humidity_, humidityStep_, humidityTimer_, humidityForced_, humidityMin_, humidityMax_,
             forced, x, seconds);
}

void Weather::SetDesiredWindSpeed(bool forced, float x, float seconds) {
  SetDesired(windTarget_, wind_, windStep_, windTimer_, windForced_, windMin_, windMax_, forced, x, seconds);
}

void Weather::SetWindDirectionNow(const Z_Vector& direction) {
  if (!running_) return;
  direction_ = directionTarget_ = direction;
}

void Weather::SetDesiredWindDirection(bool forced, const Z_Vector& direction) {
  if (!running_) return;
  directionTarget_ = direction;
  directionForced_ = forced ? 1 : 0;
  directionTimer_ = kChangeTimeBase + int32_t(Random().Below(kChangeTimeSpread));
  // The step is in degrees per tick, with a little random variation. The absolute value keeps its
  // size apart from its sign, which the next line picks from the side the target lies on.
  const float s = std::fabs(Random().RangeFloat(-0.003f, 0.003f) + kDefaultStep);
  directionStep_ = DegreesFromTo(directionTarget_, direction_) < 180.0f ? s : -s;
}

void Weather::RequestStrike(const Z_Vector* position, bool forced) {
  strikeForced_ = forced ? 1 : 0;
  flashRequested_ = 1;
  // Clearing this makes UpdateThunderAndFlash treat the request as a new strike, with a fresh
  // class and thunder delay, even if a flash is still under way.
  flashRunning_ = 0;
  strikeHasPosition_ = position ? 1 : 0;
  strikePosition_ = position ? *position : Z_Vector{};
}

void Weather::FlashLightning(const Z_Vector* position, bool forced) {
  if (running_) RequestStrike(position, forced);
}

// ---- Queries ----

float Weather::GetRainFraction() const { return FractionAbove(humidity_, rainThreshold_); }

// Maps wind of 0..100 to 0..5: a wind of 40 gives 2.
float Weather::GetWindFactor() const { return Clamp01(wind_ * 0.01f) * 5.0f; }

float Weather::GetWindFactorAt(const Z_Vector& point) const { return Clamp01(GetWindSpeedAt(point) * 0.01f) * 5.0f; }

float Weather::GustValue(const Gust& g, float x, float y) const {
  // The distance the pattern has shifted since time 0, with speed in units per second. A speed of
  // -20 at 3000 ms gives -60. A negative shift moves the pattern along direction_, which is why
  // SwitchGust negates the speed.
  const float o = g.speed * 0.001f * float(lastTick_);
  return TableSine(g.frequency * (x + o * direction_.x)) * TableSine(g.frequency * (y + o * direction_.y));
}

float Weather::GetGustAt(float x, float y) const {
  float gust = Clamp(GustValue(gust_, x, y), -1.0f, 1.0f) * gust_.amplitude;
  const int64_t sinceSwitch = int64_t(lastTick_) - int64_t(lastSwitch_);
  // For half a second after a switch the old pattern fades into the new one, so the wind does not
  // jump. At 125 ms the result is three quarters old and one quarter new.
  if (sinceSwitch >= 0 && sinceSwitch < 500) {
    const float previous = GustValue(previousGust_, x, y) * previousGust_.amplitude;
    gust = previous + (gust - previous) * float(sinceSwitch) / 500.0f;
  }
  // Keeps wind plus gust in 0..100: with a wind of 30 the gust may run from -30 to 70.
  return Clamp(gust, -wind_, 100.0f - wind_);
}

Z_Vector Weather::GetBlastPushAt(const Z_Vector& point) const {
  Z_Vector push{0, 0, 0, 0};
  for (auto* n = activeBlasts_.Head(); n; n = n->next) {
    const Blast& b = *n->value;
    const float dx = point.x - b.position.x, dy = point.y - b.position.y;
    const float d2 = dx * dx + dy * dy;
    // A blast pushes just inside the ring between its two radii. The strict lower test also rules
    // out a distance of 0, which the divisions below could not take. At offset (3, 4) with
    // strength 10 and a ring from 4 to 6, the push is (6, 8).
    if (!(b.radiusSquared < d2 && d2 < b.outerSquared)) continue;
    const float d = std::sqrt(d2);
    push.x += dx / d * b.strength;
    push.y += dy / d * b.strength;
  }
  return push;
}

Z_Vector Weather::GetWindVectorAt(const Z_Vector& point) const {
  Z_Vector wind = direction_;
  wind.w = 0.0f;
  wind.SetLength(GetWindFactorAt(point) / 350.0f);  // a zero direction stays zero
  const Z_Vector push = GetBlastPushAt(point);
  wind.x += push.x;
  wind.y += push.y;
  wind.z += push.z;
  return wind;
}

Weather::WindSampler Weather::MakeWindSampler() const {
  // Works out once what is the same for every point, for callers that sample many. It is a
  // snapshot of one tick, yet it reads blasts through weather_, so it should be made anew after
  // each Tick and not outlive the weather.
  WindSampler w;
  w.weather_ = this;
  w.direction_ = direction_;
  w.direction_.w = 0.0f;
  w.length_ = w.direction_.Length();
  w.wind_ = wind_;
  const float o = gust_.speed * 0.001f * float(lastTick_);
  w.frequency_ = gust_.frequency;
  w.amplitude_ = gust_.amplitude;
  w.shiftX_ = o * direction_.x;
  w.shiftY_ = o * direction_.y;
  const float p = previousGust_.speed * 0.001f * float(lastTick_);
  w.previousFrequency_ = previousGust_.frequency;
  w.previousAmplitude_ = previousGust_.amplitude;
  w.previousShiftX_ = p * direction_.x;
  w.previousShiftY_ = p * direction_.y;
  const int64_t sinceSwitch = int64_t(lastTick_) - int64_t(lastSwitch_);
  w.blending_ = sinceSwitch >= 0 && sinceSwitch < 500;
  w.sinceSwitch_ = float(sinceSwitch);
  w.blasts_ = activeBlasts_.Count() != 0;
  return w;
}

namespace {

const float* const gSineView = SineView();

// TableSine's look-up for angles whose tenths fit 32 bits (the same entry:
// SinTenths reads the table straight for 0..3599).
float SampledSine(float a) {
  const float tenths = a * kSineIndexScale;
  // Two billion still fits int32. Larger angles and values that are not numbers fall back to the
  // 64-bit path.
  if (!(std::fabs(tenths) < 2.0e9f)) return TableSine(a);
  int32_t i = int32_t(tenths) % 3600;
  if (i < 0) i += 3600;
  return gSineView[i];
}

}  // namespace

// A change to the wind formulas must be made both here and in the single-point queries, or the two
// give different winds for the same point.
Z_Vector Weather::WindSampler::At(const Z_Vector& point) const {
  // The steps of GetWindVectorAt, GetWindFactorAt and GetGustAt, in their order.
  float gust = Clamp(SampledSine(frequency_ * (point.x + shiftX_)) * SampledSine(frequency_ * (point.y + shiftY_)),
                     -1.0f, 1.0f) *
               amplitude_;
  if (blending_) {
    const float previous = SampledSine(previousFrequency_ * (point.x + previousShiftX_)) *
                           SampledSine(previousFrequency_ * (point.y + previousShiftY_)) * previousAmplitude_;
    gust = previous + (gust - previous) * sinceSwitch_ / 500.0f;
  }
  gust = Clamp(gust, -wind_, 100.0f - wind_);
  const float factor = Clamp01((wind_ + gust) * 0.01f) * 5.0f;
  Z_Vector wind = direction_;
  // Dividing by the stored length sets the new length in one scaling: a direction of length 2 and
  // a factor of 3.5 give 0.005, so the result is 0.01 long.
  if (length_ != 0.0f) wind.Scale(factor / 350.0f / length_);
  // Added even when zero, as GetWindVectorAt does (it turns -0 into +0).
  const Z_Vector push = blasts_ ? weather_->GetBlastPushAt(point) : Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  wind.x += push.x;
  wind.y += push.y;
  wind.z += push.z;
  return wind;
}

// The general wind, without gusts or blasts, which belong to a point. Its length is 0..5, not
// divided by 350 as in GetWindVectorAt.
Z_Vector Weather::GetEffectWind() const {
  Z_Vector wind = direction_;
  wind.Normalize();
  wind.Scale(GetWindFactor());
  wind.w = 0.0f;
  return wind;
}

void Weather::AddBlast(const Z_Vector& position, float growth, float strength, float decay) {
  Blast* b = freeBlasts_.RemoveHead();
  // When all blasts are in use the new one is dropped, and the running ones are left as they are.
  if (!b) return;
  *b = Blast{};
  b->position = position;
  b->growth = growth;
  b->strength = strength;
  b->decay = decay;
  // Set here because UpdateBlasts works the ring out on a later tick, and queries may come before
  // that.
  b->outerSquared = kBlastRing * kBlastRing;
  activeBlasts_.Add(b);
}

// ---- Tick ----

void Weather::Tick(uint32_t now) {
  const int32_t elapsed = ElapsedSince(now, lastTick_);
  // Stored before the check for a pause, so the time spent paused is not charged to the timers on
  // resuming.
  lastTick_ = now;
  if (!running_) return;
  // Forced flags are lowered before the drift, so a timer that runs out in this same tick may
  // already draw a free target.
  if (humidityForced_ && std::fabs(humidityTarget_ - humidity_) < kReachedTolerance) humidityForced_ = 0;
  if (windForced_ && std::fabs(windTarget_ - wind_) < kReachedTolerance) windForced_ = 0;
  if (directionForced_ && std::fabs(directionTarget_.x - direction_.x) < kReachedTolerance &&
      std::fabs(directionTarget_.y - direction_.y) < kReachedTolerance &&
      std::fabs(directionTarget_.z - direction_.z) < kReachedTolerance)
    directionForced_ = 0;

  DriftValue({&humidity_, &humidityTarget_, &humidityStep_, &humidityTimer_, &humidityForced_, humidityMin_,
              humidityMax_},
             elapsed);

  // The overlay starts at half the rain threshold, before any rain. With a threshold of 60 it
  // starts at 30, and a humidity of 65 gives 35 / 70 = 0.5. Humidity has to drift first, as this
  // and the lightning read it.
  const float b = rainThreshold_ * 0.5f;
  float strength = 0.0f;
  if (humidity_ >= b) strength = b < 100.0f ? Clamp01((humidity_ - b) / (100.0f - b)) : 1.0f;
  fade_.Update(now, strength, false);

  RunLightningTimer(elapsed);
  DriftValue({&wind_, &windTarget_, &windStep_, &windTimer_, &windForced_, windMin_, windMax_}, elapsed);
  DriftDirection(elapsed);
  RunWindEventTimer(elapsed);
  if (now >= nextSwitch_) SwitchGust(now);
  UpdateBlasts(now);

  const float c = GetRainFraction();
  rainDensity_ = rainDensityLow_ + c * (rainDensityHigh_ - rainDensityLow_);
  // Milliseconds between particles: a density of 20 gives 50.
  rainInterval_ = rainDensity_ > 0.0f ? 1000.0f / rainDensity_ : 0.0f;
  rainEmitter_ = rainEmitterLow_ + c * (rainEmitterHigh_ - rainEmitterLow_);

  Hooks().PublishWind(GetEffectWind());
}

void Weather::DriftValue(const Drift& d, int32_t elapsed) {
  *d.timer = CountDown(*d.timer, elapsed);
  // A new period starts here. A forced value keeps its target and gets a new step; a free one
  // draws its target between the limits.
  if (*d.timer < 1) {
    *d.timer = kChangeTimeBase + int32_t(Random().Below(kChangeTimeSpread));
    if (*d.forced) *d.target = Clamp(*d.target, 0.0f, 100.0f);
    else *d.target = Clamp(Random().RangeFloat(d.min, d.max), d.min, d.max);
    const float s = std::fabs(Random().RangeFloat(-0.003f, 0.003f) + kDefaultStep);
    *d.step = *d.target > *d.value ? s : -s;
  }
  *d.value = Clamp(*d.value + *d.step, 0.0f, 100.0f);
  // Stops the value at its target. A value at rest still takes its step each tick and is put back
  // here. With a target of 50, 49.98 plus 0.05 becomes 50.
  if ((*d.step > 0.0f && *d.value > *d.target) || (!(*d.step > 0.0f) && *d.value < *d.target)) *d.value = *d.target;
}

void Weather::DriftDirection(int32_t elapsed) {
  directionTimer_ = CountDown(directionTimer_, elapsed);
  if (directionTimer_ <= 0) {
    directionTimer_ = kChangeTimeBase + int32_t(Random().Below(kChangeTimeSpread));
    if (!directionForced_) {
      directionTarget_ = mainDirection_;
      directionTarget_.z = 0.0f;
      directionTarget_.Normalize();
      // Each new target is turned from the level's main direction, not from the last target, so
      // the wind cannot wander off over time. A spread of 40 gives up to 20 degrees either way.
      if (spread_ > 0.0f) TurnAboutVertical(directionTarget_, Random().RangeFloat(-spread_ * 0.5f, spread_ * 0.5f));
    }
    const float s = std::fabs(Random().RangeFloat(-0.003f, 0.003f) + kDefaultStep);
    directionStep_ = DegreesFromTo(directionTarget_, direction_) < 180.0f ? s : -s;
  }
  TurnAboutVertical(direction_, directionStep_);
  const float a = DegreesFromTo(directionTarget_, direction_);
  // Passing the target moves the measured angle to the other side of 180, which is how an
  // overshoot shows. The direction then takes the target exactly, which also removes rounding
  // error from the many small turns.
  if ((directionStep_ > 0.0f && (a < 0.0f || a > 180.0f)) || (!(directionStep_ > 0.0f) && a < 180.0f))
    direction_ = directionTarget_;
}

void Weather::RunLightningTimer(int32_t elapsed) {
  lightningTimer_ = CountDown(lightningTimer_, elapsed);
  const float previous = lightningRate_;
  float rate = lightningRateLow_ + FractionAbove(humidity_, lightningThreshold_) *
                                       (lightningRateHigh_ - lightningRateLow_);
  lightningRate_ = rate > 0.0f ? rate : 0.0f;
  // When the rate rises from 0, the first strike waits a fixed 4 seconds, whatever is left on the
  // timer.
  if (previous == 0.0f && lightningRate_ != 0.0f) {
    lightningTimer_ = kFirstStrikeDelay;
  } else if (lightningTimer_ > 0) {
  } else if (lightningRate_ != 0.0f) {
    // Passing the current flag on keeps a forced strike that is still pending from becoming an
    // ordinary one.
    RequestStrike(nullptr, strikeForced_ != 0);
    ++strikeCount_;
    const uint32_t i = StrikeInterval(lightningRate_);
    // Half to one and a half intervals: 20000 ms gives waits from 10000 up to about 30000. The cap
    // in StrikeInterval keeps the sum within int32.
    lightningTimer_ = int32_t(Random().Below(i) + i - i / 2);
  } else {
    lightningTimer_ = kFirstStrikeDelay;
  }
}

void Weather::RunWindEventTimer(int32_t elapsed) {
  windEventTimer_ = CountDown(windEventTimer_, elapsed);
  const float previous = windEventRate_;
  // Runs like the lightning timer but follows the wind with no threshold: a wind of 50 gives a
  // rate halfway between low and high. Its waits come from Random(), so removing a draw would
  // shift all later ones.
  const float rate = windEventRateLow_ + Clamp01(wind_ * 0.01f) * (windEventRateHigh_ - windEventRateLow_);
  windEventRate_ = rate > 0.0f ? rate : 0.0f;
  if (previous == 0.0f && windEventRate_ != 0.0f) {
    windEventTimer_ = kFirstStrikeDelay;
  } else if (windEventTimer_ > 0) {
  } else if (windEventRate_ != 0.0f) {
    const uint32_t i = StrikeInterval(windEventRate_);
    windEventTimer_ = int32_t(Random().Below(i) + i - i / 2);
  } else {
    windEventTimer_ = kFirstStrikeDelay;
  }
}

void Weather::SwitchGust(uint32_t now) {
  // The old gust must be saved before it is overwritten, since GetGustAt blends from it. The
  // switch time is the planned one, so a late tick joins the blend partway.
  previousGust_ = gust_;
  lastSwitch_ = nextSwitch_;
  nextSwitch_ = now + uint32_t(Random().Range(1000, 3000));
  // Limits that leave no room between them give no gusts (and no division by 0).
  const float b = windMax_ > windMin_ ? (wind_ - windMin_) / (windMax_ - windMin_) : 0.0f;
  // Gusts grow with the wind's place between its limits: for 10 to 50, a wind of 30 halves all
  // three drawn values. The draws are made even when b is 0, which keeps the random sequence in
  // step.
  gust_.wavelength = Random().RangeFloat(20.0f, 60.0f) * b;
  gust_.amplitude = Random().RangeFloat(50.0f, 200.0f) * b;
  gust_.speed = -(Random().RangeFloat(10.0f, 60.0f) * b);
  // A wavelength of 0 would give an unbounded frequency: no gust instead.
  gust_.frequency = gust_.wavelength != 0.0f ? kPi / gust_.wavelength : 0.0f;
}

void Weather::UpdateBlasts(uint32_t now) {
  const float elapsed = float(now - lastBlastUpdate_);
  lastBlastUpdate_ = now;
  for (auto* n = activeBlasts_.Head(); n;) {
    Blast* b = n->value;
    // Step on before the blast may be removed, because its list node is then no longer part of
    // this list.
    n = n->next;
    // Decay and growth are per second: strength 10 with decay 4 ends after 2.5 seconds.
    b->strength -= elapsed * b->decay * 0.001f;
    if (b->strength <= 0.0f) {
      activeBlasts_.RemoveValue(b);
      freeBlasts_.Add(b);
      continue;
    }
    b->radius += elapsed * b->growth * 0.001f;
    b->radiusSquared = b->radius * b->radius;
    b->outerSquared = (b->radius + kBlastRing) * (b->radius + kBlastRing);
  }
}

// ---- Frame ----

void Weather::Update(uint32_t now) {
  if (!running_) {
    // Paused weather shows no rain.
    lastFrame_ = now;
    // The handle is dropped at once, so the fade is asked for a single time and rain after the
    // pause starts a new sound.
    if (rainSoundHandle_) Hooks().FadeOutSound(rainSoundHandle_, 1.5f);
    rainSoundHandle_ = 0;
    StopRain();
    return;
  }
  if (weatherRecord_ != -1) UpdateRain();
  UpdateThunderAndFlash(now);
  if (windRecord_ != -1) UpdateWindSound();
}

void Weather::StopRain() {
  if (!rainEffect_) return;
  WeatherHooks& hooks = Hooks();
  hooks.StopEffect(rainEffect_);
  hooks.ReleaseEffect(rainEffect_);
  rainEffect_ = nullptr;
}

void Weather::UpdateRain() {
  WeatherHooks& hooks = Hooks();
  // A finished effect is released first, so that a new one can be created in this same frame if it
  // still rains.
  if (rainEffect_ && hooks.IsEffectFinished(rainEffect_)) {
    hooks.ReleaseEffect(rainEffect_);
    rainEffect_ = nullptr;
  }
  if (!IsRaining()) {
    if (rainSoundHandle_ && hooks.IsSoundPlaying(rainSoundHandle_)) hooks.FadeOutSound(rainSoundHandle_, 1.5f);
    rainSoundHandle_ = 0;
    StopRain();
    return;
  }
  if (!rainEffect_ && rainEffectType_ != -1) rainEffect_ = hooks.CreateEffect(rainEffectType_);
  Z_Vector eye, target, direction;
  float extentX = 0.0f;
  if (rainEffect_ && hooks.GetRainView(eye, target, direction, extentX)) {
    const float dx = target.x - eye.x, dy = target.y - eye.y;
    const float a = std::sqrt(dx * dx + dy * dy);
    hooks.SetFirstEmitter(rainEffect_, kRainParticleLimit, rainInterval_, rainEmitter_, extentX, a);
    // The emitter goes as far along the view direction as the target is from the eye on the ground
    // plane: from (10, 10) to (13, 14) that is 5.
    Z_Vector at{eye.x + a * direction.x, eye.y + a * direction.y, eye.z + a * direction.z, 1.0f};
    float width = 0.0f, depth = 0.0f;
    if (hooks.TerrainExtent(width, depth)) {
      // Keeps the emitter just inside the far edge of the terrain.
      at.x = Clamp(at.x, 0.0f, width - 0.01f);
      at.y = Clamp(at.y, 0.0f, depth - 0.01f);
    }
    hooks.SetEffectPosition(rainEffect_, at);
    WrapRainParticles();
  }
  if (rainSound_ != -1) {
    rainVolume_ = rainVolumeLow_ + GetRainFraction() * (rainVolumeHigh_ - rainVolumeLow_);
    // A playing sound just follows the rain's volume. One that has ended is started again.
    if (rainSoundHandle_ && hooks.IsSoundPlaying(rainSoundHandle_)) hooks.SetSoundVolume(rainSoundHandle_, rainVolume_);
    else rainSoundHandle_ = hooks.PlaySoundLooped(rainSound_, rainVolume_);
  }
}

void Weather::WrapRainParticles() {
  WeatherHooks& hooks = Hooks();
  const uint32_t emitters = hooks.EmitterCount(rainEffect_);
  for (uint32_t e = 0; e < emitters; ++e) {
    WeatherHooks::EmitterArea area;
    if (!hooks.GetEmitterArea(rainEffect_, e, area) || !area.particles) continue;
    // The extents reach either way from the emitter. An empty or broken area
    // holds nothing to wrap into.
    if (!(area.extentX > 0.0f && area.extentY > 0.0f) || !std::isfinite(area.extentX) ||
        !std::isfinite(area.extentY) || !std::isfinite(area.centre.x) || !std::isfinite(area.centre.y))
      continue;
    // A centre of 100 with an extent of 20 spans 80 to 120, so a particle at 123 comes back at 83.
    const float lowX = area.centre.x - area.extentX, highX = area.centre.x + area.extentX;
    const float lowY = area.centre.y - area.extentY, highY = area.centre.y + area.extentY;
    for (uint32_t i = 0; i < area.count; ++i) {
      Z_Vector& p = area.particles[i];
      if (std::isfinite(p.x)) p.x = WrapInto(p.x, lowX, highX);
      if (std::isfinite(p.y)) p.y = WrapInto(p.y, lowY, highY);
    }
    hooks.PutEmitterArea(rainEffect_, e, area);
  }
}

void Weather::UpdateThunderAndFlash(uint32_t now) {
  WeatherHooks& hooks = Hooks();
  const int32_t elapsed = ElapsedSince(now, lastFrame_);
  lastFrame_ = now;
  thunderDelay_ = CountDown(thunderDelay_, elapsed);
  // Thunder is handled before the return below, because it may come after the flash has ended and
  // lowered its request.
  if (thunderPending_ && thunderDelay_ <= 0) {
    // Classes 0 to 14 sound near, 15 to 44 middle and the rest far.
    const int which = strikeClass_ <= 14 ? 0 : (strikeClass_ > 44 ? 2 : 1);
    if (thunderSounds_[which] != -1) hooks.PlaySound(thunderSounds_[which], 1.0f);
    thunderPending_ = 0;
  }
  if (!flashRequested_) return;
  if (!lightningAllowed_ && !strikeForced_) {
    flashRequested_ = 0;
    flashTimer_ = 1;
  } else if (flashRunning_) {
    flashTimer_ = CountDown(flashTimer_, elapsed);
  } else {
    flashRunning_ = 1;
    thunderPending_ = 1;
    // A timer of 0 lets DrawFlash show the first step without waiting.
    flashTimer_ = 0;
    // A forced strike draws from the lowest classes, so it gets the near thunder and the brightest
    // flash.
    strikeClass_ = int32_t(local_.Below(strikeForced_ ? 10 : 100));
    // A draw of 40 gives 1200 ms. The delay does not depend on the class.
    thunderDelay_ = int32_t(float(local_.Below(100)) * 0.01f * 3000.0f);
  }
}

void Weather::UpdateWindSound() {
  WeatherHooks& hooks = Hooks();
  const float w = wind_ * 0.01f;
  const float volume = windVolumeLow_ + w * (windVolumeHigh_ - windVolumeLow_);
  const int32_t wanted = w >= 0.8f ? 1 : 0;
  // The loop restarts just when the wanted kind changes, at a wind of 80, or when it has stopped.
  // Otherwise it would start anew each frame.
  if (windSoundHandle_ && windSoundKind_ == wanted && hooks.IsSoundPlaying(windSoundHandle_)) {
    hooks.SetSoundVolume(windSoundHandle_, volume);
    return;
  }
  if (windSoundHandle_) hooks.FadeOutSound(windSoundHandle_, 3.0f);
  windSoundHandle_ = 0;
  windSoundKind_ = -1;
  if (windSounds_[wanted] == -1) return;
  windSoundHandle_ = hooks.PlaySoundLooped(windSounds_[wanted], volume);
  // The kind is noted only for a sound that started, so a failed start is tried again next frame.
  if (windSoundHandle_) windSoundKind_ = wanted;
}

void Weather::DrawFlash() {
  if (!running_) return;
  WeatherHooks& hooks = Hooks();
  if (strikeHasPosition_ &&
      !(hooks.IsVisibleToLocalPlayer(strikePosition_) && hooks.IsNearView(strikePosition_)))
    return;
  if (!flashRequested_ && !flashRunning_) return;
  // Far strikes have thunder but no flash, so the request ends here.
  if (strikeClass_ >= 45) {
    flashStep_ = 0;
    flashRequested_ = 0;
    return;
  }
  if (flashTimer_ > 0) return;
  const bool even = flashStep_ % 2 == 0;
  const float level = strikeClass_ < 15 ? (even ? 0.4f : 0.2f) : (even ? 0.2f : 0.1f);
  hooks.DrawScreenFlash(level, 0.5f);
  // Steps 0 to 3 are drawn with waits of 40, 120 and 40 ms between them. The step then wraps to 0,
  // whose delay of 0 ends the flash.
  flashStep_ = (flashStep_ + 1) % 4;
  flashTimer_ = kFlashDelays[flashStep_];
  if (flashTimer_ == 0) {
    strikeForced_ = 0;
    // flashRunning_ stays set after the flash and nothing counts the timer down without a request,
    // so this 1 keeps DrawFlash from drawing until the next strike.
    flashTimer_ = 1;
    flashRequested_ = 0;
  }
}

// ---- The slow state's digest ----

namespace {
uint64_t FloatBits(float v) {
  // Hashing the exact bits shows even the smallest drift between two runs; 0 and -0 count as
  // different.
  uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  return bits;
}
}  // namespace

// Only what the tick advances: the frame's flash and thunder state differs
// between machines and frame rates.
uint64_t Weather::SlowStateHash() const {
  uint64_t h = kFnv1aOffset;
  auto pair = [&h](float a, float b) { Fnv1aMix64(h, FloatBits(a) << 32 | FloatBits(b)); };
  auto vector = [&](const Z_Vector& v) {
    pair(v.x, v.y);
    pair(v.z, v.w);
  };
  Fnv1aMix64(h, uint64_t(running_) << 24 | uint64_t(humidityForced_) << 16 | uint64_t(windForced_) << 8 |
                    directionForced_);
  pair(humidityMin_, humidityMax_);
  pair(humidityTarget_, humidity_);
  pair(windMin_, windMax_);
  pair(windTarget_, wind_);
  vector(direction_);
  vector(directionTarget_);
  // The cast to uint32_t comes before widening. A negative timer would otherwise spread its sign
  // over the upper half.
  Fnv1aMix64(h, uint64_t(uint32_t(humidityTimer_)) << 32 | uint32_t(windTimer_));
  Fnv1aMix64(h, uint64_t(uint32_t(directionTimer_)) << 32 | uint32_t(lightningTimer_));
  Fnv1aMix64(h, uint64_t(uint32_t(windEventTimer_)) << 32 | strikeCount_);
  pair(humidityStep_, windStep_);
  pair(directionStep_, lightningRate_);
  pair(gust_.wavelength, gust_.amplitude);
  Fnv1aMix64(h, uint64_t(lastSwitch_) << 32 | nextSwitch_);
  Fnv1aMix64(h, activeBlasts_.Count());
  // Blasts are mixed in list order, so the same blasts added in another order give another digest.
  for (auto* n = activeBlasts_.Head(); n; n = n->next) {
    const Blast& b = *n->value;
    vector(b.position);
    pair(b.radius, b.strength);
  }
  return h;
}
