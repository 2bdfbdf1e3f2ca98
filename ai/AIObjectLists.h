#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Z_List.h"

class Building;
class Unit;

// The computer player's walks over one player's buildings, units and
// workers of a job, and its worker counts. The managers' per-player and
// per-job lists answer them. With plain loops switched on (benches only,
// never in a game) every building and unit slot is visited instead and
// filtered to the same members, to show what the lists save; the order can
// differ only where the lists' order differs from the slots'.
class AIObjectLists {
 public:
  struct BuildingCursor {
    BuildingCursor(std::nullptr_t = nullptr) {}
    Z_List<Building>::Node* node = nullptr;
    uint32_t slot = 0;
  };
  struct UnitCursor {
    UnitCursor(std::nullptr_t = nullptr) {}
    Z_List<Unit>::Node* node = nullptr;
    Unit* at = nullptr;
    int32_t slot = 0;
  };

  static Building* FirstBuilding(int32_t player, BuildingCursor& cursor);
  static Building* NextBuilding(int32_t player, BuildingCursor& cursor);
  static Unit* FirstUnit(int32_t player, UnitCursor& cursor);
  static Unit* NextUnit(int32_t player, UnitCursor& cursor);
  // The player's workers of the job (the unit manager's job numbers).
  static Unit* FirstWorker(int32_t player, int32_t job, UnitCursor& cursor);
  static Unit* NextWorker(int32_t player, int32_t job, UnitCursor& cursor);
  static int32_t WorkerJobCount(int32_t player, int32_t job);

  static void SetPlainLoops(bool on);
  static bool PlainLoops();
};
