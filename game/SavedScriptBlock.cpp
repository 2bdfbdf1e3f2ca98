// Block 16: the mission scripts' state, framed for the saved game's parse
// walk and restored through the script manager on the main thread.
#include "game/SavedScriptBlock.h"

#include <cstdint>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"

// While this is null, Parse counts no scripts, and then a file with even one queued call is
// refused, since no index is below 0.
uint32_t (*SavedScriptBlock::savedScriptCount)() = nullptr;
bool (*SavedScriptBlock::onMainThread)(bool (*call)()) = nullptr;

namespace {

// The script manager's record version in the version table.
constexpr uint32_t kScriptStateWord = 45;
// A queued call: script index, type and two words.
constexpr uint64_t kQueuedCallBytes = 16;

// What Parse leaves for Restore. For a block that runs from offset 5000 to 5600, bytes holds the
// first 5600 bytes of the file, start is 5000 and end 5600.
struct ParsedScripts {
  bool present = false;
  uint32_t version = 0;
  uint32_t scripts = 0;
  // The file's bytes up to the block's end: the records' markers hold file
  // offsets, so the restore reads them where they stood.
  std::vector<uint8_t> bytes;
  uint64_t start = 0, end = 0;
};
ParsedScripts& ScriptScratch() {
  static ParsedScripts parsed;
  return parsed;
}

bool ScriptFails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

// Walks the ids and names without keeping them. An entry takes at least its id and a string
// header, so a count too large for the bytes left is refused before the loop starts.
bool ParseObjectIds(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, 4 + Z_String::kStoredHeaderSize)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    Z_String name;
    if (!in.ReadU32(id) || !name.Load(in)) return false;
  }
  return true;
}

// Checks the record without touching the script manager; the values read are dropped, and the
// restore reads the kept bytes again. The layout depends on the version: 1 has the list of pairs
// and no boundary, 2 has neither, 3 has the boundary only.
bool ParseManagerRecord(Z_ByteReader& in, uint32_t version, uint32_t scripts) {
  uint32_t calls = 0;
  if (!in.ReadU32(calls) || !in.CanRead(calls, kQueuedCallBytes))
    return ScriptFails("the queued call count is beyond the bytes left");
  for (uint32_t i = 0; i < calls; ++i) {
    int32_t index = 0;
    uint32_t type = 0, a = 0, b = 0;
    if (!in.ReadI32(index) || !in.ReadU32(type) || !in.ReadU32(a) || !in.ReadU32(b)) return false;
    // With one saved script only index 0 passes. The type check below lets kScriptEventNone itself
    // through.
    if (index < 0 || uint32_t(index) >= scripts) return ScriptFails("a queued call names no saved script");
    if (type > kScriptEventNone) return ScriptFails("a queued call's event type is past the table");
  }
  if (version < 2) {
    uint32_t pairs = 0;
    // The pairs are stepped over unread. The 64-bit product matters for a large count: 0x20000000
    // pairs times 8 would wrap to 0 in 32 bits and skip nothing.
    if (!in.ReadU32(pairs) || !in.CanRead(pairs, 8) || !in.Skip(8ull * pairs)) return false;
  }
  // The record does not store how many scripts it holds, so the count comes from the caller. A
  // wrong one would put all the reads after this loop out of step.
  for (uint32_t i = 0; i < scripts; ++i)
    if (!BattleScriptInterface::Parse(in)) return ScriptFails("a script's interface record does not parse");
  if (!ParseObjectIds(in)) return ScriptFails("the object ids do not parse");
  uint32_t start = 0, length = 0, state = 0;
  Z_String text;
  Z_BitArray enabled;
  if (!in.ReadU32(start) || !in.ReadU32(length) || !in.ReadU32(state)) return false;
  if (state > ScriptManager::kCountdownPaused) return ScriptFails("the countdown state is past 2");
  if (!text.Load(in) || !enabled.Load(in)) return ScriptFails("the countdown text or the event types do not parse");
  // The boundary index is checked against the level's list at the restore.
  uint32_t boundary = 0;
  if (version >= 3 && !in.ReadU32(boundary)) return false;
  return in.Ok();
}

