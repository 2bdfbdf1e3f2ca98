#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "script/ScriptHostTable.h"
#include "script/ScriptScheduler.h"

class ScriptEventRecord;
class Unit;
class Z_ByteReader;
class Z_ByteWriter;

// The game's side of one loaded mission script: its six callbacks, its status
// word, its waypoint and vector lists, its registered events and the per-player
// state the export families keep. The script sees it through the handle in
// Ref(), which the host table's functions take first.
class BattleScriptInterface {
 public:
  static constexpr uint32_t MAX_CINEMATIC_PLAYERS = 9;
  static constexpr uint32_t BATTLESCRIPTINTERFACE_MAX_SCRIPTGLOBAL_COUNT = 256;

  struct Position {
    float x = 0.0f, y = 0.0f, z = 0.0f;
  };

  BattleScriptInterface();
  ~BattleScriptInterface();
  // Copying would share the event records and free them twice.
  BattleScriptInterface(const BattleScriptInterface&) = delete;
  BattleScriptInterface& operator=(const BattleScriptInterface&) = delete;

  void Init(uint32_t handle);
  uint32_t Handle() const { return ref_.handle; }
  ScriptInterfaceRef* Ref() { return &ref_; }

  // A loaded script's callbacks come with its trampolines; the game's own
  // (tests) as plain functions.
  void SetSetupFunction(ScriptCall fn) { setup_ = fn; }
  void SetEventFunction(ScriptEventCall fn) { event_ = fn; }
  void SetSkipFunction(ScriptCall fn) { skip_ = fn; }
  void SetAbortFunction(ScriptCall fn) { abort_ = fn; }
  void SetSaveFunction(ScriptFileCall fn) { save_ = fn; }
  void SetLoadFunction(ScriptFileCall fn) { load_ = fn; }
  void SetSetupFunction(ScriptCallFn fn) { setup_ = fn; }
  void SetEventFunction(ScriptEventFn fn) { event_ = fn; }
  void SetSkipFunction(ScriptCallFn fn) { skip_ = fn; }
  void SetAbortFunction(ScriptCallFn fn) { abort_ = fn; }
  void SetSaveFunction(ScriptFileFn fn) { save_ = fn; }
  void SetLoadFunction(ScriptFileFn fn) { load_ = fn; }
  ScriptCall GetSetupFunc() const { return setup_; }
  ScriptEventCall GetEventFunc() const { return event_; }
  ScriptCall GetSkipFunc() const { return skip_; }
  ScriptCall GetAbortFunc() const { return abort_; }
  ScriptFileCall GetSaveFunc() const { return save_; }
  ScriptFileCall GetLoadFunc() const { return load_; }

  // The calls into the script, each through the scheduler; false when the
  // callback is missing or the scheduler refused (a call from inside a script).
  bool CallSetup();
  bool CallEvent(uint32_t type, uint32_t a, uint32_t b);
  bool CallSkip();
  // Drops the script's suspended calls first; Abort may not wait.
  bool CallAbort();
  // Save and Load with the handle of the stream; false without the callback.
  bool CallSave(uint32_t stream);
  bool CallLoad(uint32_t stream);

  // The interface's record of a saved game: a position marker (u64, the byte
  // offset it is written at), the script's own data through its Save
  // callback, a second marker, then the interface's state: the events-paused
  // flag, the status, the waypoint and vector lists, the event records, the
  // two words, the cinematic and script-camera flags, the saved game speed,
  // the per-player masks and switches (as many entries as the saved game's
  // fifth capacity value), the alliances-saved flag, the unit group and the
  // script groups. False when the script has no Save callback or it fails.
  bool Save(Z_ByteWriter& out) const;
  // Reads the same record: fails when a marker does not match its position,
  // the Load callback is missing or fails, a count is more than the bytes
  // left hold, a waypoint or vector is not finite, a record is damaged, or on
  // a short read. Nothing of the interface's state changes unless the whole
  // record was read; the event records read join the interface's list and
  // the waypoints and vectors are appended (all empty on a restored battle).
  bool Load(Z_ByteReader& in);
  // Walks a record without a script to read its data: the second marker is
  // the first later position holding its own offset after which the rest of
  // the record reads, each candidate tried in order. Changes nothing.
  static bool Parse(Z_ByteReader& in);
  // A digest of the state the record keeps apart from the script's own data
  // and the script groups (simulation state: scripts give orders from it).
  uint64_t StateHash() const;
  // The script-group table (shared by every script) in its saved form.
  bool SaveScriptGroups(Z_ByteWriter& out) const;
  bool LoadScriptGroups(Z_ByteReader& in);

