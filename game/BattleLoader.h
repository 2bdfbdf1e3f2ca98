#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/Z_WorkerThread.h"

class World;
class Z_TextTable;

// The object every frame carries for battle loads: the worker thread that loads,
// and the result byte the loader writes (1 success, 0 failure) before it clears
// the loading flag.
//
// The load runs on the worker while the main thread draws the loading frames,
// which read only the loading flag, the progress, the result byte and a fatal
// message the worker handed over. What the main thread also uses every frame
// (the interface, the input and its contexts) is set up by the loading frame
// itself once it sees the load finished (FinishOnMainThread), and a failed load
// is taken down there too, never on the worker.
class BattleLoader {
 public:
  enum class Kind : uint8_t { Battle, MainMenu };

  // Starts the worker thread on a load of the given kind; sets the loading flag.
  bool Start(Kind kind);
  // Stops the worker thread (the loading flag stays as it is).
  void Stop();

  // The worker's callback: loads once while the loading flag is set, stores the
  // result, then clears the flag; later calls leave the result alone.
  static void LoadBattleTick(void* loader, void*);

  // Loads the battle the game setup describes, on the worker thread. False when
  // a step failed; a fatal failure also leaves its message in fatalMessage.
  static bool LoadBattle();
  // The steps of a successful load that touch what the main thread uses every
  // frame: the interface, the key table and input contexts, the input.
  static void FinishOnMainThread();
  // The same for the main-menu level, which runs behind the menus.
  static void FinishMenuLevelOnMainThread();
  // Gives back the ground decals' overlay material that LoadBattle took.
  static void ReleaseDecalOverlay();
  // Releases the text tables the load keeps for the interface (when loaded).
  static void ReleaseTextTables();

  // The load's steps, in the order LoadBattle runs them.
  static void SeedSynchronisedRandoms();
  static bool LoadMapStep();
  static void SizeSpatialIndexesForMap();
  static bool RegisterLevelScriptObjects();
  static bool SetUpPathing();
  static bool SetUpPlayers();
  static bool SetUpFogOfWar();
  static bool CreatePlacedThings();
  static void LoadEffectPlacements(World& world);
  static void SetPlayerRelations();
  static bool CreateSkirmishStartUnits();
  static bool PlaceStartBuildings();
  static void SetUpInterfaceForBattle();
  static void SetUpHudColours();
  static bool SetUpWeatherAndSky();
  static void FinishWorldSetUp();

  // Sleeps 50 ms between checks until done() answers true; gives up (false) once
  // the application state becomes Quit, so closing the window ends the wait.
  static bool WaitUntil(bool (*done)());
  // What the two waits of the load wait for: the audio system's sound banks and
  // the loading screen's fade. Neither loads in the background yet, so both
  // answer at once until their owners install their own tests.
  static bool (*soundBanksLoaded)();
  static bool (*loadingScreenFaded)();

  static void SetProgress(float value);
  // Traces the counts of the pools a battle fills: the same after every unload
  // as before the first load, whatever step a load stopped at.
  static void TracePools(const char* when);
  // Ends the load with a fatal message: the worker stores it, the loading frame
  // runs the fatal path on the main thread.
  static bool Fatal(const char16_t* message);

  // Tests: the name of the step whose failure is injected (null or empty none);
  // also read from VORNS_FAIL_LOAD_STEP when a load starts.
  static const char* injectedFailure;

  Z_WorkerThread worker;
  std::atomic<uint8_t> result{0};
  Kind kind = Kind::Battle;

  static std::atomic<uint8_t> loading;
  // Set while the load is the main-menu level's.
  static std::atomic<uint8_t> menuLevel;
  // The loading screen's LoadingProgress.
  static std::atomic<float>& progress;
  static std::atomic<int32_t> loadingInProgress;
  static std::atomic<const char16_t*> fatalMessage;
  // Set by the load while the mission script's Setup is to run on the main
  // thread; the loading frame runs it and clears the flag.
  static std::atomic<uint8_t> scriptSetupPending;
  // Any other script call the load needs on the main thread (a restored
  // battle's script state, whose Load callbacks run only there): the load
  // hands it over and waits, as for Setup; waits inside it return at once.
  // False when the call fails or the wait was given up.
  static bool RunOnMainThread(bool (*call)());
  // The loading frames run the handed-over call, if any (main thread).
  static void RunMainThreadCall();
  // Text tables 28 and 5 for the interface, null when missing.
  static Z_TextTable* textTables[2];

 private:
  Z_WorkerThread::Handle callback_ = 0;
};
