/*
 * Keeps the description of one battle, answers questions about its player slots and moves it to
 * and from a byte record. The record has no field tags, so Save and Load, and SaveSlot and
 * LoadSlot under them, must treat the same fields in the same order. Load fills a copy and
 * replaces the setup only after its last check. ComputeChecksum has its own shorter list of
 * fields, so one added to the record does not join the checksum by itself.
 */
#include "game/GameSetup.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FileSystem.h"
#include "database/DatabaseRecords.h"
#include "game/GameClock.h"
#include "game/StartUp.h"
#include "net/MultiplayerSession.h"
#include "platform/PackedBlock.h"
#include "save/SaveGame.h"
#include "save/SaveGameHeader.h"

uint8_t GameSetup::defaultSlotByte = 0;

GameSetup& GameSetup::Instance() {
  static GameSetup setup;
  return setup;
}

GameSetup::GameSetup() { Reset(); }

// Leaves slotCount, recordReplay, the password and the host address as they were.
void GameSetup::Reset() {
  ClearPaths();
  ClearNames();
  SetDefaults();
  ResetSlots();
}

void GameSetup::ClearPaths() {
  mapPath.Clear();
  scriptPath.Clear();
  replayPath.Clear();
  // Each clear takes the seed afresh from the tick count, so a seed that must be kept has to be
  // set afterwards.
  seed = GameClock::TickCount();
  startTurn = 0;
}

void GameSetup::ClearNames() {
  secondName.Clear();
  gameKind = 0;
  namesWord = 0;
}

void GameSetup::SetDefaults() {
  scriptedResources = 1;
  clockSetting = 4;
  gameType = 1;
  startingResources = 1;
  fateAcquisition = 1;
  timeLimitMinutes = -1;
  timeLimitOn = 0;
  static const uint8_t kOptions[7] = {0, 1, 0, 0, 0, 1, 1};
  for (int i = 0; i < 7; ++i) options[i] = kOptions[i];
}

// Puts every field of the slot except sessionValue back to its start value; an index outside 0 to
// 9 is ignored.
void GameSetup::ResetSlot(int i) {
  if (i < 0 || i >= kSlotCount) return;
  Slot& s = slots[i];
  s.name.Clear();
  s.freeTestByte = 0;
  s.occupied = 0;
  s.ready = 0;
  s.byte4 = 1;
  for (uint8_t& b : s.reserved) b = 0;
  s.handicap = 0;
  s.requestedHandicap = 0;
  s.side = 1;
  s.randomSide = 1;
  s.computerOption = 0;
  s.defaultByte = defaultSlotByte;
  s.team = 0;
  s.colour = -1;
  s.kind = 0;
  s.profileIndex = 0;
  s.computerDifficulty = -1;
}

// Sets only the fields named here: handicap, colour, computerDifficulty and slots 2 to 9 keep what
// they held, so a fresh game needs ResetSlots first.
void GameSetup::SetLocalAndComputerSlots(const Z_String& playerName, uint32_t side, uint32_t computerSide) {
  Slot& human = slots[0];
  human.name = playerName.IsEmpty() ? Z_String("Player") : playerName;
  human.occupied = 1;
  human.kind = 3;
  human.team = 0;
  human.ready = 1;
  human.side = side;
  human.randomSide = 0;
  Slot& ai = slots[1];
  ai.name = "AI Player";
  ai.occupied = 1;
  ai.kind = 1;
  ai.side = computerSide;
  ai.team = 0;
  ai.randomSide = 0;
  ai.computerOption = 0;
  ai.profileIndex = 0;
  ai.ready = 1;
}

void GameSetup::ResetSlots() {
  for (int i = 0; i < kSlotCount; ++i) {
    ResetSlot(i);
    slotValues[i] = 10;
  }
}

int GameSetup::CountTakenSlots() const {
  int n = 0;
  for (const Slot& s : slots)
    if (s.kind == 1 || s.kind == 3) ++n;
  return n;
}

bool GameSetup::IsObserverSlot(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return false;
  return slots[slot].team == 9 || slots[slot].team == 10;
}

bool GameSetup::AreFirstEightSlotsFree() const {
  for (int i = 0; i < 8; ++i)
    if (slots[i].freeTestByte) return false;
  return true;
}

bool GameSetup::SlotHasTeamMate(int slot) const {
  if (slot < 0 || slot >= kSlotCount || !slots[slot].occupied) return false;
  for (int i = 0; i < kSlotCount; ++i)
    if (i != slot && slots[i].occupied && slots[i].team == slots[slot].team) return true;
  return false;
}

// Compares each pair of occupied slots among the first eight once. A shared -1 counts as a clash
// too, and fewer than two occupied slots give false even though nothing clashes.
bool GameSetup::AreColoursUnique() const {
  int occupied = 0;
  for (int i = 0; i < 8; ++i) {
    if (!slots[i].occupied) continue;
    ++occupied;
    for (int j = i + 1; j < 8; ++j)
      if (slots[j].occupied && slots[j].colour == slots[i].colour) return false;
  }
  return occupied >= 2;
}

