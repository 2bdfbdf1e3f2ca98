// Saving and restoring the weather's slow state: the running flag, humidity
// and wind with their limits and targets, the directions, the database
// records' values, the drift timers and steps with their forced flags, the
// gusts, a pending lightning strike and the active blasts. The view's side
// (rain effect, sounds, flash steps, strike class, thunder delay) is not kept:
// it restarts as after a level start.
#include <cmath>
#include <cstdint>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "terrain/Weather.h"

namespace {

// One blast record on file: its position and six values.
constexpr uint64_t kBlastBytes = 40;
// Values of the record that this weather does not keep: written 0, read and
// ignored, so that the record keeps its length.
constexpr uint32_t kSpareValues = 5;

struct SavedBlast {
  Z_Vector position{};
  float radius = 0, strength = 0, decay = 0, radiusSquared = 0, outerSquared = 0, growth = 0;
};

}  // namespace

// The saved fields in file order, visited on the weather itself or on its
// scratch copy. Each visit is given the field (f) and, for restoring, its
// counterpart; the blasts follow the fields.
struct WeatherFields {
  uint8_t running_ = 1;
  float humidityMin_ = 0, humidityMax_ = 0, humidityStart_ = 0, humidityTarget_ = 0, humidity_ = 0;
  float windMin_ = 0, windMax_ = 0, windStart_ = 0, windTarget_ = 0, wind_ = 0;
  float spread_ = 0;
  Z_Vector mainDirection_{}, direction_{}, directionTarget_{};
  int32_t weatherRecord_ = -1, windRecord_ = -1;
  float rainThreshold_ = 100, lightningThreshold_ = 100;
  float rainDensityLow_ = 1, rainDensityHigh_ = 1, rainDensity_ = 1, rainInterval_ = 0;
  float rainEmitterLow_ = 0, rainEmitterHigh_ = 0, rainEmitter_ = 0;
  float rainVolumeLow_ = 0, rainVolumeHigh_ = 0, rainVolume_ = 0;
  float lightningRateLow_ = 0, lightningRateHigh_ = 0, lightningRate_ = 0;
  uint8_t lightningAllowed_ = 1;
  int32_t thunderSounds_[3] = {-1, -1, -1};
  int32_t rainEffectType_ = -1, rainSound_ = -1;
  float windVolumeLow_ = 0, windVolumeHigh_ = 0;
  uint8_t windFlag_ = 0;
  float windEventRateLow_ = 0, windEventRateHigh_ = 0, windEventRate_ = 0;
  float windValues_[2] = {};
  int32_t windSounds_[2] = {-1, -1};
  uint32_t lastTick_ = 0, lastFrame_ = 0;
  int32_t humidityTimer_ = 0, lightningTimer_ = 0, windTimer_ = 0, directionTimer_ = 0, windEventTimer_ = 0;
  float humidityStep_ = Weather::kDefaultStep, windStep_ = Weather::kDefaultStep, directionStep_ = Weather::kDefaultStep;
  uint8_t humidityForced_ = 0, windForced_ = 0, directionForced_ = 0;
  uint8_t flashRequested_ = 0, strikeForced_ = 0, flashRunning_ = 0, thunderPending_ = 0, strikeHasPosition_ = 0;
  Z_Vector strikePosition_{};
  uint32_t strikeCount_ = 0;
  Weather::Gust gust_, previousGust_;
  uint32_t lastSwitch_ = 0, nextSwitch_ = 0;
  uint32_t lastBlastUpdate_ = 0;
  std::vector<SavedBlast> blasts;

