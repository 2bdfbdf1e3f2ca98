#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hud/MessageDialogWindow.h"

class UIScreen;
class Z_ByteReader;
class Z_ByteWriter;

// The one owner of the battle's windows: it builds them at level start, routes
// the mouse and the editing keys between the interface's screens and the game
// mouse, fades the console for cinematics, shows the end-of-battle message and
// the message boxes, and takes the windows down at unload and at exit. Its
// other parts (alerts, bars, chat, portraits) keep what the panels still to
// come will show.
class InGameInterface {
 public:
  static bool Init();

  // ---- saved games (save/InGameInterface_IO.cpp) ----
  // What the scripts put into the interface: the objective tree, the hero
  // slots, the countdown timer and the minimap markers. The record's version
  // is the version table's word 40.
  static constexpr uint32_t kStateVersionWord = 40;
  static constexpr uint32_t kStateVersion = 4;
  static void SaveState(Z_ByteWriter& out);
  // Reads a record of the given version into scratch, checking every count,
  // kind and location before anything is kept.
  static bool ParseState(Z_ByteReader& in, uint32_t version);
  // The parsed record waits for the battle's HUD: kept past the load's end.
  static bool KeepParsedState();
  // Puts the kept record into the HUD and the markers (main thread, the HUD
  // built); false when nothing was kept.
  static bool RestoreKeptState();
  static void DiscardParsedState();
  static void DropKeptState();

  // ---- the window pointers, in their order ----
  enum Window : int32_t {
    kHud, kHeroPanel, kHintPanel, kTooltip, kPlayersPanel, kCinematic, kChatEntry, kQuitMenu, kMessageDialog,
    kResults, kEnd79, kEnd20, kEnd21, kEnd22, kEnd23, kWindowCount
  };
  static constexpr int32_t kBattleWindowCount = kMessageDialog + 1;
  // The screen definition each window is built from.
  static int32_t WindowDefinition(int32_t window);
  static UIScreen* GetWindow(int32_t window) {
    return window >= 0 && window < kWindowCount ? windows[window] : nullptr;
  }

  // What the interface needs of the layers above it, which the shell
  // installs: the front end's windows (chat entry 4, quit menu 11, the
  // statistics windows 19-23 and 79) made by definition; the setup, the
  // clock, the players and the sounds of the end message; the two
  // confirmations; the front end's registry screens under a point; and the
  // game mouse's buttons. Each may be missing: its step is skipped.
  struct Services {
    UIScreen* (*makeWindow)(int32_t definition) = nullptr;
    int32_t (*gameType)() = nullptr;
    int32_t (*gameMode)() = nullptr;
    int32_t (*localSide)() = nullptr;  // 1 or 2
    int32_t (*timeLimitLeft)() = nullptr;
    // The winner's name when the winner's score is above 0.
    bool (*scoringWinner)(std::u16string& name) = nullptr;
    void (*playSound)(int32_t id) = nullptr;
    void (*halveMusicVolume)() = nullptr;
    // The side's victory or defeat narration, when its record names one.
    void (*narrate)(int32_t side, bool victory) = nullptr;
    MessageDialogWindow::Callback confirmBattleEnd = nullptr;
    MessageDialogWindow::Callback confirmBattleEndToBriefing = nullptr;
    bool (*pointOverFrontEndScreen)(float x, float y) = nullptr;
    // button 0 left, 1 middle, 2 right; the default hands the left button to
    // today's game mouse.
    void (*gameMouseButton)(int32_t button, bool down, int32_t x, int32_t y, uint32_t modifiers) = nullptr;
    // The render size (pixels); the default asks the rasterizer.
    void (*renderSize)(int32_t& width, int32_t& height) = nullptr;
    // The front end's chat recipients panel, which the fades handle too
    // (null when there is none).
    UIScreen* (*chatRecipients)() = nullptr;
    // Builds a window from its screen definition; the default is the
    // screen's own build (tests build without the archives).
    bool (*buildWindow)(UIScreen* screen, int32_t definition) = nullptr;
    // The program's trace (windows built, message boxes put up).
    void (*trace)(const char* what, const char* text) = nullptr;
    // The camera boundary {x0, y0, x1, y1} the scripts set; false when there is none.
    bool (*cameraBoundary)(float rect[4]) = nullptr;
    // Every built front-end registry screen re-laid for the render size.
    void (*resizeFrontEndScreens)() = nullptr;
    // The application state (3 battle loading and 5 menu loading end the
    // frame's interface update after the screens).
    int32_t (*appState)() = nullptr;
    // The front end's per-frame step, its skip on a press or a typed
    // character, and its idle clock's reset on any mouse move.
    void (*frontEndUpdate)() = nullptr;
    void (*frontEndPressSkip)() = nullptr;
    void (*frontEndCharSkip)() = nullptr;
    void (*frontEndUserActivity)() = nullptr;
    // Whether the front end draws its screens over the level or alone this
    // frame (either: the game mouse rests), and the game mouse's own step
    // under the battle's view as the player last saw it.
    bool (*frontEndFrameModes)() = nullptr;
    void (*gameMouseUpdate)() = nullptr;
    // The level start's front-end step: the registry screens registered, the
    // front end's text table taken, then its first screens prebuilt (while
    // the intro is still wanted) or the mission log built.
    void (*registerScreens)() = nullptr;
    void (*acquireFrontEndTexts)() = nullptr;
    void (*buildFrontEndScreens)() = nullptr;
    // The interface's pointer sprite re-laid for the render size.
    void (*relayoutPointer)() = nullptr;
  };
  static Services services;

