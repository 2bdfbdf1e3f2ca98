/*
 * Drives the callbacks of a fixed table of save slots through writing, parsing and restoring, in
 * table order. Register looks a slot up by block number, while the walks go by position. ParseAll
 * leaves a flag and a byte range for each slot it parsed, and RestoreNext later reads that flag to
 * decide whether a restore may run. StartRestoring must come before the first RestoreNext of a
 * load, because the cursor is shared static state. The failure record is shared too: ParseAll
 * clears it on entry, and the first check named after that stands.
 */
#include "save/SaveGameBlocks.h"

#include "foundation/Z_ByteReader.h"
#include "save/SaveGame.h"

namespace {

// Array order is file order, so index and block number differ in the middle: block 8 sits at
// position 7, block 13 at 12 and block 7 at 13. From block 14 on they agree again.
SaveGameBlocks::Entry g_entries[SaveGameBlocks::kCount] = {
    {0, "the game time", nullptr, nullptr, nullptr, nullptr},
    {1, "the world's sky, clouds and map lights, the time of day, corruption", nullptr, nullptr, nullptr, nullptr},
    {2, "ground decals", nullptr, nullptr, nullptr, nullptr},
    {3, "projectiles", nullptr, nullptr, nullptr, nullptr},
    {4, "paths, unit groups and obstacle footprints", nullptr, nullptr, nullptr, nullptr},
    {5, "players", nullptr, nullptr, nullptr, nullptr},
    {6, "unit generators", nullptr, nullptr, nullptr, nullptr},
    {8, "the game camera and the script camera", nullptr, nullptr, nullptr, nullptr},
    {9, "battle gear, techniques, global spells, spell effects and the other power managers", nullptr, nullptr, nullptr, nullptr},
    {10, "fog of war", nullptr, nullptr, nullptr, nullptr},
    {11, "objects and visual objects", nullptr, nullptr, nullptr, nullptr},
    {12, "units with their orders, dynamic model attachments, ambient-creature spawn points", nullptr, nullptr, nullptr, nullptr},
    {13, "building weapons, catapults, placement ghosts, buildings, visual buildings", nullptr, nullptr, nullptr, nullptr},
    {7, "the computer-player profile list, computer players and their war parties", nullptr, nullptr, nullptr, nullptr},
    {14, "selection and control groups", nullptr, nullptr, nullptr, nullptr},
    {15, "weather, sky dome and matte boxes", nullptr, nullptr, nullptr, nullptr},
    {16, "the mission-script state", nullptr, nullptr, nullptr, nullptr},
    {17, "the game mouse", nullptr, nullptr, nullptr, nullptr},
    {18, "the game clock", nullptr, nullptr, nullptr, nullptr},
    {19, "audio", nullptr, nullptr, nullptr, nullptr},
    {20, "the in-game interface and the mission log", nullptr, nullptr, nullptr, nullptr},
};

// A position in g_entries, not a block number.
uint32_t g_next = 0;

// What the last parse walk found.
struct Parsed {
  // Stays false for a slot without a parse callback and for a last block that is only a marker, so
  // RestoreNext reports those as not restored.
  bool parsed = false;
  uint64_t start = 0, end = 0;
};
Parsed g_parsed[SaveGameBlocks::kCount];
uint32_t g_failedBlock = SaveGameBlocks::kNone;
const char* g_failedCheck = nullptr;

constexpr uint32_t kLastBlock = 20;
// Files of save versions 2..4 carry this many unused bytes and a marker
// before the last block.
constexpr uint32_t kOldGapBytes = 128;

// The block is overwritten on each call, but Fail keeps an earlier text, so a precise check named
// inside a callback wins over the general one passed here.
bool Failed(uint32_t block, const char* check) {
  g_failedBlock = block;
  SaveGameBlocks::Fail(check);
  return false;
}

}  // namespace

bool SaveGameBlocks::Register(uint32_t block, Writer writer, Parse parse, Restore restore, Discard discard) {
  const uint32_t at = PositionOf(block);
  if (at == kNone) return false;
  g_entries[at].writer = writer;
  g_entries[at].parse = parse;
  g_entries[at].restore = restore;
  g_entries[at].discard = discard;
  return true;
}

void SaveGameBlocks::ClearAll() {
  for (Entry& e : g_entries) e.writer = nullptr, e.parse = nullptr, e.restore = nullptr, e.discard = nullptr;
}

