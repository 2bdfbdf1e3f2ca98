#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_Color.h"
#include "hud/Objective.h"
#include "scene/ObjectHandle.h"
#include "ui/UIScreen.h"

class UIWidget;
class UILabel;
class TooltipWindow;

// The game console along the bottom of the battle screen (screen definition
// 5): the watched player's food, ore, population and power pips, the
// countdown timer of the scripts and the catapult game, the menu and quick
// buttons with their flashes, the minimap frame, and the key context kept in
// step with the selection. The interface controller owns the one instance.
// Its controls are fetched by id when it takes a side; an id the definition
// lacks gives no control, and whatever that control does is left out.
class MainHud : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 5;

  // What the HUD reads of the layers above it, which the shell installs.
  // Each may be missing: the HUD then sees nothing (no player, no idle unit,
  // time standing at 0).
  struct Resources {
    int32_t food = 0, ore = 0, populationUsed = 0, populationCap = 0, powerUnits = 0;
  };
  // The mission script's timer as its conditions read it: whether it runs
  // and is paused, its value now and the game time of its last change.
  struct ScriptTimerReading {
    uint32_t remaining = 0, changedAt = 0;
    bool running = false, paused = false;
  };
  struct Services {
    int32_t (*localPlayer)() = nullptr;  // -1 none
    int32_t (*playerTeam)(int32_t player) = nullptr;
    bool (*playerResources)(int32_t player, Resources& out) = nullptr;  // false: no player record
    int32_t (*playerTechLevel)(int32_t player) = nullptr;
    int32_t (*buildingRequiredLevel)(int32_t type) = nullptr;  // -1: no record
    int32_t (*unitRequiredLevel)(int32_t type) = nullptr;
    uint32_t (*gameTime)() = nullptr;  // the game clock, ms
    bool (*paused)() = nullptr;
    int32_t (*gameMode)() = nullptr;
    int32_t (*networkMode)() = nullptr;  // 0 local game
    bool (*replayPlaying)() = nullptr;
    int32_t (*timeLimitRemaining)() = nullptr;  // the match counter, ms
    // The script's timer (false: no script keeps one). The label shows it
    // from the script's start until its stop, so the HUD and the script's
    // conditions never disagree, whatever the frame pacing.
    bool (*scriptTimer)(ScriptTimerReading& out) = nullptr;
    bool (*orderQueueMode)() = nullptr;
    // The local player's idle units and buildings under a running damage
    // timer: the first, and the next one cycling (ObjectHandle none when none).
    ObjectHandle (*firstIdleUnit)(int32_t player) = nullptr;
    ObjectHandle (*nextIdleUnit)(int32_t player) = nullptr;
    ObjectHandle (*firstDamagedBuilding)(int32_t player) = nullptr;
    ObjectHandle (*nextDamagedBuilding)(int32_t player) = nullptr;
    bool (*position)(ObjectHandle thing, float& x, float& y) = nullptr;  // a unit's or a building's
    int32_t (*buildingState)(ObjectHandle building) = nullptr;          // 0 before complete
    void (*destroyBuilding)(ObjectHandle building, bool beforeComplete) = nullptr;  // the game command
    void (*clearBuildingTypeTables)() = nullptr;
    // The game mouse's target marker, in pixels; other: the other look.
    bool (*targetMarker)(float& x, float& y, bool& other) = nullptr;
    // The camera centred on a point (its follow dropped); the default is the
    // game camera.
    void (*centreCamera)(float x, float y) = nullptr;
    // The game setup's level and script paths.
    bool (*setupPaths)(std::u16string& level, std::u16string& script) = nullptr;
    void (*trace)(const char* what, const char* text) = nullptr;
  };
  static Services services;

  // The HUD the command buttons, the key actions and the scripts reach (null
  // while none exists).
  static MainHud* Current() { return current; }

  MainHud();
  ~MainHud() override;

  // Builds from the definition; any other definition than 5 fails after the
  // base build. Then side 1.
  bool Create(int32_t index) override;
  void Release() override;
  void Update(uint32_t now) override;
  // The quick buttons: idle units (28), damaged buildings (31), attack
  // alerts (32).
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  // The minimap's camera drag and orders, and the grid's right clicks.
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void OnRButtonUp(float x, float y, uint32_t modifiers) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;

  // The side's look: nothing in a mission (game modes 0 and 1) for the side
  // it has; else the state reset (when asked), the control table built, the
  // side's images and colours, the cursor set's side.
  void SetSide(int32_t side, bool resetFirst);
  int32_t Side() const { return side_; }
  void ResetState();

  // ---- the control set and the side skin ----
  static constexpr int32_t kMaxControlId = 2100;
  // Fetches every control of the table; no selection-area control stays
  // visible; the frame shown.
  void BuildControlTable();
  // Side 2 takes the side-2 images, any other value side 1's; the colour
  // pairs only for 1 or 2.
  void ApplySide(int32_t side);
  // The four colour pairs from the side's record (its two text colours).
  void ApplySideColours(int32_t side);
  void ResetFadedControls();
  // The control of an id from the table (null: absent or not in the table).
  UIWidget* Control(int32_t id) const {
    return id >= 0 && id <= kMaxControlId ? controls_[id] : nullptr;
  }
  // The HUD's four colour pairs, first and second text colours of the side.
  Z_Color colourPairs[4][2] = {};
  // ---- objectives, hint requests and hero slots ----
  static ObjectiveServices objectiveServices;
  // A new objective appended under parent (the root when parent is null and
  // there is none yet); the saved game rebuilds the tree through it.
  Objective* NewObjectiveNode(Objective* parent = nullptr);
  Objective* ObjectiveRoot() const { return objectiveRoot_; }
  Objective* HighlightedObjective() const { return highlighted_; }
  // Depth first in tree order, a node before its children: the first node
  // with the text id (null when none).
  Objective* FindObjective(int32_t textId) const;
  // Every node in that order with its depth (the root 0).
  void WalkObjectives(void (*visit)(const Objective& node, int32_t depth, void* data), void* data) const;
  void AddNewMainObjective(int32_t textId, bool notify);
  void AddNewChildObjective(int32_t parentTextId, int32_t textId, bool notify);
  void MarkObjectiveAsComplete(int32_t textId);
  void MarkObjectiveAsPersistantUntilComplete(int32_t textId, bool flag);
  void SetObjectiveDescriptionID(int32_t textId, int32_t descriptionId);
  void SetObjectiveType(int32_t textId, int32_t markerKind);
  void SetObjectiveLocation(int32_t textId, float x, float y, float z);
  void SetObjectiveWaypoint(int32_t textId, int32_t waypoint);
  void SetCurrentHighlightedObjective(int32_t textId);
  void ClearEntireObjectiveList();
  void PopObjectivesScreen();
  // The mission log's objective titles and texts, and its hints.
  void AddObjectivesText(const std::u16string& title, const std::u16string& text);
  void AddObjectivesTextIds(int32_t titleId, int32_t textId);
  std::vector<std::u16string> objectiveTitles, objectiveTexts, hintTexts;
  void AddHintText(int32_t textId);
  // Hints about a type (ignored for -1 or a type without a record).
  void AddNewUnitHint(int32_t type);
  void AddNewBuildingHint(int32_t type);
  void AddNewUpgradeHint(int32_t technique);
  void AddNewBattleGearHint(int32_t type);
  void AddNewSpellPowerHint(int32_t type);
  // The campaign score the players panel shows.
  void ShowCampaignScore(bool on) { campaignScoreShown = on ? 1 : 0; }
  void SetCampaignScore(int32_t score) { campaignScore = score; }
  uint8_t campaignScoreShown = 0;
  int32_t campaignScore = 0;
  // Six hero slots of unit types (-1 free); slot 0 takes only the
  // spell-carrying types 31 and 78. AddHeroSlot gives the slot, 6 when none.
  static constexpr int32_t kHeroSlots = 6;
  int32_t AddHeroSlot(int32_t unitType);
  void RemoveHeroSlot(int32_t unitType);
  int32_t FindHeroSlot(int32_t unitType) const;
  bool HasHeroSlot(int32_t unitType) const { return FindHeroSlot(unitType) != -1; }
  int32_t CountHeroSlots() const;
  // The type of a slot; -1 for a free slot or an index outside 0..5.
  int32_t HeroSlot(int32_t slot) const { return slot >= 0 && slot < kHeroSlots ? heroSlots_[slot] : -1; }
  void SetHeroSlot(int32_t slot, int32_t unitType) {
    if (slot >= 0 && slot < kHeroSlots) heroSlots_[slot] = unitType;
  }
  // The grid slots' rectangles as built (x, y, width, height).
  float gridRects[16][4] = {};

  // ---- the selection context ----
  // The building key context by building type (-1: none).
  static int32_t BuildingKeyContext(int32_t type);
  void UpdateSelectionState();
  // The selection info area and the command buttons by the selection kind.
  void RefreshSelectionPanels();
  void RefreshCommandButtons();
  uint8_t globalSpellTarget = 0;
  uint8_t confirmPending = 0;
  // Arms (or disarms) a global spell waiting for its target: every unit, the
  // building and the object are deselected first (with their commands).
  void SetGlobalSpellTarget(bool armed);
  // The pips for the watched player's power, whatever was shown before.
  void RefreshPowerPips() {
    pips_ = -1;
    UpdatePower();
  }

  // ---- the countdown timer ----
  struct Timer {
    uint32_t remaining = 0;   // ms
    uint32_t lastUpdate = 0;  // game time
    uint8_t running = 0, paused = 0, timeLimitMode = 0;
  };
  Timer timer;
  void StartScriptTimer();
  // The scripts' three operations: any value below 1 minute is ignored.
  void TimerStartScriptTimer(int32_t minutes);
  void TimerStopScriptTimer() { timer.running = 0; }
  void TimerPauseScriptTimer(bool paused) { timer.paused = paused ? 1 : 0; }
  // The catapult game's countdown: negative stops the timer (the prize's
  // building is held by nobody), else it runs from that many ms; at 0 the
  // ready notice shows in its place until cleared.
  void SetCatapultCountdown(int32_t remainingMs);
  void ClearCatapultReadyNotice() { readyNotice_ = 0; }
  bool CatapultReadyNoticeShown() const { return readyNotice_ != 0; }
  // The value a reader sees at a game time: the value at the last update
  // less the game time since, while running and not paused; never below 0.
  uint32_t TimerValueAt(uint32_t gameTime) const;
  // The text of a value in ms: MM:SS, or H:MM:SS with whole hours.
  static void FormatTime(uint32_t ms, char16_t* out, uint32_t size);
  // The match time-limit counter in place of the timer.
  void SetTimeLimitMode(bool on) { timer.timeLimitMode = on ? 1 : 0; }

  // ---- button flashes ----
  static constexpr int32_t kFlashRecords = 6;
  // False when the button flashes already or all six records are busy.
  bool FlashButton(UIWidget* button, int32_t flashImage);
  void StopButtonFlash(UIWidget* button);
  bool IsFlashing(const UIWidget* button) const;

  // ---- quick actions ----
  void JumpToRecentAlert();
  void SelectNextIdleUnit();
  void SelectNextDamagedBuilding();
  void JumpToNextAttackAlert();
  void DestroySelectedBuilding(ObjectHandle building);

  // ---- tooltips ----
  // Once a frame at the interface draw step: what the pointer rests on
  // becomes the tooltip window's request (nothing during a replay, a drag,
  // a held middle button, a pause or an open recipients panel).
  void UpdateHoverTooltip();
  // The HUD's own buttons with fixed texts; true when one is hit.
  bool TooltipForCommonButtons(TooltipWindow& tooltip, float x, float y);

  // ---- availability ----
  static bool MeetsBuildingTechLevel(int32_t type);
  static bool MeetsUnitTechLevel(int32_t type);

  // The frame step: elapsed game ms since the last update x 0.008.
  float FrameStep() const { return frameStep_; }
  // Fades by the HUD's frame step: in (to 1, or 0.5 greyed while disabled)
  // or out (hidden at 0); labels in their text colour.
  void FadeWidget(UIWidget* widget, bool in);
  void FadeLabel(UILabel* label, bool in);
  int32_t ShownPips() const { return pips_; }

  // The camera boundary's margins {left, top, right, bottom} the scripts keep
  // the camera in: the minimap frame shown and enabled, the minimap set up
  // (once a map is there) or its mappings given the boundary.
  void SetCameraBoundary(const float rect[4]);
  float cameraBoundary[4] = {};

  // ---- the minimap frame ----
  // The frame's rectangle in pixels {x, y, width, height}; false without one.
  bool MinimapRect(float out[4]) const;

 private:
  void FetchControl(int32_t id);
  void SetImage(int32_t id, int32_t image);
  void UpdateUpkeep();
  void UpdateQuickButtons(uint32_t now);
  void UpdateQuickButton(int32_t id, bool available, int32_t flashImage, bool fade);
  void UpdatePower();
  void UpdateResources();
  void UpdateTimer(uint32_t now);
  void FollowScriptTimer(uint32_t now);
  void UpdateMarker();
  void UpdateFlashes(uint32_t now);
  void CentreCamera(float x, float y);
  void FreeObjectives();
  void ReleaseSideResources();
  int32_t WatchedPlayer() const;

  static MainHud* current;

  UIWidget* controls_[kMaxControlId + 1] = {};
  int32_t side_ = 0;
  // The shown values (-1 after a reset, so the first update writes them).
  int32_t shownFood_ = -1, shownOre_ = -1, shownUsed_ = -1, shownCap_ = -1;
  int32_t pips_ = -1;
  // The blink: 0..25 steps of 0.04 between white and red, and the way it goes.
  int32_t blinkStep_ = 0;
  int32_t blinkDirection_ = 1;
  uint8_t readyNotice_ = 0;
  uint8_t catapultTimer_ = 0;
  // The label shows the script's timer; its reading at the last update.
  uint8_t followsScript_ = 0;
  ScriptTimerReading seenScriptTimer_;
  struct Flash {
    UIWidget* button = nullptr;
    int32_t flashImage = -1;  // -1: free
    int32_t normalImage = -1;
    uint32_t interval = 0, duration = 0, start = 0, nextToggle = 0;
    bool showingFlash = false;
  };
  Flash flashes_[kFlashRecords];
  int32_t watchedBuildingType_ = -1;
  uint32_t lastTime_ = 0;
  float frameStep_ = 0.0f;
  Objective* objectiveRoot_ = nullptr;
  Objective* highlighted_ = nullptr;
  int32_t heroSlots_[kHeroSlots] = {-1, -1, -1, -1, -1, -1};
  // The side's acquired resources: the UV animations the effects use.
  std::vector<uint32_t> uvAnimations_;
  // Missing control ids already traced.
  std::vector<int32_t> tracedMissing_;
};
