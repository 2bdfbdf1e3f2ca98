// The mission-script interface in saved games: the script's own data between
// two position markers, then the interface's state around it.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Fnv1a.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGame.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptGroupTable.h"
#include "script/ScriptSaveStream.h"

namespace {

// A marker holds the offset it is written at, so a reader that took a byte
// too few or too many is caught there.
void WriteMarker(Z_ByteWriter& out) { out.WriteU64(out.Size()); }
bool CheckMarker(Z_ByteReader& in) {
  const uint64_t at = in.Tell();
  uint64_t stored = 0;
  return in.ReadU64(stored) && stored == at;
}

// The smallest saved event record: version, type and length.
constexpr uint64_t kSmallestRecord = 12;
// A waypoint or a vector: three f32.
constexpr uint64_t kPositionSize = 12;
// Per player: two masks and five switches.
constexpr uint64_t kPlayerEntrySize = 4 + 4 + 5;
constexpr uint32_t kPlayers = BattleScriptInterface::MAX_CINEMATIC_PLAYERS;
// The per-player entries a saved game holds: its fifth capacity value.
constexpr uint32_t kPlayerCapacityIndex = 4;

// What the record keeps after the script's data, read into scratch first.
struct InterfaceRest {
  uint8_t eventsPaused = 0;
  int32_t status = -1;
  std::vector<BattleScriptInterface::Position> waypoints, vectors;
  std::vector<std::unique_ptr<ScriptEventRecord>> events;
  uint32_t words[2] = {4, 4};
  uint8_t cinematic = 0, cameraTaken = 0;
  uint32_t savedSpeed = 4;
  uint32_t allianceMasks[kPlayers] = {};
  uint32_t neutralMasks[kPlayers] = {};
  uint8_t switches[5][kPlayers] = {};
  uint8_t alliancesSaved = 0;
  std::vector<uint32_t> unitGroup;
};

bool ReadPositions(Z_ByteReader& in, std::vector<BattleScriptInterface::Position>& out) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, kPositionSize)) return false;
  out.resize(count);
  for (BattleScriptInterface::Position& p : out) {
    if (!in.ReadF32(p.x) || !in.ReadF32(p.y) || !in.ReadF32(p.z)) return false;
    // Scripts hand them to orders and the path finder.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

// count entries of size bytes each; the first kPlayers are kept, fewer leave
// the rest of the array as it was.
bool ReadPlayerArray(Z_ByteReader& in, uint32_t count, uint32_t* out) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    if (!in.ReadU32(v)) return false;
    if (i < kPlayers) out[i] = v;
  }
  return true;
}
bool ReadPlayerArray(Z_ByteReader& in, uint32_t count, uint8_t* out) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t v = 0;
    if (!in.ReadU8(v)) return false;
    if (i < kPlayers) out[i] = v;
  }
  return true;
}

// Everything after the second marker but the script groups.
bool ReadRest(Z_ByteReader& in, InterfaceRest& r) {
  if (!in.ReadU8(r.eventsPaused) || !in.ReadI32(r.status)) return false;
  if (!ReadPositions(in, r.waypoints) || !ReadPositions(in, r.vectors)) return false;
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, kSmallestRecord)) return false;
  r.events.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<ScriptEventRecord>();
    if (!record->Load(in)) return false;
    r.events.push_back(std::move(record));
  }
  if (!in.ReadU32(r.words[0]) || !in.ReadU32(r.words[1]) || !in.ReadU8(r.cinematic) || !in.ReadU8(r.cameraTaken) ||
      !in.ReadU32(r.savedSpeed))
    return false;
  const uint32_t capacity = SaveGame::Capacity(kPlayerCapacityIndex);
  if (!in.CanRead(capacity, kPlayerEntrySize)) return false;
  if (!ReadPlayerArray(in, capacity, r.allianceMasks) || !ReadPlayerArray(in, capacity, r.neutralMasks)) return false;
  for (uint8_t* flags : r.switches)
    if (!ReadPlayerArray(in, capacity, flags)) return false;
  if (!in.ReadU8(r.alliancesSaved) || !in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  r.unitGroup.resize(count);
  for (uint32_t& unit : r.unitGroup)
    if (!in.ReadU32(unit)) return false;
  return true;
}

// The rest of a record after its second marker, script groups included,
// into scratch that is dropped.
bool ParseRest(Z_ByteReader& in) {
  InterfaceRest rest;
  if (!ReadRest(in, rest)) return false;
  ScriptGroupTable groups;
  return groups.Load(in);
}

}  // namespace

