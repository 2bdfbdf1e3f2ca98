// Any turn packet is walked or refused cleanly: the executor runs it for a peer
// slot of a loopback session with sync checking on, a resolver that designates
// units for every set, and a handler on every opcode that has a layout.
#include <cstddef>
#include <cstdint>

#include "buildings/PlayerManager.h"
#include "foundation/Z_BitArray.h"
#include "net/GameCommandExecutor.h"
#include "net/MultiplayerSession.h"
#include "net/TurnBuffer.h"
#include "net/Z_Session.h"
#include "scene/SyncCheckBuffer.h"

namespace {
uint32_t Resolve(int32_t, uint32_t, const Z_BitArray& set, ObjectHandle* out, uint32_t capacity) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < set.BitCount() && n < capacity; ++i)
    if (set.Test(i)) out[n++] = i;
  return n;
}
bool Accept(const uint8_t* record, uint32_t length, int32_t) { return length < 2 || record[length - 1] != 0xEE; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    MultiplayerSession::SetMode(1, true);
    GameCommandExecutor::SetUnitSetResolver(&Resolve);
    for (uint16_t op = 0; op < GameCommandExecutor::kOpcodeCount; ++op) GameCommandExecutor::SetHandler(op, &Accept);
    return true;
  }();
  (void)ready;
  PlayerManager::DestroyPlayers();
  PlayerManager::SetupPlayer(1, Z_String(), 1)->active = 1;
  Z_Session::Instance().AddLoopbackPeer(1);
  SyncCheckBuffer::ResetAll();
  SyncCheckBuffer::Open(int32_t(Z_Session::Instance().ExecutedTurn()) - 1);
  TurnBuffer::Instance().currentPlayer = 1;
  uint32_t word = 0;
  GameCommandExecutor::ExecuteGameCommands(data, uint32_t(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), word);
  TurnBuffer::Instance().currentPlayer = -1;
  return 0;
}
