#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The battle gear of a saved game: the instance pool's instances in use (each
// under its pool index) and the manager's used slots with the enabled gear
// types, then, after the manager's range-marker decal pool (which the game
// keeps and saves itself), the current marker, the current slot and the
// marker's visibility. A parse reads into scratch the pool and the manager
// never see, checking every count against the bytes left, every id against
// its pool, each once, and every reference between instances and slots; the
// restore then rebuilds both managers from it.
class SavedBattleGear {
 public:
  // The version of the instance record this program writes.
  static constexpr uint32_t kInstanceVersion = 3;
  // The version table's word for the instance record.
  static constexpr uint32_t kInstanceWord = 119;

  static void WriteInstances(Z_ByteWriter& out);
  static void WriteSlots(Z_ByteWriter& out);
  // markerSlot: the slot of the marker decal in the manager's decal pool, -1
  // without one.
  static void WriteManagerTail(Z_ByteWriter& out, int32_t markerSlot);

  // Each names the check that failed (SaveGameBlocks::Fail). ParseSlots needs
  // the instances parsed; ParseManagerTail the slots.
  static bool ParseInstances(Z_ByteReader& in);
  static bool ParseSlots(Z_ByteReader& in);
  static bool ParseManagerTail(Z_ByteReader& in);
  // The marker decal slot of the parsed tail (-1 for none).
  static int32_t ParsedMarker();
  // Whether the parsed instances hold this id.
  static bool ParsedHasInstance(int32_t id);

  // The manager started afresh, the pool emptied, then every parsed instance
  // and slot taken back by its index and filled in. False when a definition or
  // a gear type has no record in this battle's database.
  static bool Restore();
  // The marker and its slot, once the game put the marker decal back (found
  // tells whether it did).
  static void RestoreMarker(bool found);
  static void Discard();

  // The range marker's own decal pool, which the game keeps: its stored form
  // written, parsed into the game's scratch (hasDecal then tells whether a
  // slot was among the parsed decals) and put back, the marker decal taken
  // again when it was (found). Without hooks the pool is stored empty.
  struct MarkerPool {
    void (*write)(Z_ByteWriter& out) = nullptr;
    int32_t (*markerSlot)() = nullptr;
    bool (*parse)(Z_ByteReader& in) = nullptr;
    bool (*hasDecal)(int32_t slot) = nullptr;
    bool (*restore)(int32_t marker, bool& found) = nullptr;
    void (*discard)() = nullptr;
  };
  static void SetMarkerPool(const MarkerPool& pool);

  // The deferred world events, which the game keeps: their stored form
  // written, parsed into the game's scratch and put back. Without hooks the
  // queue is stored empty and a stored event fails the parse.
  struct EventQueue {
    void (*write)(Z_ByteWriter& out) = nullptr;
    bool (*parse)(Z_ByteReader& in) = nullptr;
    bool (*restore)() = nullptr;
    void (*discard)() = nullptr;
  };
  static void SetEventQueue(const EventQueue& queue);

  // Block 9 as a whole: the instances, the manager with its marker pool, the
  // growing magic radii, the places of power and techniques, the global
  // spells, the deferred events, then (read from save version 3 on, always
  // written) the clock wipes over the gear buttons, which are tied again to
  // their slots' recharge indicators. The players' place-of-power flags are
  // worked out again from the places' owners.
  static bool WriteBlock(Z_ByteWriter& out);
  static bool ParseBlock(Z_ByteReader& in);
  static bool RestoreBlock();
  static void DiscardBlock();
  // The first save version whose block holds the clock wipes.
  static constexpr uint32_t kFirstWipeVersion = 3;
};
