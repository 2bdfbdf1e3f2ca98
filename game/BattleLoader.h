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

  // Loads the battle the game setup describes. The map is a bare file name looked
  // up in "Levels" and then "Levels\Multiplayer" under the base folder. Only the
  // setup's players are set up so far; the map's contents are not read yet.
  static bool LoadBattle();
  // Resolves a bare map name to a host path in one of the map folders; empty when
  // the name is not bare or no such file exists.
  static bool FindMapFile(const char16_t* name, char* hostPath, unsigned size);

  Z_WorkerThread worker;
  std::atomic<uint8_t> result{0};
  Kind kind = Kind::Battle;

  static std::atomic<uint8_t> loading;

 private:
  static void LoadTick(void* loader, void*);
  Z_WorkerThread::Handle callback_ = 0;
};
