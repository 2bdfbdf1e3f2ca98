#include "game/GameSetup.h"

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FileSystem.h"
#include "database/DatabaseRecords.h"
#include "game/GameClock.h"
#include "game/StartUp.h"
#include "net/MultiplayerSession.h"
#include "platform/PackedBlock.h"

uint8_t GameSetup::defaultSlotByte = 0;

GameSetup& GameSetup::Instance() {
  static GameSetup setup;
  return setup;
}

GameSetup::GameSetup() { Reset(); }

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
  seed = GameClock::TickCount();
  sessionWord = 0;
}

void GameSetup::ClearNames() {
  secondName.Clear();
  gameKind = 0;
  namesWord = 0;
}

void GameSetup::SetDefaults() {
  optionByte = 1;
  clockSetting = 4;
  gameMode = 1;
  startingResources = 1;
  resourceRate = 1;
  timeLimitMinutes = -1;
  timeLimitOn = 0;
  static const uint8_t kOptions[7] = {0, 1, 0, 0, 0, 1, 1};
  for (int i = 0; i < 7; ++i) options[i] = kOptions[i];
}

void GameSetup::ResetSlot(int i) {
  if (i < 0 || i >= kSlotCount) return;
  Slot& s = slots[i];
  s.name.Clear();
  s.freeTestByte = 0;
  s.occupied = 0;
  s.colourTestByte = 0;
  s.byte4 = 1;
  for (uint8_t& b : s.reserved) b = 0;
  s.levelIndex = 0;
  s.u32a = 0;
  s.side = 1;
  s.randomSide = 1;
  s.byteAfterRandomSide = 0;
  s.defaultByte = defaultSlotByte;
  s.team = 0;
  s.colour = -1;
  s.kind = 0;
  s.u32AfterKind = 0;
  s.i32b = -1;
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
  uint32_t first = 0;
  for (int i = 0; i < 8; ++i) {
    const Slot& s = slots[i];
    if (!s.occupied || s.team < 1 || s.team > 8) continue;
    if (first == 0) first = s.team;
    else if (s.team != first) return true;
  }
  return false;
}

bool GameSetup::IsColourTaken(int32_t colour) const {
  for (int i = 0; i < 8; ++i)
    if (slots[i].occupied && slots[i].colourTestByte && slots[i].colour == colour) return true;
  return false;
}

uint32_t GameSetup::ComputeChecksum() const {
  Z_ByteWriter w;
  w.WriteU32(clockSetting);
  w.WriteU32(optionWord);
  w.WriteU32(gameMode);
  w.WriteU8(timeLimitOn);
  w.WriteI16(timeLimitMinutes);
  w.WriteU32(startingResources);
  w.WriteU32(resourceRate);
  w.WriteU8(options[4]);
  mapPath.Save(w);
  for (int i = 0; i < 8; ++i) {
    const Slot& s = slots[i];
    if (!s.occupied) continue;
    w.WriteU8(s.defaultByte);
    w.WriteI32(s.colour);
    w.WriteU32(s.team);
    w.WriteU32(s.side);
    w.WriteU32(s.levelIndex);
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
  switch (resourceRate) {
    case 0: return p->powerRateFactor0;
    case 1: return p->powerRateFactor1;
    case 2: return p->powerRateFactor2;
    default: return 1.0f;
  }
}