  // Every field of a and its counterpart in b, in file order.
  template <class A, class B, class F>
  static void Visit(A& a, B& b, F&& f) {
    // 1, 2: the running flag; humidity and wind with limits, start, target, value.
    f(a.running_, b.running_);
    f(a.humidityMin_, b.humidityMin_), f(a.humidityMax_, b.humidityMax_), f(a.humidityStart_, b.humidityStart_);
    f(a.humidityTarget_, b.humidityTarget_), f(a.humidity_, b.humidity_);
    f(a.windMin_, b.windMin_), f(a.windMax_, b.windMax_), f(a.windStart_, b.windStart_);
    f(a.windTarget_, b.windTarget_), f(a.wind_, b.wind_);
    // 3: the main, current and target directions.
    f(a.mainDirection_, b.mainDirection_), f(a.direction_, b.direction_), f(a.directionTarget_, b.directionTarget_);
    // 4: the spread, the two records and the thresholds.
    f(a.spread_, b.spread_), f(a.weatherRecord_, b.weatherRecord_), f(a.windRecord_, b.windRecord_);
    f(a.rainThreshold_, b.rainThreshold_), f(a.lightningThreshold_, b.lightningThreshold_);
    // 5: the weather record's values, the wind record's values, the tick's times and timers.
    f(a.lightningAllowed_, b.lightningAllowed_);
    f(a.rainDensityLow_, b.rainDensityLow_), f(a.rainDensityHigh_, b.rainDensityHigh_);
    f(a.rainDensity_, b.rainDensity_), f(a.rainInterval_, b.rainInterval_);
    f(a.rainEmitterLow_, b.rainEmitterLow_), f(a.rainEmitterHigh_, b.rainEmitterHigh_), f(a.rainEmitter_, b.rainEmitter_);
    f(a.rainVolumeLow_, b.rainVolumeLow_), f(a.rainVolumeHigh_, b.rainVolumeHigh_), f(a.rainVolume_, b.rainVolume_);
    f(a.lightningRateLow_, b.lightningRateLow_), f(a.lightningRateHigh_, b.lightningRateHigh_);
    f(a.lightningRate_, b.lightningRate_);
    for (int i = 0; i < 3; ++i) f(a.thunderSounds_[i], b.thunderSounds_[i]);
    f(a.windFlag_, b.windFlag_);
    f(a.rainEffectType_, b.rainEffectType_), f(a.rainSound_, b.rainSound_);
    f(a.windVolumeLow_, b.windVolumeLow_), f(a.windVolumeHigh_, b.windVolumeHigh_);
    f(a.windEventRateLow_, b.windEventRateLow_), f(a.windEventRateHigh_, b.windEventRateHigh_);
    f(a.windEventRate_, b.windEventRate_);
    f(a.windValues_[0], b.windValues_[0]), f(a.windValues_[1], b.windValues_[1]);
    f(a.windSounds_[0], b.windSounds_[0]), f(a.windSounds_[1], b.windSounds_[1]);
    f(a.lastTick_, b.lastTick_), f(a.lightningTimer_, b.lightningTimer_), f(a.windEventTimer_, b.windEventTimer_);
    // 6: humidity and wind speed under script control, with timers and steps;
    // the direction's timer and step last.
    f(a.humidityForced_, b.humidityForced_);
    f(a.humidityTimer_, b.humidityTimer_), f(a.humidityStep_, b.humidityStep_), f(a.windTimer_, b.windTimer_);
    f(a.windForced_, b.windForced_);
    f(a.windStep_, b.windStep_), f(a.directionTimer_, b.directionTimer_), f(a.directionStep_, b.directionStep_);
    // 7: the direction under script control; the gusts, the next automatic change fourth.
    f(a.directionForced_, b.directionForced_);
    f(a.gust_.wavelength, b.gust_.wavelength), f(a.gust_.frequency, b.gust_.frequency);
    f(a.gust_.amplitude, b.gust_.amplitude), f(a.nextSwitch_, b.nextSwitch_), f(a.gust_.speed, b.gust_.speed);
    f(a.lastSwitch_, b.lastSwitch_), f(a.lastBlastUpdate_, b.lastBlastUpdate_), f(a.strikeCount_, b.strikeCount_);
    // 8, 9: the lightning request and its position.
    f(a.flashRequested_, b.flashRequested_), f(a.strikeForced_, b.strikeForced_), f(a.flashRunning_, b.flashRunning_);
    f(a.thunderPending_, b.thunderPending_), f(a.strikeHasPosition_, b.strikeHasPosition_);
    f(a.strikePosition_, b.strikePosition_);
    // 10: the previous gust, the last frame, then the spare values.
    f(a.previousGust_.wavelength, b.previousGust_.wavelength), f(a.previousGust_.frequency, b.previousGust_.frequency);
    f(a.previousGust_.amplitude, b.previousGust_.amplitude), f(a.previousGust_.speed, b.previousGust_.speed);
    f(a.lastFrame_, b.lastFrame_);
  }

