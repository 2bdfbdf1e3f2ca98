/*
 * Walks the bytes of one player's packet, carrying out selection records itself and passing the
 * others to functions installed by opcode. ExecuteGameCommands measures a record with
 * RecordLength, runs it, then steps over it, so the measured length alone decides where the next
 * record starts. The handlers, the unit-set resolver, the reveal hook and the refusal counters are
 * file-level variables shared by all calls. The caller must set the turn buffer's currentPlayer
 * first, since both the orders and a failed walk are charged to that player.
 */
#include "net/GameCommandExecutor.h"

#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "net/MultiplayerSession.h"
#include "net/SelectionCommands.h"
#include "net/TurnBuffer.h"
#include "net/Z_Session.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "scene/SyncCheckBuffer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// Record lengths without the unit set; -1: no layout (the walk fails).
constexpr int8_t kFixedLength[GameCommandExecutor::kOpcodeCount] = {
    6,  8,  6,  2,  6,  2,  6,  2,  7,  30, 8,  12, 10, 8,  17, 12, 16, 4,  16, 12, 32, 2,  8,  8,  10,
    4,  4,  -1, 4,  12, 8,  10, 8,  20, 12, 18, 20, 24, 20, 14, 4,  32, 16, -1, 12, 2,  4,  10, 10, 16,
    20, 20, 16, 28, -1, 18, -1, -1, -1, 14, 6,  16, 6,  6,  2,  8,  6,  4,  5,  8,  7,  6,  4,  2,
};

GameCommandExecutor::Handler gHandlers[GameCommandExecutor::kOpcodeCount] = {};
// The unit lists' snapshot under the key: the live units whose bits are set.
uint32_t ResolveThroughUnitLists(int32_t player, uint32_t key, const Z_BitArray& set, ObjectHandle* out,
                                 uint32_t capacity) {
  // Kept between calls and cleared before and after use, so no unit pointers from an earlier set
  // linger. A nested call would overwrite it.
  static Z_List<Unit> units;
  units.Clear();
  UnitManager::ResolveUnitMask(player, int32_t(key), set, units);
  uint32_t n = 0;
  for (auto* node = units.Head(); node && n < capacity; node = node->next) out[n++] = node->value->GetHandle();
  units.Clear();
  return n;
}

GameCommandExecutor::UnitSetResolver gResolver = &ResolveThroughUnitLists;

uint32_t gRefusals[GameCommandExecutor::kOpcodeCount] = {};
uint32_t gRefusalTotal = 0;
int32_t gLastRefusedOpcode = -1, gLastRefusedPlayer = -1;
GameCommandExecutor::RevealHook gReveal = nullptr;

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A live object of the kind: its handle resolves and it is not on its way out.
bool IsLive(ObjectHandle h, uint32_t kind) {
  // The kind test comes first, so a building's handle in a unit record is turned down without a
  // lookup.
  if (object_handle::KindOf(h) != kind) return false;
  const SceneObject* o = FindObjectByHandle(h);
  return o && !o->IsDying();
}

constexpr uint32_t kMaxUnits = SelectionManager::kMaxUnits;

// Returns true even when no unit resolves: a stale set selects nothing but does not fail the walk
// and drop the player.
bool SelectUnits(const uint8_t* record, uint32_t length, int32_t player) {
  static ObjectHandle units[kMaxUnits];
  uint32_t n = GameCommandExecutor::ResolveUnitSet(player, record, length, units, kMaxUnits);
  for (uint32_t i = 0; i < n; ++i)
    if (IsLive(units[i], object_handle::kUnit)) SelectionCommands::Select(player, units[i]);
  return true;
}

