#pragma once
#include <cstdint>

class Unit;
class Z_BitArray;
struct Z_ColorFloat;
struct Z_Vector;
class Z_ModelInstance;

// A pick ray (origin, direction, length) and a screen rectangle in pixels.
struct UnitPickRay {
  float ox = 0, oy = 0, oz = 0;
  float dx = 0, dy = 0, dz = 0;
  float length = 0;
};
struct UnitScreenRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// What unit drawing and the local player's picking ask of the layers above
// the units: the fog of war and the camera, the selection manager, the
// keyboard, the renderer, the interface's bars and icons and the game
// commands. Everything here is the local player's view: nothing that reaches
// the simulation goes anywhere but through the queued commands. The shell
// installs the answers; until then, and in tests, the defaults noted beside
// each hold (full visibility, nothing selected or highlighted, no keys held,
// nothing hit or inside a rectangle, nothing drawn).
struct UnitViewServices {
  using Ray = UnitPickRay;
  using Rect = UnitScreenRect;
  // The draw passes a unit may go to.
  enum class Pass : int32_t { kNormal, kFlash, kDeferred, kOccluded };

  // ---- fog of war and camera ----
  float (*fogVisibilityAt)(float x, float y) = nullptr;  // 1
  // Whether a building or object of the camera's occluder list hides the
  // unit from the eye (false); makes see-through buildings between the eye
  // and the unit transparent this frame.
  bool (*hiddenBehindBuilding)(const Unit& unit) = nullptr;
  void (*seeThroughTowards)(const Unit& unit) = nullptr;
  void (*clearOccludedBuildings)() = nullptr;
  bool (*occlusionTest)() = nullptr;  // false

  // ---- selection manager (the local player's selection) ----
  bool (*isSelected)(const Unit& unit) = nullptr;  // false
  void (*select)(Unit& unit, bool queueCommand) = nullptr;
  void (*deselect)(Unit& unit, bool queueCommand) = nullptr;
  void (*deselectAllUnits)() = nullptr;
  void (*deselectBuilding)() = nullptr;
  void (*deselectObject)() = nullptr;
  void (*sortLists)() = nullptr;
  // The select command of a unit already in the local selection (a pick
  // that selected first and queues after; select with the command without it).
  void (*queueSelect)(Unit& unit) = nullptr;
  bool (*locked)() = nullptr;                // false
  Unit* (*firstSelected)() = nullptr;        // none
  Unit* (*nextSelected)(Unit* after) = nullptr;  // none
  uint32_t (*selectionCount)() = nullptr;     // 0
  bool (*addHighlight)(Unit& unit) = nullptr;  // false: refused
  void (*removeHighlight)(Unit& unit) = nullptr;
  void (*clearHighlights)() = nullptr;
  // The interface's selection-related flag goes down on a kind pick.
  void (*clearSelectionFlag)() = nullptr;

  // ---- keyboard: modifier bits of a key's state (0) ----
  uint32_t (*modifiers)() = nullptr;
  bool (*keyDown)(int32_t code) = nullptr;  // false

  // ---- commands and the game clock ----
  void (*selectUnitsCommand)(int32_t key, const Z_BitArray& mask) = nullptr;
  uint32_t (*tickCount)() = nullptr;  // 0
  // Whether two players are enemies (not allied); neither enemies nor allies are neutral.
  bool (*enemies)(int32_t a, int32_t b) = nullptr;

  // ---- the unit's model ----
  bool (*hitByRay)(const Unit& unit, const Ray& ray) = nullptr;         // false
  bool (*inScreenRect)(const Unit& unit, const Rect& rect) = nullptr;  // false
  // Brings the model to the render time and places it (render position and
  // orientation, tilt) with the flash factor.
  void (*refreshModel)(Unit& unit, uint32_t renderTime) = nullptr;
  void (*drawModel)(Unit& unit, Pass pass, const Z_ColorFloat& colour) = nullptr;
  void (*drawAttachments)(Unit& unit) = nullptr;
  // The unit's ground decal for the frame: shown with the alpha, at the
  // render position and decal rotation; hidden when not shown.
  void (*refreshGroundDecal)(Unit& unit, bool shown, float alpha) = nullptr;
  // Saved games: the handle of the unit's ground decal (0xFFFFFFFF: none),
  // and a loaded unit taking the decal of a stored handle back from the
  // restored decal pool, its type's decal settings applied again (nothing
  // when the pool holds no such decal).
  uint32_t (*groundDecalHandle)(const Unit& unit) = nullptr;
  void (*takeGroundDecal)(Unit& unit, uint32_t handle) = nullptr;
  // Water under a point (depth 0: none) and a splash of a size there.
  float (*waterDepthAt)(float x, float y) = nullptr;
  void (*splash)(float x, float y, float size) = nullptr;
  // The streak effect's opacity while it fades out, and the fade's length
  // in ms for a living unit (the game parameter; 500 when not given).
  void (*fadeStreakEffect)(uint32_t effect, float opacity) = nullptr;
  float (*streakFadeMs)() = nullptr;
  // The view's copy of the unit's model, placed at the render time (none).
  const Z_ModelInstance* (*renderModel)(const Unit& unit) = nullptr;
  void (*drawMarker)(int32_t side, const Z_Vector& at, const Z_ColorFloat& colour) = nullptr;
  Z_ColorFloat (*teamColour)(int32_t player) = nullptr;  // white
  int32_t (*side)(int32_t player) = nullptr;             // 1
  // Unit-type draw flags: seen through walls, drawn in the deferred pass (false).
  bool (*xRayType)(const Unit& unit) = nullptr;
  bool (*deferredType)(const Unit& unit) = nullptr;
  // The type's food or ore capacity (0: no cargo bar).
  float (*cargoCapacity)(const Unit& unit, bool food) = nullptr;

  // ---- the interface ----
  int32_t (*moveQueueType)() = nullptr;  // -1: none
  bool (*showAllBars)() = nullptr;       // false
  // The overhead box's screen rectangle; false off screen.
  bool (*overheadRect)(const Unit& unit, Rect& out) = nullptr;
  void (*drawOverheadBar)(const Rect& box, float health, float cargo, bool damageOverTime, float level,
                          bool worker) = nullptr;
  void (*drawIcon)(float x, float y, int32_t icon) = nullptr;

  static UnitViewServices& Get();
  static void Reset();
};