// Runs once the battle's scripts are open, and first compares their number with the one Parse
// worked with, because the records carry no count to stop at.
bool RestoreOnThisThread() {
  ParsedScripts& p = ScriptScratch();
  if (ScriptManager::ScriptCount() != p.scripts) return ScriptFails("the saved battle's scripts are not loaded");
  Z_ByteReader in(p.bytes.data(), p.bytes.size());
  if (!in.Seek(p.start)) return false;
  if (!ScriptManager::LoadState(in, p.version)) return ScriptFails("the scripts do not take their state");
  // Reading without an error is not enough: the scripts must stop exactly where the parse stopped,
  // or the two disagree about the layout.
  return in.Ok() && in.Tell() == p.end ? true : ScriptFails("the scripts read another length than the parse");
}

// ---- the script manager's timer, in the continuity record ----
constexpr uint32_t kTimerSectionId = 0x524D5453u;  // "STMR"
ScriptManager::ScriptTimerState& ParsedTimer() {
  static ScriptManager::ScriptTimerState parsed;
  return parsed;
}
void WriteTimer(Z_ByteWriter& out) {
  const ScriptManager::ScriptTimerState t = ScriptManager::GetScriptTimerState();
  out.WriteU8(t.running ? 1 : 0);
  out.WriteU8(t.paused ? 1 : 0);
  out.WriteU32(t.value);
  out.WriteU32(t.stamp);
}
// A flag byte other than 0 or 1 is refused. The value and the stamp go into the scratch as they
// are read, so after a false answer it may hold a mix and is not to be restored.
bool ParseTimer(Z_ByteReader& in) {
  uint8_t running = 0, paused = 0;
  ScriptManager::ScriptTimerState& t = ParsedTimer();
  if (!in.ReadU8(running) || !in.ReadU8(paused) || !in.ReadU32(t.value) || !in.ReadU32(t.stamp)) return false;
  if (running > 1 || paused > 1) return false;
  t.running = running != 0;
  t.paused = paused != 0;
  return true;
}
bool RestoreTimer() {
  ScriptManager::SetScriptTimerState(ParsedTimer());
  // Emptied after use, so that the values of one load are not left for the next.
  ParsedTimer() = {};
  return true;
}

}  // namespace

bool SavedScriptBlock::Write(Z_ByteWriter& out) { return ScriptManager::SaveState(out); }

bool SavedScriptBlock::Parse(Z_ByteReader& in) {
  // Dropped before any check, so a parse that fails leaves present false and Restore refuses to
  // run on an earlier file's bytes.
  Discard();
  const uint32_t version = SaveGameHeader::Word(kScriptStateWord);
  if (version > ScriptManager::kStateVersion) return ScriptFails("the script state's version is newer than this program's");
  const uint32_t scripts = savedScriptCount ? savedScriptCount() : 0;
  const uint64_t start = in.Tell();
  if (!ParseManagerRecord(in, version, scripts)) return false;
  ParsedScripts& p = ScriptScratch();
  p.present = true;
  p.version = version;
  p.scripts = scripts;
  p.start = start;
  p.end = in.Tell();
  // Copied from the very start of the reader's data, not from the block's start, so that offsets
  // into the file are also offsets into the copy.
  p.bytes.assign(in.Data(), in.Data() + p.end);
  return true;
}

bool SavedScriptBlock::Restore() {
  if (!ScriptScratch().present) return ScriptFails("the block was not parsed");
  // The scripts' Load runs where their Setup would have.
  return onMainThread ? onMainThread(&RestoreOnThisThread) : RestoreOnThisThread();
}

void SavedScriptBlock::Discard() {
  ParsedScripts& p = ScriptScratch();
  p.present = false;
  // The swap with an empty vector gives the memory back, where clear() would keep the capacity of
  // what can be nearly a whole saved game.
  std::vector<uint8_t>().swap(p.bytes);
  p.start = p.end = 0;
}

void SavedScriptBlock::RegisterTimerSection() {
  SaveGameContinuity::Section timer;
  timer.id = kTimerSectionId;
  timer.write = &WriteTimer;
  timer.parse = &ParseTimer;
  timer.restore = &RestoreTimer;
  SaveGameContinuity::RegisterSection(timer);
}
