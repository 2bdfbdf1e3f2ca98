#pragma once

struct ScriptHostTable;

// The game's host table for mission scripts: one function per entry of the
// method lists (script/ScriptHostMethods.h). Every export acts only inside a
// call into the script whose handle it is given, on the main thread; any
// other call does nothing and answers 0 or false.
class ScriptExports {
 public:
  static const ScriptHostTable& Table();
  // Hands the table to the script manager.
  static void Install();
};
