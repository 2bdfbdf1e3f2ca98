// The unit's view state: draw alpha and fades, the highlight ring, flashes,
// tilts and the per-frame visual pass. All of it serves drawing for the local
// player; none of it is read by the simulation, so it may differ between
// machines and between frame rates.
#include <cmath>
#include <vector>

#include "database/DatabaseRecords.h"
#include "foundation/Z_OrientedBox.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ModelRecords.h"
#include "units/Unit.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "units/UnitViewServices.h"

namespace {

UnitViewServices& DrawingV() { return UnitViewServices::Get(); }

int32_t DrawingLocalPlayer() {
  const UnitManagerServices& m = UnitManagerServices::Get();
  return m.localPlayer ? m.localPlayer() : 0;
}

// Milliseconds from a stamp to a time on the wrapping 32-bit clock; a stamp
// ahead of the time (a render time still short of a tick's stamp) reads 0.
float DrawingSince(int64_t stamp, uint32_t time) {
  // Unsigned subtraction carries across the clock's wrap: stamp 0xFFFFFFF0 and time 0x10 give 32
  // ms. A difference in the upper half of the range means the stamp lies ahead.
  const uint32_t d = time - uint32_t(stamp);
  return d >= 0x80000000u ? 0.0f : float(d);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

Z_Vector CrossRH(const Z_Vector& a, const Z_Vector& b) {
  return Z_Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

}  // namespace

// The "not running" marks differ by field: fadeOutStart and spawnTime use 0, while fadeInStart
// uses -1 because ComputeDrawAlpha accepts 0 there as a real stamp.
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

// These are cache hints and change no state, so the list affects speed but not results. For model_
// the pointer itself is fetched, not the model behind it.
void Unit::PrefetchVisualState() const {
  __builtin_prefetch(&position);
  __builtin_prefetch(&handle);
  __builtin_prefetch(&unitType);
  __builtin_prefetch(&streak);
  __builtin_prefetch(&revealedSince);
  __builtin_prefetch(&orientation);
  __builtin_prefetch(&renderPosition);
  __builtin_prefetch(&onWalkableSurface);
  __builtin_prefetch(&flashPeriod);
  __builtin_prefetch(&drawn);
  __builtin_prefetch(&model_);
}

void Unit::PrefetchDrawState() const {
  __builtin_prefetch(&drawn);
  __builtin_prefetch(&handle);
  __builtin_prefetch(&model_);
}

// Allies of the owner see a hidden unit without further tests. For others, being either revealed
// or detected is enough to see it.
bool Unit::IsHiddenFromPlayer(int32_t player) const {
  if (!IsHidden()) return false;
  if (UnitServices::Allied(player, owner)) return false;
  return !IsRevealedToPlayer(player) && !IsDetectedBy(player);
}

// The player matters to the hidden test alone; the line-of-sight flag reads the same whoever asks.
bool Unit::IsSelectableBy(int32_t player) const {
  if (IsFree() || object_handle::IsInactive(handle) || IsDeadOrDying() || !IsOrdinaryUnit()) return false;
  if (!isInLineOfSight) return false;
  if (IsHiddenFromPlayer(player)) return false;
  return orderController.state != UnitOrderController::kLyingInWait;
}

// Starts a flash that replaces one in progress. The intensity becomes the lowest brightness, held
// within 0.1 to 1: intensity 0.6 gives a floor of 0.4, and intensity 2 gives 0.1 rather than a
// negative value.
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

// Each pulse is a triangle wave that starts at full brightness, reaches flashFloor at half the
// period and climbs back. With period 1000 and floor 0.4, the factor is 0.7 at 250 ms, 0.4 at 500
// ms and 0.7 again at 750 ms.
void Unit::UpdateFlashFactor(uint32_t time) {
  flashFactor = 1.0f;
  if (flashPulses <= 0 || flashPeriod == 0) {
    flashPulses = 0;
    return;
  }
  // Flash stamps the game clock but this time is the render clock, which may be behind. Without
  // the zero, the subtraction would wrap and the loop would use up the pulses at once.
  uint32_t t = time > flashStart ? time - flashStart : 0;
  // Whole periods are paid off one pulse at a time, so a long frame cannot stretch the flash. With
  // start 1000, period 200 and three pulses, time 1450 leaves one pulse, start 1400 and t 50.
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

// The zero duration is what marks "no tilt" for GetTiltRotation; the upright axis just keeps the
// stored value a valid direction.
void Unit::ClearTilt() {
  tiltAxis = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
  tiltAngle = 0.0f;
  tiltDuration = 0;
  tiltStart = 0;
}

// The angle grows linearly from zero and then stays at tiltAngle until the tilt is cleared or
// replaced. An angle of 0.4 over 200 ms reads 0.1 after 50 ms.
void Unit::GetTiltRotation(uint32_t time, Z_Vector& axis, float& angle) const {
  axis = tiltAxis;
  if (tiltDuration == 0) {
    angle = 0.0f;
    return;
  }
  const uint32_t elapsed = time - tiltStart;
  angle = elapsed < tiltDuration ? tiltAngle * float(elapsed) / float(tiltDuration) : tiltAngle;
}

// Moves the up axis of q towards the normal by ms/1000, at most the whole way, then rebuilds the
// other axes around it so the heading is kept. 250 ms covers a quarter of the difference. On an
// early return q is left unchanged.
void Unit::TiltToGround(Z_Quaternion& q, const Z_Vector& normal, uint32_t ms) const {
  if (IsDeadOrDying()) return;
  const float t = float(ms > 1000u ? 1000u : ms) * 0.001f;
  Z_Vector x, y, z;
  Z_Quaternion::GetAxes(q, x, y, z);
  Z_Vector up{z.x + (normal.x - z.x) * t, z.y + (normal.y - z.y) * t, z.z + (normal.z - z.z) * t, 0.0f};
  // The blended axis can vanish when the normal points opposite to the old up axis, and then it
  // has no direction to normalise.
  if (Z_Vector::LengthSquared(up) < 1e-12f) return;
  up.NormalizeInPlace();
  Z_Vector side = CrossRH(up, x);
  // Up parallel to the old forward axis leaves no sideways direction, so no heading could be
  // recovered.
  if (Z_Vector::LengthSquared(side) < 1e-12f) return;
  side.NormalizeInPlace();
  // Crossing side with up gives the old forward axis flattened into the new ground plane, at unit
  // length because both inputs are perpendicular unit vectors.
  const Z_Vector forward = CrossRH(side, up);
  Z_Quaternion::FromAxes(forward, side, up, q);
}

// The result is the smallest of several limits: fog visibility, spawn, fade, limbo and hiding.
// They do not multiply, so two half-finished fades give a half, not a quarter. A unit flagged
// hiddenFromDrawing keeps its last alpha and its fades do not advance.
float Unit::ComputeDrawAlpha(uint32_t now, bool inLimbo) {
  if (hiddenFromDrawing) return drawAlpha;
  const int32_t local = DrawingLocalPlayer();

  // Fades out over 1500 ms, so 750 ms gives 0.5. The stamp is not cleared here, and the factor
  // stays at 0 afterwards.
  if (fadeOutStart != 0) fadeFactor = Clamp01(1.0f - DrawingSince(fadeOutStart, now) * 0.00066666666f);
  // Fades in over 4500 ms, so 2250 ms gives 0.5. While it runs it can lower the factor but not
  // raise it; once past the end it retires its own stamp.
  if (fadeInStart >= 0) {
    const float f = DrawingSince(fadeInStart, now) * 0.00022222222f;
    if (f > 1.0f) {
      fadeInStart = -1;
      fadeFactor = 1.0f;
    } else if (f < fadeFactor) {
      fadeFactor = f;
    }
  }

  float limbo = 1.0f;
  // A unit outside limbo fades in during the second after limboChangeTime; 300 ms gives a limit of
  // 0.3.
  if (!inLimbo) {
    const float e = DrawingSince(limboChangeTime, now);
    if (e < 1000.0f) limbo = e * 0.001f;
  }

  float v = 1.0f;
  // The local player's own units skip the fog test. Others need line of sight, and without a fog
  // service they count as fully visible.
  if (owner != local) v = isInLineOfSight ? (DrawingV().fogVisibilityAt ? DrawingV().fogVisibilityAt(position.x, position.y) : 1.0f) : 0.0f;
  if (v < 0.3f) {
    drawAlpha = 0.0f;
    fadeFactor = 1.0f;
    return drawAlpha;
  }
  // Visibility from 0.3 to 0.8 maps to alpha 0 to 1, so 0.5 gives 0.4. Starting from zero at the
  // cut-off above avoids a visible jump.
  float alpha = (v - 0.3f) * 2.0f;
  if (alpha > 1.0f) alpha = 1.0f;
  if (spawnTime != 0) {
    const float e = DrawingSince(spawnTime, now);
    if (e < 1000.0f && e * 0.001f < alpha) alpha = e * 0.001f;
  }
  if (fadeFactor < alpha) alpha = fadeFactor;
  if (limbo < alpha) alpha = limbo;

  if (IsHidden()) {
    float cap;
    // All ones means no hiding time was stamped; it counts as a full second, so the transition is
    // already over.
    const float sinceHiding = hiddenSince == 0xFFFFFFFFu ? 1000.0f : DrawingSince(hiddenSince, now);
    if (UnitServices::Allied(local, owner)) {
      // Fades from full to half during the first second of hiding.
      cap = sinceHiding < 1000.0f ? 1.0f - sinceHiding * 0.0005f : 0.5f;
    } else if (IsDetectedBy(local) || IsRevealedToPlayer(local)) {
      // An enemy's hidden unit comes up from nothing to half over one second after it is revealed;
      // 400 ms gives 0.2. Without a stamp it is shown at half straight away.
      const float e = revealedSince >= 0 ? DrawingSince(revealedSince, now) : 1000.0f;
      cap = e < 1000.0f ? e * 0.0005f : 0.5f;
    } else if (concealedSince >= 0) {
      // The reverse of the reveal: from half down to nothing over one second, starting where the
      // reveal ended.
      cap = 0.5f - DrawingSince(concealedSince, now) * 0.0005f;
    } else {
      cap = 1.0f - sinceHiding * 0.001f;
    }
    // The concealing and hiding ramps keep falling after their second is up: 1400 ms after
    // concealment gives -0.2, which must read as 0.
    if (cap < 0.0f) cap = 0.0f;
    if (cap < alpha) alpha = cap;
  }

  drawAlpha = alpha;
  // The factor is spent by each computation. Running fades derive it again from their stamps on
  // the next call.
  fadeFactor = 1.0f;
  return drawAlpha;
}

void Unit::UpdateHighlightLevel(float step, bool selected) {
  if (isInLineOfSight && (selected || highlighted)) {
    highlightLevel += step;
    // A selected unit that is not a hero stops at 0.75, even if it is also highlighted; heroes and
    // units that are merely highlighted reach 1. A level above a newly lowered top drops to it at
    // once.
    const float top = selected && !IsHero() ? 0.75f : 1.0f;
    if (highlightLevel > top) highlightLevel = top;
    if (highlightLevel < 0.0f) highlightLevel = 0.0f;
  } else {
    highlightLevel -= step;
    if (highlightLevel < 0.0f) highlightLevel = 0.0f;
  }
}

void Unit::UpdateVisual(uint32_t renderTime, float fadeStep, bool inLimbo) {
  // Runs for every unit every frame: the services and the unit's kind are
  // looked up once.
  const UnitViewServices& v = DrawingV();
  const int32_t local = DrawingLocalPlayer();
  // Comes before the sight test so that the ring keeps fading on a unit that has just gone out of
  // sight.
  UpdateHighlightLevel(fadeStep, v.isSelected && v.isSelected(*this));
  if (!isInLineOfSight) {
    drawAlpha = 0.0f;
    occluded = 0;
    if (v.refreshGroundDecal) v.refreshGroundDecal(*this, false, 0.0f);
    return;
  }
  // Must precede the decal and splash steps below, which read drawAlpha.
  ComputeDrawAlpha(renderTime, inLimbo);
  const bool ordinary = IsOrdinaryUnit();
  if (owner == local && ordinary && v.seeThroughTowards) v.seeThroughTowards(*this);

  const uint32_t gameTime = UnitServices::Now();
  // Blends over the 100 ms after the game time: 40 ms past gives 0.4. Converting to float before
  // subtracting lets a render time behind the game time go negative and clamp to 0 instead of
  // wrapping.
  const float t = Clamp01((float(renderTime) - float(gameTime)) * 0.01f);
  if (t >= 1.0f || tickStartOrientation == orientation)
    renderOrientation = orientation;
  else
    Z_Quaternion::Slerp(tickStartOrientation, orientation, renderOrientation, t);
  // Done before refreshModel, so the model hook is called with this frame's flash factor, alpha
  // and orientation already in place.
  UpdateFlashFactor(renderTime);
  if (v.refreshModel) v.refreshModel(*this, renderTime);

  UpdateStreakFade(renderTime);
  if (v.refreshGroundDecal) {
    const bool shown = !IsDeadOrDying() && orderController.state != UnitOrderController::kLyingInWait;
    v.refreshGroundDecal(*this, shown, shown ? GetDrawAlphaForDecal() : 0.0f);
  }
  // Wading units ripple the water, more while they walk.
  if (!onWalkableSurface && ordinary && drawAlpha > 0.0f && v.waterDepthAt && v.splash &&
      v.waterDepthAt(renderPosition.x, renderPosition.y) > 0.0f)
    v.splash(renderPosition.x, renderPosition.y, splashSize ? 0.3f : 0.15f);

  // Cleared first, so a unit that fails a condition does not keep last frame's mark. The building
  // test comes last and is asked just for units that pass the rest, which leaves out those hidden
  // from the local player.
  occluded = 0;
  if (v.occlusionTest && v.occlusionTest() && ordinary && v.xRayType && v.xRayType(*this) &&
      !IsHiddenFromPlayer(local) && v.hiddenBehindBuilding && v.hiddenBehindBuilding(*this))
    occluded = 1;
}

void Unit::UpdateStreakFade(uint32_t renderTime) const {
  if (!streak.fading || streak.effect == 0 || !DrawingV().fadeStreakEffect) return;
  // The dead use a fixed 500 ms whatever the service says. A duration of zero or less gives
  // opacity 0 and avoids the division; 125 ms into 500 gives 0.75.
  float ms = IsDeadOrDying() ? 500.0f : (DrawingV().streakFadeMs ? DrawingV().streakFadeMs() : 500.0f);
  const float opacity = ms > 0.0f ? Clamp01(1.0f - DrawingSince(streak.fadeStart, renderTime) / ms) : 0.0f;
  DrawingV().fadeStreakEffect(streak.effect, opacity);
}

// While emerging, the alpha is scaled by animation progress: 0.8 at a quarter of the way gives
// 0.2. The render model is preferred, then model_, and with neither the plain alpha is used.
float Unit::GetDrawAlphaForDecal() const {
  if (orderController.state == UnitOrderController::kLyingInWait) return 0.0f;
  if (orderController.state == UnitOrderController::kEmerging) {
    // The decal comes up with the emerging animation.
    const Z_ModelInstance* m = DrawingV().renderModel ? DrawingV().renderModel(*this) : nullptr;
    if (!m) m = model_;
    return m ? drawAlpha * Clamp01(m->GetAnimationPosition()) : drawAlpha;
  }
  return drawAlpha;
}

// ---- boxes, points and bones for the interface, effects and combat ----

namespace {

constexpr float kDrawingTwoPi = 6.28318530718f;

// A box about the feet as tall as the scaled extent (at least 1 x 1 x 1).
void FeetBox(const Unit& u, const Z_Vector& at, Z_OrientedBox& box) {
  // The extent's x and y serve as half sizes but z as the full height. The larger of x and y is
  // used both ways, so the box needs no turning. An extent of 0.3, 0.8, 2 gives half sizes 0.8,
  // 0.8, 1, with the centre 1 above the feet.
  const Z_Vector e = u.GetScaledExtent();
  const float half = e.x > e.y ? e.x : e.y;
  const float r = half > 0.5f ? half : 0.5f;
  const float h = e.z > 1.0f ? e.z : 1.0f;
  box.orientation = Z_Quaternion{};
  box.halfExtents = Z_Vector{r, r, h * 0.5f, 1.0f};
  box.centre = Z_Vector{at.x, at.y, at.z + h * 0.5f, 1.0f};
}

// Fails just for a unit without a type; otherwise box is filled, from the model's first attachment
// point or from FeetBox, which overwrites whatever a rejected point left there.
bool BoxAt(const Unit& u, const Z_ModelInstance* model, const Z_Vector& at, Z_OrientedBox& box) {
  if (!u.unitType) return false;
  // A first point without volume (a model that marks only its centre there)
  // is no box: a shot or a pick could never meet it.
  if (model && model->GetAttachmentPoint(0, 0, box, true, true) && box.halfExtents.x > 0.0f &&
      box.halfExtents.y > 0.0f && box.halfExtents.z > 0.0f) {
    box.centre.x += at.x;
    box.centre.y += at.y;
    box.centre.z += at.z;
    return true;
  }
  FeetBox(u, at, box);
  return true;
}

// The render choice does not fall back to the simulation model: without the service it is null,
// and the bone queries then report failure.
const Z_ModelInstance* ModelFor(const Unit& u, bool render) {
  if (!render) return u.GetModel();
  return DrawingV().renderModel ? DrawingV().renderModel(u) : nullptr;
}

// A model-space point of the unit's model in the world: turned by the
// unit's orientation and moved to its position (render or simulation).
Z_Vector ToWorld(const Unit& u, Z_Vector local, bool render) {
  // The turn must come before the move, because the point is relative to the model's origin.
  Z_Quaternion::RotateVector(render ? u.renderOrientation : u.orientation, local);
  const Z_Vector& at = render ? u.renderPosition : u.position;
  return Z_Vector{at.x + local.x, at.y + local.y, at.z + local.z, 1.0f};
}

}  // namespace

bool Unit::GetOverheadBox(Z_OrientedBox& box) const { return BoxAt(*this, ModelFor(*this, true), renderPosition, box); }

// Uses model_ and the simulation position, where GetOverheadBox uses the render pair; swapping
// them would tie the result to drawing.
bool Unit::GetSimulationBox(Z_OrientedBox& box) const { return BoxAt(*this, model_, position, box); }

void Unit::GetHeadPosition(Z_Vector& point) const {
  point = Z_Vector{position.x, position.y, position.z + aimHeight, 1.0f};
}

// Starts from the same point as GetHeadPosition and shifts it sideways to the first point of set 4
// with flag bit 0. The height remains aimHeight. If the model, the set or the point is
// unavailable, the unshifted point stands.
void Unit::GetAimPoint(Z_Vector& point) const {
  point = Z_Vector{position.x, position.y, position.z + aimHeight, 1.0f};
  if (!model_) return;
  const std::vector<Z_AttachmentPoint>* set = model_->GetAttachmentPointSet(4);
  if (!set) return;
  for (uint32_t i = 0; i < set->size(); ++i) {
    if (((*set)[i].flags & 1u) == 0) continue;
    Z_OrientedBox box;
    if (!model_->GetAttachmentPoint(4, i, box, true, true)) return;
    Z_Vector offset{box.centre.x, box.centre.y, 0.0f, 0.0f};
    Z_Quaternion::RotateVector(orientation, offset);
    point.x += offset.x;
    point.y += offset.y;
    return;
  }
}

float Unit::GetDecalRotation() const {
  Z_Vector x, y, z;
  Z_Quaternion::GetAxes(renderOrientation, x, y, z);
  // The heading about (0, 0, 1), from the forward axis in the ground plane.
  float heading = std::atan2(x.y, x.x);
  if (heading < 0.0f) heading += kDrawingTwoPi;
  // The decal turns opposite to the heading: a heading of -π/2 becomes 3π/2 above and gives π/2
  // here. Heading 0 gives a full turn, which the next step brings back to 0.
  float r = kDrawingTwoPi - heading;
  if (r >= kDrawingTwoPi) r -= kDrawingTwoPi;
  return r;
}

// Returns -1 for no model or no flags, which the bone getters accept as "not found".
int32_t Unit::GetBoneIndexByFlag(uint32_t flags, bool render) const {
  const Z_ModelInstance* m = ModelFor(*this, render);
  return m && flags ? m->FindBoneByFlags(flags) : -1;
}

bool Unit::GetBonePosition(int32_t index, Z_Vector& point, bool render) const {
  const Z_ModelInstance* m = ModelFor(*this, render);
  // The sign is tested before the cast, since -1 would turn into a huge unsigned index. On failure
  // point is left untouched.
  if (!m || index < 0 || uint32_t(index) >= m->GetBoneCount()) return false;
  Z_Vector local = m->GetBonePosition(uint32_t(index), true);
  local.w = 0.0f;
  point = ToWorld(*this, local, render);
  return true;
}

bool Unit::GetBoneRotation(int32_t index, Z_Quaternion& rotation, bool render) const {
  const Z_ModelInstance* m = ModelFor(*this, render);
  if (!m || index < 0 || uint32_t(index) >= m->GetBoneCount()) return false;
  rotation = m->GetBoneRotation(uint32_t(index));
  // Adds the unit's own turn to the bone's rotation within the model, from the same render or
  // simulation side as the model.
  Z_Quaternion::PreMultiply(render ? renderOrientation : orientation, rotation);
  return true;
}

bool Unit::GetBonePositionByFlag(uint32_t flags, Z_Vector& point, bool render) const {
  // Both calls need the same render value, because an index found in one model need not name the
  // same bone in the other.
  return GetBonePosition(GetBoneIndexByFlag(flags, render), point, render);
}

bool Unit::GetBoneRotationByFlag(uint32_t flags, Z_Quaternion& rotation, bool render) const {
  return GetBoneRotation(GetBoneIndexByFlag(flags, render), rotation, render);
}

bool Unit::GetAttachPointPosition(uint32_t flags, Z_Vector& point, bool render) const {
  if (!GetBonePositionByFlag(flags, point, render)) return false;
  // Callers take the point in the ground plane.
  point.z = 0.0f;
  // With w at 0 as well, the result differs from GetBonePosition, whose points carry w 1.
  point.w = 0.0f;
  return true;
}
