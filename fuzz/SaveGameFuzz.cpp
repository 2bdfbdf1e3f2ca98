// Any bytes given as a saved game fail cleanly or load their first part, and
// then every block of the file is walked in order with loaders for some of
// them; the load ends either way with nothing held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "game/GameSetup.h"
#include "game/SavedGameHooks.h"
#include "net/MultiplayerSession.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

// A block of counted words, as the subsystem blocks store their pools.
bool ReadCountedWords(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  return in.Skip(uint64_t(count) * 4);
}

bool Prepare() {
  SavedGameHooks::Install();
  for (uint32_t block : {0u, 5u, 7u, 12u, 20u}) SaveGameBlocks::Register(block, nullptr, &ReadCountedWords);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  (void)ready;
  GameSetup::Instance().Reset();
  MultiplayerSession::gameMode = 0;
  if (SaveGame::LoadImage(std::vector<uint8_t>(data, data + size))) {
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      if (!SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored)) break;
    }
    SaveGame::CloseSavedGame();
  }
  if (SaveGame::IsLoading() || SaveGameHeader::current || SaveGame::Capacity(0) != 10) __builtin_trap();
  return 0;
}
