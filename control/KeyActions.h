#pragma once
#include <cstdint>

#include "control/Z_Input.h"

// What each key action does when its key fires: one handler per action, in
// the key-handler form, installed only through the input contexts. Handlers
// whose work lies above this library (the shell's screenshot, the quick save
// and load) call the hooks the shell installs at start-up; a hook left unset
// does nothing. The handlers of actions whose work is not built yet do
// nothing.
class KeyActions {
 public:
  static constexpr uint32_t kPause = 0, kInGameMenu = 1, kScreenshot = 25, kAltRequest = 105, kControlRequest = 106,
                            kQuickSave = 146, kQuickLoad = 147;
  static constexpr uint32_t kEscapeKeyCode = 1;
  // Either Control key in a key event's modifier flags.
  static constexpr uint32_t kControlModifiers = 0x03;
  // A control-group key pressed again within this many milliseconds also
  // centres the camera on the group.
  static constexpr uint32_t kDoublePressMs = 1000;

  struct Hooks {
    void (*requestScreenshot)() = nullptr;
    bool (*quickSave)() = nullptr;
    bool (*quickLoad)() = nullptr;
    // The game clock is paused (handlers that need it running do nothing).
    bool (*paused)() = nullptr;
    // The mission script's keys: the cinematic skip and its next and previous keys.
    void (*cinematicSkip)() = nullptr;
    void (*scriptNextKey)() = nullptr;
    void (*scriptPreviousKey)() = nullptr;
    // The in-game menu (the menu key): the front end opens it.
    void (*openInGameMenu)() = nullptr;

    // ---- what the conditions read (empty: the value beside it) ----
    bool (*networked)() = nullptr;      // false
    bool (*clockStarted)() = nullptr;   // true
    bool (*inputEnabled)() = nullptr;   // true
    // The front end stands over the battle (its frame mode, or an
    // application state the pause ignores).
    bool (*frontEndBusy)() = nullptr;   // false
    uint32_t (*nowMs)() = nullptr;      // the system's millisecond count
    // The local player's record marks it dead, or it used every pause the game allows.
    bool (*localPlayerDead)() = nullptr;
    bool (*pausesUsedUp)() = nullptr;
    // The networked game's turn count has passed its start turn (the chat
    // key waits for it).
    bool (*pastStartTurn)() = nullptr;  // true

    // ---- effects reached above this library ----
    // A networked game's pause (a command: every machine pauses in the same turn) or
    // resume (a session message, since a paused game's turns stand still).
    void (*sendPause)(bool pause) = nullptr;
    // A single player's pause and resume: message, clock flag, sounds, music.
    void (*pauseSinglePlayer)() = nullptr;
    void (*resumeSinglePlayer)() = nullptr;
    // The camera centres on a control group; a unit's selection speech.
    void (*jumpToGroup)(int32_t group) = nullptr;
    void (*selectionSpeech)(uint32_t unit) = nullptr;
    // The profile's master (false) or music (true) volume 0..255, and its
    // change: saved with the profile and applied to the system volume.
    int32_t (*volume)(bool music) = nullptr;
    void (*setVolume)(bool music, int32_t value) = nullptr;
    void (*toggleMusicMute)() = nullptr;
    void (*toggleOrderQueue)() = nullptr;
    void (*toggleAllBars)() = nullptr;
    void (*openHelp)() = nullptr;
    void (*openChat)() = nullptr;
    void (*allyAlert)(uint16_t type) = nullptr;
    // The region selection over the whole screen, workers left out when asked.
    void (*selectOnScreen)(bool fightersOnly) = nullptr;
    void (*selectHeroSlot)(int32_t slot) = nullptr;
    void (*selectNextOwnBuilding)() = nullptr;
    void (*selectNextIdleUnit)() = nullptr;
    void (*jumpToRecentAlert)() = nullptr;
    void (*toggleFatePowerMode)() = nullptr;
    // The selection panel turns to the page of the current type.
    void (*showCurrentTypePage)() = nullptr;
    bool (*scriptCameraActive)() = nullptr;
    // Unit and building commands (game commands, through the builders).
    void (*killUnit)(uint32_t unit) = nullptr;
    void (*standGround)(uint8_t keys) = nullptr;
    void (*cheer)() = nullptr;
    bool (*unitTypeTakesClickModeOne)(int32_t unitType) = nullptr;  // false
    void (*useAbility)(int32_t slot, uint32_t modifiers) = nullptr;
    void (*upgradeBuilding)(uint32_t building) = nullptr;
    void (*cancelLastProduction)(uint32_t building) = nullptr;
    // The destroy press: arms the confirmation, or destroys when armed.
    void (*destroyBuilding)(uint32_t building) = nullptr;
    void (*ungarrisonAll)(uint32_t building) = nullptr;
    // Hotkeys: whether the local player may place or cast now; training and
    // research send their command when every rule holds.
    bool (*mayBuild)(int32_t side, int32_t buildingType) = nullptr;
    bool (*mayCast)(int32_t spell) = nullptr;
    void (*trainUnit)(int32_t unitType) = nullptr;
    void (*researchTechnique)(int32_t technique) = nullptr;
    // Action 210's unit type for the HUD's side (-1: none qualifies).
    int32_t (*sideUnitType)() = nullptr;
  };
  static Hooks hooks;

