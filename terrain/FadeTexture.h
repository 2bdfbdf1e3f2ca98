#pragma once
// The wet look of the ground: a lockable dynamic texture that the weather lays
// over the terrain's texture grid 1 and the decals. It is recomputed on the
// processor from a grey source picture; the wetter the weather, the more of
// the source's bright areas sink to the low level. The one instance belongs to
// the weather.
#include <cstdint>

using HZTEXTURE = uint32_t;

class FadeTexture {
 public:
  static constexpr int32_t kSourceTexture = 197;
  static constexpr uint8_t kDefaultLow = 96, kDefaultHigh = 255;
  static constexpr uint32_t kRefillEvery = 6;

  FadeTexture() = default;
  ~FadeTexture() { Free(); }
  FadeTexture(const FadeTexture&) = delete;
  FadeTexture& operator=(const FadeTexture&) = delete;

  // Gives both textures back; the levels return to their defaults.
  void Free();
  // Free, then takes the source picture and makes the dynamic texture of its
  // size; false (nothing held) without either. fade is clamped to 0..1.
  bool Create(float fade);
  // Refills at once when forced or when the countdown has run out, so an
  // unforced texture is refilled on every sixth update.
  void Update(uint32_t now, float strength, bool force);
  // Recomputes every pixel from the source (white while disabled, or when the
  // source is not a 32-bit picture of the texture's size).
  void Refill();
  // x in 0..1 (clamped) becomes a level 0..255; low never rises above high.
  void SetLow(float x);
  void SetHigh(float x);
  // Answers the previous flag; turning it on refills at once.
  bool SetEnabled(bool enabled);

  HZTEXTURE GetTexture() const { return texture_; }
  HZTEXTURE GetSource() const { return source_; }
  bool IsEnabled() const { return enabled_ != 0; }
  uint8_t Low() const { return low_; }
  uint8_t High() const { return high_; }
  float Strength() const { return strength_; }
  uint32_t Countdown() const { return countdown_; }
  // The level a source red value gives at the current strength (what Refill writes).
  uint8_t LevelFor(uint8_t red) const;

 private:
  static uint8_t ToLevel(float x);

  HZTEXTURE texture_ = 0;
  HZTEXTURE source_ = 0;
  float table_[256] = {};
  uint8_t enabled_ = 1;
  uint8_t low_ = kDefaultLow;
  uint8_t high_ = kDefaultHigh;
  uint32_t countdown_ = 0;
  float strength_ = 0.0f;
  float fade_ = 0.0f;
  uint32_t lastUpdate_ = 0;
};
