#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class GhostBuilding;
class SceneObject;
class Unit;
struct Z_Quaternion;
struct Z_Vector;

// Owns the 500 placement ghosts (handle kind 7): the local player's
// construction ghosts and the site ghosts shown while he places a building
// that needs a site. The tick moves each ghost through ordered, waiting,
// fading and finished; the frame draws the visible ones after the buildings,
// a normal pass and then a flash pass, nearest first.
//
// View code only: every machine makes only its local player's ghosts.
class GhostBuildingManager {
 public:
  static constexpr uint32_t kPoolSize = 500;

  static bool Init();
  static void Shutdown();
  static bool IsInitialised();
  // Level set-up and unload: every ghost back to the pool, handles fresh.
  static void LevelReset();

  // None for a type outside 0..40 or without a record, or a full pool.
  static GhostBuilding* CreateGhost(int32_t type, int32_t player, const Z_Vector& at, const Z_Quaternion& rotation,
                                    bool site);
  static void RemoveGhost(GhostBuilding* ghost);
  // Every ghost of the type and player at the point (within 1e-8 in each
  // coordinate) starts fading.
  static void FadeGhostsAt(const Z_Vector& at, int32_t type, int32_t player);
  // Site ghosts compare x and y with the site object's position within 1e-8.
  static GhostBuilding* FindSiteGhostAt(const SceneObject& site);
  static void RemoveSiteGhostsAt(const SceneObject& site);
  static void RemoveSiteGhosts();
  static GhostBuilding* PickGhost(const Z_Vector& origin, const Z_Vector& direction);
  // Saved games: null for an index outside the pool or in use.
  static GhostBuilding* TakeGhost(uint32_t index);
  // A saved game's continuity: the active and free slots in list order (the
  // next ghost takes the free head), a slot's handle word, and the stored
  // orders put back (false, nothing changed, unless they hold the lists'
  // slots exactly).
  static uint32_t ActiveSlotOrder(uint32_t* out, uint32_t capacity);
  static uint32_t FreeSlotOrder(uint32_t* out, uint32_t capacity);
  static uint32_t SlotHandleWord(uint32_t slot);
  static bool RestoreSlotOrders(const uint32_t* active, uint32_t activeCount, const uint32_t* free,
                                const uint32_t* words, uint32_t freeCount);
  static GhostBuilding* Get(ObjectHandle ghost);
  // The pool's ghost with the index (in use or not); null outside 0..499.
  static GhostBuilding* Slot(uint32_t index);

  // Whether some unit of the player that can build still holds the order
  // for the type at the point (for type 1 also a war-post order).
  static bool IsOrderedAt(int32_t player, int32_t type, const Z_Vector& at);

  // ---- tick and frame ----
  static void Update(uint32_t now);
  static void FrameUpdate(uint32_t now);
  static void BuildDrawLists();
  static void DrawNormal(uint32_t now);
  static void DrawFlash(uint32_t now);
  static void MarkVisible(const GhostBuilding& ghost);
  static bool IsMarkedVisible(const GhostBuilding& ghost);
  static void ClearVisibleMarks();

  // ---- read-outs ----
  static uint32_t ActiveCount();
  static uint32_t NormalCount();
  static uint32_t FlashCount();
  static GhostBuilding* NormalAt(uint32_t i);
  static uint32_t DrawnCount();
};
