/*
 * Keeps two fixed tables in step: entries that tie an object's handle to a marker index, and
 * markers that count their entries. Add raises a marker's count and Remove lowers it, so a count
 * of 0 means that the marker is free for a new place.
 */
#include "hud/FireAlerts.h"

namespace {

struct Entry {
  uint32_t handle = 0;
  int marker = -1;  // -1: entry unused
};

FireAlerts::Marker gMarkers[FireAlerts::kMaxMarkers];
Entry gEntries[FireAlerts::kMaxObjects];

Entry* Find(uint32_t handle) {
  for (Entry& e : gEntries)
    if (e.marker != -1 && e.handle == handle) return &e;
  return nullptr;
}

}  // namespace

bool FireAlerts::Add(uint32_t handle, const Z_Vector& position) {
  if (Find(handle)) return false;
  Entry* slot = nullptr;
  for (Entry& e : gEntries)
    if (e.marker == -1) {
      slot = &e;
      break;
    }
  if (!slot) return false;
  int marker = -1, freeMarker = -1;
  for (int i = 0; i < kMaxMarkers; ++i) {
    if (gMarkers[i].objects == 0) {
      if (freeMarker == -1) freeMarker = i;
    } else if (marker == -1) {
      const float dx = gMarkers[i].position.x - position.x, dy = gMarkers[i].position.y - position.y,
                  dz = gMarkers[i].position.z - position.z;
      // The lowest-numbered marker in reach wins, not the nearest. A marker stays where its first
      // object stood: with objects at x = 0, 8 and 16, the second joins the first, the third opens
      // a new marker.
      if (dx * dx + dy * dy + dz * dz <= kJoinDistance * kJoinDistance) marker = i;
    }
  }
  if (marker == -1) {
    if (freeMarker == -1) return false;
    marker = freeMarker;
    gMarkers[marker].position = Z_Vector{position.x, position.y, position.z, 1.0f};
  }
  ++gMarkers[marker].objects;
  slot->handle = handle;
  slot->marker = marker;
  return true;
}

void FireAlerts::Remove(uint32_t handle) {
  Entry* e = Find(handle);
  if (!e) return;
  --gMarkers[e->marker].objects;
  e->marker = -1;
}

void FireAlerts::Clear() {
  for (Marker& m : gMarkers) m = Marker{};
  for (Entry& e : gEntries) e = Entry{};
}

bool FireAlerts::Contains(uint32_t handle) { return Find(handle) != nullptr; }

int FireAlerts::MarkerCount() {
  int n = 0;
  for (const Marker& m : gMarkers) n += m.objects != 0;
  return n;
}

// Indexes the whole table, unused markers included, so callers must check objects; an index out of
// range gives marker 0.
const FireAlerts::Marker& FireAlerts::MarkerAt(int i) { return gMarkers[i < 0 || i >= kMaxMarkers ? 0 : i]; }