  // ---- lifecycle ----
  // Every flag, the mouse memories and the console memory back to their start.
  static void Reset();
  // The level-start step: Reset, the text areas, the windows, the console.
  static void PrepareForBattle();
  // Builds every battle window whose pointer is null; false at the first that
  // fails to build (that one is deleted, its pointer left null).
  static bool CreateWindows();
  static bool CreateEndWindows();
  // The unload: the per-battle windows go, the console and the text areas.
  static void LeaveBattle();
  static void UnloadBattleWindows();
  // Every window goes (at exit, and before a level that builds them afresh).
  static void Shutdown();
  // The menus run (presses there never reach the game mouse; the battle's
  // dialogs go), and a battle is about to load (every window goes, so the
  // level builds them afresh).
  static void EnterFrontEnd();
  // After a display-mode change or a device reset: the HUD's camera boundary
  // again, every existing window re-laid (the ones on the screen stack were
  // re-laid with the stack), then the front end's built screens.
  static void OnScreenResize();
  // The scripts' camera boundary handed to the HUD, when both exist.
  static void ApplyCameraBoundary();
  // The game mouse's drag-selection box as white lines (the box and the box
  // one pixel larger), while the HUD exists. Queued on the screen batch; the
  // frame draws the batch, and calls this only while no cinematic films.
  static void DrawDragBox();
  // The 3D camera of the menus' model views.
  static void SetInterfaceCamera();
  static void LeaveFrontEnd();
  static void FrameStep(uint32_t time);
  // Once a frame in a battle: the mouse position (the input's cursor while
  // it handles the mouse), clamped to the render size; the screens on the
  // stack; then, unless a level is loading, the front end's step, the HUD's
  // selection context and refresh. now is the tick count (ms).
  static void Update(uint32_t now = 0);

  // ---- input ----
  // The interface's input, which the input contexts bind (their interface
  // mouse and keys); nothing while input is off.
  static void OnKey(uint32_t key, bool pressed, uint32_t modifiers, void* data);
  static void OnChar(char16_t character, void* data);
  static void OnMouseMove(int32_t x, int32_t y, uint32_t modifiers, void* data);
  static void OnMouseButton(int32_t button, int32_t action, int32_t x, int32_t y, uint32_t modifiers, void* data);
  static void OnMouseWheel(int32_t notches, int32_t x, int32_t y, uint32_t modifiers, void* data);
  // Hands the handlers above to the input contexts (before they are built).
  static void InstallInputHandlers();

  static bool IsPointOverWindow(float x, float y);
  static bool IsPixelOverWindow(int32_t x, int32_t y);
  // A render pixel as fractions of the render size (what widgets hit-test).
  static void PixelFraction(int32_t x, int32_t y, float& fx, float& fy);
  static bool IsHudUnavailable();
  static void GetMouseFraction(float& x, float& y);

