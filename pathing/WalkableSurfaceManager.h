#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

class SurfaceTriangle;
class WalkableSurfaceSet;
struct SurfaceReach;
struct Z_LineSegment;

// Every walkable surface of the battle, in an active and an inactive list
// (each in the order sets joined it), with the queries that look over all of
// them: the surface under a point, ray picks and surface heights. Sets are
// made while the map's objects load and freed with the level. The lists stand
// in for the world's index of objects with walkable surfaces: a set's
// footprint is its planar bounds.
class WalkableSurfaceManager {
 public:
  // A new empty set, active, with the next id (1, 2, ...); Build it next.
  static WalkableSurfaceSet* CreateSet();
  // Removes a set that failed to build (before any connection set names it).
  static void DiscardSet(WalkableSurfaceSet* set);
  // Frees every set; ids start again at 1.
  static void Reset();

  // Searches the active list, then the inactive one.
  static WalkableSurfaceSet* FindById(uint32_t id);
  // Moves the set to the end of the other list when its state changes; a
  // deactivation drops the units standing on it. False for an unknown id.
  static bool SetActive(uint32_t id, bool active);
  // One connection set (category 0, value 0) per set of both lists, active
  // ones first. Answers how many were made.
  static uint32_t CreateConnectionSets();

  static const std::vector<WalkableSurfaceSet*>& ActiveSets();
  static const std::vector<WalkableSurfaceSet*>& InactiveSets();
  static uint32_t SetCount();

  // The active set whose triangle under (x, y) has its plane nearest z,
  // strictly below the tolerance; the triangle goes out. With a nonzero mask
  // the triangle must accept it.
  static WalkableSurfaceSet* FindWalkableObjectAt(const Z_Vector& point, float tolerance, SurfaceTriangle*& triangle,
                                                  int32_t mask);
  static WalkableSurfaceSet* FindWalkableObjectAtHeight(float x, float y, float height, SurfaceTriangle*& triangle,
                                                        int32_t mask);
  // The ray from (x, y, -100) straight up: the active set whose lowest hit
  // lies highest above -100 (the point's own height is not used).
  static WalkableSurfaceSet* PickWalkableSurface(const Z_Vector& point, Z_Vector& hit);
  // Over the active sets: the hit nearest the ray's origin (squared distance
  // below 1000000); out written only when a set wins.
  static WalkableSurfaceSet* PickSurfacePoint(const Z_LineSegment& ray, Z_Vector& out, int32_t mask);

  static float GetWalkableObjectHeightAt(const Z_Vector& point, const SurfaceTriangle& triangle);
  // Without a triangle, the set's highest triangle under (x, y); with none
  // there either, the fallback (callers ask at points above their surface).
  static float GetWalkableSurfaceHeight(const SurfaceTriangle* triangle, const WalkableSurfaceSet& set, float x,
                                        float y, int32_t mask, float fallback = 0.0f);

  // Installs the surface finder of the placement and passability tests, with
  // the reach of the active sets.
  static void InstallPathingHooks();
  // The planar box of every active set's footprint (nothing without one):
  // the surface queries answer "none" outside it at once. Every change of
  // the active list refreshes it, and so does every build of a set.
  static void RefreshReach();
  static const SurfaceReach& Reach();
};
