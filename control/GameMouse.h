#pragma once
#include <cstdint>

#include "control/CursorSet.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

struct Z_Quaternion;

// The battle's world cursor: mouse positions and button events become picks,
// hover, drag-rectangle and click selections, edge and middle-button
// scrolling and the cursor drawn at the pointer. The selection lives in the
// SelectionManager; the cursors in the CursorSet the mouse owns. The
// interface controller forwards the pointer and the buttons that are not
// over one of its windows and calls Update once per battle frame; what the
// mouse needs of units, buildings, objects, the terrain and the profile comes
// through services the shell installs. Main thread only.
//
// Click modes and building placement: the mode number (0 none; 2 and 3 the
// two targeting modes that a move command ends) and a placement stand-in
// (the flag set while the local player places a building and the type being
// placed). Entering placement shows the territory circles and puts site
// ghosts on the free sites of a building that needs one; leaving it takes
// them away. A construct command the local player issued leaves a flashing
// ghost on its spot. The context commands of a right click, the command
// cursors and placement by mouse fill in at the seams below.
class GameMouse {
 public:
  // ---- picking ----
  struct Ray {
    Z_Vector origin{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Vector direction{0.0f, 0.0f, 1.0f, 0.0f};  // unit length
    float length = 0.0f;                         // as far as the camera draws
  };
  struct Rect {
    float left = 0, top = 0, right = 0, bottom = 0;  // pixels
  };
  struct Services {
    // The terrain point the ray hits; false when it misses.
    bool (*groundPoint)(const Ray& ray, Z_Vector& out) = nullptr;
    bool (*overWalkableSurface)(const Ray& ray) = nullptr;  // false
    // The first unit the ray hits (skipping dead and dying ones when asked).
    ObjectHandle (*pickUnit)(const Ray& ray, bool skipDead) = nullptr;
    // The first live building, and object, the local player sees that the
    // ray hits (an object only when its type is selectable).
    ObjectHandle (*pickBuilding)(const Ray& ray) = nullptr;
    ObjectHandle (*pickObject)(const Ray& ray) = nullptr;
    // The last such building, and object, inside a screen rectangle.
    ObjectHandle (*lastBuildingInRect)(const Rect& rect) = nullptr;
    ObjectHandle (*lastObjectInRect)(const Rect& rect) = nullptr;
    // The first placement ghost the ray hits.
    ObjectHandle (*pickGhost)(const Ray& ray) = nullptr;
    // The first shown building visual the ray hits: its building (none for a
    // remembered look whose building is gone).
    ObjectHandle (*pickBuildingVisual)(const Ray& ray) = nullptr;
    // The first shown object visual the ray hits: its object (none when the
    // object is gone).
    ObjectHandle (*pickObjectVisual)(const Ray& ray) = nullptr;
    // The walkable-surface point nearest the ray's origin; false when the ray
    // meets no surface.
    bool (*surfacePoint)(const Ray& ray, Z_Vector& out) = nullptr;
    // The terrain's height at (x, y) (the ground hit's own height without it).
    float (*terrainHeight)(float x, float y) = nullptr;
    // The path finder's answers for a command point: reachable by the unit
    // with its path record, from the building with the default walker's
    // record, and passable for walkers.
    bool (*reachableByUnit)(ObjectHandle unit, const Z_Vector& point) = nullptr;
    bool (*reachableFromBuilding)(ObjectHandle building, const Z_Vector& point) = nullptr;
    bool (*pointPassable)(const Z_Vector& point) = nullptr;
    // The unit manager's hover under the ray and in a rectangle (the hovered
    // list of the selection manager follows), and the hover cleared.
    void (*hoverUnitsAtRay)(const Ray& ray) = nullptr;
    void (*hoverUnitsInRect)(const Rect& rect) = nullptr;
    void (*hoverBuildingsInRect)(const Rect& rect) = nullptr;
    void (*clearUnitHover)() = nullptr;
    // The unit manager's selections: a click, a same-kind pick, a rectangle.
    void (*clickSelectUnits)(const Ray& ray) = nullptr;
    void (*selectSameKind)(const Ray& ray) = nullptr;
    void (*boxSelectUnits)(const Rect& rect) = nullptr;
    // Selection speech (event 4) of the unit's type.
    void (*selectionSpeech)(ObjectHandle unit) = nullptr;
    int32_t (*unitOwner)(ObjectHandle unit) = nullptr;  // -1
    int32_t (*localPlayer)() = nullptr;                 // 0
    // The profile's alternative button layout (false).
    bool (*alternateButtons)() = nullptr;
    // The water splashes under the cursor (force: a new half-unit cell).
    void (*splashWater)(const Z_Vector& at, float size, float strength, bool force) = nullptr;
    // The HUD's armed global spell (false) and its disarming.
    bool (*globalSpellArmed)() = nullptr;
    void (*disarmGlobalSpell)() = nullptr;
    // Whether a pixel lies over an interface window (the UI's screens
    // without it).
    bool (*overInterface)(int32_t x, int32_t y) = nullptr;
    // The system tick count in ms that times double clicks (the platform's).
    uint32_t (*tickCount)() = nullptr;
    // The back buffer's size (the rasterizer's screen size without it).
    void (*screenSize)(int& width, int& height) = nullptr;
  };
  static Services services;

