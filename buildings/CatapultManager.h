#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Building;
class Catapult;
class Z_Random;

// The ten catapult records of a battle, with their free and active lists and
// the script's cinematic and no-wait modes. A catapult building takes a
// record when it is set up and gives it back when it goes.
class CatapultManager {
 public:
  static constexpr int32_t kCatapultCount = 10;
  // The synchronised purpose generator the shots' scatter draws from.
  static constexpr int kScatterGenerator = 12;

  static bool Create();
  static void Shutdown();
  // Every catapult back on the free list (sorted by index), the modes cleared.
  static void Reset();
  static bool IsCreated();

  // A record for the building (null when all ten are taken): locked in the
  // catapult game, else reloading, from now.
  static Catapult* CreateForBuilding(const Building& building, uint32_t now);
  static void Remove(Catapult* catapult);
  // Saved games: the free record with that index, null outside 0..9 or in use.
  static Catapult* TakeById(int32_t index);
  // Saved games: the indices of the active and the free list in list order
  // (answer how many), and the free list put in the given order (false,
  // nothing changed, unless they are the free set, each once).
  static uint32_t ActiveOrder(uint32_t* out, uint32_t capacity);
  static uint32_t FreeOrder(uint32_t* out, uint32_t capacity);
  static bool OrderFree(const uint32_t* indices, uint32_t count);
  static Catapult* ForBuilding(ObjectHandle building);
  static Catapult* Get(int32_t index);
  static uint32_t ActiveCount();

  static void Update(uint32_t now);
  // Every frame, in the catapult game only: the interface's countdown from
  // the first catapult.
  static void UpdateCountdown(uint32_t now);
  // The lockstep state of the active catapults, in list order: index,
  // building, readiness and its start, phase, shot counters and target, and
  // the times and flags the flight, the spread and the cue run by.
  static uint64_t StateHash();

  static void SetCinematicMode(bool on);
  static void SetNoWaitMode(bool on);
  static bool CinematicMode();
  static bool NoWaitMode();
  // Set while an impact's cinematic slow motion runs (small impacts are
  // silent then).
  static bool SlowMotion();
  static void SetSlowMotion(bool on);
  // The catapult of the player, in its bombardment or wind-down, whose
  // target is nearest the point (null: none).
  static Catapult* NearestFiring(int32_t player, const Z_Vector& at);
  static Z_Random& Scatter();
};
