#include "units/BallisticMotion.h"

#include "foundation/TimeUtil.h"
#include "foundation/Z_Vector.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace {

// Into lo..hi; a NaN goes to lo, so no lookup ever sees one.
float BallisticMotionClamp(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

}  // namespace

void BallisticMotion::Reset() {
  verticalSpeed = startHeight = 0.0f;
  startTime = duration = 0;
  factor = 1.0f;
  active = secondFlag = 0;
}

// The throw ends at the first step at or below the ground after a step
// strictly above it. Some throws never get above the ground (a unit standing
// on terrain whose walkable surface vanished): those end, with no horizontal
// speed, at the first step at or below the ground on the way down, and
// otherwise once the falling arc is under the map's lowest terrain. The
// search is capped for non-finite input, and the probe stays on the map.
void BallisticMotion::Start(const Z_Vector& from, const Z_Vector& velocity, uint32_t time) {
  verticalSpeed = velocity.z;
  startHeight = from.z;
  startTime = time;
  duration = 0;
  const bool vertical = velocity.x == 0.0f && velocity.y == 0.0f;
  float lowest = 0.0f;
  const UnitOrderServices& s = UnitOrderServices::Get();
  const bool haveLowest = s.lowestTerrainHeight && s.lowestTerrainHeight(lowest);
  const float width = UnitServices::MapWidth(), height = UnitServices::MapHeight();
  float px = from.x, py = from.y;
  bool wasAbove = false;
  while (duration < kMaxSearchMs) {
    duration += 100;
    const float t = static_cast<float>(duration) / 1000.0f;
    const float z = startHeight + t * (verticalSpeed - 4.9f * t);
    px = BallisticMotionClamp(px + velocity.x * 0.1f, 0.0f, width);
    py = BallisticMotionClamp(py + velocity.y * 0.1f, 0.0f, height);
    const float ground = UnitOrderServices::WalkableHeight(0, px, py);
    const bool falling = verticalSpeed - 9.8f * t <= 0.0f;
    if (z > ground) {
      wasAbove = true;
    } else if (z <= ground && (wasAbove || (vertical && falling))) {
      break;
    }
    if (!wasAbove && haveLowest && falling && z < lowest) break;
  }
  active = 1;
}

bool BallisticMotion::GetHeight(uint32_t time, float& out) const {
  if (!active) return false;
  const uint32_t elapsed = ElapsedGameTime(time, startTime);
  if (elapsed >= duration) return false;
  const float t = static_cast<float>(elapsed) / 1000.0f;
  out = startHeight + t * (verticalSpeed - 4.9f * t);
  return true;
}

float BallisticMotion::GetDuration() const { return active ? static_cast<float>(duration) / 1000.0f : 0.0f; }

float BallisticMotion::GetRemaining() const {
  if (!active) return 0.0f;
  const uint32_t elapsed = ElapsedGameTime(UnitServices::Now(), startTime);
  return elapsed < duration ? static_cast<float>(duration - elapsed) / 1000.0f : 0.0f;
}
