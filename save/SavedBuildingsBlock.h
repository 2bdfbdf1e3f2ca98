#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// Block 13 of a saved game: the building weapons, the catapults, the
// placement ghosts, the building manager with every building (its production
// queue among its fields) and the visual buildings, in that order; the
// weapons' after-load step runs once the visuals are back.
//
// Parse reads the whole block into scratch no manager holds, checking every
// count against the bytes left and every value that indexes a table; Restore
// puts the scratch into the pools at the battle loader's step for the block
// (nothing of the running battle changes before it).
class SavedBuildingsBlock {
 public:
  static bool Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();
  // The continuity record's parts of the block: the pools' slot orders and
  // the building fields the record has no slot for.
  static void RegisterContinuity();
  // The digest of what the block holds that a plain state hash leaves out
  // (each building's hit points, state and queue, and the ghosts unless left
  // out: they are the local mouse's, not the battle's).
  static uint64_t Digest(bool withGhosts = true);
};
