#pragma once
#include <cstdint>

// What the ground markers read of the battle: the live units with the fields
// a marker needs, the ground heights and the local player's alliances. The
// interface links no world folder, so the game installs a source at start-up.
class GroundMarkerUnitSource {
 public:
  struct Unit {
    // 0..1, raised while the unit is selected or highlighted.
    float selectionIntensity = 0.0f;
    // False when the unit's type has no record: such a unit gets no marker.
    bool hasTypeRecord = false;
    // From the type record: -1 for the types that get markers, the marker
    // kind (1 picks the first pair of animations) and the large-marker flag.
    int32_t linkedTypeIndex = -1;
    int32_t markerKind = 0;
    bool largeMarker = false;
    bool hidden = false;
    bool revealedToLocalPlayer = false;
    int32_t owner = -1;
    // The drawn position; on a walkable surface the surface gives the height.
    // These four lie as a GroundPoint's fields: the markers copy them at once.
    float x = 0.0f, y = 0.0f;
    bool onWalkableSurface = false;
    uint32_t walkableSurface = 0xFFFFFFFFu;
    // The unit's x scale times its type's selection radius.
    float markerRadius = 0.0f;
  };
  // Where a marker stands: the ground height under it comes from the
  // walkable surface when it is on one, else from the terrain.
  struct GroundPoint {
    float x, y;
    bool onWalkableSurface;
    uint32_t walkableSurface;
  };
  // A run of live units: the markers read a whole run per call rather than
  // a call per unit, which cost more than the marker itself.
  using Visit = void (*)(const Unit* units, uint32_t count, void* context);

  virtual ~GroundMarkerUnitSource() = default;
  // Every live unit, in the unit manager's list order, in runs of any length.
  virtual void ForEachLiveUnit(Visit visit, void* context) = 0;
  // The ground height under each of count points, into heights[0..count-1].
  virtual void GroundHeights(const GroundPoint* points, uint32_t count, float* heights) = 0;
  virtual int32_t LocalPlayer() = 0;
  virtual bool AreAllied(int32_t a, int32_t b) = 0;
  virtual bool AreEnemies(int32_t a, int32_t b) = 0;
};
