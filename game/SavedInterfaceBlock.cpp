// Block 20: the interface's and the mission log's records put together; the
// interface's lives with the saved games, the log's with the front end.
#include "game/SavedInterfaceBlock.h"

#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "frontend/MissionLog.h"
#include "hud/InGameInterface.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {
// Files from this save version on carry the mission log's lines.
constexpr uint32_t kFirstVersionWithLog = 8;
bool g_withLog = false;
}  // namespace

bool SavedInterfaceBlock::Write(Z_ByteWriter& out) {
  InGameInterface::SaveState(out);
  MissionLog::SaveState(out);
  return true;
}

bool SavedInterfaceBlock::Parse(Z_ByteReader& in) {
  Discard();
  if (!InGameInterface::ParseState(in, SaveGameHeader::Word(InGameInterface::kStateVersionWord))) return false;
  g_withLog = SaveGame::SaveVersion() >= kFirstVersionWithLog;
  if (g_withLog && !MissionLog::ParseState(in)) {
    if (in.Ok()) SaveGameBlocks::Fail("a mission log line count is beyond the bytes left");
    return false;
  }
  return true;
}

bool SavedInterfaceBlock::Restore() {
  // A new load replaces whatever an earlier one left waiting.
  InGameInterface::DropKeptState();
  MissionLog::DropKeptState();
  if (!InGameInterface::KeepParsedState()) return false;
  if (g_withLog && !MissionLog::KeepParsedState()) return false;
  return true;
}

void SavedInterfaceBlock::Discard() {
  InGameInterface::DiscardParsedState();
  MissionLog::DiscardParsedState();
}

void SavedInterfaceBlock::Resume(bool restored) {
  if (restored) {
    InGameInterface::RestoreKeptState();
    MissionLog::RestoreKeptState();
  }
  InGameInterface::DropKeptState();
  MissionLog::DropKeptState();
}
