// The unit's view state: draw alpha and fades, the highlight ring, flashes,
// tilts and the per-frame visual pass. All of it serves drawing for the local
// player; none of it is read by the simulation, so it may differ between
// machines and between frame rates.
#include "database/DatabaseRecords.h"
#include "units/Unit.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "units/UnitViewServices.h"

namespace {

UnitViewServices& V() { return UnitViewServices::Get(); }

int32_t LocalPlayer() {
  const UnitManagerServices& m = UnitManagerServices::Get();
  return m.localPlayer ? m.localPlayer() : 0;
}

// Milliseconds from a stamp to a time on the wrapping 32-bit clock; a stamp
// ahead of the time (a render time still short of a tick's stamp) reads 0.
float Since(int64_t stamp, uint32_t time) {
  const uint32_t d = time - uint32_t(stamp);
  return d >= 0x80000000u ? 0.0f : float(d);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

Z_Vector CrossRH(const Z_Vector& a, const Z_Vector& b) {
  return Z_Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

}  // namespace

void Unit::ResetVisualFields() {
  drawAlpha = 0.0f;
  fadeFactor = 1.0f;
  fadeOutStart = 0;
  fadeInStart = -1;
  spawnTime = 0;
  highlightLevel = 0.0f;
  highlighted = hiddenFromDrawing = occluded = 0;
  interfaceIcon = -1;
  flashColour = Z_ColorFloat(1.0f, 1.0f, 1.0f, 1.0f);
  flashPeriod = 0;
  flashPulses = 0;
  flashStart = 0;
  flashFloor = 1.0f;
  flashFactor = 1.0f;
  ClearTilt();
}

bool Unit::IsHiddenFromPlayer(int32_t player) const {
  if (!IsHidden()) return false;
  if (UnitServices::Allied(player, owner)) return false;
  return !IsRevealedToPlayer(player) && !IsDetectedBy(player);
}

bool Unit::IsSelectableBy(int32_t player) const {
  if (IsFree() || object_handle::IsInactive(handle) || IsDeadOrDying() || !IsOrdinaryUnit()) return false;
  if (!isInLineOfSight) return false;
  if (IsHiddenFromPlayer(player)) return false;
  return orderController.state != UnitOrderController::kLyingInWait;
}

void Unit::Flash(const Z_ColorFloat& colour, uint32_t periodMs, int32_t pulses, float intensity) {
  flashColour = colour;
  flashPeriod = periodMs;
  // A pulse of no length could never end; scripts asking for one get none.
  flashPulses = periodMs == 0 ? 0 : pulses;
  flashStart = UnitServices::Now();
  float floor = 1.0f - intensity;
  flashFloor = floor < 0.1f ? 0.1f : (floor > 1.0f ? 1.0f : floor);
  flashFactor = 1.0f;
}

void Unit::UpdateFlashFactor(uint32_t time) {
  flashFactor = 1.0f;
  if (flashPulses <= 0 || flashPeriod == 0) {
    flashPulses = 0;
    return;
  }
  uint32_t t = time > flashStart ? time - flashStart : 0;
  while (t >= flashPeriod) {
    flashStart += flashPeriod;
    t -= flashPeriod;
    if (--flashPulses <= 0) {
      flashPulses = 0;
      return;
    }
  }
  float f = float(t) / (float(flashPeriod) * 0.5f);
  if (f > 1.0f) f = 2.0f - f;
  float factor = (1.0f - flashFloor) * (1.0f - f) + flashFloor;
  flashFactor = factor < flashFloor ? flashFloor : (factor > 1.0f ? 1.0f : factor);
}

void Unit::SetTilt(const Z_Vector& axis, float angle, uint32_t durationMs) {
  tiltAxis = axis;
  tiltAngle = angle;
  tiltDuration = durationMs;
  tiltStart = UnitServices::Now();
}

void Unit::ClearTilt() {
  tiltAxis = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
  tiltAngle = 0.0f;
  tiltDuration = 0;
  tiltStart = 0;
}

void Unit::GetTiltRotation(uint32_t time, Z_Vector& axis, float& angle) const {
  axis = tiltAxis;
  if (tiltDuration == 0) {
    angle = 0.0f;
    return;
  }
  const uint32_t elapsed = time - tiltStart;
  angle = elapsed < tiltDuration ? tiltAngle * float(elapsed) / float(tiltDuration) : tiltAngle;
}

void Unit::TiltToGround(Z_Quaternion& q, const Z_Vector& normal, uint32_t ms) const {
  if (IsDeadOrDying()) return;
  const float t = float(ms > 1000u ? 1000u : ms) * 0.001f;
  Z_Vector x, y, z;
  Z_Quaternion::GetAxes(q, x, y, z);
  Z_Vector up{z.x + (normal.x - z.x) * t, z.y + (normal.y - z.y) * t, z.z + (normal.z - z.z) * t, 0.0f};
  if (Z_Vector::LengthSquared(up) < 1e-12f) return;
  up.NormalizeInPlace();
  Z_Vector side = CrossRH(up, x);
  if (Z_Vector::LengthSquared(side) < 1e-12f) return;
  side.NormalizeInPlace();
  const Z_Vector forward = CrossRH(side, up);
  Z_Quaternion::FromAxes(forward, side, up, q);
}

float Unit::ComputeDrawAlpha(uint32_t now, bool inLimbo) {
  if (hiddenFromDrawing) return drawAlpha;
  const int32_t local = LocalPlayer();

  if (fadeOutStart != 0) fadeFactor = Clamp01(1.0f - Since(fadeOutStart, now) * 0.00066666666f);
  if (fadeInStart >= 0) {
    const float f = Since(fadeInStart, now) * 0.00022222222f;
    if (f > 1.0f) {
      fadeInStart = -1;
      fadeFactor = 1.0f;
    } else if (f < fadeFactor) {
      fadeFactor = f;
    }
  }

  float limbo = 1.0f;
  if (!inLimbo) {
    const float e = Since(limboChangeTime, now);
    if (e < 1000.0f) limbo = e * 0.001f;
  }

  float v = 1.0f;
  if (owner != local) v = isInLineOfSight ? (V().fogVisibilityAt ? V().fogVisibilityAt(position.x, position.y) : 1.0f) : 0.0f;
  if (v < 0.3f) {
    drawAlpha = 0.0f;
    fadeFactor = 1.0f;
    return drawAlpha;
  }
  float alpha = (v - 0.3f) * 2.0f;
  if (alpha > 1.0f) alpha = 1.0f;
  if (spawnTime != 0) {
    const float e = Since(spawnTime, now);
    if (e < 1000.0f && e * 0.001f < alpha) alpha = e * 0.001f;
  }
  if (fadeFactor < alpha) alpha = fadeFactor;
  if (limbo < alpha) alpha = limbo;

  if (IsHidden()) {
    float cap;
    const float sinceHiding = hiddenSince == 0xFFFFFFFFu ? 1000.0f : Since(hiddenSince, now);
    if (UnitServices::Allied(local, owner)) {
      // Fades from full to half during the first second of hiding.
      cap = sinceHiding < 1000.0f ? 1.0f - sinceHiding * 0.0005f : 0.5f;
    } else if (IsDetectedBy(local) || IsRevealedToPlayer(local)) {
      const float e = revealedSince >= 0 ? Since(revealedSince, now) : 1000.0f;
      cap = e < 1000.0f ? e * 0.0005f : 0.5f;
    } else if (concealedSince >= 0) {
      cap = 0.5f - Since(concealedSince, now) * 0.0005f;
    } else {
      cap = 1.0f - sinceHiding * 0.001f;
    }
    if (cap < 0.0f) cap = 0.0f;
    if (cap < alpha) alpha = cap;
  }

  drawAlpha = alpha;
  fadeFactor = 1.0f;
  return drawAlpha;
}

void Unit::UpdateHighlightLevel(float step, bool selected) {
  if (isInLineOfSight && (selected || highlighted)) {
    highlightLevel += step;
    const float top = selected && !IsHero() ? 0.75f : 1.0f;
    if (highlightLevel > top) highlightLevel = top;
    if (highlightLevel < 0.0f) highlightLevel = 0.0f;
  } else {
    highlightLevel -= step;
    if (highlightLevel < 0.0f) highlightLevel = 0.0f;
  }
}

void Unit::UpdateVisual(uint32_t renderTime, float fadeStep, bool inLimbo) {
  const int32_t local = LocalPlayer();
  UpdateHighlightLevel(fadeStep, V().isSelected && V().isSelected(*this));
  if (!isInLineOfSight) {
    drawAlpha = 0.0f;
    occluded = 0;
    return;
  }
  ComputeDrawAlpha(renderTime, inLimbo);
  if (owner == local && IsOrdinaryUnit() && V().seeThroughTowards) V().seeThroughTowards(*this);

  const uint32_t gameTime = UnitServices::Now();
  const float t = Clamp01((float(renderTime) - float(gameTime)) * 0.01f);
  if (t >= 1.0f || tickStartOrientation == orientation)
    renderOrientation = orientation;
  else
    Z_Quaternion::Slerp(tickStartOrientation, orientation, renderOrientation, t);
  UpdateFlashFactor(renderTime);
  if (V().refreshModel) V().refreshModel(*this, renderTime);

  occluded = 0;
  if (V().occlusionTest && V().occlusionTest() && IsOrdinaryUnit() && V().xRayType && V().xRayType(*this) &&
      !IsHiddenFromPlayer(local) && V().hiddenBehindBuilding && V().hiddenBehindBuilding(*this))
    occluded = 1;
}

float Unit::GetDrawAlphaForDecal() const {
  if (orderController.state == UnitOrderController::kLyingInWait) return 0.0f;
  return drawAlpha;
}