bool GameSetup::HasTwoTeams() const {
  // Zero can stand for no team seen yet because the loop skips teams outside 1 to 8. Teams 0, 3,
  // 9, 3, 5 set first to 3, pass over the 9 and return true at 5.
  uint32_t first = 0;
  for (int i = 0; i < 8; ++i) {
    const Slot& s = slots[i];
    if (!s.occupied || s.team < 1 || s.team > 8) continue;
    if (first == 0) first = s.team;
    else if (s.team != first) return true;
  }
  return false;
}

// Unlike AreColoursUnique, this asks for ready as well, so an occupied slot that is not ready does
// not block its colour.
bool GameSetup::IsColourTaken(int32_t colour) const {
  for (int i = 0; i < 8; ++i)
    if (slots[i].occupied && slots[i].ready && slots[i].colour == colour) return true;
  return false;
}

uint32_t GameSetup::ComputeChecksum() const {
  Z_ByteWriter w;
  w.WriteU32(clockSetting);
  w.WriteU32(slotCount);
  w.WriteU32(gameType);
  w.WriteU8(timeLimitOn);
  w.WriteI16(timeLimitMinutes);
  w.WriteU32(startingResources);
  w.WriteU32(fateAcquisition);
  w.WriteU8(options[4]);
  mapPath.Save(w);
  for (int i = 0; i < 8; ++i) {
    const Slot& s = slots[i];
    // Free slots add nothing, so values left over in them cannot make two equal line-ups differ.
    if (!s.occupied) continue;
    w.WriteU8(s.defaultByte);
    w.WriteI32(s.colour);
    w.WriteU32(s.team);
    w.WriteU32(s.side);
    w.WriteU32(s.handicap);
    s.name.Save(w);
  }
  // The record always fits the session's 4096-byte buffer: 24 bytes, a path of at
  // most 260 units and eight slots of at most 17 bytes and 31 units.
  return platform::Crc32(w.Data(), w.Size());
}

bool GameSetup::IsBareFileName(const Z_String& name) { return ::IsBareFileName(name); }

float GameSetup::GetResourceRateFactor() const {
  if (gameKind == 0 && MultiplayerSession::gameMode != 2) return 1.0f;
  const GameParametersRecord* p = StartUpState::gameParameters;
  if (!p) return 1.0f;
  // Load does not limit fateAcquisition, so the default case also serves a record holding some
  // other number.
  switch (fateAcquisition) {
    case 0: return p->powerRateFactor0;
    case 1: return p->powerRateFactor1;
    case 2: return p->powerRateFactor2;
    default: return 1.0f;
  }
}

namespace {

constexpr uint32_t kGameTypeCount = 5;
constexpr uint32_t kStartingResourceSets = 3;
constexpr uint32_t kHandicapLevels = 5;
// These limits are counts, so the checks use less-than: 11 teams admits 0 to 10, which includes
// the observer teams 9 and 10.
constexpr uint32_t kTeams = 11;
constexpr int32_t kColours = 10;
// The fewest bytes a stored slot takes after its slot value: an empty name
// and the fixed fields, without the difficulty of version 2.
constexpr uint64_t kLeastSlotBytes = 5 + 1 + 1 + 4 + 4 + 4 + 1 + 4 + 4 + 4 + 4 + 1;

// A stored string into a field of N characters: its count (length + 1) must
// fit the field with its terminator before any text is read.
template <int N>
bool LoadField(Z_ByteReader& in, Z_FixedString<N>& field) {
  bool narrow = false;
  uint32_t count = 0;
  if (!Z_String::ReadStoredHeader(in, narrow, count)) return false;
  // For N = 31 the largest count accepted is 32, a name of 31 characters.
  if (count > static_cast<uint32_t>(N) + 1) {
    in.Fail();
    return false;
  }
  return field.ReadStoredText(in, narrow, count);
}

bool SlotValuesInRange(const GameSetup::Slot& s) {
  return (s.side == 1 || s.side == 2) && s.kind <= 3 && s.team < kTeams &&
         (s.colour == -1 || (s.colour >= 0 && s.colour < kColours)) && s.handicap < kHandicapLevels &&
         s.requestedHandicap < kHandicapLevels;
}

}  // namespace

// freeTestByte, byte4, reserved, defaultByte and sessionValue are not stored, so a loaded slot
// keeps the ones it already had.
void GameSetup::SaveSlot(Z_ByteWriter& out, const Slot& s, bool inlineVersion) {
  if (inlineVersion) out.WriteU32(kSlotVersion);
  s.name.Save(out);
  out.WriteU8(s.occupied);
  out.WriteU8(s.ready);
  out.WriteU32(s.handicap);
  out.WriteU32(s.requestedHandicap);
  out.WriteU32(s.side);
  out.WriteU8(s.randomSide);
  out.WriteU32(s.team);
  out.WriteI32(s.colour);
  out.WriteU32(s.kind);
  out.WriteU32(s.profileIndex);
  out.WriteU8(s.computerOption);
  out.WriteI32(s.computerDifficulty);
}