  // The ray from the eye through pixel (x, y) of the current viewport;
  // false for an empty viewport.
  static bool GetRayAt(int32_t x, int32_t y, Ray& out);
  static bool GetCursorRay(Ray& out);
  // The terrain point under the pointer; false (and the zero point) on a miss.
  static bool GetGroundPointAt(int32_t x, int32_t y, Z_Vector& out);
  static ObjectHandle PickUnit(bool skipDead);
  // The picks under the pointer; none without a pointer, a ray or a hit.
  static ObjectHandle PickBuildingVisual();
  static ObjectHandle PickGhost();
  static ObjectHandle PickObject();
  static ObjectHandle PickObjectVisual();
  static bool IsOverWalkableSurface();
  // Where a command aimed along the ray goes: the nearest walkable-surface
  // point when the ray meets a surface, else the terrain point at the
  // terrain's height. False (and the zero point) when it meets neither.
  static bool CommandPointOnRay(const Ray& ray, Z_Vector& out);
  static bool CommandPoint(Z_Vector& out);
  // Whether the unit (the building's walkers) can walk to the command point,
  // and whether walkers may stand there; false on a missed pick.
  static bool IsReachableByUnit(ObjectHandle unit);
  static bool IsReachableFromBuilding(ObjectHandle building);
  static bool IsCursorPointPassable();

  // ---- lifecycle ----
  // Battle load: the drag threshold from the viewport, the cursor set loaded
  // (false when it cannot be), the state reset and the mouse ready.
  static bool Init();
  static void ResetState();
  static void Shutdown();
  static bool IsReady() { return ready; }

  // ---- per frame ----
  static void Update(uint32_t now);
  // Unless the script camera is active.
  static void DrawCursor();
  static void Enable();
  static void Disable();
  static bool IsDisabled() { return disabled; }

  // ---- pointer and buttons (pixels of the back buffer) ----
  static void MouseMoved(int32_t x, int32_t y);
  static void OnLeftButtonDown(int32_t x, int32_t y);
  static void OnLeftButtonUp(int32_t x, int32_t y, uint32_t modifiers);
  static void OnMiddleButtonDown(int32_t x, int32_t y);
  static void OnMiddleButtonUp(int32_t x, int32_t y);
  static void OnRightButtonDown(int32_t x, int32_t y);
  static void OnRightButtonUp(int32_t x, int32_t y, uint32_t modifiers);
  // One entry for an interface that routes every button: button 0 left,
  // 1 middle, 2 right; down or up; overInterface: the press lies on one of
  // the interface's windows and does not reach the world (a release always
  // does, for a press that did).
  static void OnButton(int32_t button, bool down, int32_t x, int32_t y, uint32_t modifiers, bool overInterface);
  static void LeftButton(bool down, int32_t x, int32_t y, uint32_t modifiers, bool overInterface) {
    OnButton(0, down, x, y, modifiers, overInterface);
  }
  static bool MousePosition(int32_t& x, int32_t& y);  // false before the first message

  // ---- state the camera, the HUD and the tests read ----
  static bool IsFreeForEdgeScroll();
  static bool IsDragging() { return dragging; }
  static bool IsMiddleDragging() { return middleDragging; }
  // The drag rectangle (valid while dragging).
  static Rect DragRect();
  static int32_t DragThreshold() { return dragThreshold; }
  static CursorSet& Cursors();
  // The last double-click test's answer (the release just handled).
  static bool LastReleaseWasDouble() { return lastDouble; }

