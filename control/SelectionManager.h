#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Z_ByteReader;
class Z_ByteWriter;

// What a selection is made of, as the interface, the cursor and the clicks
// branch on it.
enum class SelectionKind : int32_t {
  kNothing = 0,
  kBuilding = 1,      // no unit, a building
  kWorkers = 2,       // units, all of them workers
  kOneUnit = 3,       // one unit that is not a worker
  kUnits = 4,         // several units, not all workers
  kGlobalSpell = 5,   // nothing selected, a global spell armed in the HUD
  kObject = 6,        // no unit or building, an object
};

// The selection kept twice. The local view is what this machine's player
// has picked, changed at once so the interface answers without delay; every
// change the simulation must know goes out as a game command. The lockstep
// view is one selection per player slot (0..9), changed only by the command
// handlers, scripts and unit removal, so every machine holds the same one.
// Also the hover state the game mouse refreshes each frame, the current unit
// type of the local selection and a spectator's alliances. Things are held
// as handles; what the manager needs of units, buildings, objects, players
// and sound comes through services the shell installs (each may be null:
// the default beside it holds). Main thread only.
class SelectionManager {
 public:
  static constexpr int kPlayerCount = 10;
  static constexpr uint32_t kMaxUnits = 1000;     // a player's lockstep list
  static constexpr uint32_t kMaxSelected = 100;   // the local selection
  static constexpr uint32_t kMaxHovered = 100;
  static constexpr int32_t kObserverTeam = 10;

  struct Services {
    // ---- units (by handle) ----
    bool (*unitInWorld)(ObjectHandle unit) = nullptr;  // true: alive and in the world (not in limbo)
    int32_t (*unitOwner)(ObjectHandle unit) = nullptr;  // -1
    int32_t (*unitType)(ObjectHandle unit) = nullptr;   // -1: none or no valid type record
    bool (*unitIsWorker)(ObjectHandle unit) = nullptr;  // false
    bool (*unitIsHero)(ObjectHandle unit) = nullptr;    // false
    bool (*unitDeadOrDying)(ObjectHandle unit) = nullptr;  // false
    // The unit ordering that keeps units of one type together (a before b).
    bool (*unitOrderLess)(ObjectHandle a, ObjectHandle b) = nullptr;  // handle order
    void (*markPlayerSelected)(ObjectHandle unit, bool on) = nullptr;
    bool (*unitSeen)(ObjectHandle unit) = nullptr;  // true: in the local player's sight
    // ---- buildings ----
    int32_t (*buildingOwner)(ObjectHandle building) = nullptr;  // -1
    int32_t (*buildingType)(ObjectHandle building) = nullptr;   // -1
    bool (*buildingSeen)(ObjectHandle building) = nullptr;      // true
    void (*markBuildingSelected)(ObjectHandle building, bool on) = nullptr;
    void (*markBuildingHovered)(ObjectHandle building, bool on) = nullptr;
    // ---- objects ----
    bool (*objectSelectableBy)(ObjectHandle object, int32_t player) = nullptr;  // false
    void (*markObjectSelected)(ObjectHandle object, bool on) = nullptr;
    void (*markObjectHovered)(ObjectHandle object, bool on) = nullptr;
    // ---- players ----
    int32_t (*localPlayer)() = nullptr;  // 0
    int32_t (*playerTeam)(int32_t player) = nullptr;  // -1
    bool (*playerActive)(int32_t player) = nullptr;   // false
    void (*setAllied)(int32_t a, int32_t b, bool allied) = nullptr;
    // ---- keyboard, interface, sound ----
    uint32_t (*modifiers)() = nullptr;  // 0; Shift is 0x0C
    bool (*globalSpellArmed)() = nullptr;  // false
    void (*clearGlobalSpellArmed)() = nullptr;
    // The interface controller hears that the selection changed.
    void (*selectionChanged)() = nullptr;
    // A building type's selection sound started at its own volume (0: none),
    // and whether a started sound still plays.
    uint32_t (*playBuildingSound)(int32_t buildingType) = nullptr;
    bool (*soundPlaying)(uint32_t handle) = nullptr;  // false
    // ---- control groups ----
    // A unit's limbo state (0 in the world, 1 garrisoned; 0 without it).
    int32_t (*unitLimbo)(ObjectHandle unit) = nullptr;
    // The local control-group key of a unit or building (-1 none).
    int32_t (*localKey)(ObjectHandle thing) = nullptr;
    void (*setLocalKey)(ObjectHandle thing, int32_t key) = nullptr;
    // The player's units (live or in limbo) or buildings in list order, at
    // most max of them; the count written.
    uint32_t (*playerThings)(int32_t player, bool buildings, ObjectHandle* out, uint32_t max) = nullptr;
  };
  static Services services;

  // The game commands a local change queues, installed by the shell.
  struct CommandSink {
    void (*selectUnit)(ObjectHandle unit) = nullptr;
    void (*deselectUnit)(ObjectHandle unit) = nullptr;
    void (*deselectAllUnits)() = nullptr;
    void (*selectBuilding)(ObjectHandle building) = nullptr;
    void (*deselectBuilding)() = nullptr;
    void (*selectObject)(ObjectHandle object) = nullptr;
    void (*deselectObject)() = nullptr;
    void (*setControlGroup)(int32_t key) = nullptr;
    void (*addToControlGroup)(int32_t key) = nullptr;
    void (*selectControlGroup)(int32_t key) = nullptr;
  };
  static void SetCommandSink(const CommandSink& sink);

