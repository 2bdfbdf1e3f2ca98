#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitSavedGame.h"

namespace kit {

// One computer-player profile as a replay stores it.
struct ReplayProfileDesc {
  uint32_t version = 2;  // version 1 holds eleven words in place of the settings
  std::u16string fileName = u"No FileName", name = u"Default";
  uint32_t id = 0;
  int32_t difficulty = 1;
  float alphas[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  uint8_t usesBattleGear = 1, usesHeroes = 1;
  uint32_t oldWords[11] = {};
};

// A replay file: the 28-byte header, the game record and the profile list
// with their inline version words, then the records as given (each a u32
// length and its bytes), then the end record unless left out. Any header
// value may be given, for fixtures of other versions and damaged files.
struct ReplayDesc {
  uint32_t magic = 0x0BADF00D;
  float version = 1.010011f;
  uint32_t localSlot = 0;
  uint32_t byteTotal = 0;  // 0: the sum of the records as written (length + 4 each)
  GameRecordDesc record = DemoGameRecord();
  uint32_t listVersion = 1, headerWord = 1;
  std::vector<ReplayProfileDesc> profiles = {ReplayProfileDesc{}};
  std::vector<std::vector<uint8_t>> records;
  bool endRecord = true;
};

// A turn record: the packet's command bytes followed by its sync word.
std::vector<uint8_t> ReplayTurnRecord(const std::vector<uint8_t>& commands, uint32_t syncWord);
// {100, 2, slot}, {100, 3} and {100, kind} records.
std::vector<uint8_t> ReplayDroppedRecord(uint32_t slot);
std::vector<uint8_t> ReplayEndRecord();
std::vector<uint8_t> ReplaySpecialRecord(uint32_t kind);

std::vector<uint8_t> BuildReplay(const ReplayDesc& d);
bool WriteReplay(const std::string& path, const ReplayDesc& d, std::string& error);

// The demo's saved replay in the demo profile's replay folder
// ("Replays/Demo/"): the demo skirmish's setup and a short run of turns
// without commands.
constexpr const char* kDemoReplayFile = "Replays/Demo/Demo Skirmish.kvp";
constexpr uint32_t kDemoReplayTurns = 40;
bool WriteDemoReplays(const std::string& folder, std::string& error);

}  // namespace kit
