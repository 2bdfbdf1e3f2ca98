#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitScriptState.h"

namespace kit {

struct SavedGameDesc;

// Block 18: the game clock's record. Version 1 ends after item 5; version 2
// adds a value, the time-limit flag and the remaining limit in ms.
struct ClockBlockDesc {
  uint32_t version = 2;
  uint32_t endTick = 0, speedIndex = 5, requestedSpeedIndex = 5;
  float speedMultiplier = 1.0f;
  int32_t localResult = 0;
  int32_t endValues[2] = {};
  uint32_t gameOver = 0, endChecksEnabled = 1;
  uint32_t targetLatency = 1, currentLatency = 1, turnLength = 200;
  uint8_t timeLimitEnabled = 0;
  int32_t timeLimitRemaining = -1;
};
std::vector<uint8_t> ClockBlock(const ClockBlockDesc& d);

// One node of the interface record's objective tree, its children nested.
struct ObjectiveNodeDesc {
  int32_t textId = -1, descriptionId = -1, type = -1;
  float location[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t persistent = 0, complete = 0;
  std::vector<ObjectiveNodeDesc> children;
  int64_t childCount = -1;  // written in place of the children's number when given
};

struct MinimapMarkerDesc {
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t kind = -1;
};

// Block 20: the interface record of any version 1..4 (word 40) and, with
// withLog, the mission log's two lists. Version 4 writes the slot count
// (slotCount, else the slots given); below 4 the first five slots without a
// count. Versions 2 on carry the timer; 3 on the 64 markers (the ones given,
// then free ones).
struct InterfaceBlockDesc {
  uint32_t version = 4;
  ObjectiveNodeDesc root;
  std::vector<int32_t> slots = {-1, -1, -1, -1, -1, -1};
  int64_t slotCount = -1;
  uint32_t timerRemaining = 0, timerLastUpdate = 0;
  uint8_t timerRunning = 0, timerPaused = 0, timeLimitMode = 0;
  std::vector<MinimapMarkerDesc> markers;
  bool withLog = true;
  std::vector<std::u16string> dialogue, hints;
  int64_t dialogueCount = -1, hintCount = -1;
};
std::vector<uint8_t> InterfaceBlock(const InterfaceBlockDesc& d);

// Blocks 16, 18 and 20 of a file with their version words (45, 3 and 40).
// The script state is built where block 16 stands in the file; the log's
// lines go in only for files of save version 8 and later.
void AddScriptClockAndInterfaceBlocks(SavedGameDesc& d, const KitScriptState& scripts = {},
                                      const ClockBlockDesc& clock = {}, const InterfaceBlockDesc& iface = {});

}  // namespace kit
