#pragma once
#include <cstdint>

// The game-command records of the turn being built on this machine. Builders
// append whole records; when one does not fit, the turn is sent first, so a
// record never spans two turns. The room is what a turn packet can carry: the
// records, the 4-byte sync word and the session core's 3-byte header must fit
// the transport's 256-byte message. Main thread only.
class TurnBuffer {
 public:
  static constexpr uint32_t kCapacity = 249;

  static TurnBuffer& Instance();

  // Copies one record to the end, ending the turn first when fewer than length
  // bytes are left. False (nothing appended) when the record cannot fit even
  // then (the turn could not be sent, or the record is larger than the room).
  bool Append(const uint8_t* record, uint32_t length);
  // The turn was sent: nothing used, the whole room left.
  void Empty();

  // Set while the executor runs a packet: other subsystems tell a
  // command-driven change from a local one by it.
  static bool IsExecuting() { return Instance().executing; }

  // The player slot whose records are executing; -1 outside execution.
  int32_t currentPlayer = -1;
  uint32_t used = 0;
  uint32_t left = kCapacity;
  bool executing = false;
  uint8_t data[kCapacity] = {};
};