  // ---- the console ----
  static void FadeConsoleOut();
  static void FadeConsoleIn();
  static void SetConsoleSide(int32_t side);
  static void ShowCinematicBars();
  static void HideCinematicBars();
  static void SuspendHud();
  // The panels FadeConsoleOut took down, the most recent first.
  static const std::vector<UIScreen*>& HiddenPanels() { return hiddenPanels; }

  // ---- the end of the battle ----
  static void ShowVictory(bool toBriefing);
  static void ShowDefeat();
  static void ShowBattleResults();
  // The replay's end: text 4302 with its OK button.
  static void ShowReplayEnd();
  // The end message's text id (or -1 for the winner's name and text 512).
  static int32_t endTextId;

  // Puts a screen up: nothing when it is on the stack already; otherwise it
  // is built, with reset it starts from the first frame of its timeline, and
  // it is pushed (its OnShow runs).
  static void ShowScreen(UIScreen* screen, bool reset);

  // ---- the message dialog ----
  // Made by the installed maker at level start (or on first use) and kept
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
  // What the last of the six put up, asked for even when there was no
  // dialog to show it: its text id (-1 for a given text) and its text; 0 and
  // empty once HideMessageBox took it down. The game flow reads them.
  static int32_t messageTextId;
  static std::u16string messageText;

  // ---- state ----
  static uint8_t consoleShown;
  static uint8_t inputEnabled;
  static uint8_t clickTracking;
  static uint8_t fullScreenMenuUp;
  static uint8_t frontEndMode;
  static uint8_t pressToGame[3];
  static int32_t mouseX, mouseY;
  static int32_t clickState;
  static uint32_t lastUpTick[3];
  static float lastUpPos[3][2];
  // The console's side (1 or 2), which the side-dependent panels take.
  static int32_t consoleSide;

  // A timed notice of the game flow (a player lagging, caught up, left), with
  // the player's name as its argument: the hint panel's event of that kind
  // with the name. The last one is kept for the trace.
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

  // In-game chat: the lines shown (the newest kChatLines kept until the chat
  // panel draws them), the players whose lines are not shown, and the switch
  // that plays the chat sound with each line.
  static constexpr uint32_t kChatLines = 32;
  static void AddChatLine(const std::u16string& line);
  static const std::vector<std::u16string>& ChatLines() { return chatLines; }
  static void ClearChat();
  static bool IsMuted(int32_t slot);
  static void SetMuted(int32_t slot, bool muted);
  static uint8_t chatSound;
  // The local player's global hero portraits (a summoned hero's while its
  // spell runs, the scripts'): the HUD's hero slots of the unit type, taken
  // and freed; nothing while there is no HUD.
  static void AddHeroPortrait(int32_t unitType);
  static void RemoveHeroPortrait(int32_t unitType);
  // The key-building countdown's notices to the local player on the hint
  // panel: the start (the player it counts for, by side) and the reminder
  // (whole seconds left). The last of each is kept for the trace; -1 none.
  static void ShowCountdownStart(int32_t player);
  static void ShowCountdownReminder(int32_t seconds);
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
  static bool BuildWindow(int32_t window);
  static void DestroyWindow(int32_t window);
  static UIScreen* windows[kWindowCount];
  static std::vector<UIScreen*> hiddenPanels;
  static uint32_t frameTime;
  static std::vector<std::u16string> chatLines;
  static uint16_t mutedSlots;
  static std::vector<OverheadBar> frameBars;
  static std::vector<UnitIcon> frameIcons;
  static std::vector<BuildingBar> frameBuildingBars;
};

// Two releases of one button make a double click when at most 350 ms apart
// and at most 0.015 screen fractions apart.
bool IsDoubleClick(const float position[2], const float previous[2], uint32_t elapsedMs);
// A pixel position as fractions of a render size, the sign kept (a size of 0
// gives 0).
void PixelToScreenFraction(int32_t x, int32_t y, int32_t width, int32_t height, float& fx, float& fy);
