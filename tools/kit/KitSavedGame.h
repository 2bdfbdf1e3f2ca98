#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Z_ByteReader;
class Z_ByteWriter;

namespace kit {

class KitDatabase;
struct SavedGameDesc;

// One player slot of a game record, with its slot value.
struct SavedGameSlotDesc {
  uint32_t value = 10;
  std::u16string name;
  uint8_t inUse = 0, ready = 0;
  uint32_t handicap = 0, requestedHandicap = 0, side = 1;
  uint8_t randomSide = 1;
  uint32_t team = 0;
  int32_t colour = -1;
  uint32_t kind = 0, profileIndex = 0;
  uint8_t computerOption = 0;
  int32_t computerDifficulty = -1;  // stored from slot version 2 on
};

// A game record: the stored game setup of saved games and replays.
struct GameRecordDesc {
  uint32_t version = 2;      // version 1 has no time-limit flag at its end
  uint32_t slotVersion = 2;  // version 1 has no computer difficulty
  std::u16string mapName = u"Demo.ksv", scriptName, replayName;
  uint32_t seed = 12345, startTurn = 0;
  uint8_t recordReplay = 0, scriptedResources = 1;
  uint32_t gameSpeed = 5, slotCount = 2, gameType = 2;
  uint16_t timeLimit = 0xFFFF;
  uint32_t startingResources = 1, fateAcquisition = 1;
  uint8_t options[4] = {0, 1, 0, 0};
  // As many slots as slotsWritten; the ones not given are open slots.
  std::vector<SavedGameSlotDesc> slots;
  uint32_t slotsWritten = 10;
  uint8_t timeLimitOn = 0;
};

// The record; with inlineVersions (replays) the record and each slot start
// with their version words.
void WriteGameRecord(Z_ByteWriter& out, const GameRecordDesc& d, bool inlineVersions);
// Steps over the game-record block's body of a saved game built here (a
// record of version 2 and slot version 2 with this many slots, then the game
// mode word, kept in mode when given): the load's record reader for tests
// without a game setup.
bool SkipSavedGameRecord(Z_ByteReader& in, uint32_t slots, uint32_t* mode = nullptr);

// The blocks from 7 on but 10 and 12 (the computer players, the camera, the
// powers, the objects, the buildings, the selections and the mouse, the
// scenery and the audio, the scripts, the clock and the interface) with the
// kit's default bodies, for the file's save version and slot count as they
// stand: a whole file for tests and seeds about the earlier blocks.
void AddDefaultLaterBlocks(SavedGameDesc& d);

// The body of block 0, the game time: version 2 is 17 bytes, version 1 holds
// two more words before the paused byte.
struct GameTimeDesc {
  uint32_t version = 2;
  uint32_t tickLength = 100, gameTime = 0, lastTickTime = 0, previousTickTime = 0;
  uint8_t paused = 0;
};
std::vector<uint8_t> GameTimeBlock(const GameTimeDesc& d);

// One unit generator of block 6: placement rows, then the fields in file
// order. Floats are written as given, so damaged values (not finite) can be.
struct UnitGeneratorDesc {
  float placement[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 120, 0, 1}};
  uint32_t unitType = 3, owner = 1, extraValue = 0, interval = 2500, refillThreshold = 2, refillTarget = 4;
  uint8_t running = 0, spawning = 0;
  uint32_t nextSpawn = 0xFFFFFFFFu;
  std::vector<uint32_t> units;
  int32_t mode = -1, target = -1;
  float modeValue = 0.0f;
  uint8_t flagB = 0, flagA = 0;
  struct Point {
    float x = 0, y = 0, z = 0;
    uint8_t second = 0, first = 0;
  };
  std::vector<Point> points;
};
// The body of block 6: the count (the number of generators unless given),
// then the records.
std::vector<uint8_t> UnitGeneratorBlock(const std::vector<UnitGeneratorDesc>& generators, int64_t count = -1);

// One player record of block 5, preceded by its key (the index the block
// lists it under). Fields of a later version than the block's are left out.
struct PlayerRecordDesc {
  uint32_t key = 9;
  // The 36 statistics counters in counter order; the per-player tables are
  // written as wide as the block's slot count (0 past the tenth).
  std::array<uint32_t, 36> statistics = {};
  uint32_t beyondTenth = 0;  // each per-player table's words past the tenth
  int32_t index = 9;
  uint32_t neutralMask = 0x3FF, allianceMask = 0x200;
  uint8_t active = 1, computer = 0, defeated = 0;
  uint32_t colour = 0xFF000000u;
  std::u16string name = u"Nature";
  int32_t side = 0;
  std::array<float, 4> start = {};
  std::array<uint8_t, 3> presence = {};
  int32_t slotValue = -1;
  int32_t countdownState = 0, countdownRemaining = -1;
  uint32_t food = 0, ore = 0, powerUnits = 0, populationUsed = 0, foodCap = 0, oreCap = 0, populationCap = 0;
  float powerStore = 0.0f;
  uint32_t lastUpdate = 0;
  std::array<float, 4> areaCentre = {};
  uint8_t areaKnown = 0;
  float areaRadius = 0.0f;
  // H entries: food amount and time, ore amount and time.
  std::vector<std::array<uint32_t, 4>> history = std::vector<std::array<uint32_t, 4>>(30);
  // Newest, oldest and count of the food list, the same of the ore list,
  // the two sums.
  std::array<uint32_t, 8> bookkeeping = {};
  // The three bit arrays' bit counts and the bits set in the first.
  std::array<uint32_t, 3> bitCounts = {70, 70, 500};
  std::vector<uint32_t> techniques;
  // Records below version 4: two word lists after the second bit array.
  std::vector<uint32_t> oldLists[2];
  // V vectors: x, y, z and a word.
  struct Vector {
    float x = 0, y = 0, z = 0;
    uint32_t word = 0;
  };
  std::vector<Vector> vectors = std::vector<Vector>(9);
  uint8_t countdownEnabled = 0;  // from version 2
  int32_t wordD = 0;             // 3
  uint32_t rawPopulationCap = 0; // 5
  uint8_t holdsPlace = 0;        // 6
  uint8_t byteD = 1;             // 7
  int32_t indexCopy = 9;         // 8
  uint8_t byteE = 1;             // 8
  int32_t team = -1;             // 9
  uint32_t wordE = 0;            // 10
  // Damaged forms: counts written in place of the lists' own sizes (-1: the size).
  int64_t historyCount = -1, vectorCount = -1, secondOldListCount = -1;
};
// The body of block 5. The versions are the table's words 126 (player) and
// 127 (manager) and the slot count its first capacity value: a file that
// holds this block sets them to the same. The count is the number of
// players unless given.
struct PlayerBlockDesc {
  uint32_t version = 10, managerVersion = 2, slots = 10;
  std::vector<PlayerRecordDesc> players = std::vector<PlayerRecordDesc>(1);
  int64_t count = -1;
  int32_t localPlayer = 9;
  int32_t placeOfPowerTarget = -1;  // from manager version 2
};
std::vector<uint8_t> PlayerBlock(const PlayerBlockDesc& d);

