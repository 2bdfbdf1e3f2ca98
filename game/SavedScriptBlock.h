#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// Block 16 of a saved game: the mission scripts' state, in the script
// manager's own form (its version is the version table's word 45).
//
// The parse walk cannot run the scripts, so it walks the record's frame on
// its own: the queued calls, each script's interface record (the script's
// own data found between its two position markers), the object ids, the
// countdown, the enabled event types and the camera boundary; it keeps the
// bytes. The restore hands them to the scripts the battle loader opened
// without Setup, on the main thread, where the scripts' Load runs.
class SavedScriptBlock {
 public:
  static bool Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();

  // How many scripts the battle being loaded opens: the game record's
  // script, or none. Installed by the shell.
  static uint32_t (*savedScriptCount)();
  // Runs a call on the main thread and answers its result. Installed by
  // the shell (a missing one runs the call where it is).
  static bool (*onMainThread)(bool (*call)());
  // The parse of one script's interface record from its first marker on,
  // the script's own data skipped: true with the reader just past the
  // record. The default walks the record the script manager writes today
  // (the two markers around the data, the event records, the script
  // groups); the second marker is the first later position holding its own
  // offset after which the rest of the record parses.
  static bool (*parseInterfaceRecord)(Z_ByteReader& in);
  static bool ParseLeastInterfaceRecord(Z_ByteReader& in);
};
