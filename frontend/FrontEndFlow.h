#pragma once
#include <cstdint>

class UIScreen;
class Z_String;

// The state machine that moves the menus from screen kind to screen kind
// (0..64, the screen registry's numbers; -1 none), with the kinds that own no
// screen: the front end's start (3), the intro and attract movies (4, 5) and
// the main-menu level's load (6). It owns the front-end message queue (steps
// that wait for a fade or an animation), the full-screen fades between
// screens, the movies, the two frame-mode flags the frame draws by, and the
// roads into a battle and back.
//
// Everything runs on the main thread. Times are tick counts compared by
// their 32-bit difference, so they survive the counter wrapping.
class FrontEndFlow {
 public:
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kStart = 3;
  static constexpr int32_t kIntroMovie = 4;
  static constexpr int32_t kAttractMovie = 5;
  static constexpr int32_t kMenuLevel = 6;
  static constexpr int32_t kMainMenu = 7;
  static constexpr int32_t kCampaignMap = 9;
  static constexpr int32_t kCredits = 19;
  static constexpr int32_t kMissionStory = 20;
  static constexpr int32_t kBackdrop = 27;
  static constexpr int32_t kQuitConfirm = 28;
  static constexpr int32_t kNewProfile = 32;
  static constexpr int32_t kMultiplayerMenu = 34;
  static constexpr int32_t kOnlineHub = 35;
  static constexpr int32_t kNetworkGame = 36;
  static constexpr int32_t kStagingRoom = 41;
  static constexpr int32_t kTutorials = 45;
  static constexpr int32_t kFrontEndMessage = 46;
  static constexpr int32_t kGameMenu = 49;
  static constexpr int32_t kMissionLog = 50;
  static constexpr int32_t kContinue = 61;
  static constexpr int32_t kExitFirst = 62;
  static constexpr int32_t kExitLast = 63;
  static constexpr int32_t kLogo = 64;
  // Entries of the movie archive: movieChoice picks the first.
  static constexpr int32_t kFirstMovie = 2;
  static constexpr int32_t kSecondMovie = 3;
  static constexpr int32_t kMenuTheme = 17;
  static constexpr int32_t kContinueButton = 1992;
  static constexpr int32_t kContinueSound = 276;
  static constexpr uint32_t kFadeMs = 500;
  static constexpr uint32_t kAttractIdleMs = 60000;
  static constexpr uint32_t kVersionCheckWaitMs = 30000;

  // ---- the message queue ----
  // A condition answers true when its message may run; an action is the
  // step of a type 6 or 8 message. Both get the context queued with them.
  using Condition = bool (*)(void* context);
  using Action = void (*)(void* context);
  // What a message carries: the kind (the row for type 0), its condition
  // with its context (null: always met), the action and its argument.
  struct Payload {
    int32_t kind = 0;
    Condition condition = nullptr;
    void* conditionContext = nullptr;
    Action action = nullptr;
    void* argument = nullptr;
  };
  enum MessageType : uint32_t {
    kDeleteSavedGame = 0,
    kSwitchTo = 1,
    kPlayTimeline = 2,
    kEnableInput = 3,
    kLeaveKind = 4,
    kShowScreen = 5,
    kRunAction = 6,
    kFadeToKind = 7,
    kRunActionWithArgument = 8,
  };
  // States: 0 pending (run only on request), 1 waiting for its condition
  // (the per-frame step runs them), 2 immediate (the frame runs them before
  // input). Mode 3 derives the state from the type and the condition.
  static constexpr uint32_t kPending = 0, kWaiting = 1, kImmediate = 2, kDerive = 3;

  // The flow copies the payload: it owns every record it queues. New
  // messages go at the head, so the newest comes first. Types above 8 are
  // refused.
  static bool QueueScreenMessage(const Payload& payload, uint32_t type, uint32_t mode);
  static void QueueAction(Action action, Condition condition, uint32_t mode, void* context = nullptr);
  static void QueueActionWithArgument(Action action, void* argument, Condition condition, uint32_t mode);
  static void QueueFadeTo(int32_t kind, Condition condition, uint32_t mode, void* conditionContext = nullptr);
  static void QueuePlayTimeline(int32_t kind, uint32_t mode);
  // Runs the messages of one state once each, over a copy of the queue taken
  // first: one whose condition holds runs its step and goes; messages a step
  // queues wait for a later call. A step may run or discard messages itself:
  // those no longer queued are skipped, and freed once no walk holds them.
  static void ProcessScreenMessages(uint32_t state);
  static void DiscardPendingMessages();
  // Every message goes (the program's end; tests).
  static void ClearMessages();
  static uint32_t QueuedCount();
  // The type and state of the message at a place from the head (false past the end).
  static bool MessageAt(uint32_t index, uint32_t& type, uint32_t& state);
  // Conditions the screens share: no fade of the fade quad running; the
  // screen (the context) no longer plays its timeline.
  static bool NoFadeRunning(void*);
  static bool TimelineStopped(void* screen);

