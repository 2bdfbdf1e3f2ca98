#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hud/MessageDialogWindow.h"

class UIScreen;

// The in-game interface's game-flow steps. No HUD is drawn yet: the object keeps
// the flags and the last message the game asked for, so the game flow runs its
// real road.
class InGameInterface {
 public:
  static bool Init();

  // The interface's input, which the input contexts bind (their interface
  // mouse and keys): the keys and the mouse go to the UI manager's screens,
  // the left button and the moves to the world cursor as well. Until the
  // in-game windows take it themselves.
  static void OnKey(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  static void OnChar(char16_t character, void* data);
  static void OnMouseMove(int32_t x, int32_t y, uint32_t modifiers, void* data);
  static void OnMouseButton(int32_t button, int32_t action, int32_t x, int32_t y, uint32_t modifiers, void* data);
  static void OnMouseWheel(int32_t notches, int32_t x, int32_t y, uint32_t modifiers, void* data);
  // Hands the handlers above to the input contexts (before they are built).
  static void InstallInputHandlers();
  static void Shutdown();
  static void FrameStep(uint32_t time);
  static void PrepareForBattle();
  static void LeaveBattle();
  static bool IsShowingMessage() { return messageShown; }
  static void ShowMessage(int32_t textId);
  static void ShowResultScreen(bool victory);
  static void ShowPanels();

  // Puts a screen up: nothing when it is on the stack already; otherwise it
  // is built, with reset it starts from the first frame of its timeline, and
  // it is pushed (its OnShow runs).
  static void ShowScreen(UIScreen* screen, bool reset);

  // The message dialog: made by the installed maker on first use and kept
  // until Shutdown. Each of the six shows it (ShowScreen with reset), sets
  // its mode, text and callbacks, then its look (the local player's side
  // when sideSkin), its extra control and whether it closes itself after a
  // button. False when there is no dialog to show.
  using DialogCallback = MessageDialogWindow::Callback;
  static MessageDialogWindow* (*makeMessageDialog)();
  static MessageDialogWindow* MessageDialog();
  static bool ShowMessage(const std::u16string& text, DialogCallback onOk, bool sideSkin, bool showExtra, bool modal);
  static bool ShowMessageByTextId(int32_t textId, DialogCallback onOk, bool sideSkin, bool showExtra, bool modal);
  static bool ShowYesNo(const std::u16string& text, DialogCallback onYes, DialogCallback onNo, bool sideSkin,
                        bool showExtra, bool modal);
  static bool ShowYesNoByTextId(int32_t textId, DialogCallback onYes, DialogCallback onNo, bool sideSkin,
                                bool showExtra, bool modal);
  static bool ShowNotice(const std::u16string& text, DialogCallback onButton, bool sideSkin, bool showExtra,
                         bool modal);
  static bool ShowNoticeByTextId(int32_t textId, DialogCallback onButton, bool sideSkin, bool showExtra, bool modal);
  // Takes the dialog off the screen stack when it is shown.
  static void HideMessageBox();
  static bool IsMessageBoxShown();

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

  // A timed notice of the game flow (a player lagging, caught up, left), with
  // the player's name as its argument. Kept until the notice panel is drawn.
  static void ShowNotice(int32_t notice, const std::u16string& name);
  static int32_t lastNotice;  // 0 none
  static std::u16string lastNoticeArgument;
  static uint32_t noticeCount;
  // The notices shown since the trace last took them (at most 32; the trace
  // prints each, not only the last of a frame).
  static std::vector<int32_t> recentNotices;

  // The notices switch: while it is off, the game's announcements (a place
  // of power gained or lost, with its narration and alert) stay quiet.
  static void SetNoticesOn(bool on) { noticesOff = on ? 0 : 1; }
  static bool NoticesOn() { return noticesOff == 0; }
  static uint8_t noticesOff;

  // Alerts at world positions, which the minimap will ping once it draws
  // them: the newest kAlertCount are kept, oldest first, with the interface
  // time they came at. Interface side only.
  struct Alert {
    float x, y, z;
    uint32_t time;
  };
  static constexpr size_t kAlertCount = 8;
  static void AlertAt(float x, float y, float z);
  static const std::vector<Alert>& Alerts() { return alerts; }
  static void ClearAlerts() { alerts.clear(); }
  // In-game chat: the lines shown (the newest kChatLines kept until the chat
  // panel draws them), the players whose lines are not shown, and the switch
  // that plays the chat sound with each line.
  static constexpr uint32_t kChatLines = 32;
  static void AddChatLine(const std::u16string& line);
  static const std::vector<std::u16string>& ChatLines() { return chatLines; }
  static void ClearChat();
  static bool IsMuted(int32_t slot);
  // The catapult game's countdown to the catapult being ready (ms; -1 while
  // switched off) and its ready notice, kept until the panels draw them.
  static void SetCatapultCountdown(int32_t remainingMs) { catapultCountdown = remainingMs; }
  static void ClearCatapultReadyNotice() { catapultReadyNotice = 0; }
  static int32_t catapultCountdown;
  static uint8_t catapultReadyNotice;
  static void SetMuted(int32_t slot, bool muted);
  static uint8_t chatSound;
  // The local player's global hero portraits, by unit type, in the order
  // they came (a summoned hero's while its spell runs). The portrait panel is
  // not built yet: the list is what it will show. Removing takes one portrait
  // of the type; the list holds at most kHeroPortraits.
  static constexpr size_t kHeroPortraits = 64;
  static void AddHeroPortrait(int32_t unitType);
  static void RemoveHeroPortrait(int32_t unitType);
  static const std::vector<int32_t>& HeroPortraits() { return heroPortraits; }
  static std::vector<int32_t> heroPortraits;
  // The key-building countdown's notices to the local player: the start
  // (the player it counts for) and the reminder (whole seconds left), kept
  // until the panels show them; -1 none.
  static void ShowCountdownStart(int32_t player) { countdownStartPlayer = player; }
  static void ShowCountdownReminder(int32_t seconds) { countdownReminderSeconds = seconds; }
  static int32_t countdownStartPlayer;
  static int32_t countdownReminderSeconds;

  // The units' overhead bars and icons. The panels that draw them are not
  // built yet: each call of a frame is kept (from one BeginFrameOverlays to
  // the next) so the frame's bars can be checked.
  struct OverheadBar {
    float left, top, right, bottom;
    float health, cargo;
    bool damageOverTime;
    float highlight;
    bool worker;
  };
  struct UnitIcon {
    float x, y;
    int32_t icon;
  };
  static void DrawOverheadBar(float left, float top, float right, float bottom, float health, bool damageOverTime,
                              float highlight);
  static void DrawWorkerOverheadBar(float left, float top, float right, float bottom, float health, float cargo,
                                    bool damageOverTime, float highlight);
  static void DrawUnitIcon(float x, float y, int32_t icon);
  static void BeginFrameOverlays();
  static const std::vector<OverheadBar>& FrameBars() { return frameBars; }
  static const std::vector<UnitIcon>& FrameIcons() { return frameIcons; }
  // The buildings' health bars, with production progress for the local
  // player's own building while its queue runs; kept like the units' bars.
  struct BuildingBar {
    float left, top, right, bottom;
    float health, progress;
    bool withProgress;
    float highlight;
  };
  static void DrawBuildingBar(float left, float top, float right, float bottom, float health, float progress,
                              bool withProgress, float highlight);
  static const std::vector<BuildingBar>& FrameBuildingBars() { return frameBuildingBars; }
  // The unit type whose move queue is shown (-1 none) and the show-all-bars switch.
  static int32_t moveQueueUnitType;
  static uint8_t showAllBars;

 private:
  static std::vector<Alert> alerts;
  static uint32_t frameTime;
  static std::vector<std::u16string> chatLines;
  static uint16_t mutedSlots;
  static std::vector<OverheadBar> frameBars;
  static std::vector<UnitIcon> frameIcons;
  static std::vector<BuildingBar> frameBuildingBars;
};
