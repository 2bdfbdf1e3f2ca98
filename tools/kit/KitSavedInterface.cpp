/*
 * Builds the bodies of the clock and interface blocks and enters them, together with the script
 * block, in a saved game's description. The clock's bytes are made at once, while the script and
 * interface bodies are functions that BuildSavedGame calls later, when the position or save
 * version they depend on is settled. Version words go into the description's table, as the bodies
 * do not hold them.
 */
#include "tools/kit/KitSavedInterface.h"

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

constexpr uint32_t kMarkers = 64;

// The children stand in the middle of their parent's record, between the child count and the type,
// so a reader has to recurse before it can finish the parent. childCount changes the number alone;
// all children given are still written.
void WriteNode(Z_ByteWriter& out, const ObjectiveNodeDesc& n) {
  out.WriteI32(n.textId);
  out.WriteI32(n.descriptionId);
  out.WriteU32(n.childCount < 0 ? uint32_t(n.children.size()) : uint32_t(n.childCount));
  for (const ObjectiveNodeDesc& child : n.children) WriteNode(out, child);
  out.WriteI32(n.type);
  for (float v : n.location) out.WriteF32(v);
  out.WriteU8(n.persistent);
  out.WriteU8(n.complete);
}

void WriteLines(Z_ByteWriter& out, const std::vector<std::u16string>& lines, int64_t count) {
  out.WriteU32(count < 0 ? uint32_t(lines.size()) : uint32_t(count));
  for (const std::u16string& line : lines) Z_String(line.c_str()).Save(out);
}

}  // namespace

// Version 1 is 71 bytes and version 2 is 80. The constant zeros hold places in the layout and
// cannot be dropped without shifting the fields after them.
std::vector<uint8_t> ClockBlock(const ClockBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(d.endTick);
  out.WriteU32(d.speedIndex);
  out.WriteU32(d.requestedSpeedIndex);
  out.WriteF32(d.speedMultiplier);
  out.WriteI32(d.localResult);
  out.WriteU16(0);
  out.WriteI32(d.endValues[0]);
  out.WriteI32(d.endValues[1]);
  for (uint32_t v : {d.gameOver, d.endChecksEnabled, 0u, 0u}) out.WriteU32(v);
  for (uint32_t v : {0u, 0u, d.targetLatency, d.currentLatency, d.turnLength, 0u}) out.WriteU32(v);
  out.WriteU8(0);
  if (d.version >= 2) {
    out.WriteU32(0);
    out.WriteU8(d.timeLimitEnabled);
    out.WriteI32(d.timeLimitRemaining);
  }
  return out.Bytes();
}

std::vector<uint8_t> InterfaceBlock(const InterfaceBlockDesc& d) {
  Z_ByteWriter out;
  WriteNode(out, d.root);
  if (d.version < 4) {
    // Older forms have no count, so five values are always written: a sixth is dropped and missing
    // ones become -1.
    for (size_t i = 0; i < 5; ++i) out.WriteI32(i < d.slots.size() ? d.slots[i] : -1);
  } else {
    out.WriteU32(d.slotCount < 0 ? uint32_t(d.slots.size()) : uint32_t(d.slotCount));
    for (int32_t v : d.slots) out.WriteI32(v);
  }
  if (d.version > 1) {
    out.WriteU32(d.timerRemaining);
    out.WriteU32(d.timerLastUpdate);
    out.WriteU8(d.timerRunning);
    out.WriteU8(d.timerPaused);
    out.WriteU8(d.timeLimitMode);
  }
  if (d.version >= 3) {
    for (uint32_t i = 0; i < kMarkers; ++i) {
      // The marker table has a fixed size of 64 entries of 32 bytes, so gaps are filled with
      // default markers and any past the 64th are ignored.
      const MinimapMarkerDesc m = i < d.markers.size() ? d.markers[i] : MinimapMarkerDesc{};
      for (float v : m.position) out.WriteF32(v);
      out.WriteI32(m.kind);
      out.WriteZeros(12);
    }
  }
  if (d.withLog) {
    WriteLines(out, d.dialogue, d.dialogueCount);
    WriteLines(out, d.hints, d.hintCount);
  }
  return out.Bytes();
}

void AddScriptClockAndInterfaceBlocks(SavedGameDesc& d, const KitScriptState& scripts, const ClockBlockDesc& clock,
                                      const InterfaceBlockDesc& iface) {
  // The state is captured by value, since the default arguments are temporaries that are gone by
  // the time the file is built.
  d.blocksAt[16] = [scripts](const SavedGameDesc&, uint64_t at) { return KitScriptStateBytes(scripts, at); };
  d.tableWords[45] = scripts.version;
  // An entry for 18 in blocksAt would take precedence over these bytes.
  d.blocks[18] = ClockBlock(clock);
  d.tableWords[3] = clock.version;
  // The log's lines are in files of save version 8 and later.
  d.blocksAt[20] = [iface](const SavedGameDesc& file, uint64_t) {
    InterfaceBlockDesc written = iface;
    // Decided from the file being built, so a save version changed after this call still counts.
    written.withLog = iface.withLog && file.saveVersion >= 8;
    return InterfaceBlock(written);
  };
  d.tableWords[40] = iface.version;
}

}  // namespace kit