// The executor's own records: selection changes, the skipped 39 and the reveal switch.
bool RunBuiltIn(uint16_t opcode, const uint8_t* record, uint32_t length, int32_t player, bool& handled) {
  // Stays true unless the default case clears it. The result is true there as well, so an opcode
  // with no handler does not fail the walk.
  handled = true;
  switch (opcode) {
    case 0: {
      ObjectHandle h = ReadU32(record + 2);
      if (IsLive(h, object_handle::kUnit)) SelectionCommands::Select(player, h);
      return true;
    }
    case 1:
      return SelectUnits(record, length, player);
    case 2:
      SelectionCommands::Deselect(player, ReadU32(record + 2));
      return true;
    case 3:
      SelectionCommands::Clear(player);
      return true;
    case 4: {
      ObjectHandle h = ReadU32(record + 2);
      if (IsLive(h, object_handle::kBuilding)) SelectionManager::SetPlayerSelectedBuilding(player, h);
      return true;
    }
    case 5:
      SelectionManager::ClearPlayerSelectedBuilding(player);
      return true;
    case 6: {
      ObjectHandle h = ReadU32(record + 2);
      if (IsLive(h, object_handle::kMapObject)) SelectionManager::SetPlayerSelectedObject(player, h);
      return true;
    }
    case 7:
      SelectionManager::ClearPlayerSelectedObject(player);
      return true;
    case 39:
      return true;
    case 72:
      if (gReveal) gReveal(ReadU16(record + 2) != 0);
      return true;
    default:
      handled = false;
      return true;
  }
}

// Must name the same opcodes as the switch in RunBuiltIn: SetHandler uses it to refuse handlers
// that would never be called.
bool IsBuiltIn(uint16_t opcode) { return opcode <= 7 || opcode == 39 || opcode == 72; }

// Where the player word, the list key and the set sit in the set-carrying records.
uint32_t KeyOffset(uint16_t opcode) { return opcode == 50 ? 12 : 4; }

}  // namespace

bool GameCommandExecutor::SetHandler(uint16_t opcode, Handler handler) {
  if (opcode >= kOpcodeCount || kFixedLength[opcode] < 0 || IsBuiltIn(opcode)) return false;
  gHandlers[opcode] = handler;
  return true;
}

void GameCommandExecutor::SetUnitSetResolver(UnitSetResolver resolver) {
  gResolver = resolver ? resolver : &ResolveThroughUnitLists;
}
void GameCommandExecutor::SetRevealHook(RevealHook hook) { gReveal = hook; }

void GameCommandExecutor::CountRefusal(uint16_t opcode, int32_t player) {
  // Expects the opcode without its top bit: 0x8009 would raise the total but no per-opcode count,
  // while 9 raises both.
  if (opcode < kOpcodeCount) ++gRefusals[opcode];
  ++gRefusalTotal;
  gLastRefusedOpcode = opcode;
  gLastRefusedPlayer = player;
}
uint32_t GameCommandExecutor::RefusalCount() { return gRefusalTotal; }
uint32_t GameCommandExecutor::RefusalCount(uint16_t opcode) { return opcode < kOpcodeCount ? gRefusals[opcode] : 0; }
int32_t GameCommandExecutor::LastRefusedOpcode() { return gLastRefusedOpcode; }
int32_t GameCommandExecutor::LastRefusedPlayer() { return gLastRefusedPlayer; }
void GameCommandExecutor::ResetRefusals() {
  for (uint32_t& n : gRefusals) n = 0;
  gRefusalTotal = 0;
  gLastRefusedOpcode = gLastRefusedPlayer = -1;
}

int32_t GameCommandExecutor::FixedLength(uint16_t opcode) { return opcode < kOpcodeCount ? kFixedLength[opcode] : -1; }

bool GameCommandExecutor::HasUnitSet(uint16_t opcode) {
  return opcode == 1 || (opcode >= 49 && opcode <= 53) || opcode == 59;
}

