#pragma once
#include <cstdint>
#include <string>
#include <vector>

class BattleScriptInterface;
class CameraPath;
class Z_ByteReader;
class Z_ByteWriter;
class Z_String;
struct LevelCameraBoundary;
struct LevelCameraWaypoint;
struct Z_Vector;
struct ScriptHostTable;

// Loads and unloads the mission scripts (shared libraries in the game's
// "Scripts" folder), binds each to a new BattleScriptInterface, drives them
// every simulation tick and keeps the battle-wide script state the exports
// share: the visual countdown, the enabled event types, the skip flags, the
// next/previous key flags and the end-of-game flag.
class ScriptManager {
 public:
  static constexpr uint32_t kCountdownOff = 0, kCountdownRunning = 1, kCountdownPaused = 2;

  static bool Init();
  static void Shutdown();
  // A battle's unload: every script aborted and unloaded, the state as Init left it.
  static void Reset();
  // Run at every battle's unload (Reset, Shutdown) for what the exports keep
  // beyond one battle's scripts (null: nothing).
  static void SetUnloadHook(void (*hook)());

  // The table every script is bound to (installed by the program; null: no
  // script can be loaded).
  static void SetHostTable(const ScriptHostTable* table);

  // Loads "Scripts\<name>" with the extension "so" (replacing the name's own)
  // from the base folder, the name matched case-insensitively. The name must
  // be bare: no folder, drive, "." or "..". False for a bad name, a missing
  // or unloadable library, one without "BindHost" or one that refuses the
  // table's version. With callSetup, Setup runs before Load returns.
  static bool Load(const std::string& name, bool callSetup);
  // Opens the script and appends it without running Setup (any thread: the
  // battle loader's); RunSetupOfLast then runs Setup on the main thread.
  static bool RunSetupOfLast();
  // The pending LoadScript: a bad name or a missing file is dropped before
  // anything unloads; otherwise every script is replaced by the named one.
  static bool LoadReplacingAll(const std::string& name);
  // Whether the name is bare and "Scripts" holds its library.
  static bool HasScript(const std::string& name);
  static void UnloadAll();

  // The scripts' state in a saved game, in the newest form (version 3): the
  // scheduler's queued Event calls, one block per loaded script in list
  // order, the object ids, the countdown, the enabled event types and the
  // active camera boundary. False when a script's block cannot be written.
  static constexpr uint32_t kStateVersion = 3;
  static bool SaveState(Z_ByteWriter& out);
  // Reads the state of a file whose block version is given (1 to 3) into the
  // scripts loaded (without Setup) for the restored battle. Fails on a short
  // read, a damaged script block, a count the bytes left cannot hold, a
  // countdown state past 2 or a boundary index past the level's boundaries.
  static bool LoadState(Z_ByteReader& in, uint32_t version);
  // An interface for the game's own callbacks, appended to the loaded list
  // without a library (tests and the fuzzer).
  static BattleScriptInterface* AppendOwnScript();

  // Once per simulation tick: the countdown's end, the scheduler, the events.
  static void Tick();
  // Once per battle frame: units hidden with fading fade over their first second.
  static void FadeHiddenUnits(uint32_t gameTime);

  // The player's cinematic skip. Skipping turns speech off (and subtitles too
  // with callSkip); ending it turns both on.
  static void SetSkipping(bool skipping, bool callSkip);
  static bool IsSkipping();
  static bool CallSkipFlag();

  static int32_t IndexOfScript(const BattleScriptInterface* iface);
  // Null past the list.
  static BattleScriptInterface* ScriptAt(uint32_t index);
  static uint32_t ScriptCount();
  // The file name of the script last given to Load ("" none).
  static const std::string& ScriptName();
  // Moves on whenever scripts are loaded or unloaded: a walk over them or
  // their events stops when it changed under it.
  static uint64_t Generation();

