#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Formation;
class FormationPool;
class MoveGroup;
class Unit;
class Z_ByteReader;
class Z_ByteWriter;

// Group moves: units sent together to one point are cut into formations
// that walk shared routes and arrive in the shape they set out in. One
// static instance with the pool of 500 move groups (ids 1..500) and the
// formation pool; started once, reset with every battle. Lockstep
// simulation code, main thread only.
class UnitGroup {
 public:
  static constexpr uint32_t kMoveGroupCount = 500;

  // The players' selections live above this library: the shell installs
  // the walk over them (the i-th selected unit of a player in selection
  // order, kNone past the end). Without it every selection is empty.
  using SelectedUnitSource = ObjectHandle (*)(int32_t player, uint32_t i);
  static void SetSelectionSource(SelectedUnitSource source);

  static bool Init();
  static bool LevelReset();
  static bool Shutdown();
  static bool IsInitialised();

  // The command executor's move of a player's selection.
  static void MoveSelection(int32_t player, bool keepMembership, const Z_Vector& target);
  // Scripts: a move group of the gathered units when their owner moves in
  // groups.
  static void FormFromUnits();
  // Scripts and computer players: moves the gathered units to the target,
  // as a group when there is more than one.
  static void MoveTo(const Z_Vector& target, uint32_t queueMode, uint8_t orderArg, uint8_t flag, uint8_t orderArg2);
  // A move group of the gathered units; null when the pool is exhausted.
  static MoveGroup* MakeMoveGroup(const Z_Vector& target);
  // The formation a unit's groupEntry refers to; null for none.
  static Formation* GetEntryObject(const void* reference);
  static void Update();

  static MoveGroup* AllocateMoveGroupWithId(uint32_t id);
  static void FreeMoveGroup(MoveGroup* group);

  // The units of the next request (scripts and computer players fill it).
  static Z_List<Unit>& Units();
  static FormationPool* GetFormationPool();
  static uint32_t FreeMoveGroupCount();
  static uint32_t UsedMoveGroupCount();
  static const Z_List<MoveGroup>& UsedMoveGroups();
  // The free move groups' ids, the next to be handed out first, and the
  // same order put back (false, nothing changed, unless the ids are
  // exactly the free groups').
  static uint32_t FreeMoveGroupIds(uint32_t* out, uint32_t capacity);
  static bool OrderFreeMoveGroups(const uint32_t* ids, uint32_t count);
  // The manager's switch (on once set up).
  static uint8_t Enabled();
  static void SetEnabled(uint8_t on);

  // ---- saved games ----
  // The formations (group entries) in the pool's list order, then the move
  // groups in list order with their formations' ids, then the switch.
  // Parse reads one stored form into scratch; Restore resets as the level
  // reset does and takes every stored id.
  static void Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void DiscardParsed();
};
