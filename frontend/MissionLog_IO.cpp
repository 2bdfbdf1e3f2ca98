// The mission log's dialogue and hint lines in saved games.
#include "frontend/MissionLog.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "frontend/MissionLogScreen.h"

namespace {

struct Lines {
  std::vector<Z_String> dialogue, hints;
};
struct HeldLines {
  bool parsed = false, kept = false;
  Lines parsedLines, keptLines;
};
// A function-local static is built at the first call, so the holder doesn't depend on the start-up
// order of other statics.
HeldLines& L() {
  static HeldLines held;
  return held;
}

void WriteList(Z_ByteWriter& out, const std::vector<Z_String>& list) {
  out.WriteU32(static_cast<uint32_t>(list.size()));
  for (const Z_String& line : list) line.Save(out);
}

// The count is checked against what the reader still holds before the resize, so a damaged count
// can't ask for a huge list. After a failure the list may be partly filled, and the caller must
// drop it.
bool ReadList(Z_ByteReader& in, std::vector<Z_String>& list) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, Z_String::kStoredHeaderSize)) return false;
  list.resize(count);
  for (Z_String& line : list)
    if (!line.Load(in)) return false;
  return true;
}

}  // namespace

void MissionLog::SaveState(Z_ByteWriter& out) {
  WriteList(out, MissionLogScreen::dialogueLines);
  WriteList(out, MissionLogScreen::hintTexts);
}

// Dialogue is read before hints, the order SaveState writes. Both go into a local first, so a
// failure in either leaves nothing parsed.
bool MissionLog::ParseState(Z_ByteReader& in) {
  DiscardParsedState();
  Lines lines;
  if (!ReadList(in, lines.dialogue) || !ReadList(in, lines.hints)) return false;
  HeldLines& h = L();
  h.parsedLines = std::move(lines);
  h.parsed = true;
  return true;
}

bool MissionLog::KeepParsedState() {
  HeldLines& h = L();
  if (!h.parsed) return false;
  h.keptLines = std::move(h.parsedLines);
  h.kept = true;
  h.parsed = false;
  return true;
}

// Appends to the screen's lists without emptying them, so lines already there stay in front. The
// kept state is then dropped, and a second call returns false.
bool MissionLog::RestoreKeptState() {
  HeldLines& h = L();
  if (!h.kept) return false;
  for (Z_String& line : h.keptLines.dialogue) MissionLogScreen::dialogueLines.push_back(std::move(line));
  for (Z_String& line : h.keptLines.hints) MissionLogScreen::hintTexts.push_back(std::move(line));
  DropKeptState();
  return true;
}

void MissionLog::DiscardParsedState() {
  HeldLines& h = L();
  h.parsed = false;
  h.parsedLines = Lines{};
}

void MissionLog::DropKeptState() {
  HeldLines& h = L();
  h.kept = false;
  h.keptLines = Lines{};
}
