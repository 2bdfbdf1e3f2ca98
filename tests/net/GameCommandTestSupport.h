#pragma once
// Helpers of the game-command tests: the loopback session with this machine in
// slot 0, players with names, a pool of live units to select, and the packets
// this machine sends.
#include <cstdint>
#include <vector>

#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "foundation/Z_ByteWriter.h"
#include "hud/InGameInterface.h"
#include "net/GameCommandExecutor.h"
#include "net/GameCommands.h"
#include "net/MultiplayerSession.h"
#include "net/TurnBuffer.h"
#include "net/Z_Session.h"
#include "save/ReplayFile.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "scene/SyncCheckBuffer.h"
#include "units/Unit.h"

namespace cmdtest {

class LiveObject : public SceneObject {
 public:
  void SetScale(const Z_Vector& s) override { scale = s; }
  void SetScaleModifier(const Z_Vector& s) override { scaleModifier = s; }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  bool IsDying() const override { return dying; }
  bool dying = false;

 protected:
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
};

// Slots 0..7 of each of the unit, building and map-object kinds, all live.
// The units are real ones: the selection commands keep state on them.
struct LivePools {
  ::Unit units[8];
  LiveObject buildings[8], objects[8];
  LivePools() {
    for (uint32_t i = 0; i < 8; ++i) {
      units[i].InitHandle(i, object_handle::kUnit);
      units[i].ActivateHandle();
      buildings[i].InitHandle(i, object_handle::kBuilding);
      buildings[i].ActivateHandle();
      objects[i].InitHandle(i, object_handle::kMapObject);
      objects[i].ActivateHandle();
    }
    RegisterHandlePoolArray(object_handle::kUnit, units, 8);
    RegisterHandlePoolArray(object_handle::kBuilding, buildings, 8);
    RegisterHandlePoolArray(object_handle::kMapObject, objects, 8);
  }
  ~LivePools() {
    UnregisterHandlePool(object_handle::kUnit);
    UnregisterHandlePool(object_handle::kBuilding);
    UnregisterHandlePool(object_handle::kMapObject);
  }
  ObjectHandle Unit(int i) const { return units[i].GetHandle(); }
  ObjectHandle Building(int i) const { return buildings[i].GetHandle(); }
  ObjectHandle Object(int i) const { return objects[i].GetHandle(); }
};

// The packets this machine sent, by turn.
struct SentPackets {
  std::vector<std::vector<uint8_t>> packets;
  static void Hook(int32_t, const uint8_t* p, uint32_t n, void* self) {
    static_cast<SentPackets*>(self)->packets.emplace_back(p, p + n);
  }
};

// A loopback session in the given network mode with players 0..count-1 active
// and named, this machine in slot 0, the others delivered by the test.
inline void StartSession(int32_t mode, int32_t players, SentPackets* sent) {
  MultiplayerSession::SetLocalSlot(0);
  MultiplayerSession::SetMode(mode, true);
  PlayerManager::DestroyPlayers();
  for (int32_t i = 0; i < players; ++i) {
    const char16_t name[] = {u'P', u'l', u'a', u'y', u'e', u'r', char16_t(u'0' + i), 0};
    PlayerManager::SetupPlayer(i, Z_String(name), 1)->active = 1;
    if (i > 0) Z_Session::Instance().AddLoopbackPeer(i);
  }
  Z_Session::Instance().SetTurnSendHook(sent ? &SentPackets::Hook : nullptr, sent);
  SelectionManager::Reset();
  SyncCheckBuffer::ResetAll();
  GameCommands::profile = GameCommands::Preferences();
  GameCommands::ResetModifierState();
  InGameInterface::HideMessageBox();
}

inline void StopSession() {
  Z_Session::Instance().SetTurnSendHook(nullptr, nullptr);
  GameCommandExecutor::SetUnitSetResolver(nullptr);
  ReplayFile::Instance().FinishRecording();
  MultiplayerSession::Shutdown();
  MultiplayerSession::SetMode(0, true);
  PlayerManager::DestroyPlayers();
  SyncCheckBuffer::ResetAll();
}

// A little-endian record or packet, field by field.
struct Bytes {
  Z_ByteWriter w;
  Bytes& U8(uint8_t v) { return w.WriteU8(v), *this; }
  Bytes& U16(uint16_t v) { return w.WriteU16(v), *this; }
  Bytes& U32(uint32_t v) { return w.WriteU32(v), *this; }
  Bytes& F32(float v) { return w.WriteF32(v), *this; }
  Bytes& Zeros(uint32_t n) { return w.WriteZeros(n), *this; }
  Bytes& Add(const std::vector<uint8_t>& b) { return w.WriteBytes(b.data(), b.size()), *this; }
  std::vector<uint8_t> Get() const { return w.Bytes(); }
};

inline std::vector<uint8_t> Used() {
  const TurnBuffer& t = TurnBuffer::Instance();
  return std::vector<uint8_t>(t.data, t.data + t.used);
}

}  // namespace cmdtest
