#pragma once
#include <cstdint>

class UIScreen;

// The front end's game-flow side: the screen kind shown (0..64, -1 none), the
// follow-up flag, the command-line game flag and quitting. The screens come
// from the screen registry; only the main menu is reached so far, and the
// front end stays on it until the program is closed.
class FrontEndFlow {
 public:
  // Kinds without a screen of their own.
  static constexpr int32_t kIntroMovie = 4;
  static constexpr int32_t kAttractMovie = 5;
  // Entries of the movie archive: movieChoice picks the first.
  static constexpr int32_t kFirstMovie = 2;
  static constexpr int32_t kSecondMovie = 3;

  // Once a frame: the cursor follows the mouse; a movie kind steps its movie
  // and moves on when it ends; the main menu shows once the menus have been
  // entered.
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
  // Kind 7, the main menu: its screen from the registry, put up with the
  // front-end cursor over it, when the menus asked for it.
  static constexpr int32_t kMainMenu = 7;
  static void ShowMainMenu();
  // The entry step of a kind without one of its own: its registry screen put
  // up from the first frame of its timeline (nothing for an empty kind).
  static void ShowKindScreen(int32_t kind);
  // The draw step after the screens: the front-end cursor over them.
  static void Draw();
  // The front end's screens leave the interface and let go of their
  // definitions, and the cursor goes back (before the interface shuts down).
  static void Shutdown();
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
  // Set by EnterMenus: the next frame step shows the main menu.
  static uint8_t startScreenPending;
  static void (*quitHook)();
};
