#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Z_BitArray;

// Runs one player's turn packet: its game-command records in order, then the
// sync word that ends it. The walk computes each record's length itself, so a
// record whose handler is not installed is consumed and does nothing. A packet
// that cannot be walked (a truncated record, an opcode without a record
// layout, a handler that fails) drops its sender. Main thread only.
class GameCommandExecutor {
 public:
  static constexpr uint16_t kOpcodeCount = 74;
  static constexpr uint32_t kSyncWordBytes = 4;
  // The work buffer a packet is copied into: longer packets are not walked.
  static constexpr uint32_t kMaxPacket = 1024;
  static constexpr uint32_t kDropReason = 14;

  // A handler gets the whole record (length bytes, the set included) and the
  // executing player; false makes the walk fail.
  using Handler = bool (*)(const uint8_t* record, uint32_t length, int32_t player);
  // The units that bit i of a set designates in the player's unit list as it
  // stood under the key; writes at most capacity handles and returns the count.
  using UnitSetResolver = uint32_t (*)(int32_t player, uint32_t key, const Z_BitArray& set, ObjectHandle* out,
                                       uint32_t capacity);
  using RevealHook = void (*)(bool on);

  // Installs (or, with null, removes) the handler of an opcode. The executor's
  // own records (selection changes, 39 and 72) cannot be replaced.
  static bool SetHandler(uint16_t opcode, Handler handler);
  // Null restores the default: the unit manager's list snapshots.
  static void SetUnitSetResolver(UnitSetResolver resolver);
  static void SetRevealHook(RevealHook hook);

  // The fixed part of an opcode's record, -1 for opcodes without a layout.
  static int32_t FixedLength(uint16_t opcode);
  // Whether the record ends in a serialised unit set.
  static bool HasUnitSet(uint16_t opcode);
  // The whole length of the record at the front of bytes, or -1 when it cannot
  // be walked within the remaining bytes.
  static int64_t RecordLength(const uint8_t* bytes, uint32_t remaining);

  // Runs a packet for the player in the turn buffer's currentPlayer. Returns
  // false when the walk failed (the player was dropped); syncWord gets the
  // packet's word when it succeeded, else 0.
  static bool ExecuteGameCommands(const uint8_t* packet, uint32_t length, uint32_t& syncWord);

  // The units a record's set designates for the executing player: none when
  // the set names another player, more units than the pool holds, or a list
  // that changed length. Returns the count written to out.
  static uint32_t ResolveUnitSet(int32_t executing, const uint8_t* record, uint32_t length, ObjectHandle* out,
                                 uint32_t capacity);

  // A record its handler refused because the sender had no right to what it
  // asks (another player's unit or building, a cost it cannot pay, a rule
  // that forbids it): the handler changed nothing. Every machine decides the
  // same from the simulation's state, so the counts agree everywhere; the
  // trace shows them. A handle that no longer resolves is not a refusal.
  static void CountRefusal(uint16_t opcode, int32_t player);
  static uint32_t RefusalCount();
  static uint32_t RefusalCount(uint16_t opcode);
  // The last refusal's opcode and sender (-1 before the first).
  static int32_t LastRefusedOpcode();
  static int32_t LastRefusedPlayer();
  static void ResetRefusals();
};
