/*
 * Makes a player's selected units cheer and shout together, through callbacks for the selection,
 * tuning values, sound, speech and camera. Run collects the units taking part, schedules a cheer
 * for those with enough neighbours, derives volumes from their streaks and ends with shouts per
 * unit type. The streak marks link the steps: the volumes are computed from them before the last
 * loop clears them. Delays come from the synchronised unit generator, so the order and number of
 * draws must stay the same.
 */
#include "units/SelectionCheer.h"

#include <cmath>

#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

SelectionCheer::Services g_selectionCheerServices;

// Sizes the unit arrays below, so any buffer handed to Participants needs this much room.
constexpr uint32_t kMaxSelected = 1000;

bool TakesPart(const Unit& u, int32_t player, bool ownOnly) {
  if (u.IsDeadOrDying() || object_handle::IsInactive(u.GetHandle())) return false;
  return !ownOnly || u.GetOwner() == player;
}

// The player's selected units that take part, in selection order.
uint32_t Participants(int32_t player, Unit** out) {
  // Entries that do not take part leave n unchanged, so the loop relies on the selection callback
  // returning kNone past its end.
  const SelectionCheer::Services& s = g_selectionCheerServices;
  if (!s.selectedUnit) return 0;
  const bool ownOnly = s.ownUnitsOnly && s.ownUnitsOnly();
  uint32_t n = 0;
  for (uint32_t i = 0; n < kMaxSelected; ++i) {
    const ObjectHandle h = s.selectedUnit(player, i);
    if (h == object_handle::kNone) break;
    Unit* u = GetUnitByHandle(h);
    if (u && TakesPart(*u, player, ownOnly)) out[n++] = u;
  }
  return n;
}

float SelectionCheerPlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Draws once even when the spread is zero or negative. A negative sum becomes no delay: base -100
// with a draw of 50 gives 0.
uint32_t Delay(const SelectionCheer::Values& v) {
  Z_Random& random = SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>();
  const int32_t spread = v.delaySpread > 0 ? v.delaySpread : 0;
  const int32_t d = v.delayBase + random.Range(0, spread);
  return d > 0 ? uint32_t(d) : 0u;
}

}  // namespace

SelectionCheer::Services& SelectionCheer::Get() { return g_selectionCheerServices; }
void SelectionCheer::Reset() { g_selectionCheerServices = Services{}; }

// Counts raw handles, including dead units and those of other owners, which Participants would
// leave out.
bool SelectionCheer::HasEnoughSelected(int32_t player) {
  Values v;
  if (!g_selectionCheerServices.selectedUnit || !g_selectionCheerServices.values || !g_selectionCheerServices.values(player, v)) return false;
  uint32_t count = 0;
  while (count < kMaxSelected && g_selectionCheerServices.selectedUnit(player, count) != object_handle::kNone) ++count;
  // Compared as signed 64-bit, so a negative minimum is met by any count instead of turning into a
  // huge unsigned number.
  return int64_t(count) >= int64_t(v.minimumGroupSize);
}

// Falls in a straight line between the two limits and meets both without a jump: 35 away gives 1 -
// 15/30 x 0.5 = 0.75.
float SelectionCheer::CameraFactor(float d) {
  if (d > 50.0f) return 0.5f;
  if (d < 20.0f) return 1.0f;
  return 1.0f - (d - 20.0f) * (1.0f / 30.0f) * 0.5f;
}

void SelectionCheer::ScheduleUnitCheer(ObjectHandle unit, uint32_t time) {
  Unit* u = GetUnitByHandle(unit);
  if (!u || u->IsDeadOrDying()) return;
  // A nonzero time is an absolute game time for the scheduler. Zero means at once, and then only a
  // unit whose front suborder is standing idle plays the animation, so other work is not
  // interrupted.
  if (time != 0) {
    if (g_selectionCheerServices.scheduleUnitAnimation) g_selectionCheerServices.scheduleUnitAnimation(time, unit, kCheerAnimation, true);
    return;
  }
  if (u->orderController.GetFrontSuborderType() == UnitSuborder::kStandIdle)
    u->PlayAnimation(kCheerAnimation, 0, UnitServices::Now(), false);
}

void SelectionCheer::PlayGroupShout(int32_t unitType, int32_t count, float volume, uint32_t delay) {
  Values v;
  // Without tuning values the threshold stays 0, so any count from zero up picks the large shout.
  int32_t threshold = 0;
  if (g_selectionCheerServices.values && g_selectionCheerServices.values(-1, v)) threshold = v.groupShoutThreshold;
  const int32_t event = count >= threshold ? kGroupShoutLarge : kGroupShoutSmall;
  if (delay != 0) {
    if (g_selectionCheerServices.scheduleSpeech) g_selectionCheerServices.scheduleSpeech(UnitServices::Now() + delay, event, unitType, volume);
  } else if (g_selectionCheerServices.playSpeech) {
    g_selectionCheerServices.playSpeech(event, unitType, volume);
  }
}