  static WeatherFields& Parsed() {
    static WeatherFields parsed;
    return parsed;
  }
};

namespace {

struct Writer {
  Z_ByteWriter& out;
  void operator()(const uint8_t& v, const uint8_t&) const { out.WriteU8(v); }
  void operator()(const float& v, const float&) const { out.WriteF32(v); }
  void operator()(const int32_t& v, const int32_t&) const { out.WriteI32(v); }
  void operator()(const uint32_t& v, const uint32_t&) const { out.WriteU32(v); }
  void operator()(const Z_Vector& v, const Z_Vector&) const { WriteVector4(out, v); }
};

// Reads into the scratch; a non-finite float is kept as a failure.
struct Reader {
  Z_ByteReader& in;
  bool finite = true;
  void operator()(uint8_t& v, uint8_t&) { in.ReadU8(v); }
  void operator()(float& v, float&) {
    in.ReadF32(v);
    finite = finite && std::isfinite(v);
  }
  void operator()(int32_t& v, int32_t&) { in.ReadI32(v); }
  void operator()(uint32_t& v, uint32_t&) { in.ReadU32(v); }
  void operator()(Z_Vector& v, Z_Vector&) {
    ReadVector4(in, v);
    finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
  }
};

struct Copier {
  template <class T>
  void operator()(T& to, const T& from) const {
    to = from;
  }
};

bool Fails(void (*fail)(const char*), const char* check) {
  if (fail) fail(check);
  return false;
}

bool FiniteBlast(const SavedBlast& b) {
  for (float f : {b.position.x, b.position.y, b.position.z, b.position.w, b.radius, b.strength, b.decay,
                  b.radiusSquared, b.outerSquared, b.growth})
    if (!std::isfinite(f)) return false;
  return true;
}

// A pair of limits within 0..100. The humidity's setters keep its minimum
// below its maximum; the wind's limits come from the level as they are (a
// calm level has both at 0).
bool GoodLimits(float min, float max, bool strict) { return min >= 0 && max <= 100 && (strict ? min < max : min <= max); }

bool GoodSound(int32_t index, int32_t count) { return index == -1 || (index >= 0 && index < count); }

}  // namespace

void Weather::Save(Z_ByteWriter& out) const {
  Writer w{out};
  WeatherFields::Visit(*this, *this, w);
  for (uint32_t i = 0; i < kSpareValues; ++i) out.WriteU32(0);
  out.WriteU32(activeBlasts_.Count());
  for (auto* n = activeBlasts_.Head(); n; n = n->next) {
    const Blast& b = *n->value;
    WriteVector4(out, b.position);
    for (float f : {b.radius, b.strength, b.decay, b.radiusSquared, b.outerSquared, b.growth}) out.WriteF32(f);
  }
}

