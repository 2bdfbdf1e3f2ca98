#pragma once
#include "foundation/Z_Vector.h"

// The battle's weather, as far as the world reads it so far: the current wind
// speed (0..100) and the current wind direction in the ground plane. The
// wandering humidity and wind, rain, lightning and gusts grow here later.
class Weather {
 public:
  static Weather& Instance();

  float GetWindSpeed() const { return windSpeed_; }
  const Z_Vector& GetWindDirection() const { return windDirection_; }
  void SetWindSpeedNow(float speed) { windSpeed_ = speed; }
  void SetWindDirectionNow(const Z_Vector& direction) { windDirection_ = direction; }
  // Every value back to 0.
  void Clear();

 private:
  float windSpeed_ = 0;
  Z_Vector windDirection_{};
};