void SelectionCheer::PlayTypeShout(int32_t unitType, int32_t count, float volume, uint32_t delay) {
  int32_t sounds[4] = {-1, -1, -1, -1};
  if (!g_selectionCheerServices.typeShouts || !g_selectionCheerServices.typeShouts(unitType, sounds)) return;
  Values v;
  if (g_selectionCheerServices.values) g_selectionCheerServices.values(-1, v);
  const int32_t* t = v.typeShoutThresholds;
  // A count equal to a threshold belongs to the next band: with thresholds 5, 10 and 20, a count
  // of 10 plays sounds[2]. A negative entry means silence for that band.
  const int32_t sound = count < t[0] ? sounds[0] : count < t[1] ? sounds[1] : count < t[2] ? sounds[2] : sounds[3];
  if (sound < 0) return;
  if (delay != 0) {
    if (g_selectionCheerServices.scheduleSound) g_selectionCheerServices.scheduleSound(UnitServices::Now() + delay, sound, volume);
  } else if (g_selectionCheerServices.playSound) {
    g_selectionCheerServices.playSound(sound, volume);
  }
}

void SelectionCheer::ComputeVolumes(int32_t player, float& volume1, float& volume2) {
  volume1 = volume2 = 0.0f;
  Values v;
  if (!g_selectionCheerServices.values || !g_selectionCheerServices.values(player, v)) return;
  // Separate from the array in Run, which calls this method while still using its own list.
  static Unit* units[kMaxSelected];
  const uint32_t n = Participants(player, units);
  int32_t counting = 0, sum = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (units[i]->streak.counting) {
      ++counting;
      sum += units[i]->streak.count;
    }
  if (counting <= 0 || sum <= 0 || v.streakMaximum <= 0) return;
  // Mean streak as a share of the maximum, which moves each volume from its minimum towards 1.
  // Streaks 2 and 4 with a maximum of 6 give 0.5, so a minimum volume of 0.4 becomes 0.7.
  const float e = (float(sum) / float(counting)) / float(v.streakMaximum);
  volume1 = v.minimumGroupVolume + (1.0f - v.minimumGroupVolume) * e;
  volume2 = v.minimumTypeVolume + (1.0f - v.minimumTypeVolume) * e;
}

void SelectionCheer::Run(int32_t player) {
  Values v;
  if (!g_selectionCheerServices.values || !g_selectionCheerServices.values(player, v)) return;
  static Unit* units[kMaxSelected];
  const uint32_t n = Participants(player, units);
  const uint32_t now = UnitServices::Now();

  // 1. Each unit with enough selected neighbours cheers.
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t cheers = 0;
  for (uint32_t i = 0; i < n; ++i) {
    Unit& u = *units[i];
    // The inner loop also meets the unit itself at distance 0, so with a radius of zero or more a
    // minimum of 3 asks for two others.
    int32_t near = 0;
    for (uint32_t j = 0; j < n; ++j)
      if (SelectionCheerPlanarDistance(units[j]->position, u.position) <= v.radius) ++near;
    // CountStreakHit runs only for units that pass the neighbour test, and it can still refuse the
    // cheer. Refused units draw no delay.
    if (near < v.minimumGroupSize || !u.CountStreakHit()) continue;
    const uint32_t due = now + Delay(v);
    ScheduleUnitCheer(u.GetHandle(), due);
    const int32_t sound = u.streak.count == v.streakMaximum ? kStreakAtMaximumSound : kCheerSound;
    if (g_selectionCheerServices.schedulePositionedSound) g_selectionCheerServices.schedulePositionedSound(due, u.position, sound);
    centre.x += u.position.x;
    centre.y += u.position.y;
    centre.z += u.position.z;
    ++cheers;
  }
  // 2. The centre of the cheer.
  if (cheers > 0) {
    centre.x /= float(cheers);
    centre.y /= float(cheers);
    centre.z /= float(cheers);
  }
  // 3, 4. The volumes, scaled by the camera's distance (the local view only).
  float volume1 = 0.0f, volume2 = 0.0f;
  ComputeVolumes(player, volume1, volume2);
  Z_Vector eye{0.0f, 0.0f, 0.0f, 1.0f};
  // The camera changes only loudness and never the draws, so a different view leaves the
  // synchronised generator alone.
  const float f =
      cheers > 0 && g_selectionCheerServices.cameraEye && g_selectionCheerServices.cameraEye(eye) ? CameraFactor(SelectionCheerPlanarDistance(eye, centre)) : 1.0f;
  volume1 *= f;
  volume2 *= f;
  // 5. The side's shout.
  if (cheers > 0 && v.sideShout >= 0 && g_selectionCheerServices.playSound) g_selectionCheerServices.playSound(v.sideShout, volume2);
  // 6. One group shout and one type shout per unit type, in selection order.
  for (uint32_t i = 0; i < n; ++i) {
    if (!units[i]->streak.counting) continue;
    const int32_t type = units[i]->GetTypeId();
    int32_t count = 0;
    for (uint32_t j = i; j < n; ++j)
      if (units[j]->streak.counting && units[j]->GetTypeId() == type) {
        ++count;
        // Clearing the mark makes each type shout once: for types A, B, A the first pass counts
        // two of A, the second one of B, and the third unit is skipped. Earlier units need no
        // second look, so j starts at i.
        units[j]->streak.counting = 0;
      }
    // Both delays are drawn here rather than inside the shout methods, so the generator advances
    // equally whether or not a sound is installed or chosen.
    const uint32_t groupDelay = Delay(v);
    PlayGroupShout(type, count, volume1, groupDelay);
    const uint32_t typeDelay = Delay(v);
    PlayTypeShout(type, count, volume2, typeDelay);
  }
}