const SaveGameBlocks::Entry* SaveGameBlocks::At(uint32_t position) {
  return position < kCount ? &g_entries[position] : nullptr;
}

uint32_t SaveGameBlocks::PositionOf(uint32_t block) {
  for (uint32_t i = 0; i < kCount; ++i)
    if (g_entries[i].block == block) return i;
  return kNone;
}

bool SaveGameBlocks::WriteAll(Z_ByteWriter& out) {
  for (const Entry& e : g_entries) {
    // A failing writer ends the walk before its marker, leaving a partial block in out.
    if (e.writer && !e.writer(out)) return false;
    SaveGame::WriteSaveMarker(out);
  }
  return true;
}

bool SaveGameBlocks::ParseAll(Z_ByteReader& in, uint32_t saveVersion) {
  ClearFailure();
  // Ranges of an earlier walk must not survive, or a walk that fails early would leave them
  // looking current.
  for (Parsed& p : g_parsed) p = Parsed{};
  for (uint32_t i = 0; i < kCount; ++i) {
    const Entry& e = g_entries[i];
    // Version 3 skips 128 bytes, checks the extra marker, then expects the closing marker at once.
    // Version 4 has the same gap but parses records after it. Version 1 has no gap and no records.
    if (e.block == kLastBlock && saveVersion >= 2 && saveVersion <= 4) {
      if (!in.Skip(kOldGapBytes)) return Failed(e.block, "the file ends inside the bytes before the block");
      if (!SaveGame::CheckSaveMarker(in)) return Failed(e.block, "the marker before the block does not match");
    }
    const bool onlyMarker = e.block == kLastBlock && saveVersion < 4;
    const uint64_t start = in.Tell();
    if (e.parse && !onlyMarker) {
      if (!e.parse(in)) return Failed(e.block, in.Ok() ? "its records do not parse" : "the file ends inside the block");
      // Catches a parse that answers true although one of its reads ran past the end.
      if (!in.Ok()) return Failed(e.block, "the file ends inside the block");
      g_parsed[i] = Parsed{true, start, in.Tell()};
    }
    const uint64_t end = in.Tell();
    if (!SaveGame::CheckSaveMarker(in)) {
      // Puts the reader back at the start of the marker, where the mismatch lies.
      in.Seek(end);
      return Failed(e.block, "the closing marker does not match");
    }
  }
  return true;
}

bool SaveGameBlocks::Range(uint32_t block, uint64_t& start, uint64_t& end) {
  const uint32_t at = PositionOf(block);
  if (at == kNone || !g_parsed[at].parsed) return false;
  start = g_parsed[at].start;
  end = g_parsed[at].end;
  return true;
}

void SaveGameBlocks::StartRestoring() { g_next = 0; }

uint32_t SaveGameBlocks::NextPosition() { return g_next; }

bool SaveGameBlocks::RestoreNext(uint32_t block, bool& restored) {
  restored = false;
  // A call out of order leaves the cursor where it was.
  if (g_next >= kCount || g_entries[g_next].block != block) return Failed(block, "the block is restored out of order");
  // The cursor moves before the restore runs, so skipped and failed blocks count in NextPosition
  // too.
  const uint32_t at = g_next++;
  const Entry& e = g_entries[at];
  if (!g_parsed[at].parsed || !e.restore) return true;
  const bool ok = e.restore();
  // Runs before the result is looked at, so the scratch goes after a failed restore as well.
  if (e.discard) e.discard();
  if (!ok) return Failed(block, "its records do not fit the battle");
  restored = true;
  return true;
}

void SaveGameBlocks::DiscardAll() {
  // This also reaches blocks that RestoreNext has already discarded or that were never parsed, so
  // a discard callback must accept empty scratch.
  for (const Entry& e : g_entries)
    if (e.discard) e.discard();
}

void SaveGameBlocks::Fail(const char* check) {
  if (!g_failedCheck) g_failedCheck = check;
}

uint32_t SaveGameBlocks::FailedBlock() { return g_failedBlock; }

const char* SaveGameBlocks::FailedCheck() { return g_failedCheck ? g_failedCheck : "the block does not read"; }

void SaveGameBlocks::ClearFailure() {
  g_failedBlock = kNone;
  g_failedCheck = nullptr;
}
