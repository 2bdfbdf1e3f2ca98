#pragma once
#include <cstdint>

class Z_String;

// The levels the player can choose from: the ".ksv" maps in "Levels" under the
// base folder, by file name in name order, each with its file's CRC-32 and
// size in bytes and the player count of its header. Listing reads each map's
// header bytes only; an entry's CRC is worked out from the whole file when the
// entry is first asked for. The screens that show levels will grow it.
class LevelList {
 public:
  struct Entry {
    uint32_t crc = 0;
    uint32_t size = 0;
    uint32_t players = 0;  // 0 when the header could not be read
  };
  // The main-menu level, never listed.
  static constexpr const char* kMenuSceneName = "MenuScene.ksv";
  // Lists the folder again (an unreadable or missing folder gives an empty list).
  static void Refresh();
  static int32_t Count();
  // The list is emptied (the front end's teardown).
  static void Free();
  // The first level's name; false (and out empty) when the list is empty.
  static bool GetFirst(Z_String& out);
  // The index of the level of that name (letter case ignored), -1 when absent.
  static int32_t IndexOf(const Z_String& name);
  // The name at index; empty when out of range.
  static void GetName(int32_t index, Z_String& out);
  // The entry at index; false when out of range.
  static bool GetEntry(int32_t index, Entry& out);
  // Reads a map's player count from its leading bytes (the list hands it the
  // first 64 KB, which hold any header), 0 when they hold no header (the game
  // installs the map header reader; without it the count stays 0).
  static uint32_t (*playerCountReader)(const uint8_t* data, uint64_t size);
};