  // The handlers' own state: the time of the last control-group key, and the
  // skip-in-progress flag (the effect code reads it).
  static uint32_t lastGroupKeyMs;
  static bool groupKeySeen;
  static uint8_t skipInProgress;
  // A new battle: no control-group key yet.
  static void ResetState();

  // The handler bound for action (0..241); null for an action no context binds.
  static Z_Input::KeyHandler Handler(uint32_t action);

  // Handlers bound with fixed keys rather than from the key-binding table.
  static void CinematicSkip(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  static void ScriptPreviousKey(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  static void ScriptNextKey(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  // Action 0 and the interface's Pause key.
  static void Pause(uint32_t key, bool pressed, uint32_t modifiers, void* data);

  // General actions.
  static void OpenInGameMenu(uint32_t key, bool pressed, uint32_t modifiers, void* data);       // 1
  static void OpenChat(uint32_t key, bool pressed, uint32_t modifiers, void* data);             // 6
  static void Screenshot(uint32_t key, bool pressed, uint32_t modifiers, void* data);           // 25
  static void RotatePlacementA(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 29
  static void RotatePlacementB(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 30
  static void ToggleOrderQueue(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 55
  static void MasterVolumeUp(uint32_t key, bool pressed, uint32_t modifiers, void* data);       // 83
  static void MasterVolumeDown(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 84
  static void CancelPlacement(uint32_t key, bool pressed, uint32_t modifiers, void* data);      // 100
  static void ToggleAllBars(uint32_t key, bool pressed, uint32_t modifiers, void* data);        // 110
  static void QuickSave(uint32_t key, bool pressed, uint32_t modifiers, void* data);            // 146
  static void QuickLoad(uint32_t key, bool pressed, uint32_t modifiers, void* data);            // 147
  static void MouseModeFive(uint32_t key, bool pressed, uint32_t modifiers, void* data);        // 167
  static void MouseModeSix(uint32_t key, bool pressed, uint32_t modifiers, void* data);         // 168
  static void OpenHelp(uint32_t key, bool pressed, uint32_t modifiers, void* data);             // 169
  static void ToggleMusicMute(uint32_t key, bool pressed, uint32_t modifiers, void* data);      // 173
  static void MusicVolumeUp(uint32_t key, bool pressed, uint32_t modifiers, void* data);        // 174
  static void MusicVolumeDown(uint32_t key, bool pressed, uint32_t modifiers, void* data);      // 175
  static void JumpToRecentAlert(uint32_t key, bool pressed, uint32_t modifiers, void* data);    // 176
  // 2, 3, 4, 5 and 224: ally alerts of type 2, 3, 4, 5 and 1.
  template <uint16_t kType>
  static void AllyAlert(uint32_t key, bool pressed, uint32_t modifiers, void* data);

  // Camera actions.
  static void ScrollForward(uint32_t key, bool pressed, uint32_t modifiers, void* data);  // 152
  static void ScrollBack(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 153
  static void ScrollLeft(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 154
  static void ScrollRight(uint32_t key, bool pressed, uint32_t modifiers, void* data);    // 155
  static void RotateCameraA(uint32_t key, bool pressed, uint32_t modifiers, void* data);  // 75
  static void RotateCameraB(uint32_t key, bool pressed, uint32_t modifiers, void* data);  // 76
  static void ZoomIn(uint32_t key, bool pressed, uint32_t modifiers, void* data);         // 51
  static void ZoomOut(uint32_t key, bool pressed, uint32_t modifiers, void* data);        // 52
  static void ResetCameraView(uint32_t key, bool pressed, uint32_t modifiers, void* data);  // 57
  static void FollowSelectedUnit(uint32_t key, bool pressed, uint32_t modifiers, void* data);  // 32

  // Selection and control groups: 60..68 and 72 select group 0..9, 42..50
  // and 70 set it, 33..41 and 69 add to it; 94 and 111..114 are hero slots 0..4.
  template <uint16_t kGroup>
  static void SelectControlGroup(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  template <uint16_t kGroup>
  static void SetControlGroup(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  template <uint16_t kGroup>
  static void AddToControlGroup(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  template <uint16_t kSlot>
  static void SelectHeroSlot(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  static void SelectUnitsOnScreen(uint32_t key, bool pressed, uint32_t modifiers, void* data);       // 78
  static void SelectFightersOnScreen(uint32_t key, bool pressed, uint32_t modifiers, void* data);    // 96
  static void SelectNextOwnBuilding(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 104
  static void SelectNextIdleUnit(uint32_t key, bool pressed, uint32_t modifiers, void* data);        // 166
  static void ToggleFatePowerMode(uint32_t key, bool pressed, uint32_t modifiers, void* data);       // 56
  static void PreviousSelectedType(uint32_t key, bool pressed, uint32_t modifiers, void* data);      // 126
  static void NextSelectedType(uint32_t key, bool pressed, uint32_t modifiers, void* data);          // 127

  // Unit commands.
  static void KillSelectedUnits(uint32_t key, bool pressed, uint32_t modifiers, void* data);  // 172
  static void ControlRequest(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 106
  static void AltRequest(uint32_t key, bool pressed, uint32_t modifiers, void* data);         // 105
  static void Cheer(uint32_t key, bool pressed, uint32_t modifiers, void* data);              // 107
  static void ClickModeOne(uint32_t key, bool pressed, uint32_t modifiers, void* data);       // 95
  static void ClickModeTwo(uint32_t key, bool pressed, uint32_t modifiers, void* data);       // 92
  static void ClickModeThree(uint32_t key, bool pressed, uint32_t modifiers, void* data);     // 93
  static void StandGround(uint32_t key, bool pressed, uint32_t modifiers, void* data);        // 91
  static void RepairMode(uint32_t key, bool pressed, uint32_t modifiers, void* data);         // 156
  // 87..90: ability slots 0..3 of the current unit type.
  template <uint16_t kSlot>
  static void UseAbility(uint32_t key, bool pressed, uint32_t modifiers, void* data);

  // Building commands.
  static void UpgradeBuilding(uint32_t key, bool pressed, uint32_t modifiers, void* data);    // 216
  static void CancelProduction(uint32_t key, bool pressed, uint32_t modifiers, void* data);   // 101
  static void DestroyBuilding(uint32_t key, bool pressed, uint32_t modifiers, void* data);    // 102
  static void UngarrisonAll(uint32_t key, bool pressed, uint32_t modifiers, void* data);      // 138

  // Build hotkeys of side 1 and side 2 (the building type), fate powers (the
  // spell), production hotkeys (the unit type or the technique).
  template <uint16_t kSide, uint16_t kBuildingType>
  static void Build(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  template <uint16_t kSpell>
  static void CastFatePower(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  template <uint16_t kUnitType>
  static void TrainUnit(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  template <uint16_t kTechnique>
  static void ResearchTechnique(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  // 210: the unit type follows the side.
  static void TrainSideUnit(uint32_t key, bool pressed, uint32_t modifiers, void* data);
};
