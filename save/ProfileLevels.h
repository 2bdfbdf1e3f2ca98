#pragma once
#include <cstdint>

class Z_String;

// The levels a profile's last level is checked against: the front end's
// level list, which sits above the profiles; the shell installs the three
// calls. Without them the list is empty.
class ProfileLevels {
 public:
  struct Hooks {
    void (*refresh)() = nullptr;
    int32_t (*indexOf)(const Z_String& name) = nullptr;
    bool (*getFirst)(Z_String& out) = nullptr;
  };
  static void Install(const Hooks& hooks);
  // Lists the levels again.
  static void Refresh();
  // The index of the level of that name, -1 when absent.
  static int32_t IndexOf(const Z_String& name);
  // The first level's name; false (and out empty) when there is none.
  static bool GetFirst(Z_String& out);
};
