#pragma once
#include <cstdint>
#include <memory>

#include "scene/ObjectHandle.h"

class Building;
class VisualBuilding;
class Z_ModelInstance;
struct Z_Quaternion;
struct Z_Vector;

using HZMATERIAL = uint32_t;
using HZTEXTURE = uint32_t;

// Owns the 500 building visuals (handle kind 4), one per building on the
// local machine, and the shared presentation of buildings: the gather-point
// models, the selection markers, the ground decals' shared material, the
// health bars and the territory circles shown while a building is placed.
// Every frame it updates the visuals, sorts the visible ones into an opaque
// array (nearest first), a translucent and a flash list, and draws them.
//
// View code only: nothing here feeds the simulation.
class VisualBuildingManager {
 public:
  static constexpr uint32_t kPoolSize = 500;
  static constexpr int32_t kGatherModelA = 334;  // side 1
  static constexpr int32_t kGatherModelB = 333;  // side 2

  static bool Init();
  static void Shutdown();
  static bool IsInitialised();
  // Level set-up and unload: every visual back to the pool with a fresh
  // handle, the marks cleared, the gather and marker models released.
  static void LevelReset();
  // After device set-up and at level load.
  static void CreateRenderStates();
  // Battle load: the gather models (fatal when one cannot be made) and the
  // sides' selection markers.
  static void InitGatherModels(uint32_t now);
  static void InitSelectionMarkers(uint32_t now);

  // The ground decals' shared material and texture (the loader makes them
  // with the placed things; the manager does not own them).
  static void SetOverlay(HZMATERIAL material, HZTEXTURE texture);
  static HZMATERIAL OverlayMaterial();
  static HZTEXTURE OverlayTexture();

  // ---- visuals and their buildings ----
  // Null when the manager is not set up or the pool is empty (the building
  // is then not drawn).
  static VisualBuilding* CreateForBuilding(Building& building);
  static void RemoveVisual(VisualBuilding* visual);
  // The building is being removed: a shown visual the local player does not
  // see now stays as a remembered building; one he sees goes at once;
  // otherwise it stays unlinked and unshown.
  static void BuildingRemoved(Building& building);
  // The building took another type and/or owner: an unseen visual keeps the
  // old owner until it is seen.
  static void BuildingMorphed(Building& building, int32_t oldOwner);
  // Null for another kind, a free visual or none.
  static VisualBuilding* Get(ObjectHandle visual);
  // Saved games: null for a slot outside the pool or in use.
  static VisualBuilding* TakeVisual(uint32_t index);
  // A saved game's continuity: the active and free slots in list order (the
  // next visual takes the free head), a slot's handle word, and the stored
  // orders put back (false, nothing changed, unless they hold the lists'
  // slots exactly).
  static uint32_t ActiveSlotOrder(uint32_t* out, uint32_t capacity);
  static uint32_t FreeSlotOrder(uint32_t* out, uint32_t capacity);
  static uint32_t SlotHandleWord(uint32_t slot);
  static bool RestoreSlotOrders(const uint32_t* active, uint32_t activeCount, const uint32_t* free,
                                const uint32_t* words, uint32_t freeCount);
  static VisualBuilding* Slot(uint32_t index);

  static void ShowTerritoryCircles(bool show);
  static bool TerritoryCirclesShown();
  static void HideUnseen();
  // The model detail setting: every visual's model switches, and visuals
  // made later start at it.
  static void SetDetailLevel(int32_t level, uint32_t now);
  static int32_t DetailLevel();
  // The first visible, shown visual not destroyed whose pick box the ray hits.
  static VisualBuilding* PickVisual(const Z_Vector& origin, const Z_Vector& direction);
  // The nearest live building's visual or remembered visual of the type;
  // null for a type outside 0..40 or without a record, or none within reach.
  static VisualBuilding* FindNearestKnownOfType(const Z_Vector& at, float maxDistance, int32_t type, bool includeDead);
  static bool IsRemembered(const VisualBuilding& visual);
  // Saved games: the visual joins the remembered ones (once).
  static void Remember(VisualBuilding* visual);

  // ---- the frame ----
  static void UpdateAll(uint32_t now);
  static void BuildDrawLists();
  static void DrawOpaque();
  static void DrawTranslucent();
  static void DrawFlash();
  static void DrawHealthBars();
  static void DrawSelectionMarkers(uint32_t now);
  static void ClearVisibleMarks();
  static void MarkVisible(const VisualBuilding& visual);
  static bool IsMarkedVisible(const VisualBuilding& visual);

  // The four markers about a footprint of half size e: positions (z left to
  // the caller) and headings, the first turned by -45 degrees.
  static void MarkerPlacements(const Z_Vector& centre, const Z_Quaternion& rotation, float e, Z_Vector positions[4],
                               Z_Quaternion rotations[4]);

  // Where the selected building's gather flags stand: one at each rally
  // point, a unit's raised by twice its centre height; points whose unit is
  // gone give none. Answers the count written (at most four).
  static uint32_t GatherFlagPoints(const Building& building, Z_Vector out[4]);

  // ---- read-outs (tests, the bench) ----
  static uint32_t ActiveCount();
  static uint32_t OpaqueCount();
  static VisualBuilding* OpaqueAt(uint32_t i);
  static uint32_t TranslucentCount();
  static uint32_t FlashCount();
  // What the last passes drew.
  static uint32_t DrawnCount();
  static Z_ModelInstance* GatherModel(int32_t side);
  static Z_ModelInstance* MarkerModel(int32_t side, bool selected);
};