bool BattleScriptInterface::Save(Z_ByteWriter& out) const {
  WriteMarker(out);
  // The script's Save is not allowed to change the interface; the scheduler
  // takes it as the interface it runs for.
  auto* self = const_cast<BattleScriptInterface*>(this);
  const uint32_t stream = ScriptSaveStream::OpenForWrite(out);
  const bool saved = self->CallSave(stream);
  ScriptSaveStream::Close();
  if (!saved) return false;
  WriteMarker(out);
  out.WriteU8(eventsPaused_);
  out.WriteI32(status_);
  for (const std::vector<Position>* list : {&waypoints_, &vectors_}) {
    out.WriteU32(uint32_t(list->size()));
    for (const Position& p : *list) {
      out.WriteF32(p.x);
      out.WriteF32(p.y);
      out.WriteF32(p.z);
    }
  }
  out.WriteU32(EventCount());
  for (const auto& record : events_)
    if (!record->removed) record->Save(out);
  out.WriteU32(reserved_[0]);
  out.WriteU32(reserved_[1]);
  out.WriteU8(cinematicMode_);
  out.WriteU8(cameraTaken_);
  out.WriteU32(savedCameraValue_);
  const uint32_t capacity = SaveGame::Capacity(kPlayerCapacityIndex);
  for (uint32_t i = 0; i < capacity; ++i) out.WriteU32(i < kPlayers ? allianceMasks_[i] : 0);
  for (uint32_t i = 0; i < capacity; ++i) out.WriteU32(i < kPlayers ? neutralMasks_[i] : 0);
  for (const uint8_t* flags : {aiBuilding_, aiFighting_, aiTraining_, aiHarvesting_, aiWorkerFighting_})
    for (uint32_t i = 0; i < capacity; ++i) out.WriteU8(i < kPlayers ? flags[i] : 0);
  out.WriteU8(alliancesSuspended_);
  out.WriteU32(uint32_t(unitGroup_.size()));
  for (uint32_t unit : unitGroup_) out.WriteU32(unit);
  return SaveScriptGroups(out);
}

bool BattleScriptInterface::Load(Z_ByteReader& in) {
  if (!CheckMarker(in)) return false;
  const uint32_t stream = ScriptSaveStream::OpenForRead(in);
  const bool loaded = CallLoad(stream);
  ScriptSaveStream::Close();
  if (!loaded || !in.Ok() || !CheckMarker(in)) return false;
  InterfaceRest r;
  if (!ReadRest(in, r) || !LoadScriptGroups(in)) return false;
  eventsPaused_ = r.eventsPaused;
  status_ = r.status;
  waypoints_.insert(waypoints_.end(), r.waypoints.begin(), r.waypoints.end());
  vectors_.insert(vectors_.end(), r.vectors.begin(), r.vectors.end());
  for (auto& record : r.events) events_.push_back(std::move(record));
  reserved_[0] = r.words[0];
  reserved_[1] = r.words[1];
  cinematicMode_ = r.cinematic;
  cameraTaken_ = r.cameraTaken;
  savedCameraValue_ = r.savedSpeed;
  std::memcpy(allianceMasks_, r.allianceMasks, sizeof allianceMasks_);
  std::memcpy(neutralMasks_, r.neutralMasks, sizeof neutralMasks_);
  uint8_t* const switches[] = {aiBuilding_, aiFighting_, aiTraining_, aiHarvesting_, aiWorkerFighting_};
  for (int i = 0; i < 5; ++i) std::memcpy(switches[i], r.switches[i], kPlayers);
  alliancesSuspended_ = r.alliancesSaved;
  unitGroup_ = std::move(r.unitGroup);
  return true;
}

bool BattleScriptInterface::Parse(Z_ByteReader& in) {
  if (!CheckMarker(in)) return false;
  const uint64_t data = in.Tell();
  for (uint64_t at = data; at + 8 <= in.Size(); ++at) {
    uint64_t stored = 0;
    std::memcpy(&stored, in.Data() + at, 8);
    if (stored != at) continue;
    Z_ByteReader candidate(in.Data(), in.Size());
    if (!candidate.Seek(at + 8) || !ParseRest(candidate)) continue;
    return in.Seek(candidate.Tell());
  }
  in.Fail();
  return false;
}

bool BattleScriptInterface::SaveScriptGroups(Z_ByteWriter& out) const {
  ScriptGroupTable::Instance().Save(out);
  return true;
}

bool BattleScriptInterface::LoadScriptGroups(Z_ByteReader& in) { return ScriptGroupTable::Instance().Load(in); }

uint64_t BattleScriptInterface::StateHash() const {
  uint64_t h = 1469598103934665603ull;
  const auto bits = [](float v) {
    uint32_t b = 0;
    std::memcpy(&b, &v, 4);
    return b;
  };
  Fnv1aMix64(h, uint64_t(uint32_t(status_)) << 32 | uint32_t(eventsPaused_) | uint32_t(cinematicMode_) << 8 |
                    uint32_t(cameraTaken_) << 16 | uint32_t(alliancesSuspended_) << 24);
  Fnv1aMix64(h, uint64_t(reserved_[0]) << 32 | reserved_[1]);
  Fnv1aMix64(h, savedCameraValue_);
  for (const std::vector<Position>* list : {&waypoints_, &vectors_}) {
    Fnv1aMix64(h, list->size());
    for (const Position& p : *list) {
      Fnv1aMix64(h, uint64_t(bits(p.x)) << 32 | bits(p.y));
      Fnv1aMix64(h, bits(p.z));
    }
  }
  Fnv1aMix64(h, EventCount());
  for (uint32_t i = 0; i < kPlayers; ++i) {
    Fnv1aMix64(h, uint64_t(allianceMasks_[i]) << 32 | neutralMasks_[i]);
    Fnv1aMix64(h, uint64_t(aiBuilding_[i]) | uint64_t(aiFighting_[i]) << 8 | uint64_t(aiTraining_[i]) << 16 |
                      uint64_t(aiHarvesting_[i]) << 24 | uint64_t(aiWorkerFighting_[i]) << 32);
  }
  Fnv1aMix64(h, unitGroup_.size());
  for (uint32_t unit : unitGroup_) Fnv1aMix64(h, unit);
  return h;
}
