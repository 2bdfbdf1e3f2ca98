#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class SceneObject;
class Unit;

// Which object indexes a placement test consults.
struct PlacementFlags {
  static constexpr uint32_t kBuildings = 0x01;
  static constexpr uint32_t kUnits = 0x02;
  static constexpr uint32_t kObjects = 0x04;       // the four world-object indexes
  static constexpr uint32_t kFirstMarkers = 0x08;  // units' movement-goal markers
  static constexpr uint32_t kSecondMarkers = 0x10; // units' attack-spot markers
  static constexpr uint32_t kThirdMarkers = 0x20;  // units' work-spot markers
};

// The spot the last successful free-position search found, and the walkable
// surface under it when it lies on one; cleared by every search.
struct FreePositionResult {
  Z_Vector point{0, 0, 0, 1};
  const void* surfaceSet = nullptr;
  int32_t surfaceId = -1;
};

// Whether an object of a given radius may stand at a point, and the search
// of circles about a centre for the nearest such point. The query is module
// state (one test at a time, main thread only).
class PlacementSearch {
 public:
  using AcceptCallback = bool (*)(const Z_Vector& candidate);

  // Inside the map, on passable ground or on a walkable surface within 1.0,
  // clear of buildings, and no object of the flagged indexes closer than the
  // radius plus its own (mover and other object ignored). With the marker
  // flag, units marked placement-exempt are ignored and the first markers count.
  static bool IsPlacementPositionFree(const Z_Vector& point, float radius, int32_t mask, uint32_t flags,
                                      const Unit* mover, const SceneObject* other, bool markerFlag);

  // Tries circles about the centre, from the minimum radius outwards (or the
  // maximum inwards), each candidate alternating about the direction of the
  // mover; the first accepted candidate is written to out and to Result().
  // A failed search leaves its last candidate in out. A radius that is not
  // a positive number fails at once.
  static bool FindFreePositionInCircles(const Z_Vector& centre, float radius, Z_Vector& out, float minRadius,
                                        float maxRadius, bool inward, int32_t mask, const Unit* mover,
                                        const SceneObject* other, uint32_t flags, bool checkDistance,
                                        bool markerFlag, AcceptCallback accept, bool reachability);
  // The same where each candidate must also lie within maxDistance of near:
  // 3-D with the check-distance flag, planar without.
  static bool FindFreePositionInCirclesNear(const Z_Vector& centre, float radius, Z_Vector& out, float minRadius,
                                            float maxRadius, bool inward, int32_t mask, const Unit* mover,
                                            const SceneObject* other, uint32_t flags, bool checkDistance,
                                            bool markerFlag, AcceptCallback accept, bool reachability,
                                            const Z_Vector& near, float maxDistance);
  // Outwards, no other object, no callback, no reachability test.
  static bool FindFreePositionInAnnulus(const Z_Vector& centre, float radius, Z_Vector& out, float minRadius,
                                        float maxRadius, int32_t mask, const Unit* mover, uint32_t flags,
                                        bool checkDistance, bool markerFlag);
  static bool FindFreePositionInAnnulusNear(const Z_Vector& centre, float radius, Z_Vector& out, float minRadius,
                                            float maxRadius, int32_t mask, const Unit* mover, uint32_t flags,
                                            bool checkDistance, bool markerFlag, const Z_Vector& near,
                                            float maxDistance);
  // Outwards from radius 0 to the maximum, no other object.
  static bool FindFreePositionNear(const Z_Vector& centre, float radius, Z_Vector& out, float maxRadius, int32_t mask,
                                   const Unit* mover, uint32_t flags, bool checkDistance, bool markerFlag,
                                   AcceptCallback accept, bool reachability);

  static const FreePositionResult& Result();
  // Candidates on a circle of radius r for objects of the given radius: the
  // first circle of a search is four times as dense as the later ones.
  // Computed in floats and capped, so no size overflows an integer.
  static int32_t CircleCandidates(float r, float radius, bool firstCircle);
  // The building test alone at a point with radius 0: the handle of the
  // building whose placement box holds it, or none.
  static ObjectHandle TestBuildingsAt(const Z_Vector& point);
};