int64_t GameCommandExecutor::RecordLength(const uint8_t* bytes, uint32_t remaining) {
  if (remaining < 2) return -1;
  // The top bit is a flag sent along with the opcode, so 0x8009 is measured as opcode 9. The
  // record keeps the bit for its handler to read.
  uint16_t opcode = ReadU16(bytes) & 0x7FFF;
  int32_t fixed = FixedLength(opcode);
  if (fixed < 0 || remaining < uint32_t(fixed)) return -1;
  if (!HasUnitSet(opcode)) return fixed;
  // The set's own header says how many words follow: 8 + 4 x ceil(n / 32).
  if (uint64_t(remaining) < uint64_t(fixed) + 8) return -1;
  // 64-bit arithmetic keeps a huge bit count from wrapping round to a small length. Opcode 1 with
  // 40 bits takes 8 + 8 + 4 x 2 = 24 bytes.
  uint64_t bits = ReadU32(bytes + fixed + 4);
  uint64_t total = uint64_t(fixed) + 8 + 4 * ((bits + 31) / 32);
  if (total > remaining) return -1;
  return int64_t(total);
}

uint32_t GameCommandExecutor::ResolveUnitSet(int32_t executing, const uint8_t* record, uint32_t length,
                                             ObjectHandle* out, uint32_t capacity) {
  // Needs at least 2 readable bytes, because the opcode is read before RecordLength checks the
  // length.
  uint16_t opcode = ReadU16(record) & 0x7FFF;
  if (!HasUnitSet(opcode)) return 0;
  int64_t whole = RecordLength(record, length);
  if (whole < 0) return 0;
  int32_t fixed = FixedLength(opcode);
  if (ReadU16(record + 2) != uint32_t(executing)) return 0;
  uint32_t key = ReadU32(record + KeyOffset(opcode));
  Z_BitArray set;
  uint32_t read = 0;
  if (!set.ReadFromBuffer(record + fixed, uint32_t(whole - fixed), read)) return 0;
  if (set.BitCount() > kMaxUnits) return 0;
  return gResolver(executing, key, set, out, capacity);
}

bool GameCommandExecutor::ExecuteGameCommands(const uint8_t* packet, uint32_t length, uint32_t& syncWord) {
  TurnBuffer& turn = TurnBuffer::Instance();
  const int32_t player = turn.currentPlayer;
  turn.executing = true;
  syncWord = 0;
  bool ok = packet != nullptr && length >= kSyncWordBytes && length <= kMaxPacket;
  // The sync word is held back from the walk, so a 4-byte packet has no records and a record that
  // would reach into the word fails.
  uint32_t remaining = ok ? length - kSyncWordBytes : 0;
  const uint8_t* p = packet;
  while (ok && remaining > 0) {
    int64_t recordLength = RecordLength(p, remaining);
    if (recordLength < 0) {
      ok = false;
      break;
    }
    uint16_t opcode = ReadU16(p) & 0x7FFF;
    bool handled = false;
    ok = RunBuiltIn(opcode, p, uint32_t(recordLength), player, handled);
    if (!handled && gHandlers[opcode]) ok = gHandlers[opcode](p, uint32_t(recordLength), player);
    p += recordLength;
    remaining -= uint32_t(recordLength);
  }
  if (ok) {
    // With remaining at 0, p now points at the four bytes held back above.
    syncWord = ReadU32(p);
    Z_Session& core = Z_Session::Instance();
    // The word is compared with the buffer one below the executed turn: 12 looks up 11. If the
    // check is off or no buffer is found, nothing is compared.
    int32_t k = int32_t(core.ExecutedTurn()) - 1;
    const SyncCheckBuffer* local = MultiplayerSession::IsSyncCheckOn() ? SyncCheckBuffer::Find(k) : nullptr;
    if (local && player != core.GetLocalPlayerId() && syncWord != const_cast<SyncCheckBuffer*>(local)->GetCrc()) {
      const Player* record = PlayerManager::GetPlayer(player);
      // A mismatch marks a bad packet only when the sender has no player record or its
      // turnDeadline is -1. The walk still counts as successful.
      if (!record || record->turnDeadline == -1) MultiplayerSession::SetBadPacket();
    }
  } else {
    // Records that ran before the failing one keep their effect; only the rest of the packet is
    // abandoned.
    MultiplayerSession::DropPlayer(player, kDropReason);
  }
  turn.executing = false;
  return ok;
}
