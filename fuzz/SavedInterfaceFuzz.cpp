// Any bytes given as the interface's and the mission log's saved records parse
// or fail cleanly. The first byte picks the interface record's version (its
// low two bits, 1..4) and whether the log's lines follow (bit 2). A record
// that parses goes into a HUD and the log, is saved, and that record reads
// back and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "frontend/MissionLog.h"
#include "frontend/MissionLogScreen.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static MainHud hud;
  const uint32_t version = (data[0] & 3u) + 1;
  const bool withLog = (data[0] & 4u) != 0;
  Z_ByteReader in(data + 1, size - 1);
  const bool parsed = InGameInterface::ParseState(in, version) && (!withLog || MissionLog::ParseState(in));
  if (!parsed) {
    InGameInterface::DiscardParsedState();
    MissionLog::DiscardParsedState();
    return 0;
  }
  MissionLogScreen::ClearLists();
  HudAlerts::Global().Reset();
  if (!InGameInterface::KeepParsedState() || !InGameInterface::RestoreKeptState()) std::abort();
  if (withLog && (!MissionLog::KeepParsedState() || !MissionLog::RestoreKeptState())) std::abort();
  Z_ByteWriter first;
  InGameInterface::SaveState(first);
  MissionLog::SaveState(first);
  // Saved again, it reads back and saves to the same bytes.
  Z_ByteReader again(first.Data(), first.Size());
  if (!InGameInterface::ParseState(again, InGameInterface::kStateVersion) || !MissionLog::ParseState(again) ||
      !again.AtEnd())
    std::abort();
  MissionLogScreen::ClearLists();
  if (!InGameInterface::KeepParsedState() || !InGameInterface::RestoreKeptState()) std::abort();
  if (!MissionLog::KeepParsedState() || !MissionLog::RestoreKeptState()) std::abort();
  Z_ByteWriter second;
  InGameInterface::SaveState(second);
  MissionLog::SaveState(second);
  if (first.Bytes() != second.Bytes()) std::abort();
  return 0;
}
