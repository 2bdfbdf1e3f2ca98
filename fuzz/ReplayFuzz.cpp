// Any bytes given as a replay fail to open cleanly, or open (header, game
// record and profile list) and have every record walked to the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/GameSetup.h"
#include "game/ReplayHooks.h"
#include "net/MultiplayerSession.h"
#include "save/ReplayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (ReplayHooks::Install(), true);
  (void)ready;
  GameSetup::Instance().Reset();
  MultiplayerSession::gameMode = 0;
  ReplayFile& replay = ReplayFile::Instance();
  if (replay.OpenForPlayback(std::vector<uint8_t>(data, data + size))) {
    uint8_t record[ReplayFile::kMaxRecord];
    uint32_t length = 0;
    // Every read moves on by at least the 4-byte length.
    for (size_t reads = 0; reads <= size && !replay.AtEnd(); ++reads)
      if (replay.ReadRecord(record, sizeof record, length)) {
        ReplayFile::GetRecordKind(record, length);
        ReplayFile::GetDroppedPlayer(record, length);
      }
    replay.FinishRecording();
  }
  return 0;
}
