#pragma once
#include <cstdint>

// The handlers of the game commands that act on a player's buildings and
// selection: selling a building and cancelling a foundation with their
// refunds, queueing and cancelling production, rally points, the armed
// building's forced target, the control groups, creating and killing units,
// the diagnostic displays and the allies' alerts and minimap signals. They
// run inside the executor for the executing player, on every machine in the
// same turn, and return true. A record that asks for what the sender has no
// right to (another player's building or unit, what the building does not
// offer or the player cannot pay) changes nothing and is counted as a
// refusal; a handle that no longer resolves, an id outside its table or a
// coordinate that is not a finite number does nothing. Main thread; lockstep code.
class BuildingCommandHandlers {
 public:
  static constexpr uint16_t kOpcodes[] = {8, 12, 13, 25, 26, 28, 29, 33, 34, 46, 47, 48, 62, 63, 66, 67};
  static constexpr uint32_t kRallyClearPoint = 6;  // the footprint's attachment point
  static constexpr float kRallyClearTolerance = 0.002f;
  static constexpr int32_t kSignalKind47 = 5, kSignalKind48 = 6;
  static constexpr int32_t kDiagnosticDisplayCount = 3;

  // What these handlers ask of the interface above the simulation (view
  // only: nothing here may change the battle). Empty entries show nothing.
  struct Services {
    // The interface plays the alert of the sender (its slot and side); false
    // when the interface has no alert of that type.
    bool (*allyAlert)(int32_t player, int32_t side, int32_t type) = nullptr;
    // The minimap shows a signal of the kind at (x, y).
    void (*minimapSignal)(int32_t kind, float x, float y) = nullptr;
  };
  static Services& Get();

  // The three diagnostic displays that opcode 67 inverts, on the machine of
  // the player who sent it only; the simulation never reads them.
  static bool DiagnosticDisplay(int32_t index);

  static void Install();
  static void Uninstall();
  static bool Run(const uint8_t* record, uint32_t length, int32_t player);

  // What a refund gives back of a cost: trunc(cost x factor + 0.5), with a
  // negative or non-finite factor (or a negative cost) giving 0 and the
  // result held within 32 bits.
  static uint32_t RefundAmount(int32_t cost, float factor);
};