  // ---- state changes ----
  // The entry step of the kind on top of what is shown; kinds without one
  // only become current. Out of 0..64 nothing changes.
  static void GoTo(int32_t kind);
  // The leave step of the current kind, then the kind of the registry screen
  // now on top of the interface's stack becomes current (-1 when none).
  static void Leave();
  static void LeaveAll();
  // Leaves the current kind and goes to the new one, putting the backdrop
  // and the menu music under the menus that run over the level, or taking
  // the backdrop away.
  static void Switch(int32_t kind);
  // The fixed successor of the current kind.
  static void Advance();
  static void TransitionTo(int32_t kind);
  static void FadeTo(int32_t kind);
  static void CloseCurrentScreen();
  static void FadeIn();
  static int32_t CurrentKind() { return currentKind; }
  static int32_t CurrentScreen() { return currentKind; }
  // The kind's class: over the main-menu level, screens alone, or neither
  // (the in-game menus). Out of 0..64 neither.
  static void KindClass(int32_t kind, uint8_t& overLevelOut, uint8_t& screensOnlyOut);
  static void UpdateFrameModeFlags();
  // The kind's registry screen pushed from the first frame of its timeline.
  static void ShowKindScreen(int32_t kind);

  // ---- per frame and input ----
  static void Update();
  // Full-screen movies play here, in the draw step.
  static void PreDraw();
  // After the screens: the logo's and continue kinds' black overlay, and the
  // pointer. Passes other than 0 and 1 draw nothing.
  static void Draw(int32_t pass = 0);
  // A movie kind's picture in a window, under the overlays.
  static void QueueMovieQuad();
  static bool IsPlayingMovie();
  static void OnUserActivity();
  // A press while the interface is in front-end mode; a typed character.
  static void OnPressSkip();
  static void OnCharSkip(uint32_t character);

  // ---- start and end ----
  // The program returns to the front end: the intro when it is wanted,
  // else kind 3, which goes on to the main-menu level.
  static void Start();
  // Tears the front end down before a battle or the program's end: on a
  // kind a battle starts from the level goes and every kind is left; on the
  // quit kinds the program ends.
  static void Shutdown(bool releaseScreens);

  // ---- battle start and return ----
  static void LoadMenuScene();
  static void StartLocalGame(const char* level, const char* script, int32_t side);
  // The session's mode; a join (2) opens without beginning the game, and so
  // does any mode with begin false. False when the session would not open.
  static bool SetNetworkMode(int32_t mode, bool begin = true);
  // Results of the start-up version check: 5 no newer version, 6 and 7 a
  // newer one.
  static void OnStartupVersionCheck(int32_t result);
  // The start-up check of a command-line network game: the session's
  // answer (its events 5 to 7) goes to OnStartupVersionCheck. False when
  // the check could not start.
  static bool StartStartupVersionCheck();
  // A command-line host's game takes the current profile's last network
  // settings (game type, fate acquisition, starting resources); a timed
  // game (type 3) runs 30 minutes, any other none. Without a profile the
  // setup keeps its own.
  static void TakeHostProfileSettings();
  static constexpr uint32_t kTimedGameType = 3;
  static constexpr int16_t kHostTimeLimitMinutes = 30;
  static void StartCommandLineNetworkGame();
  static void ReenterOnline();
  static void StartBattleMusic(bool missionScript);
  static bool IsMusicStopped(void* = nullptr);
  // The front end's message box (kind 46): its text by id from the message
  // table, its title by id from the network game screen's table (or a ready
  // title); OK runs onClose(context).
  static void ShowFrontEndMessage(int32_t textId, int32_t titleTextId, Action onClose, void* context);
  static void ShowFrontEndMessageText(int32_t textId, const Z_String& title, Action onClose, void* context);
  // A text already filled in (a text used as a format), under a title id.
  static void ShowFrontEndMessage(const Z_String& text, int32_t titleTextId, Action onClose, void* context);
  // The HUD's menu requests: queued as an action whose condition is that the
  // chat recipients panel is not sliding. The step opens the menu on the
  // next frame, or, with the panel out, slides it in first and opens the
  // menu once it is hidden.
  static void RequestMenuFromHud(Action opening);
  static bool ChatPanelNotSliding(void* = nullptr);
  static bool ChatPanelHidden(void* = nullptr);
  // The two openings: the game menu (kind 49) and the mission log (50; not
  // while the quit menu's quit is under way).
  static void OpenGameMenuFromHud(void* = nullptr);
  static void OpenMissionLogFromHud(void* = nullptr);
  static void EnableInterface(void* = nullptr);
  static uint8_t quitRequested;