bool Weather::Parse(Z_ByteReader& in, int32_t soundCount, void (*fail)(const char*)) {
  WeatherFields& p = WeatherFields::Parsed();
  p = WeatherFields{};
  Reader r{in};
  WeatherFields::Visit(p, p, r);
  for (uint32_t i = 0; i < kSpareValues; ++i) {
    uint32_t spare = 0;
    in.ReadU32(spare);
  }
  if (!in.Ok()) return false;
  if (!r.finite) return Fails(fail, "a weather value is not finite");
  if (!GoodLimits(p.humidityMin_, p.humidityMax_, true) || !GoodLimits(p.windMin_, p.windMax_, false))
    return Fails(fail, "a weather limit is outside 0..100 or not below its maximum");
  for (float v : {p.humidityStart_, p.humidityTarget_, p.humidity_, p.windStart_, p.windTarget_, p.wind_})
    if (v < 0 || v > 100) return Fails(fail, "a humidity or wind value is outside 0..100");
  // The indices pick table rows and sounds the tick and the frame use.
  if (p.weatherRecord_ != -1 && !GetWeatherRecord(p.weatherRecord_))
    return Fails(fail, "the weather record names nothing");
  if (p.windRecord_ != -1 && !GetWindRecord(p.windRecord_)) return Fails(fail, "the wind record names nothing");
  // The frame makes the rain from this type once the humidity passes the threshold.
  if (p.rainEffectType_ != -1 && !GetEffectTypeRecord(p.rainEffectType_))
    return Fails(fail, "the rain effect names no effect type");
  for (int32_t s : {p.thunderSounds_[0], p.thunderSounds_[1], p.thunderSounds_[2], p.rainSound_, p.windSounds_[0],
                    p.windSounds_[1]})
    if (!GoodSound(s, soundCount)) return Fails(fail, "a weather sound names nothing");
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, kBlastBytes)) return Fails(fail, "the blast count is beyond the bytes left");
  for (uint32_t i = 0; i < count; ++i) {
    SavedBlast b;
    ReadVector4(in, b.position);
    for (float* f : {&b.radius, &b.strength, &b.decay, &b.radiusSquared, &b.outerSquared, &b.growth}) in.ReadF32(*f);
    if (!in.Ok()) return false;
    if (!FiniteBlast(b)) return Fails(fail, "a blast value is not finite");
    // The pool holds five: blasts past it are read and dropped.
    if (p.blasts.size() < kBlastCount) p.blasts.push_back(b);
  }
  return true;
}

bool Weather::Restore() {
  WeatherFields& p = WeatherFields::Parsed();
  Clear();
  ResetBlasts();
  WeatherFields::Visit(*this, p, Copier{});
  for (const SavedBlast& s : p.blasts) {
    Blast* b = freeBlasts_.RemoveHead();
    if (!b) break;
    b->position = s.position;
    b->radius = s.radius;
    b->strength = s.strength;
    b->decay = s.decay;
    b->radiusSquared = s.radiusSquared;
    b->outerSquared = s.outerSquared;
    b->growth = s.growth;
    activeBlasts_.Add(b);
  }
  RebuildFadeTexture();
  setUp_ = 1;
  return true;
}

void Weather::DiscardParsed() { WeatherFields::Parsed() = WeatherFields{}; }

uint32_t Weather::BlastSlots(uint32_t* out, uint32_t capacity, bool active) const {
  uint32_t n = 0;
  for (auto* node = (active ? activeBlasts_ : freeBlasts_).Head(); node && n < capacity; node = node->next)
    out[n++] = static_cast<uint32_t>(node->value - blasts_);
  return n;
}

bool Weather::OrderBlasts(const uint32_t* active, uint32_t activeCount, const uint32_t* free, uint32_t freeCount) {
  if (activeCount != activeBlasts_.Count() || activeCount + freeCount != kBlastCount) return false;
  bool seen[kBlastCount] = {};
  for (uint32_t i = 0; i < activeCount + freeCount; ++i) {
    const uint32_t slot = i < activeCount ? active[i] : free[i - activeCount];
    if (slot >= kBlastCount || seen[slot]) return false;
    seen[slot] = true;
  }
  Blast values[kBlastCount];
  uint32_t n = 0;
  for (auto* node = activeBlasts_.Head(); node; node = node->next) values[n++] = *node->value;
  freeBlasts_.Clear();
  activeBlasts_.Clear();
  for (uint32_t i = 0; i < activeCount; ++i) {
    blasts_[active[i]] = values[i];
    activeBlasts_.Add(&blasts_[active[i]]);
  }
  for (uint32_t i = 0; i < freeCount; ++i) {
    blasts_[free[i]] = Blast{};
    freeBlasts_.Add(&blasts_[free[i]]);
  }
  return true;
}
