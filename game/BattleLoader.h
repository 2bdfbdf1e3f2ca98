#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/Z_WorkerThread.h"

// The object every frame carries for battle loads: the worker thread that loads,
// and the result byte the loader writes (1 success, 0 failure) before it clears
// the loading flag.
class BattleLoader {
 public:
  enum class Kind : uint8_t { Battle, MainMenu };

  // Starts the worker thread on a load of the given kind; sets the loading flag.
  bool Start(Kind kind);
  // Stops the worker thread (the loading flag stays as it is).
  void Stop();

  // Loads the battle the game setup describes: the battle world reads the map
  // (a bare file name, see World::Load) and places its lights and decals; of
  // the rest only the setup's players are set up so far.
  static bool LoadBattle();
  // Gives back the ground decals' overlay material that LoadBattle took.
  static void ReleaseDecalOverlay();

  Z_WorkerThread worker;
  std::atomic<uint8_t> result{0};
  Kind kind = Kind::Battle;

  static std::atomic<uint8_t> loading;

 private:
  static void LoadTick(void* loader, void*);
  Z_WorkerThread::Handle callback_ = 0;
};
