/*
 * Collects the battle's warnings in fixed tables and passes them on to sound, narration, hints and
 * minimap through the installed services. A new alert is first tested against what is already
 * known, then starts a ping, enters the recent places and the flashes, and speaks if its throttle
 * allows. Update later expires or releases the entries, and its time must come from the same clock
 * as Now, since starts are stamped with that. Free slots are marked by a cleared active flag, a
 * count of 0 or a kind of -1, depending on the table.
 */
#include "hud/HudAlerts.h"

#include <cfloat>

HudAlerts::Services HudAlerts::services;

namespace {

constexpr uint32_t kFlashGrowMs = 750;
// Text id of message kind 1; kinds 1 to 5 use 1098 to 1102.
constexpr int32_t kQuickMessageText = 1098;

// Left squared to avoid a root, so callers compare it with a squared spacing: 400 for 20 units.
float Distance2(const HudAlerts::Point& a, const HudAlerts::Point& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Exact comparison: a script marker is removed only with the very coordinates it was added with.
bool Same(const HudAlerts::Point& a, const HudAlerts::Point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Whether at least an interval of game time passed since a stamp.
bool Due(uint32_t now, uint32_t last, int32_t which) {
  const uint32_t interval = HudAlerts::services.intervalMs ? HudAlerts::services.intervalMs(which) : 0;
  // The unsigned difference stays right when the clock wraps. After a Reset the stamps are 0, so
  // the first interval counts from clock time 0.
  return now - last >= interval;
}

int32_t Narration(int32_t side, int32_t which) {
  return HudAlerts::services.narration ? HudAlerts::services.narration(side, which) : -1;
}

}  // namespace

HudAlerts& HudAlerts::Global() {
  static HudAlerts alerts;
  return alerts;
}

uint32_t HudAlerts::Now() const { return services.clock ? services.clock() : 0; }

// Without the service every point counts as on the minimap, so alerts keep their flash and recent
// place.
bool HudAlerts::OnMinimap(const Point& at) const { return !services.onMinimap || services.onMinimap(at.x, at.y); }

// Also rewinds the jump positions. The services are static and stay installed.
void HudAlerts::Reset() { *this = HudAlerts{}; }

void HudAlerts::StartPing(Ping& ping, const Point& at, int32_t kind) {
  ping.at = at;
  ping.start = Now();
  // The ping starts visible and first flips half a second later.
  ping.nextToggle = ping.start + kBlinkInterval;
  ping.kind = kind;
  ping.active = 1;
  ping.visible = 1;
}

void HudAlerts::AddAttackAlert(const Point& at, int32_t kind) {
  if (services.hudUnavailable && services.hudUnavailable()) return;
  if (services.localPlayerOut && services.localPlayerOut()) return;
  const float spacing2 = kAlertSpacing * kAlertSpacing;
  // A near alert ends the whole call, so a continuing fight in one place brings no new sound or
  // narration either. The kind plays no part in this.
  for (const Ping& a : attackAlerts)
    if (a.active && Distance2(a.at, at) < spacing2) return;
  // Where the camera looks the player sees the fight already.
  float cx = 0.0f, cy = 0.0f;
  if (services.cameraTarget && services.cameraTarget(cx, cy)) {
    // The camera target has no height, so this distance is flat, unlike the one above.
    const float dx = cx - at.x, dy = cy - at.y;
    if (dx * dx + dy * dy < spacing2) return;
  }
  Ping* slot = nullptr;
  for (Ping& a : attackAlerts)
    if (!a.active) {
      slot = &a;
      break;
    }
  if (slot) {
    StartPing(*slot, at, kind);
    // Off the minimap the ping itself stays, but it gets no recent place, flash, hint, sound or
    // narration.
    if (!OnMinimap(at)) return;
    AddRecentAlertPosition(at);
    AddMinimapFlash(6, at);
    // Indexed by alert kind: kind 1 sends event 8, and kinds 3 and 4 share event 10.
    static constexpr int32_t kHintEvents[6] = {4, 8, 7, 10, 10, 11};
    if (services.hintEvent && kind >= 0 && kind < 6) services.hintEvent(kHintEvents[kind]);
  }
  // A full table still lets the sound and the narration follow their throttle.
  if (kind < 0 || kind > 5) return;
  const uint32_t now = Now();
  if (!Due(now, lastAlertSound[kind], 0)) return;
  const int32_t side = services.localSide ? services.localSide() : 1;
  // A point in view silences only the sound; the narration still follows.
  if (services.playSound && !(services.inView && services.inView(at))) services.playSound(side == 2 ? 253 : 255);
  // Kinds 0 and 2 share a narration and kind 5 has none.
  static constexpr int32_t kNarrations[6] = {0, 1, 0, 2, 3, -1};
  const int32_t id = kNarrations[kind] < 0 ? -1 : Narration(side, kNarrations[kind]);
  if (id >= 0 && services.narrate) services.narrate(id, true);
  // Stamped even when nothing was heard, so the throttle runs per kind from the last alert that
  // passed it.
  lastAlertSound[kind] = now;
}

void HudAlerts::AddDamagedObject(uint32_t handle, const Point& at) {
  if (services.hudUnavailable && services.hudUnavailable()) return;
  // Keeps each handle in one group at most; RemoveDamagedObject stops at its first match because
  // of this.
  if (IsDamagedObject(handle)) return;
  const float spacing2 = kGroupSpacing * kGroupSpacing;
  // Measured from the thing that opened the group, and that place doesn't move. With things at x =
  // 0, 9 and 18, the second joins (81 < 100) and the third, at 324, needs a group of its own.
  for (DamageGroup& g : damageGroups)
    if (g.count > 0 && Distance2(g.ping.at, at) < spacing2) {
      // A full list keeps the group as it is.
      if (g.count < kGroupObjects) g.objects[g.count++] = handle;
      return;
    }
  // Played before a free group is sought, so a full table doesn't silence it.
  if (services.playSound && !(services.inView && services.inView(at))) {
    const int32_t side = services.localSide ? services.localSide() : 1;
    services.playSound(side == 2 ? 286 : 290);
  }
  for (DamageGroup& g : damageGroups) {
    if (g.count > 0) continue;
    StartPing(g.ping, at, 3);
    g.objects[0] = handle;
    g.count = 1;
    AddRecentAlertPosition(at);
    AddMinimapFlash(3, at);
    if (services.hintEvent) services.hintEvent(3);
    return;
  }
}

void HudAlerts::RemoveDamagedObject(uint32_t handle) {
  for (DamageGroup& g : damageGroups)
    for (int32_t i = 0; i < g.count; ++i)
      if (g.objects[i] == handle) {
        // The last handle fills the gap, so order isn't kept: A, B, C without A becomes C, B. An
        // emptied group loses its ping and is free again.
        g.objects[i] = g.objects[--g.count];
        g.objects[g.count] = 0;
        if (g.count == 0) g.ping = Ping{};
        return;
      }
}

bool HudAlerts::IsDamagedObject(uint32_t handle) const {
  for (const DamageGroup& g : damageGroups)
    for (int32_t i = 0; i < g.count; ++i)
      if (g.objects[i] == handle) return true;
  return false;
}

int32_t HudAlerts::DamageGroupCount() const {
  int32_t n = 0;
  for (const DamageGroup& g : damageGroups) n += g.count > 0;
  return n;
}

void HudAlerts::SendAllySignal(int32_t kind, float x, float y, bool send) {
  // One coordinate at the marker value is enough for both to be replaced by the mouse's point.
  if (x == FLT_MAX || y == FLT_MAX) {
    if (!services.groundPoint || !services.groundPoint(x, y)) return;
  }
  // Sent before the local checks, so a hidden HUD or a local player who is out doesn't hold back
  // the command. With send false the signal is only shown.
  if (send && services.sendSignal) services.sendSignal(kind, x, y);
  if (services.hudUnavailable && services.hudUnavailable()) return;
  if (services.localPlayerOut && services.localPlayerOut()) return;
  // This index picks the ping, the stamp, the interval and the narration: kind 6 gives 1, so
  // interval 2 and narration 5. A new signal replaces the earlier one of its kind.
  const int32_t k = kind == 6 ? 1 : 0;
  const Point at{x, y, 0.0f};
  StartPing(signals[k], at, kind);
  if (!OnMinimap(at)) return;
  AddMinimapFlash(kind, at);
  AddRecentAlertPosition(at);
  const uint32_t now = Now();
  if (!Due(now, lastSignalNarration[k], 1 + k)) return;
  const int32_t id = Narration(services.localSide ? services.localSide() : 1, 4 + k);
  if (id >= 0 && services.narrate) services.narrate(id, true);
  lastSignalNarration[k] = now;
}

void HudAlerts::ShowAllyMessage(int32_t senderSlot, int32_t messageKind) {
  if (services.localPlayerOut && services.localPlayerOut()) return;
  if (messageKind < 1 || messageKind > 5) return;
  const uint32_t now = Now();
  // The throttle covers only the spoken part; the written message below is shown each time.
  if (Due(now, lastQuickMessage, 3)) {
    const int32_t side = services.senderSide ? services.senderSide(senderSlot) : -1;
    // Message kinds 1 to 5 map to narrations 6 to 10.
    const int32_t id = side < 0 ? -1 : Narration(side, 6 + messageKind - 1);
    if (id >= 0 && services.narrate && services.chatSound && services.chatSound()) services.narrate(id, false);
    lastQuickMessage = now;
  }
  // The name and the text are joined as they are: neither is a format.
  std::u16string name, text;
  if (services.senderName) services.senderName(senderSlot, name);
  if (services.text) services.text(kQuickMessageText + messageKind - 1, text);
  if (services.hintMessage) services.hintMessage(name + u">> " + text);
}

void HudAlerts::AddRecentAlertPosition(const Point& at) {
  // Runs from the end so that no place is overwritten before it is copied; the oldest of five
  // drops out. Resetting recentIndex makes the next jump go to the newest.
  for (int32_t i = kRecentPositions - 1; i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = at;
  if (recentCount < kRecentPositions) ++recentCount;
  recentIndex = 0;
}

void HudAlerts::AddMinimapFlash(int32_t kind, const Point& at) {
  for (Flash& f : flashes)
    if (f.kind == -1) {
      f = Flash{at, kind, Now(), 0.0f};
      return;
    }
}

void HudAlerts::AddScriptMarker(const Point& at, int32_t kind) {
  // -1 marks a free slot, so a marker of that kind could not be told from an empty one.
  if (kind == -1) return;
  for (const Marker& m : scriptMarkers)
    if (m.kind == kind && Same(m.at, at)) return;
  for (Marker& m : scriptMarkers)
    if (m.kind == -1) {
      m = Marker{at, kind};
      return;
    }
}

void HudAlerts::RemoveScriptMarker(const Point& at, int32_t kind) {
  for (Marker& m : scriptMarkers)
    if (m.kind != -1 && m.kind == kind && Same(m.at, at)) {
      m = Marker{};
      return;
    }
}

void HudAlerts::AddFrameMarker(const Point& at, int32_t kind) {
  for (Marker& m : frameMarkers)
    if (m.kind == -1) {
      m = Marker{at, kind};
      return;
    }
}

void HudAlerts::ClearFrameMarkers() {
  for (Marker& m : frameMarkers) m = Marker{};
}

void HudAlerts::CollectFrameMarkers() {
  ClearFrameMarkers();
  // The battle's own markers go in first, so when the table fills up it is script markers that are
  // dropped.
  if (services.findMarkers) services.findMarkers(*this);
  for (const Marker& m : scriptMarkers)
    if (m.kind != -1) AddFrameMarker(m.at, m.kind);
}

void HudAlerts::Update(uint32_t now) {
  // A ping started at 1000 is gone from 9000 on. Damage groups have no such limit; they last until
  // their last thing leaves.
  for (Ping& a : attackAlerts)
    if (a.active && a.start + kDuration <= now) a = Ping{};
  for (Ping& s : signals)
    if (s.active && s.start + kDuration <= now) s = Ping{};
  // A thing gone or no longer damaged leaves its group; the handle names
  // nothing once its slot is reused, so it is never followed as a pointer.
  for (DamageGroup& g : damageGroups)
    for (int32_t i = g.count - 1; i >= 0; --i)
      if (services.stillDamaged && !services.stillDamaged(g.objects[i])) RemoveDamagedObject(g.objects[i]);
  for (Flash& f : flashes) {
    if (f.kind == -1) continue;
    // Full strength is reached in one update and the slot freed in the next, so the finished flash
    // can still be drawn once.
    if (f.alpha >= 1.0f) {
      f = Flash{};
      continue;
    }
    const uint32_t elapsed = now - f.start;
    // Stops at 0 instead of wrapping when an update comes late. After 250 ms, 500 are left and
    // alpha is about 0.33.
    const uint32_t left = elapsed >= kFlashGrowMs ? 0 : kFlashGrowMs - elapsed;
    f.alpha = 1.0f - float(left) / float(kFlashGrowMs);
  }
}

bool HudAlerts::AnyAttackAlert() const {
  for (const Ping& a : attackAlerts)
    if (a.active) return true;
  return false;
}

bool HudAlerts::NextRecentAlert(float& x, float& y) {
  // Wraps after the oldest place: with three entries the jumps go 0, 1, 2, 0.
  if (recentIndex >= recentCount) recentIndex = 0;
  if (recentCount == 0) return false;
  const Point& at = recent[recentIndex++];
  x = at.x;
  y = at.y;
  return true;
}

bool HudAlerts::NextAttackAlert(float& x, float& y) {
  // Starts one past the last alert visited and tries all eight slots, ending with that last one,
  // so a single active alert is found every time.
  attackIndex = (attackIndex + 1) % kAttackAlerts;
  for (int32_t n = 0; n < kAttackAlerts; ++n) {
    const int32_t i = (attackIndex + n) % kAttackAlerts;
    if (!attackAlerts[i].active) continue;
    attackIndex = i;
    x = attackAlerts[i].at.x;
    y = attackAlerts[i].at.y;
    return true;
  }
  return false;
}

bool HudAlerts::Blink(Ping& ping, uint32_t now) {
  // The signed difference works across a clock wrap. The next flip is set from now, so a late call
  // flips once only: due at 1500 and called at 1700, it is next due at 2200.
  if (int32_t(now - ping.nextToggle) >= 0) {
    ping.visible = ping.visible ? 0 : 1;
    ping.nextToggle = now + kBlinkInterval;
  }
  return ping.visible != 0;
}

float HudAlerts::PingAlpha(const Ping& ping, uint32_t now) {
  // 375 ms after the start gives 0.5; from 750 ms on it stays at 1.
  const float a = float(now - ping.start) * (1.0f / float(kFlashGrowMs));
  return a < 1.0f ? a : 1.0f;
}
