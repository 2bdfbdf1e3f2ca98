#pragma once
#include <cstdint>

class Z_AnimationEvent;

// Runs animation events: the commands that model animations and projectiles
// carry. An event is a little-endian u32 handler index followed by the
// handler's parameters; the index selects one of the 49 slots of the handler
// table, which the battle loader builds (Init) and the battle's end frees
// (Shutdown).
//
// Owners: every event runs for a 32-bit owner tag. An object handle (bits
// 28-31 clear) names a unit, building, object or visual object; a projectile
// is tagged by its record index with the projectile marker; kNoOwner names
// nothing. Handlers decode the tag and act only for the kinds they serve.
//
// Threads: Init may run on the loading thread while the main thread
// dispatches (models animate behind the loading screen). The table is built
// aside and published whole; a replaced table is kept until Shutdown, which
// runs on the main thread, frees it. Dispatch and the handlers run on the
// main thread only.
class ToolScriptExecutor {
 public:
  static constexpr uint32_t kSlotCount = 49;
  static constexpr uint32_t kEventOptionRows = 41;
  static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;
  // How deep events may start further events (an effect whose start runs an
  // event, a projectile's impact event): deeper dispatches are refused.
  static constexpr uint32_t kMaxDepth = 16;

  // A handler takes the parameter bytes (after the index), their count and
  // the owner; every handler answers 0.
  using Handler = int32_t (*)(const uint8_t* bytes, uint32_t count, uint32_t owner);

  // ---- owner tags ----
  static uint32_t ProjectileOwner(uint32_t recordIndex) { return kProjectileMarker | (recordIndex & 0xFFFFu); }
  static bool IsProjectileOwner(uint32_t owner) { return (owner & kMarkerMask) == kProjectileMarker; }
  static uint32_t ProjectileOfOwner(uint32_t owner) { return owner & 0xFFFFu; }
  // An object handle (bits 28-31 clear); false for projectiles and none.
  static bool IsObjectOwner(uint32_t owner) { return (owner & kMarkerMask) == 0; }

  // ---- the handler list every table is built from ----
  // The owners of handlers register them once at start-up; CreateTable copies
  // the list into each new table. An index of 49 or more is refused; a null
  // handler empties the slot.
  static bool RegisterHandler(uint32_t slot, Handler handler);
  static void ClearRegisteredHandlers();

  // ---- the table ----
  // CreateTable(49).
  static bool Init();
  // Builds a table of `count` entries holding the registered handlers (the
  // rest empty), publishes it and retires the current one; a count of 0
  // leaves no table. False, with the current table kept, when it cannot be
  // allocated.
  static bool CreateTable(uint32_t count);
  // No table; frees the current and every retired table. Main thread only.
  static void Shutdown();
  static bool HasTable();
  static Handler GetHandler(uint32_t slot);

  // Runs an event: its handler's status, or -1 for an empty slot, an index
  // past the table, fewer than 4 bytes, no table or a dispatch nested too deep.
  static int32_t Dispatch(const uint8_t* bytes, uint32_t count, uint32_t owner);

  // ---- the parameter cursor ----
  // Each dispatch has a cursor of its own, so a handler that starts something
  // which dispatches keeps its own position. False for null bytes or count 0.
  static bool BeginParameters(uint32_t count, const uint8_t* bytes);
  // Each read copies its size of bytes when that many remain and advances;
  // otherwise false, the destination and the cursor unchanged.
  static bool ReadU32(uint32_t& out);
  static bool ReadPair(uint32_t (&out)[2]);
  static bool ReadByte(uint8_t& out);
  // The same 4-byte read taken as a signed integer or a float.
  static bool ReadI32(int32_t& out);
  static bool ReadF32(float& out);

  // ---- event options ----
  // The model reader's hook: for every row of the event-option table whose
  // event type id is the record's, the two flags become (flag A != 0) and
  // (flag B != 0); the last matching row wins.
  static void ApplyEventOptions(Z_AnimationEvent& event);
  // Installs ApplyEventOptions into the animation-event reader.
  static void InstallEventOptionHook();

 private:
  static constexpr uint32_t kMarkerMask = 0xF0000000u;
  static constexpr uint32_t kProjectileMarker = 0xC0000000u;
};
