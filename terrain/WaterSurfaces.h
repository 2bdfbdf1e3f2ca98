#pragma once
// The pool of the world's water surfaces (100 of them), the two callbacks the
// world installs (water depth under a point, level factor), and the global
// switch of the ripple simulation.
#include <cstdint>

#include "foundation/Z_List.h"

class WaterSurface;
struct Z_LineSegment;
struct Z_Vector;

class WaterSurfaces {
 public:
  static constexpr uint32_t kCapacity = 100;
  enum ArchiveSlot : uint32_t { kTextures, kEffects, kUvas, kArchiveCount };
  using DepthCallback = float (*)(float x, float y);
  using LevelFactorCallback = float (*)();
  using Entry = Z_List<WaterSurface>::Node*;

  // Shutdown, then every surface on the free list; keeps the archives and the
  // callbacks (either may be null). Always true.
  static bool Init(const uint32_t archives[kArchiveCount], DepthCallback depth, LevelFactorCallback levelFactor);
  // Frees every active surface, empties both lists, forgets the callbacks and
  // allows ripples again.
  static void Shutdown();
  // The first free surface, now active; null when the pool is exhausted.
  static Entry Acquire();
  static WaterSurface* Get(Entry entry);
  // Frees the surface of an active entry and returns it to the free list.
  static void Release(Entry entry);
  // Rebuilds the visible patches of every active surface.
  static void UpdateAll();

  // The first hit among the active surfaces, in list order.
  static bool IntersectRay(const Z_Vector& origin, const Z_Vector& direction, Z_Vector& outPoint, Z_Vector* outNormal);
  static bool IntersectSegment(const Z_LineSegment& segment, Z_Vector& outPoint, Z_Vector* outNormal);
  static bool IntersectSphere(const Z_Vector& centre, float radius, Z_Vector& outPoint, Z_Vector* outNormal);

  // Nothing when unchanged; otherwise zeroes the ripples of every active surface.
  static void SetRipplesAllowed(bool allowed);
  static bool RipplesAllowed();

  static float DepthAt(float x, float y);
  // The installed depth callback (null: depth 0), for loops that ask it often.
  static DepthCallback DepthFunction();
  static float LevelFactor();
  static uint32_t Archive(ArchiveSlot slot);
  static uint32_t ActiveCount();
  static uint32_t FreeCount();
};
