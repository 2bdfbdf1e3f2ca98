#pragma once
#include <cstdint>

#include "control/CursorSet.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Z_ByteReader;
class Z_ByteWriter;


// The battle's world cursor: mouse positions and button events become picks,
// hover, drag-rectangle and click selections, edge and middle-button
// scrolling and the cursor drawn at the pointer. The selection lives in the
// SelectionManager; the cursors in the CursorSet the mouse owns. The
// interface controller forwards the pointer and the buttons that are not
// over one of its windows and calls Update once per battle frame; what the
// mouse needs of units, buildings, objects, the terrain and the profile comes
// through services the shell installs. Main thread only.
//
// Click modes, click commands, command cursors and building placement: a
// click of the command button becomes one game command through the builder
// hooks the shell installs (nothing here changes the battle), with local
// feedback (flashes, speech, the ground marker); each frame the cursor rule
// of the selection kind shows beforehand what that click would do; an
// ordered building follows the cursor as a ghost, turns, snaps to a valid
// spot through the local player's validator and is placed with a construct
// command.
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
    // The first object the ray hits that orders may aim at: any type but
    // the unpickable ones, none taken by a building (pickObject without it).
    ObjectHandle (*pickTargetObject)(const Ray& ray) = nullptr;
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
    // The HUD's ally signal of mode 5 or 6 at the ground point under the
    // pointer, shown on this machine only (the minimap's signals are the
    // ones sent to the allies).
    void (*placeAllySignal)(int32_t mode) = nullptr;
    // The HUD's armed global spell (false) and its disarming.
    bool (*globalSpellArmed)() = nullptr;
    void (*disarmGlobalSpell)() = nullptr;
    // Whether a pixel lies over an interface window (the UI's screens
    // without it).
    bool (*overInterface)(int32_t x, int32_t y) = nullptr;
    // What of the interface lies under a pixel, for the cursor there: a
    // shown, enabled slot of the selection grid (its unit, none when empty);
    // a hero portrait that holds a unit type (the local player's unit of that
    // type, none when gone); the minimap (its world point, false when the
    // point maps to none).
    bool (*gridSlotAt)(int32_t x, int32_t y, ObjectHandle& unit) = nullptr;
    bool (*heroPortraitAt)(int32_t x, int32_t y, int32_t& unitType, ObjectHandle& unit) = nullptr;
    bool (*minimapAt)(int32_t x, int32_t y, bool& mapped, Z_Vector& point) = nullptr;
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
  static bool GetGroundPoint(Z_Vector& out);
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
  // The anchor the console marks while the middle button drags the view:
  // the press point in pixels; false while no such drag runs.
  static bool MiddleDragAnchor(int32_t& x, int32_t& y);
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
  // What leaving a mode asks of the battle gear.
  static void (*clearGearPendingTarget)();
  // The key actions' two latched requests (Control and Alt for the next
  // order): whether one is set, and both cleared.
  static bool CommandLatched();
  static void ClearCommandLatches();

  // ---- what the orders read of the world (the shell installs it) ----
  struct UnitFacts {
    int32_t owner = -1, type = -1;
    bool deadOrDying = false, removed = false, validType = false;
    bool passive = false, worker = false, healer = false, healable = false, hero = false;
    bool canConstruct = false, mayGarrison = false, subUnitType = false, missileWeapon = false;
    bool carriesGoods = false;  // a harvest or mined goods
    bool inSight = false, revealed = true;
    // The order controller's state and sub-state, and its front suborder idle.
    int32_t orderState = 0, orderSubState = 0;
    bool idle = false;
    float healthFraction = 1.0f;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  };
  struct BuildingFacts {
    int32_t owner = -1, type = -1, state = 0;
    bool destroyed = false, inSight = false;
    bool attackable = false, garrison = false, repair = false, delivery = false, rally = false;
    bool workA = false, workB = false;
    bool upgrading = false, needsRepair = false, activeTimer = false;
    float hitPointFraction = 1.0f;
    bool armed = false, hasCatapult = false, catapultReady = false;
    bool trainsUnits = false;  // its type trains units
    bool workSiteResourceKind0 = false;  // its work-site object holds resource kind 0
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  };
  struct GhostFacts {
    int32_t owner = -1, type = -1, state = 0;
    bool taken = false;
    Z_Quaternion rotation;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  };
  struct ObjectFacts {
    int32_t type = -1;
    bool attackable = false, commandTarget = false, unpickable = false, taken = false;
    bool holdsResource = false, holdsResourceKind0 = false;
    bool workSite = false, workSiteA = false, workSiteB = false;
    bool inSight = true, known = true, selectable = false;
    int32_t gearType = -1;       // the battle gear its type names
    int32_t occupantOwner = -1;  // owner of its first occupant, -1 none
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  };
  // The side's group acknowledgement: more selected than groupThreshold
  // with a hero among them makes each type answer after a local delay.
  struct AckParams {
    uint32_t groupThreshold = 0xFFFFFFFFu, countThreshold = 0;
    uint32_t baseDelay = 0, delayRange = 0;
  };
  struct World {
    // False when the handle names nothing of that kind.
    bool (*unit)(ObjectHandle unit, UnitFacts& out) = nullptr;
    bool (*building)(ObjectHandle building, BuildingFacts& out) = nullptr;
    bool (*ghost)(ObjectHandle ghost, GhostFacts& out) = nullptr;
    bool (*object)(ObjectHandle object, ObjectFacts& out) = nullptr;
    // One of the building's weapons can target the unit or building.
    bool (*weaponCanTarget)(ObjectHandle building, ObjectHandle target) = nullptr;
    // The object's own work test for the unit.
    bool (*canWorkAt)(ObjectHandle object, ObjectHandle unit) = nullptr;
    bool (*allied)(int32_t a, int32_t b) = nullptr;
    bool (*enemies)(int32_t a, int32_t b) = nullptr;
    bool (*pointInSight)(const Z_Vector& point) = nullptr;  // true
    uint32_t (*localColour)() = nullptr;                      // 0xRRGGBB
    // The battle-gear target checker of mode 9.
    int32_t (*gearType)(const void* checker) = nullptr;  // -1
    bool (*gearAccepts)(const void* checker, ObjectHandle target) = nullptr;
    bool (*gearAcceptsPoint)(const void* checker, const Z_Vector& point) = nullptr;
    bool (*spellValidTarget)(int32_t spell, const Z_Vector& point) = nullptr;
    bool (*canCastSpell)(int32_t spell) = nullptr;
    // A spell cast on a unit (its record allows unit targets) on a hero of a
    // type the local player owns.
    bool (*spellOnHero)(int32_t spell, int32_t unitType) = nullptr;
    AckParams (*ackParams)(ObjectHandle firstUnit) = nullptr;
    // The modifier byte the builders will write for these keys, without
    // using up the key actions' latched requests.
    uint8_t (*peekModifier)(uint8_t keys) = nullptr;
    uint32_t (*heldModifiers)() = nullptr;  // the keys held now
    uint32_t (*gameTime)() = nullptr;
  };
  static World world;
  // The facts through the world hooks; false (and default facts) for none.
  static bool FactsOf(ObjectHandle thing, UnitFacts& out);
  static bool FactsOf(ObjectHandle thing, BuildingFacts& out);
  static bool FactsOf(ObjectHandle thing, GhostFacts& out);
  static bool FactsOf(ObjectHandle thing, ObjectFacts& out);
  // A player is allied with itself.
  static bool Allied(int32_t a, int32_t b);
  static bool Enemies(int32_t a, int32_t b);

  // The game-command builders the clicks end in (keys: the release's
  // modifier mask; the builders make the command's bits of it).
  struct Orders {
    void (*moveTo)(uint8_t keys, const Z_Vector& point) = nullptr;
    void (*unitTarget)(uint8_t keys, ObjectHandle unit, const Z_Vector& point) = nullptr;
    void (*attackUnit)(uint8_t keys, ObjectHandle unit) = nullptr;
    void (*attackPosition)(uint8_t keys, const Z_Vector& point) = nullptr;
    void (*guardObject)(uint8_t keys, ObjectHandle target) = nullptr;
    void (*guardLocation)(uint8_t keys, const Z_Vector& point) = nullptr;
    void (*patrol)(uint8_t keys, const Z_Vector& point) = nullptr;
    void (*directMove)(uint8_t keys, const Z_Vector& point) = nullptr;
    void (*garrison)(uint8_t keys, ObjectHandle building) = nullptr;
    void (*buildingTarget)(uint8_t keys, ObjectHandle building, const Z_Vector& point, int32_t mode) = nullptr;
    void (*objectTarget)(uint8_t keys, ObjectHandle object, const Z_Vector& point) = nullptr;
    void (*construct)(uint8_t keys, bool shift, int32_t type, const Z_Vector& point,
                      const Z_Quaternion& rotation) = nullptr;
    void (*rallyOnBuilding)(uint8_t keys, const Z_Vector& point, ObjectHandle building) = nullptr;
    void (*setRally)(uint8_t keys, ObjectHandle unit, ObjectHandle building) = nullptr;
    void (*catapultFire)(const Z_Vector& point) = nullptr;
    void (*buildingAttackUnit)(ObjectHandle unit) = nullptr;
    void (*buildingAttackBuilding)(ObjectHandle building) = nullptr;
    void (*selectionAnimation)() = nullptr;
    void (*markOrder)(uint8_t keys, ObjectHandle building) = nullptr;
    void (*castSpell)(int32_t spell, const Z_Vector& point, ObjectHandle unit) = nullptr;
    // Battle gear of the checker on a target (unit, building or object) or a
    // point: the shell adds the selected units of the current type and the
    // carrier, who speaks.
    void (*gearOnTarget)(uint8_t keys, const void* checker, ObjectHandle target) = nullptr;
    void (*gearOnLocation)(uint8_t keys, const void* checker, const Z_Vector& point) = nullptr;
    void (*gearRefused)(const void* checker) = nullptr;
    void (*objectGearOnLocation)(uint8_t keys, int32_t gearType, const Z_Vector& point) = nullptr;
  };
  static Orders orders;

  // Local feedback: flashes (the target's kind decides the call; count is
  // the direction for a ghost), speech of the unit's type (true when it
  // started).
  struct Feedback {
    void (*flash)(ObjectHandle target, uint32_t rgb, uint32_t ms, int32_t count, float strength) = nullptr;
    bool (*speech)(int32_t event, ObjectHandle unit) = nullptr;
  };
  static Feedback feedback;

  // ---- click commands (keys: the release's modifier mask) ----
  static void BuildingCommand(uint32_t modifiers);
  static void WorkerCommand(uint32_t modifiers);
  static void UnitCommand(uint32_t modifiers);
  static void CastArmedSpell();
  static void ObjectCommand(uint32_t modifiers);
  static bool BuildingModeCommand(uint32_t modifiers);
  static bool WorkerModeCommand(uint32_t modifiers);
  static bool UnitModeCommand(uint32_t modifiers);
  static bool CastArmedSpellOnLeft();
  static bool ObjectModeCommand(uint32_t modifiers);
  // The context command of the selection kind (kind 0 nothing).
  static void ContextCommand(uint32_t modifiers);
  static bool ModeCommand(uint32_t modifiers);
  static void AcknowledgeCommand(ObjectHandle target);
  static void ShowCommandTarget();
  static bool IsAttackTarget(ObjectHandle unit);
  static bool IsWorkTarget(ObjectHandle object);
  // Speech the acknowledgement put off, said at its game time (local only).
  static void RunDeferredSpeech(uint32_t gameTime);
  static uint32_t DeferredSpeechCount();
  static void ClearDeferredSpeech();

  // ---- command cursors ----
  static void UpdateBuildingCursor();
  static void UpdateWorkerCursor();
  static void UpdateUnitCursor();
  static void UpdateSpellCursor();
  static void UpdateObjectCursor();
  // Over the interface: the grid, the hero portraits and the minimap.
  static void UpdateInterfaceCursor(int32_t x, int32_t y);
  static void UpdateMinimapCursor(bool mapped, const Z_Vector& point);
  // The rule of the selection kind (kind 0: shape 0).
  static void UpdateCommandCursor();

  // ---- the mode decals ----
  // Ground decals that show where a click of the mode would land: the guard
  // decal in mode 2, the spell decal while a spell that asks for one is
  // aimed, the catapult decal in mode 7. Each follows its point every frame
  // and hides over the interface; the shell draws them (view-side only).
  enum ModeDecal : int32_t { kGuardDecal = 0, kSpellDecal = 1, kCatapultDecal = 2, kModeDecalCount = 3 };
  static constexpr int32_t kCatapultDecalType = 78;
  static constexpr float kCatapultDecalSize = 30.0f, kCatapultGameDecalSize = 20.0f;
  struct DecalHooks {
    // A decal of the kind taken anew with the ground-decal type (false when
    // it cannot be had); the kind's decal let go.
    bool (*take)(int32_t kind, int32_t decalType) = nullptr;
    void (*release)(int32_t kind) = nullptr;
    // Laid at the point, size units wide and deep, shown or hidden.
    void (*place)(int32_t kind, const Z_Vector& at, float size, bool visible) = nullptr;
    int32_t (*guardDecalType)() = nullptr;  // the local player's side's (-1 none)
    float (*guardRadius)() = nullptr;       // the game parameters' (0)
    // The target decal the spell's record asks for: its type and the spell's
    // radius; false when it asks for none.
    bool (*spellDecal)(int32_t spell, int32_t& decalType, float& radius) = nullptr;
    bool (*catapultGame)() = nullptr;  // the battle is the catapult game (false)
  };
  static DecalHooks decalHooks;
  // The frame's step: each decal of the current mode placed and shown (taken
  // at its first use); a catapult mode without its catapult building ends.
  static void UpdateModeDecals(bool overInterface);
  static bool ModeDecalHeld(int32_t kind);
  static bool ModeDecalShown(int32_t kind);
  static void ReleaseModeDecal(int32_t kind);

  // ---- building placement ----
  // The validator's blocked cells of the last validation: bit (row -
  // originY) x width + (column - originX); cells outside the grid are free.
  struct PlacementGrid {
    const uint32_t* bits = nullptr;
    uint32_t bitCount = 0;
    int32_t originX = 0, originY = 0, width = 0, height = 0;
    bool allBlocked = false;
  };
  struct PlacementHooks {
    // The type's model loaded as the ghost (tinted, animated); its
    // bounding half size. False when the model cannot be had or the local
    // player has no validator (an observer).
    bool (*loadGhost)(int32_t type, float& halfX, float& halfY) = nullptr;
    void (*releaseGhost)() = nullptr;
    // The gather markers and territory circles while placing.
    void (*showAids)(int32_t type, bool show) = nullptr;
    // Validate; when refused snap near previous and validate again; then
    // the blocked cells. The point may move (its height the terrain's).
    bool (*validate)(int32_t type, Z_Vector& point, float angle, const Z_Vector& previous) = nullptr;
    bool (*blockedCells)(PlacementGrid& out) = nullptr;
    // Companion ghosts on the free sites of the type's site object.
    void (*updateSiteGhosts)(int32_t type, const Z_Vector& cursor, float angle) = nullptr;
    void (*clearSiteGhosts)() = nullptr;
    // The planned ghost left where a construct command went.
    void (*constructionOrdered)(int32_t type, const Z_Vector& at, const Z_Quaternion& rotation) = nullptr;
    float (*terrainHeight)(float x, float y) = nullptr;
    // The draw steps: ghost (opacity), corner markers, footprint decal.
    void (*drawGhost)(const Z_Vector& at, float angle, float opacity) = nullptr;
    void (*drawCornerMarkers)(int32_t type, const Z_Vector& at, float angle, float width, float depth) = nullptr;
    void (*drawFootprint)(const Z_Vector& at, float angle, float width, float depth) = nullptr;
  };
  static PlacementHooks placementHooks;

  static void BeginBuildingPlacement(int32_t type);
  static void CancelBuildingPlacement();
  static bool IsPlacing() { return placing != 0; }
  static int32_t PlacementType() { return placementType; }
  static bool PlacementValid() { return placementValid; }
  static void UpdatePlacement();
  static bool ValidatePlacement();
  static void PlaceBuilding(uint32_t modifiers);
  // A rotate key held or released; direction 1 grows the angle.
  static void SetRotateKey(bool held, bool direction);
  static bool IsTurningGhostByDrag();
  static float PlacementAngle();
  static Z_Vector PlacementPoint();
  static float FootprintWidth();
  // A footprint decal cell's colour: red while blocked, else black.
  static bool DecalCellBlocked(int32_t column, int32_t row);
  static bool DecalCellBlocked(const PlacementGrid& grid, int32_t column, int32_t row);
  static void DrawGhost();
  static void DrawCornerMarkers();
  static void DrawFootprintDecal();
  static const PlacementGrid& BlockedGrid();
  // An invalid placing click keeps the drag's turn.
  static void CommitDragTurn();

  // The ground point under the pointer as the last frame found it (the aimed
  // gear's range indicator and the spells follow it); false on a miss.
  static bool GroundPoint(Z_Vector& out);
  static void SetGroundPoint(const Z_Vector& at);
  static void ClearGroundPoint();
  // The first living unit under the pointer in the last frame (kNone).
  static ObjectHandle LiveUnitUnderCursor() { return liveUnitUnderCursor; }

  // The placement's two angles: the keys' turn and the drag's.
  static float PlacementKeyAngle();
  static float PlacementDragAngle();
  static void SetPlacementAngles(float keyAngle, float dragAngle);

  // ---- saved games (the game-mouse block) ----
  // The record written; parsed into scratch; checked against the battle at
  // the loader's step (the gear instance, the spell, the building type) and
  // kept until the mouse is set up for the battle on the main thread, where
  // ResumeRestored clears the buttons and the drag and enters the mode or
  // the placement again (false when no restored state waits).
  static bool Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void DiscardParsed();
  static bool ResumeRestored();
  static void DropRestored();
  // Gives the ground decal of a saved id back to the global pool (installed
  // by the shell; ids outside the pool or of a free decal are ignored).
  static void (*releaseSavedDecal)(int32_t id);

  static int32_t mode;
  static uint8_t placing;
  static int32_t placementType;
  static bool placementValid;

 private:
  static void LeftClickDefault(bool isDouble, uint32_t modifiers, bool overInterface);
  static void LeftClickAlternative(bool isDouble, uint32_t modifiers, bool overInterface);
  static void RightClickDefault(uint32_t modifiers);
  static void RightClickAlternative(uint32_t modifiers, bool overInterface);
  static void RightDoubleClick(uint32_t modifiers);
  static bool PlacingOrSignalClick(uint32_t modifiers);
  static bool UpdateEdgeScroll();
  static void FinishRunningDrag();
  // The command button (right, left with the alternative layout) is held,
  // and where it was pressed.
  static bool CommandButtonHeld(int32_t& pressX);
  static uint32_t FrameTime();
  static int32_t ViewWidth();  // 0 when minimised
  static void UpdateDragRectangle();
  static void RunPendingClicks();
  // The spell decal made anew for the spell (none when its record asks for none).
  static void BeginSpellDecal(int32_t spell);

  static bool ready, disabled, dragging, middleDragging, lastDouble;
  static const void* targetChecker;
  static int32_t spellType;
  static int32_t dragThreshold;
  static ObjectHandle liveUnitUnderCursor;
};
