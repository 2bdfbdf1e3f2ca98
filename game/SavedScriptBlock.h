#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// Block 16 of a saved game: the mission scripts' state, in the script
// manager's own form (its version is the version table's word 45).
//
// The parse walk cannot run the scripts, so it walks the record's frame on
// its own: the queued calls, each script's interface record (the script's
// own data found between its two position markers, as the interface's own
// parse finds it), the object ids, the countdown, the enabled event types
// and the camera boundary; it keeps the bytes. The restore hands them to the scripts the battle loader opened
// without Setup, on the main thread, where the scripts' Load runs.
class SavedScriptBlock {
 public:
  static bool Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();
  // The script manager's own timer (read by the scripts' timer conditions)
  // as a section of the continuity record: the block's form has no place
  // for it.
  static void RegisterTimerSection();

  // How many scripts the battle being loaded opens: the game record's
  // script, or none. Installed by the shell.
  static uint32_t (*savedScriptCount)();
  // Runs a call on the main thread and answers its result. Installed by
  // the shell (a missing one runs the call where it is).
  static bool (*onMainThread)(bool (*call)());
};