  // The visual countdown, in game-time milliseconds.
  static void StartCountdown(uint32_t lengthMs, const std::u16string& text);
  static uint32_t CountdownRemaining();
  static void SetCountdownLength(uint32_t lengthMs);
  static void KillCountdown();
  static uint32_t CountdownState();
  static void SetCountdownState(uint32_t state);
  static const std::u16string& CountdownText();

  // The HUD's script timer, kept in game time so that the tick's conditions
  // and every drawn frame read the same value: the remaining time at the last
  // change minus the game time since (while running and not paused), never
  // below 0. Starting sets the remaining time and clears the paused flag.
  static void StartScriptTimer(uint32_t remainingMs);
  static void StopScriptTimer();
  static void PauseScriptTimer(bool paused);
  static bool ScriptTimerRunning();
  static bool ScriptTimerPaused();
  static uint32_t ScriptTimerRemaining();
  // The timer as saved games keep it: whether it runs and is paused, the
  // remaining time at its last change and the game time of that change.
  struct ScriptTimerState {
    bool running = false, paused = false;
    uint32_t value = 0, stamp = 0;
  };
  static ScriptTimerState GetScriptTimerState();
  static void SetScriptTimerState(const ScriptTimerState& state);

  static void EnableEventType(uint32_t type, bool on);
  static bool IsEventTypeEnabled(uint32_t type);

  static void SetNextKey(bool on);
  static void SetPreviousKey(bool on);
  static bool NextKey();
  static bool PreviousKey();

  // Set by the end-of-game exports; the scheduler's tick does nothing while set.
  static void SetGameOver(bool over);
  static bool IsGameOver();

  // ---- the level's named places (filled at battle load, emptied at unload) ----
  // Object ids, map waypoints, camera waypoints, paths and boundaries, and the
  // level script data; the active boundary back to 0.
  static void ClearLevelData();
  // Appends a name for an object id; duplicates are kept (lookups find the first).
  static void RegisterObjectID(const Z_String& name, uint32_t id);
  // The id registered first under the name; id untouched and false when none.
  static bool GetObjectID(const Z_String& name, uint32_t& id);
  static uint32_t ObjectIDCount();
  // The object-id table's saved form: u32 count, then per entry u32 id and
  // the name (Z_String form). Load reads it whole, then replaces the table.
  static void SaveObjectIDs(Z_ByteWriter& out);
  static bool LoadObjectIDs(Z_ByteReader& in);
  // The four steps, in this order after LevelScriptData::Fill: the named map
  // waypoints of the level script data, then each list's named records.
  static void FillMapWaypoints();
  static void FillCameraWaypoints(const std::vector<LevelCameraWaypoint>& records);
  static void FillCameraPaths(const std::vector<CameraPath>& paths);
  // The last boundary named DEFAULT_CAMERA_BOUNDARY in any case becomes the
  // active one (0 without); nothing is handed to the world yet.
  static void FillCameraBoundaries(const std::vector<LevelCameraBoundary>& records);
  // Position {x, y, z} of the first map waypoint of the name; false, out untouched, when none.
  static bool FindMapWaypoint(const Z_String& name, Z_Vector& position);
  // The first camera waypoint of the name, else the first point of that name
  // in the paths in order; false, outputs untouched, when nothing has it.
  static bool FindCameraWaypoint(const Z_String& name, Z_Vector& position, Z_Vector& target);
  static const CameraPath* FindCameraPath(const Z_String& name);
  // Position of the first boundary of the name, -1 when none.
  static int32_t GetCameraBoundaryID(const Z_String& name);
  // Hands the boundary to the world (mask, then the four edges) and redraws
  // the minimap's; an index outside the list changes nothing.
  static bool SetActiveCameraBoundary(int32_t index);
  static int32_t ActiveCameraBoundary();
  // The level's default boundary: the last one named DEFAULT_CAMERA_BOUNDARY
  // in any case (the one a battle starts with), -1 when there is none.
  static int32_t DefaultCameraBoundary();
  static uint32_t CameraBoundaryCount();
  static uint32_t MapWaypointCount();
  static uint32_t CameraWaypointCount();
};