  // ---- what the flow asks of the layers above it ----
  // The shell installs them; each may be missing (its step is skipped, or
  // the answer given in the comment).
  struct Services {
    // The tick count (the platform's by default).
    uint32_t (*now)() = nullptr;
    void (*setApplicationState)(int32_t state) = nullptr;
    // True while the level loader runs (kind 6 waits); missing: false.
    bool (*levelLoading)() = nullptr;
    // The main-menu level's setup: the pause state cleared, the game setup
    // reset to the level, its script, the player and the computer slot.
    void (*prepareMenuScene)() = nullptr;
    // A local game's setup on level and script: the player on side against
    // one computer player on the other; an empty script is no mission.
    void (*prepareLocalGame)(const char* level, const char* script, int32_t side, int32_t computerSide) = nullptr;
    // The running level goes (the menus' level before a battle or the end).
    void (*unloadLevel)() = nullptr;
    // Missing: a profile exists.
    bool (*profileExists)() = nullptr;
    // The game speed the front end starts with.
    void (*setStartSpeed)(int32_t speed) = nullptr;
    // Kinds 34, 36 and 41: the script path emptied; 34 also restarts the
    // session's turn timing and sets the application state 1.
    void (*networkKindEntry)(int32_t kind) = nullptr;
    // The sound-effect mute back to the current profile's setting.
    void (*applySoundEffectMute)(float fade) = nullptr;
    // Runs a message of type 0 (the saved game of that row goes).
    void (*deleteSavedGame)(int32_t row) = nullptr;
    // The command-line network game: the version check starts (false when
    // it could not), and the host's or the join's setup.
    bool (*startVersionCheck)() = nullptr;
    // A join (true) or a host; false when the session could not be set up.
    bool (*startCommandLineGame)(bool join) = nullptr;
    // The online client is logged in; missing: false.
    bool (*onlineLoggedIn)() = nullptr;
    // The display mode a full-screen movie of width x height asks for, and
    // the switch to it and back: modes are opaque numbers.
    bool (*movieDisplayMode)(uint32_t width, uint32_t height, int32_t& mode, int32_t& current) = nullptr;
    bool (*setDisplayMode)(int32_t mode) = nullptr;
    // The game camera's input state cleared (the menus take the keys).
    void (*clearCameraInput)() = nullptr;
    // The chat recipients panel: sliding now; starts sliding out of view.
    bool (*chatPanelSliding)() = nullptr;
    void (*slideChatPanelOut)() = nullptr;
    // The tooltip window's hover step.
    void (*tooltipStep)() = nullptr;
    // The program's trace.
    void (*trace)(const char* what, const char* text) = nullptr;
  };
  static Services services;
  static uint32_t Now();
  // The movie archive's handle (the shell sets it at start-up).
  static uint32_t movieArchive;

  // ---- state ----
  static int32_t currentKind;
  static int32_t previousKind;
  static uint8_t introWanted;  // cleared by Start and by a level or replay on the command line
  static uint8_t movieChoice;  // 1: the first movie plays next; inverted after each
  static uint8_t overLevel, screensOnly;
  static uint32_t idleStart;
  static uint8_t fullScreenMovies;
  static uint8_t modeChanged;
  static int32_t savedMode;
  static uint8_t continuePressed;
  static uint32_t continueEntryTick, continuePressTick;
  static uint8_t logoFadingIn, logoFadingOut;
  static uint32_t logoTick;
  // The alpha of the black overlay over the logo and continue kinds.
  static float OverlayAlpha();
  // Set by the command line: a network game to host or join at start-up
  // ("RoomName" or "ConnectIP"); cleared once the version check answered.
  static uint8_t commandLineGame;
  static uint8_t commandLineJoin;
  static uint8_t versionCheckStarted;
  static uint32_t versionCheckTick;
  static uint8_t returnToOnline, returnToCampaign, tutorialMode;
  // The campaign the single-player menu chose: -1 none, 0 good side, 1 evil side.
  static int32_t campaignSide;
  static void (*quitHook)();
  // Sets application state 15 through the quit hook the game installs.
  static void Quit();

  // The battle music a player chose: up to 32 themes in order, shuffled or
  // not, at a volume of 0..1. The shell installs battleMusicHook to fill it
  // from the current profile's list for the side of slot 0; without it (or
  // when it answers false) the battle pieces below play in order. Themes
  // outside 0..kLastTheme (an unknown name is stored as 255) are skipped.
  struct BattleMusic {
    int32_t themes[32] = {};
    uint32_t count = 0;
    bool shuffle = false;
    float volume = 1.0f;
  };
  static bool (*battleMusicHook)(BattleMusic& out);
  static constexpr int32_t kLastTheme = 82;
  static constexpr int32_t kBattlePieces[3] = {0, 1, 2};
};