// The single field reads go unchecked because the Ok call at the end reports a failure among them.
// By then s may be partly overwritten; Load keeps that away from the live setup by passing slots
// of its copy.
bool GameSetup::LoadSlot(Z_ByteReader& in, Slot& s, bool inlineVersion) {
  uint32_t version = SaveGameHeader::Word(SaveGameHeader::kGameRecordSlotWord);
  if (inlineVersion && !in.ReadU32(version)) return false;
  if (!LoadField(in, s.name)) return false;
  in.ReadU8(s.occupied);
  in.ReadU8(s.ready);
  in.ReadU32(s.handicap);
  in.ReadU32(s.requestedHandicap);
  in.ReadU32(s.side);
  in.ReadU8(s.randomSide);
  in.ReadU32(s.team);
  in.ReadI32(s.colour);
  in.ReadU32(s.kind);
  in.ReadU32(s.profileIndex);
  in.ReadU8(s.computerOption);
  // Version 1 slots end before this field, and the slot then keeps the difficulty it had.
  if (version >= 2) in.ReadI32(s.computerDifficulty);
  return in.Ok();
}

void GameSetup::Save(Z_ByteWriter& out, bool inlineVersion) const {
  if (inlineVersion) out.WriteU32(kRecordVersion);
  mapPath.Save(out);
  scriptPath.Save(out);
  replayPath.Save(out);
  out.WriteU32(seed);
  out.WriteU32(startTurn);
  out.WriteU8(recordReplay);
  out.WriteU8(scriptedResources);
  out.WriteU32(clockSetting);
  out.WriteU32(slotCount);
  out.WriteU32(gameType);
  out.WriteI16(timeLimitMinutes);
  out.WriteU32(startingResources);
  out.WriteU32(fateAcquisition);
  for (int i = 0; i < kRecordOptionCount; ++i) out.WriteU8(options[i]);
  for (int i = 0; i < kSlotCount; ++i) {
    out.WriteU32(slotValues[i]);
    SaveSlot(out, slots[i], inlineVersion);
  }
  // Stored after the slots, where a version 1 record has already ended.
  out.WriteU8(timeLimitOn);
}

bool GameSetup::Load(Z_ByteReader& in, bool inlineVersion) {
  // Read over a copy: the setup changes only when the whole record is good.
  GameSetup r(*this);
  uint32_t version = SaveGameHeader::Word(SaveGameHeader::kGameRecordWord);
  if (inlineVersion && !in.ReadU32(version)) return false;
  Z_FixedString<260> storedReplay;
  if (!LoadField(in, r.mapPath) || !LoadField(in, r.scriptPath) || !LoadField(in, storedReplay)) return false;
  if (!IsBareFileName(r.mapPath) || (!r.scriptPath.IsEmpty() && !IsBareFileName(r.scriptPath))) return false;
  in.ReadU32(r.seed);
  in.ReadU32(r.startTurn);
  in.ReadU8(r.recordReplay);
  in.ReadU8(r.scriptedResources);
  in.ReadU32(r.clockSetting);
  in.ReadU32(r.slotCount);
  in.ReadU32(r.gameType);
  in.ReadI16(r.timeLimitMinutes);
  in.ReadU32(r.startingResources);
  in.ReadU32(r.fateAcquisition);
  for (int i = 0; i < kRecordOptionCount; ++i) in.ReadU8(r.options[i]);
  if (!in.Ok() || r.gameType >= kGameTypeCount || r.startingResources >= kStartingResourceSets) return false;
  const uint32_t stored = SaveGame::Capacity(SaveGame::kPlayerSlotCapacity);
  // Refuses a slot count the remaining bytes cannot hold before looping over it. With inline
  // versions a slot takes at least 4 + 4 + 37 = 45 bytes, so ten need 450.
  if (!in.CanRead(stored, 4 + (inlineVersion ? 4 : 0) + kLeastSlotBytes)) return false;
  for (uint32_t i = 0; i < stored; ++i) {
    if (i < static_cast<uint32_t>(kSlotCount)) {
      if (!in.ReadU32(r.slotValues[i]) || !LoadSlot(in, r.slots[i], inlineVersion)) return false;
      if (!SlotValuesInRange(r.slots[i])) return false;
    } else {
      // With a capacity of 12, slots 10 and 11 land here. They still have to be parsed, because
      // names vary in length and timeLimitOn follows the last slot.
      uint32_t value = 0;
      Slot dropped;
      if (!in.ReadU32(value) || !LoadSlot(in, dropped, inlineVersion)) return false;
    }
  }
  // For version 1, timeLimitOn stays as the current setup has it.
  if (version >= 2 && !in.ReadU8(r.timeLimitOn)) return false;
  // The join password belongs to the running session, not to the loaded game.
  r.password.Clear();
  r.passwordRequired = 0;
  *this = r;
  return true;
}
