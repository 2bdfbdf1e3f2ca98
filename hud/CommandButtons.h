#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class ClockWipe;
class MainHud;

// The HUD's twelve command buttons (35..46) and the clicks on every HUD
// control: which buttons each selection kind offers, with which image and
// when they are greyed, and what a click does: a game command through the
// shell's builders, a click mode of the game mouse, or a camera or interface
// action. The facts and commands come through SelectionInfoPanel::services.
// Main thread only.
class CommandButtons {
 public:
  // Button events: 0 click, 1 pressed, 2 released, 3 pointer enters, 4 leaves.
  enum Event : int32_t { kClick = 0, kPress = 1, kRelease = 2, kEnter = 3, kLeave = 4 };

  static void Refresh(MainHud& hud);
  static void Reset();
  // The dispatcher of one control event; true when something took it.
  static bool OnCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers);

  static void ShowBuildingCommands(MainHud& hud);
  static void ShowWorkerCommands(MainHud& hud);
  static void ShowUnitCommands(MainHud& hud);
  static void ShowSpellCommands(MainHud& hud);
  static void ShowObjectCommands(MainHud& hud);

  static bool HandleCommonButton(MainHud& hud, int32_t event, int32_t control);
  static void HandleReplayButton(int32_t event, int32_t control);
  static void HandleBuildingCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers);
  static void HandleWorkerCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers);
  static void HandleUnitCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers, bool group);
  static void HandleSpellCommand(MainHud& hud, int32_t event, int32_t control);
  static void HandleObjectCommand(MainHud& hud, int32_t event, int32_t control);

  static void ActivateGearButton(int32_t slot, uint32_t modifiers);
  static void PreviewGearButton(MainHud& hud, int32_t slot);
  static void EndGearPreview(MainHud& hud, int32_t slot);
  // A gear of the local player's selection begins to recharge: a clock wipe
  // over gear button `slot` (0..11) for durationMs, linked to the gear
  // manager's slot. Null (nothing started) for a slot outside the grid, no
  // time, no such button, no screen size or no free wipe.
  static ClockWipe* StartGearWipe(MainHud& hud, int32_t slot, uint32_t durationMs, int32_t gearSlot);

  // The technique a research slot offers after the chain rule has walked
  // past the ones the player owns (editing the command table on the way); -1
  // when the walk ends on an owned technique. At most 70 steps, and a
  // technique seen before ends the walk.
  static int32_t RunChainRule(int32_t buildingType, int32_t technique, int32_t player);
  // The cost on the power pips: min(cost, power) blue, the rest up to the
  // cost red, never past the 21st pip.
  static void ShowCostPreview(MainHud& hud, int32_t cost, int32_t power);
  // The five spell buttons of a side: spell and image of button 35 + i.
  static int32_t SpellOf(int32_t side, int32_t i);
  static int32_t SpellImageOf(int32_t side, int32_t i);

  // Set when this frame's availability step showed the button 35 + i.
  static uint8_t shownButtons[12];
  static uint8_t costPreview;
  // Set when the local player lost its special hero: the training commands
  // that hero gave stay greyed for the rest of the battle.
  static uint8_t heroCommandsLost;
};
