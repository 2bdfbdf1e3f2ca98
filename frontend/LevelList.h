#pragma once
#include <cstdint>

class Z_String;

// The levels the player can choose from: the ".ksv" maps in "Levels" under the
// base folder, by file name in name order. Only the names are listed so far;
// the screens that show levels will grow it.
class LevelList {
 public:
  // Lists the folder again (an unreadable or missing folder gives an empty list).
  static void Refresh();
  static int32_t Count();
  // The first level's name; false (and out empty) when the list is empty.
  static bool GetFirst(Z_String& out);
  // The index of the level of that name (letter case ignored), -1 when absent.
  static int32_t IndexOf(const Z_String& name);
  // The name at index; empty when out of range.
  static void GetName(int32_t index, Z_String& out);
};
