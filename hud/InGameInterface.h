#pragma once
#include <cstdint>
#include <string>

// The in-game interface's game-flow steps. No HUD is drawn yet: the object keeps
// the flags and the last message the game asked for, so the game flow runs its
// real road.
class InGameInterface {
 public:
  static bool Init();
  static void Shutdown();
  static void FrameStep(uint32_t time);
  static void PrepareForBattle();
  static void LeaveBattle();
  static bool IsShowingMessage() { return messageShown; }
  static void ShowMessage(int32_t textId);
  static void ShowResultScreen(bool victory);
  static void ShowPanels();

  static uint8_t userControl;
  static uint8_t shown;
  static uint8_t timeLimitShown;  // the time-limit display
  static uint8_t messageShown;
  static int32_t lastMessage;  // text id, 1 victory screen, 2 defeat screen, 0 none

  // The message dialog: available once the interface is set up for a battle.
  // A text that names a player takes the name as its argument.
  static bool IsMessageBoxAvailable() { return messageBoxAvailable != 0; }
  static void ShowMessageWithName(int32_t textId, const std::u16string& name);
  static uint8_t messageBoxAvailable;
  static std::u16string lastMessageArgument;
};
