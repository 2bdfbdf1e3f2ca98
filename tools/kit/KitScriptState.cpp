/*
 * Serialises a KitScriptState description into the byte block of a saved game. WriteKitScriptState
 * goes through the whole block in file order and hands each script to WriteKitScriptInterface,
 * which in turn uses the event and group writers. All of them append to one Z_ByteWriter, so the
 * order of the calls is the format itself. The writer's current size also supplies the position
 * markers, so whatever was written before the block changes its contents.
 */
#include "tools/kit/KitScriptState.h"

#include <cstddef>

#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

// A given count replaces only the number written: the callers still write the elements their lists
// hold, so a count of 5 over two units yields the number 5 and two units.
uint32_t CountOr(uint32_t given, size_t actual) {
  return given == KitScriptState::kAuto ? static_cast<uint32_t>(actual) : given;
}

void WriteText(Z_ByteWriter& out, const std::u16string& text) {
  out.WriteU8(0);
  // The length includes the closing zero: three characters give 4, then the three units and the
  // zero. An empty text is a length of 0 with no zero after it.
  out.WriteU32(text.empty() ? 0u : static_cast<uint32_t>(text.size() + 1));
  if (text.empty()) return;
  out.WriteChar16(text.data(), text.size());
  out.WriteU16(0);
}

}  // namespace

void WriteKitEventRecord(Z_ByteWriter& out, const KitScriptState::EventRecord& record) {
  out.WriteU32(record.version);
  out.WriteU32(record.type);
  // The length is in bytes, so three words give 12.
  out.WriteU32(record.length == KitScriptState::kAuto ? static_cast<uint32_t>(4 * record.words.size())
                                                      : record.length);
  for (uint32_t word : record.words) out.WriteU32(word);
}

void WriteKitScriptGroups(Z_ByteWriter& out, const KitScriptState::GroupBlock& groups) {
  out.WriteU32(groups.version);
  out.WriteU32(CountOr(groups.count, groups.groups.size()));
  out.WriteU32(groups.idCounter);
  for (const KitScriptState::Group& g : groups.groups) {
    out.WriteU32(CountOr(g.count, g.units.size()));
    for (uint32_t unit : g.units) out.WriteU32(unit);
    out.WriteU32(g.id);
  }
}

void WriteKitScriptInterface(Z_ByteWriter& out, const KitScriptState::Script& script) {
  // The size is read before the marker's own 8 bytes go out, so a marker at offset 100 holds 100.
  // With 10 bytes of data the second one sits at 118 and holds 118.
  out.WriteU64(out.Size() + (script.badMarker ? 1 : 0));
  out.WriteBytes(script.data.data(), script.data.size());
  out.WriteU64(out.Size() + (script.badSecondMarker ? 1 : 0));
  out.WriteU8(script.eventsPaused);
  out.WriteI32(script.status);
  const auto positions = [&out](const std::vector<KitScriptState::Script::Position>& list, uint32_t count) {
    out.WriteU32(CountOr(count, list.size()));
    for (const auto& p : list) {
      out.WriteF32(p.x);
      out.WriteF32(p.y);
      out.WriteF32(p.z);
    }
  };
  positions(script.waypoints, script.waypointCount);
  positions(script.vectors, script.vectorCount);
  out.WriteU32(CountOr(script.eventCount, script.events.size()));
  for (const KitScriptState::EventRecord& record : script.events) WriteKitEventRecord(out, record);
  out.WriteU32(script.words[0]);
  out.WriteU32(script.words[1]);
  out.WriteU8(script.cinematic);
  out.WriteU8(script.cameraTaken);
  out.WriteU32(script.savedSpeed);
  // These arrays have no count ahead of them, so each must have exactly capacity entries: shorter
  // lists are filled up with zeros and longer ones cut.
  for (const std::vector<uint32_t>* masks : {&script.allianceMasks, &script.neutralMasks})
    for (uint32_t i = 0; i < script.capacity; ++i) out.WriteU32(i < masks->size() ? (*masks)[i] : 0u);
  for (const std::vector<uint8_t>& flags : script.switches)
    for (uint32_t i = 0; i < script.capacity; ++i) out.WriteU8(i < flags.size() ? flags[i] : uint8_t{0});
  out.WriteU8(script.alliancesSaved);
  out.WriteU32(CountOr(script.unitGroupCount, script.unitGroup.size()));
  for (uint32_t unit : script.unitGroup) out.WriteU32(unit);
  WriteKitScriptGroups(out, script.groups);
}

void WriteKitScriptState(Z_ByteWriter& out, const KitScriptState& s) {
  out.WriteU32(CountOr(s.queuedCount, s.queued.size()));
  for (const KitScriptState::QueuedCall& c : s.queued) {
    out.WriteU32(c.script);
    out.WriteU32(c.type);
    out.WriteU32(c.a);
    out.WriteU32(c.b);
  }
  if (s.version < 2) {
    // Counted in pairs, so six words give 3.
    out.WriteU32(CountOr(s.oldPairCount, s.oldPairs.size() / 2));
    for (uint32_t word : s.oldPairs) out.WriteU32(word);
  }
  for (const KitScriptState::Script& script : s.scripts) WriteKitScriptInterface(out, script);
  out.WriteU32(CountOr(s.objectIdCount, s.objectIds.size()));
  for (const KitScriptState::ObjectId& o : s.objectIds) {
    out.WriteU32(o.id);
    WriteText(out, o.name);
  }
  out.WriteU32(s.countdownStart);
  out.WriteU32(s.countdownLength);
  out.WriteU32(s.countdownState);
  WriteText(out, s.countdownText);
  // Rounded up to whole words: 108 bits take 139 / 32 = 4 words.
  const uint32_t words = (s.enabledBits + 31) / 32;
  std::vector<uint32_t> bits(words, 0);
  uint32_t set = 0;
  for (uint32_t i = 0; i < s.enabledBits; ++i) {
    bool disabled = false;
    for (uint32_t t : s.disabledTypes) disabled = disabled || t == i;
    if (disabled) continue;
    // Type 40, for example, is bit 8 of word 1.
    bits[i / 32] |= 1u << (i % 32);
    ++set;
  }
  // The number of bits set goes first, then the number of bits. A type listed twice in
  // disabledTypes is taken off once, and one at or above enabledBits changes nothing.
  out.WriteU32(set);
  out.WriteU32(s.enabledBits);
  const uint32_t written = CountOr(s.enabledWordCount, words);
  for (uint32_t i = 0; i < written; ++i) out.WriteU32(i < words ? bits[i] : 0);
  if (s.version >= 3) out.WriteU32(s.boundary);
}

std::vector<uint8_t> KitScriptStateBytes(const KitScriptState& state, uint64_t at) {
  Z_ByteWriter out;
  // The zeros stand for the bytes ahead of the block, so that the markers come out as file
  // offsets; they are cut off again below.
  out.WriteZeros(at);
  WriteKitScriptState(out, state);
  return std::vector<uint8_t>(out.Bytes().begin() + static_cast<std::ptrdiff_t>(at), out.Bytes().end());
}

}  // namespace kit