  // The edge row the pointer is on: the cursor shape (0 none) and the four
  // camera edge flags. Pure, for the frame and the tests.
  struct EdgeScroll {
    int32_t shape = 0;
    bool forward = false, back = false, left = false, right = false;
  };
  static EdgeScroll EdgeAt(int32_t x, int32_t y, int32_t width, int32_t height);
  // Two releases of one button make a double click: at most 350 ms apart and
  // within 0.015 of each other in normalised position.
  static bool IsDoubleClick(uint32_t previousTime, float px, float py, uint32_t time, float x, float y);

  // ---- clicks ----
  static void SelectAtCursor();
  static void SelectSameTypeAtCursor();
  static void FinishDragSelection();

  // ---- modes ----
  static int32_t Mode() { return mode; }
  // Ends building placement first.
  static void SetMode(int32_t m);
  // Mode 0, cursor shape 0, the key actions' two latched modifiers cleared.
  static void ResetMode();
  // Mode 9: the target of the battle gear the checker stands for (opaque
  // here; the gear's code reads it back).
  static void BeginAbilityTargeting(const void* checker);
  // Only in mode 9; the gear's pending target cleared through the hook.
  static void CancelAbilityTargeting();
  static const void* TargetChecker() { return targetChecker; }
  // Mode 12: the target of a global spell.
  static void BeginSpellTargeting(int32_t spell);
  static void CancelSpellTargeting();
  static int32_t SpellType() { return spellType; }
  // What leaving a mode asks of the key actions and the battle gear.
  static void (*clearCommandLatches)();
  static void (*clearGearPendingTarget)();

  // ---- placement stand-in ----
  struct PlacementHooks {
    void (*showTerritoryCircles)(bool show) = nullptr;
    // Site ghosts of the type on every free site object of siteObjectType,
    // turned like the building being placed.
    void (*placeSiteGhosts)(int32_t type, int32_t siteObjectType, const Z_Quaternion& rotation) = nullptr;
    void (*removeSiteGhosts)() = nullptr;
    // The local player's construct command for the type at the spot went out.
    void (*constructionOrdered)(int32_t type, const Z_Vector& at, const Z_Quaternion& rotation) = nullptr;
    // The placement test a construct command passes before it is sent: may
    // move the pose to the nearest acceptable one; false refuses it.
    bool (*testPlacement)(int32_t type, Z_Vector& at, float& angle, const Z_Vector& from) = nullptr;
  };
  static PlacementHooks placementHooks;

  // siteObjectType -1: the type stands anywhere.
  static void BeginPlacement(int32_t type, int32_t siteObjectType, const Z_Quaternion& rotation);
  static void EndPlacement();
  static void CancelBuildingPlacement() { EndPlacement(); }
  static bool IsPlacing() { return placing != 0; }
  static int32_t PlacementType() { return placementType; }
  // A placement that succeeded: the command is the caller's; the ghost and
  // the end of the mode are the cursor's.
  static void PlacementCommanded(const Z_Vector& at, const Z_Quaternion& rotation);
  // Before the command: whether the building being placed may stand at the
  // spot (heading in radians), moved there when the test moves it; false
  // outside the mode or without a test.
  static bool TestPlacement(Z_Vector& at, float& angle, const Z_Vector& from);

  // The ground point under the pointer as the last frame found it (the aimed
  // gear's range indicator and the spells follow it); false on a miss.
  static bool GroundPoint(Z_Vector& out);
  static void SetGroundPoint(const Z_Vector& at);
  static void ClearGroundPoint();
  // The first living unit under the pointer in the last frame (kNone).
  static ObjectHandle LiveUnitUnderCursor() { return liveUnitUnderCursor; }

  static int32_t mode;
  static uint8_t placing;
  static int32_t placementType;

 private:
  static void LeftClickDefault(bool isDouble, uint32_t modifiers, bool overInterface);
  static void LeftClickAlternative(bool isDouble, uint32_t modifiers, bool overInterface);
  static void RightClickDefault();
  static void RightClickAlternative(bool overInterface);
  static bool UpdateEdgeScroll();
  static void UpdateDragRectangle();
  static void RunPendingClicks();

  static bool ready, disabled, dragging, middleDragging, lastDouble;
  static const void* targetChecker;
  static int32_t spellType;
  static int32_t dragThreshold;
  static ObjectHandle liveUnitUnderCursor;
};
