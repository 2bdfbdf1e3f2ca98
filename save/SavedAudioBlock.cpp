// Block 19: the map sounds' on/off state and the speech-effects switch.
#include "save/SavedAudioBlock.h"

#include <cstdint>

#include "audio/GameAudio.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {
// The version table's word of the audio record, and its first version with
// the speech byte.
constexpr uint32_t kAudioWord = 129;
constexpr uint32_t kSpeechFlagVersion = 2;
bool g_audioParsed = false;
}  // namespace

bool SavedAudioBlock::Write(Z_ByteWriter& out) {
  GameAudio::SaveState(out);
  return true;
}

bool SavedAudioBlock::Parse(Z_ByteReader& in) {
  g_audioParsed = false;
  if (!GameAudio::ParseState(in, SaveGameHeader::Word(kAudioWord) >= kSpeechFlagVersion)) {
    if (in.Ok()) SaveGameBlocks::Fail("the map sound count is beyond the bytes left");
    return false;
  }
  g_audioParsed = true;
  return true;
}

bool SavedAudioBlock::Restore() {
  if (!g_audioParsed) {
    SaveGameBlocks::Fail("the block was not parsed");
    return false;
  }
  GameAudio::RestoreState();
  return true;
}

void SavedAudioBlock::Discard() {
  g_audioParsed = false;
  GameAudio::DiscardParsedState();
}
