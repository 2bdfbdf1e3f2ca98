#pragma once
#include <cstdint>
#include <memory>

#include "ai/warparty/WarPartyOrder.h"
#include "foundation/Z_List.h"

class SceneObject;
class WarParty;
struct Z_Vector;

// A fixed pool of 1152 war-party records handed out from a free list. There
// are two: the orders and the actions, shared by every war party of every
// computer player, allocated at start-up and freed at shutdown. An exhausted
// pool gives nothing, and the issue operation that asked does nothing.
//
// The order issue operations take a record, set its type and parameters,
// fill it for the party (flags, scripted mark, issue time) and add it to the
// party's queue in the given mode (0 append, 1 replace, 2 push front).
class WarPartyOrderPool {
 public:
  static constexpr uint32_t kRecords = 1152;

  static WarPartyOrderPool& Orders();
  static WarPartyOrderPool& Actions();
  // Both pools; false when either allocation fails.
  static bool CreatePools();
  static void FreePools();

  bool Init(bool actions);
  void Free();
  bool IsCreated() const { return records_ != nullptr; }
  // The head of the free list, still reset; null when exhausted.
  WarPartyOrder* Take();
  // Reset and appended to the free list.
  void Return(WarPartyOrder* record);
  uint32_t FreeCount() const { return free_.Count(); }
  // Saved games: a record by index, and taking that record out of the free
  // list (null when the index is out of range or the record is in use).
  WarPartyOrder* Record(uint32_t index);
  WarPartyOrder* TakeByIndex(uint32_t index);
  // Saved games: the free records' indices in list order (answers how
  // many, at most capacity), and the free list put in a stored order; false
  // (nothing changed) when the indices are not exactly the free records.
  uint32_t FreeIndices(uint32_t* out, uint32_t capacity) const;
  bool OrderFree(const uint32_t* indices, uint32_t count);
  // Every record back on the free list in index order (battle unload).
  void ResetAll();

  // ---- order issue operations ----
  static void IssueClear(WarParty& party);
  static void IssueConverge(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b, uint32_t mode,
                            uint8_t scripted);
  static void IssueMove(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b, uint32_t mode,
                        uint8_t scripted);
  static void IssueAttackWithFocus(WarParty& party, const Z_Vector& position, float radius, uint8_t a, uint8_t b,
                                   uint32_t mode, uint8_t scripted);
  static void IssueWaitForOrders(WarParty& party, uint32_t mode, uint8_t scripted);
  // Needs a leader that can reach the point; mode 1 starts a new patrol from
  // the leader's position, modes 0 and 2 add the point to a queued one.
  static void IssuePatrol(WarParty& party, const Z_Vector& point, uint8_t a, uint8_t b, uint32_t mode,
                          uint8_t scripted);
  // Nothing when the target is marked inactive.
  static void IssueGuardTarget(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b, uint32_t mode,
                               uint8_t scripted);
  static void IssueGuardPosition(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b, uint32_t mode,
                                 uint8_t scripted);
  static void IssueGatherOnLeader(WarParty& party, uint8_t a, uint8_t b, uint32_t mode, uint8_t scripted);
  static void IssueAttackUnit(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b, uint32_t mode,
                              uint8_t scripted);
  static void IssueAttackBuilding(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b, uint32_t mode,
                                  uint8_t scripted);
  static void IssueAttackObject(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b, uint32_t mode,
                                uint8_t scripted);

 private:
  std::unique_ptr<WarPartyOrder[]> records_;
  Z_List<WarPartyOrder> free_;
};