  // Tests the registered events in registration order; a record that holds
  // calls Event and is deleted. Records registered meanwhile are reached in
  // the same walk. Stops at once when a script load replaced every script.
  void UpdateEvents();

  // Appends a record (registrations).
  void AddEvent(std::unique_ptr<ScriptEventRecord> record);
  // Deletes every record whose type differs from keepType (108: all).
  void ClearAllEvents(uint32_t keepType);
  void PauseAllEvents() { eventsPaused_ = 1; }
  void UnpauseAllEvents() { eventsPaused_ = 0; }
  bool EventsPaused() const { return eventsPaused_ != 0; }
  uint32_t EventCount() const;
  // The index-th live record (tests and the saved state); null past the list.
  const ScriptEventRecord* EventAt(uint32_t index) const;

  // Ignored while the player's skip runs with its Skip call pending.
  void SetScriptStatus(int32_t status);
  int32_t GetScriptStatus() const { return status_; }

  // The entry at the index; 0, 0, 0 past the list.
  void GetWaypoint(uint32_t index, float& x, float& y, float& z) const;
  void GetVector(uint32_t index, float& x, float& y, float& z) const;
  std::vector<Position>& Waypoints() { return waypoints_; }
  std::vector<Position>& Vectors() { return vectors_; }
  // The handles of the units the script gathered to move as one group.
  std::vector<uint32_t>& GroupUnits() { return unitGroup_; }

  // The filter of the nearest-unit search of an attack on a player's units:
  // accepts the unit in the slot when its owner is the player data points at
  // (a uint32_t) and it stands on a region of the map's region grid.
  static bool ClosestPlayerUnitFunc(uint32_t unitIndex, void* data);
  // The player's unit nearest to (x, y) that the filter accepts, with no
  // distance limit; null for none.
  static Unit* ClosestPlayerUnit(float x, float y, uint32_t player);

  // Set while the script's camera runs a cinematic: dialogue lines then show
  // their subtitle without the speaker's name.
  bool CinematicMode() const { return cinematicMode_ != 0; }
  void SetCinematicMode(bool on) { cinematicMode_ = on ? 1 : 0; }

  // The script camera holds the view (CameraEnable), and the game clock's
  // speed index it saved to give back.
  bool CameraTaken() const { return cameraTaken_ != 0; }
  void SetCameraTaken(bool on) { cameraTaken_ = on ? 1 : 0; }
  uint32_t SavedCameraValue() const { return savedCameraValue_; }
  void SetSavedCameraValue(uint32_t value) { savedCameraValue_ = value; }

  // The alliances a cinematic suspends: the suspended flag and, per slot
  // 0..8, the masks and the five computer-player switches (0 building,
  // 1 fighting, 2 training, 3 harvesting, 4 worker fighting) to restore.
  uint8_t& AlliancesSuspended() { return alliancesSuspended_; }
  uint32_t* SavedAllianceMasks() { return allianceMasks_; }
  uint32_t* SavedNeutralMasks() { return neutralMasks_; }
  uint8_t* SavedAISwitches(uint32_t which) {
    uint8_t* const all[] = {aiBuilding_, aiFighting_, aiTraining_, aiHarvesting_, aiWorkerFighting_};
    return all[which < 5 ? which : 0];
  }

 private:
  void Clear();

  ScriptInterfaceRef ref_{0};
  ScriptCall setup_;
  ScriptEventCall event_;
  ScriptCall skip_;
  ScriptCall abort_;
  ScriptFileCall save_;
  ScriptFileCall load_;
  int32_t status_ = -1;
  std::vector<Position> waypoints_;
  std::vector<Position> vectors_;
  std::vector<std::unique_ptr<ScriptEventRecord>> events_;
  uint32_t walking_ = 0;
  uint32_t reserved_[2] = {4, 4};
  uint8_t cinematicMode_ = 0;
  uint8_t eventsPaused_ = 0;
  uint8_t alliancesSuspended_ = 0;
  uint8_t cameraTaken_ = 0;
  uint32_t savedCameraValue_ = 4;
  uint32_t allianceMasks_[MAX_CINEMATIC_PLAYERS] = {};
  uint32_t neutralMasks_[MAX_CINEMATIC_PLAYERS] = {};
  uint8_t aiBuilding_[MAX_CINEMATIC_PLAYERS] = {};
  uint8_t aiFighting_[MAX_CINEMATIC_PLAYERS] = {};
  uint8_t aiTraining_[MAX_CINEMATIC_PLAYERS] = {};
  uint8_t aiHarvesting_[MAX_CINEMATIC_PLAYERS] = {};
  uint8_t aiWorkerFighting_[MAX_CINEMATIC_PLAYERS] = {};
  std::vector<uint32_t> unitGroup_;
};
