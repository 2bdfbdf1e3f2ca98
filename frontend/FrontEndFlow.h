#pragma once
#include <cstdint>

class UIScreen;

// The front end's game-flow side: the screen kind shown (0..64, -1 none), the
// follow-up flag, the command-line game flag and quitting. No menu screens exist
// yet: the front end stays on its start screen until the program is closed.
class FrontEndFlow {
 public:
  // Kinds without a screen of their own.
  static constexpr int32_t kIntroMovie = 4;
  static constexpr int32_t kAttractMovie = 5;
  // Entries of the movie archive: movieChoice picks the first.
  static constexpr int32_t kFirstMovie = 2;
  static constexpr int32_t kSecondMovie = 3;

  // Once a frame: a movie kind steps its movie and moves on when it ends; the
  // start screen shows once the menus have been entered (built from the main
  // menu's screen definition, a plain screen for now).
  static void FrameStep(int32_t argument);
  // Entering the front end: the intro movie when it is wanted (once per
  // program), else the menus. movieArchive is the movie archive's handle.
  static void Start(uint32_t movieArchive);
  // Leaves a movie kind: the movie is closed and the menus follow.
  static void Advance();
  // A click or Space: skips a playing movie.
  static void OnPressSkip();
  // The draw step: queues the movie's picture on the screen-quad batch.
  static void QueueMovieQuad();
  static bool IsPlayingMovie();
  // The start screen leaves the interface (before the interface shuts down).
  static void ReleaseStartScreen();
  static UIScreen* StartScreen();
  // Pushes the start screen when the menus asked for it.
  static void ShowStartScreen();
  // The main menu's screen definition.
  static constexpr int32_t kStartScreenDefinition = 1;
  static void GoTo(int32_t screen);
  static int32_t CurrentScreen() { return screen; }
  // Sets application state 15 through the quit hook the game installs.
  static void Quit();
  // Entering the menus: the menu piece plays.
  static void EnterMenus();
  // Once a battle has loaded (its music stopped): a battle without a mission
  // script plays the battle pieces in order.
  static void StartBattleMusic(bool missionScript);

  // The battle music a player chose: up to 32 themes in order, shuffled or
  // not, at a volume of 0..1. The shell installs battleMusicHook to fill it
  // from the current profile; without it (or when it answers false) the
  // battle pieces below play in order.
  struct BattleMusic {
    int32_t themes[32] = {};
    uint32_t count = 0;
    bool shuffle = false;
    float volume = 1.0f;
  };
  static bool (*battleMusicHook)(BattleMusic& out);

  // The menu piece and the battle pieces of the music table.
  static constexpr int32_t kMenuPiece = 17;
  static constexpr int32_t kBattlePieces[3] = {0, 1, 2};

  static uint8_t introWanted;  // cleared by Start and by a level on the command line
  static uint8_t movieChoice;  // 1: the first movie plays next; inverted after each
  static int32_t screen;
  static int32_t previousScreen;
  static uint8_t followUp;
  static uint8_t commandLineGame;
  // The command line names a game to join ("ConnectIP") rather than one to host ("RoomName").
  static uint8_t commandLineJoin;
  // The command-line start of a network game, until the multiplayer menu
  // runs it: hosts (the command line's level in place of a random one) or
  // joins through the hook the game installs, then waits in the front end.
  // False when the session could not be set up.
  static bool StartCommandLineGame();
  static bool (*commandLineStartHook)(bool join);
  // Set by EnterMenus: the next frame step shows the start screen.
  static uint8_t startScreenPending;
  static void (*quitHook)();
};
