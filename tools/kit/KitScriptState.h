#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Z_ByteWriter;

namespace kit {

// The mission scripts' state of a saved game, from a description. Every count
// and length is written as the description's own unless given, so damaged
// forms can be written too.
struct KitScriptState {
  static constexpr uint32_t kAuto = 0xFFFFFFFFu;

  struct QueuedCall {
    uint32_t script = 0, type = 0, a = 0, b = 0;
  };
  // A registered event: version, type, length in bytes, the words.
  struct EventRecord {
    uint32_t version = 1, type = 0;
    std::vector<uint32_t> words;
    uint32_t length = kAuto;
  };
  struct Group {
    std::vector<uint32_t> units;
    uint32_t id = 0;
    uint32_t count = kAuto;
  };
  // The script-group table: version, group count, id counter, the groups.
  struct GroupBlock {
    uint32_t version = 1, idCounter = 1000;
    std::vector<Group> groups;
    uint32_t count = kAuto;
  };
  // One loaded script's block: two position markers around the script's own
  // data, the event records with their count, the group block.
  struct Script {
    std::vector<uint8_t> data;
    std::vector<EventRecord> events;
    uint32_t eventCount = kAuto;
    GroupBlock groups;
    bool badMarker = false;  // the first marker one off its position
  };
  struct ObjectId {
    uint32_t id = 0;
    std::u16string name;
  };

  uint32_t version = 3;  // below 2: old pairs after the calls; 3: the boundary at the end
  std::vector<QueuedCall> queued;
  uint32_t queuedCount = kAuto;
  std::vector<uint32_t> oldPairs;  // two words each
  uint32_t oldPairCount = kAuto;
  std::vector<Script> scripts;
  std::vector<ObjectId> objectIds;
  uint32_t objectIdCount = kAuto;
  uint32_t countdownStart = 0, countdownLength = 0, countdownState = 0;
  std::u16string countdownText;
  uint32_t enabledBits = 108;
  std::vector<uint32_t> disabledTypes;
  uint32_t enabledWordCount = kAuto;  // the words written (damaged bit sets)
  uint32_t boundary = 0;
};

void WriteKitEventRecord(Z_ByteWriter& out, const KitScriptState::EventRecord& record);
void WriteKitScriptGroups(Z_ByteWriter& out, const KitScriptState::GroupBlock& groups);
// The block as the script manager saves it; the markers hold their offsets
// in out, so write it where it sits in its file.
void WriteKitScriptState(Z_ByteWriter& out, const KitScriptState& state);
// The block's bytes for a file in which it starts at offset at (its markers
// hold file offsets): a saved game's block 16 body.
std::vector<uint8_t> KitScriptStateBytes(const KitScriptState& state, uint64_t at = 0);

}  // namespace kit