  // ---- lifecycle ----
  // Start-up (and after a saved game's Shutdown): every list empty.
  static bool Init();
  // A battle unloaded: the lockstep lists, the buildings and objects, the
  // sound and the local and hovered unit lists are emptied (no commands):
  // nothing of the unloaded battle is left for the next one to read.
  static void Reset();
  static void Shutdown();
  // The simulation tick: local units and the building the local player no
  // longer sees leave the local selection (with commands).
  static void Update();

  // ---- local view ----
  // Nothing when the unit is already selected, not in the world, or 100 are.
  static void SelectUnit(ObjectHandle unit, bool send);
  static void DeselectUnit(ObjectHandle unit, bool localOnly);
  // Empties the local list; the deselect-all command goes out every time.
  static void DeselectAllUnits();
  static void SelectBuilding(ObjectHandle building);
  static void DeselectBuilding(bool localOnly);
  // Only when the local player may select the object; else nothing at all.
  static void SelectObject(ObjectHandle object);
  static void DeselectObject(bool localOnly);
  static bool IsSelected(ObjectHandle unit);
  static uint32_t SelectionCount();
  static ObjectHandle SelectedUnit(uint32_t i);
  static ObjectHandle SelectedBuilding();
  static ObjectHandle SelectedObject();
  // Sorted so that units of one type stand together.
  static void SortLists();

  // ---- hover ----
  // Refused (false) for a unit already hovered or when 100 are.
  static bool AddHoveredUnit(ObjectHandle unit);
  static void RemoveHoveredUnit(ObjectHandle unit);
  static void ClearHoveredUnits();
  static uint32_t HoveredUnitCount();
  static bool IsHovered(ObjectHandle unit);
  static void SetHoveredBuilding(ObjectHandle building);
  static void ClearHoveredBuilding();
  static ObjectHandle HoveredBuilding();
  static void SetHoveredObject(ObjectHandle object);
  static void ClearHoveredObject();
  static ObjectHandle HoveredObject();
  // The i-th hovered unit, kNone past the end.
  static ObjectHandle HoveredUnit(uint32_t i);

  // ---- current type ----
  static int32_t CurrentType();
  static void SetCurrentType(int32_t type);
  static void NextSelectedType();
  static void PreviousSelectedType();
  static void ValidateCurrentType();
  // A change to a nonzero type ends the game mouse's ability targeting.
  static void (*endAbilityTargeting)();

  // ---- control groups (keys from the key actions; -1 none) ----
  // The local keys change at once; each machine's lockstep keys follow the
  // one command each operation queues.
  static void SetControlGroup(int32_t key);
  static void AddToControlGroup(int32_t key);
  // The group becomes the local selection without per-unit commands: its
  // building, else its units that are not garrisoned.
  static void SelectControlGroup(int32_t key);
  static uint32_t CountControlGroup(int32_t key);
  // The key the whole selection forms, or -1.
  static int32_t GetSelectedControlGroup();
  // A control group's selection ends placement and the targeting modes.
  static void (*endModesForControlGroup)();

  // ---- queries ----
  static SelectionKind GetSelectionKind();
  static uint32_t CountSelectedWorkers();
  static uint32_t CountSelectedHeroes();

  // ---- lockstep view (player 0..9; any other slot does nothing) ----
  // Adds the unit when not already listed (false when the list is full or the
  // player is out of range).
  static bool AddToPlayerSelection(int32_t player, ObjectHandle unit);
  static void RemoveFromPlayerSelection(int32_t player, ObjectHandle unit);
  static void ClearPlayerSelection(int32_t player);
  static void RemoveFromAllPlayerSelections(ObjectHandle unit);
  static void RemoveBuildingFromPlayerSelections(ObjectHandle building);
  static uint32_t GetPlayerSelectionCount(int32_t player);
  // The i-th selected unit, kNone past the end.
  static ObjectHandle GetPlayerSelectedUnit(int32_t player, uint32_t i);
  static bool IsInPlayerSelection(int32_t player, ObjectHandle unit);
  static void SetPlayerSelectedBuilding(int32_t player, ObjectHandle building);
  static void ClearPlayerSelectedBuilding(int32_t player) { SetPlayerSelectedBuilding(player, object_handle::kNone); }
  static ObjectHandle GetPlayerSelectedBuilding(int32_t player);
  static void SetPlayerSelectedObject(int32_t player, ObjectHandle object);
  static void ClearPlayerSelectedObject(int32_t player) { SetPlayerSelectedObject(player, object_handle::kNone); }
  static ObjectHandle GetPlayerSelectedObject(int32_t player);
  // A player of the observer team shares the view of exactly the owners of
  // what it has selected, or of every active player 0..7 with nothing
  // selected. Run after every lockstep change of the player.
  static void UpdateObserverAlliances(int32_t player);

  // While set, modifier clicks do not change the selection.
  static uint8_t locked;

  // ---- saved games (the selection block) ----
  // Every list, handle and the current type written; parsed into scratch no
  // list holds; put in place at the loader's step over a ResetForLoad; the
  // scratch let go. Units, buildings and objects that no longer resolve are
  // left out.
  static bool Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void DiscardParsed();
  // Shutdown then Init: what a load fills.
  static void ResetForLoad();
  // The local view as a saved game held it, without commands or sounds (at
  // most 100 units in each list): the buildings and objects take their marks.
  struct LocalView {
    const ObjectHandle* selected = nullptr;
    uint32_t selectedCount = 0;
    const ObjectHandle* hovered = nullptr;
    uint32_t hoveredCount = 0;
    ObjectHandle selectedBuilding = object_handle::kNone, hoveredBuilding = object_handle::kNone;
    ObjectHandle selectedObject = object_handle::kNone, hoveredObject = object_handle::kNone;
    int32_t currentType = 0;
  };
  static void PutLocalView(const LocalView& view);
};
