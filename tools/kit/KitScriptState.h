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
  // One loaded script's interface record: two position markers around the
  // script's own data, then the interface's state (as a fresh interface
  // holds it unless given) and the group block.
  struct Script {
    struct Position {
      float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    std::vector<uint8_t> data;
    bool badMarker = false;         // the first marker one off its position
    bool badSecondMarker = false;   // the second marker one off its position
    uint8_t eventsPaused = 0;
    int32_t status = -1;
    std::vector<Position> waypoints, vectors;
    uint32_t waypointCount = kAuto, vectorCount = kAuto;
    std::vector<EventRecord> events;
    uint32_t eventCount = kAuto;
    uint32_t words[2] = {4, 4};
    uint8_t cinematic = 0, cameraTaken = 0;
    uint32_t savedSpeed = 4;
    // Entries per player array: the saved game's fifth capacity value. Past
    // the lists given the entries are 0.
    uint32_t capacity = 9;
    std::vector<uint32_t> allianceMasks, neutralMasks;
    std::vector<uint8_t> switches[5];  // building, fighting, training, harvesting, worker fighting
    uint8_t alliancesSaved = 0;
    std::vector<uint32_t> unitGroup;
    uint32_t unitGroupCount = kAuto;
    GroupBlock groups;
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
// One interface record; its markers hold their offsets in out.
void WriteKitScriptInterface(Z_ByteWriter& out, const KitScriptState::Script& script);
// The block as the script manager saves it; the markers hold their offsets
// in out, so write it where it sits in its file.
void WriteKitScriptState(Z_ByteWriter& out, const KitScriptState& state);
// The block's bytes for a file in which it starts at offset at (its markers
// hold file offsets): a saved game's block 16 body.
std::vector<uint8_t> KitScriptStateBytes(const KitScriptState& state, uint64_t at = 0);

}  // namespace kit