// The body of block 10 (the version is the table's word 99, the sharing
// table as wide as the first capacity value).
struct FogBlockDesc {
  uint32_t version = 3, slots = 10;
  std::array<uint8_t, 3> flags = {1, 0, 0};  // fog, explored tracking, keep-sight
  std::array<uint32_t, 5> words = {};        // a word, the grid's size, the colour, the floor
  std::vector<uint32_t> bitmap;
  // slots x slots entries, row by row; empty writes all 0.
  std::vector<uint32_t> share;
  std::vector<uint32_t> oldWords;  // below version 3
  // Three lists of handles that give every player sight, then per player
  // its units, buildings and objects.
  std::vector<uint32_t> lists[33];
  struct Reveal {
    uint16_t radius = 0;
    float x = 0, y = 0;
  };
  std::vector<Reveal> reveals[10];  // from version 2
  // Damaged forms: counts written in place of the sizes (-1: the size).
  int64_t bitmapCount = -1, oldWordCount = -1, firstListCount = -1, firstRevealCount = -1;
};
std::vector<uint8_t> FogBlock(const FogBlockDesc& d);
// A file's version-table words and capacity for the two blocks' versions
// and slot count.
void SetPlayerAndFogVersions(SavedGameDesc& d, const PlayerBlockDesc& players, const FogBlockDesc& fog);

// The continuity record after block 20's marker.
struct ContinuityDesc {
  uint32_t version = 1;
  // The 14 synchronised generators: each seeded and drawn from this many
  // times (the general one first, then purposes 0..12).
  uint32_t seed = 12345;
  uint32_t draws[14] = {};
  struct Pool {
    uint32_t id = 0;
    std::vector<uint32_t> active, free, words;  // words: one per free slot
  };
  std::vector<Pool> pools;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sections;
  // The trailer's start; -1 is the record's own.
  int64_t start = -1;
};
// The record as it stands at file position base, with its trailer.
std::vector<uint8_t> ContinuityRecord(const ContinuityDesc& d, uint64_t base);

// A saved-game file of any save version 1..8 (other numbers are written as
// given, for fixtures) and any version-table version 1..13: the GUID from
// save version 6 on, 128 bytes and a marker before the last block in versions
// 2..4, the last block only a marker below version 4. The table's words are
// this program's versions unless overridden; words 7 and 8 come from the
// record's versions. Blocks are their given body bytes, each closed by its
// marker; a block not given is only the marker.
struct SavedGameDesc {
  float headerVersion = 1.010011f;
  uint32_t saveVersion = 8;
  std::array<uint8_t, 16> guid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0x4E,
                                  0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  uint32_t tableVersion = 13;
  std::map<uint32_t, uint32_t> tableWords;  // word number -> value written
  std::array<uint32_t, 6> capacities = {10, 85, 64, 3, 9, 20};
  GameRecordDesc record;
  uint32_t gameMode = 2;
  std::map<uint32_t, std::vector<uint8_t>> blocks;  // block number -> body
  // Bodies built for the file they go into and the position they start at
  // (records whose markers hold file offsets, or whose form follows the save
  // version); taken before blocks.
  std::map<uint32_t, std::function<std::vector<uint8_t>(const SavedGameDesc& file, uint64_t at)>> blocksAt;
  // Written after block 20's marker when given.
  bool withContinuity = false;
  ContinuityDesc continuity;
};

std::vector<uint8_t> BuildSavedGame(const SavedGameDesc& d);
// The program's value of a version-table word (0 for word 24 and past 133).
uint32_t SavedGameTableWord(uint32_t word);
// The block numbers in file order.
const std::array<uint32_t, 21>& SavedGameBlockOrder();
// The demo database's default keys of quick save (F5) and quick load (F9):
// key-action rows 146 and 147 (the rows before them absent) and their two key
// codes, appended to the key-code table.
void AddDemoQuickSaveKeys(KitDatabase& db);
// The demo battle's record: the demo map, a human player in slot 0 and a
// computer player in slot 1.
GameRecordDesc DemoGameRecord();

}  // namespace kit
