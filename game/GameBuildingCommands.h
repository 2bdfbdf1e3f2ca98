#pragma once
#include <cstdint>
#include <vector>

// Hooks the building, power and game-flow command handlers to the world: the
// handlers into the executor, the fog of war, the audio and profile steps of
// the pause, the gear costs, and the stand-ins of the subsystems that are not
// here yet (catapults, the gear manager's instances, the objects' gear, the
// interface's ally alerts and minimap signals), which record their calls;
// casts go to the global spells. Run once at start-up.
class GameBuildingCommands {
 public:
  static void Install();

  // A call that reached a stand-in, for tests and the trace.
  struct RecordedCall {
    enum Kind : int32_t {
      kSpellCast, kCatapultFire, kPurchasedInstance, kObjectGearAt, kStartObjectGear, kAllyAlert, kMinimapSignal
    };
    int32_t kind = 0;
    int32_t a = 0, b = 0;  // spell, player / handle, type / side, alert type / signal kind
    uint32_t handle = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
  };
  static const std::vector<RecordedCall>& RecordedCalls();
  static void ClearRecordedCalls();
  // The ally alert types the interface has (1..5).
  static constexpr int32_t kFirstAllyAlert = 1, kLastAllyAlert = 5;
  // At most this many calls are kept (the oldest are dropped).
  static constexpr uint32_t kMaxRecordedCalls = 1024;
};
