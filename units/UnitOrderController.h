#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"

class SceneObject;
class Unit;
class UnitOrder;
class UnitSuborder;

// The order queue, the suborder queue and the controller state of one unit,
// run once per simulation tick. In the states that accept orders (0 normal,
// 1 passive, 7 hold) the front order's process step runs and then the front
// suborders; every other state (summoning, dying, thrown, pause, egg sac,
// web, scripted animations, stun, lying in wait) runs its own step. It also
// holds the attack-animation lock and the volley of a missile attack. The
// queue is never empty while the unit is in play: its last order is Idle, or
// Roam for a creature. All of it is lockstep state.
class UnitOrderController {
 public:
  static constexpr uint32_t kMaxOrders = 10;
  using OrderNode = Z_List<UnitOrder>::Node;
  using SuborderNode = Z_List<UnitSuborder>::Node;

  enum State : int32_t {
    kNormal = 0, kPassive = 1, kSummoning = 2, kDying = 3, kThrown = 4, kPaused = 5, kHold = 7,
    kLyingInWait = 10, kEmerging = 11, kEggSac = 12, kWeb = 13, kAnimationOnce = 14, kAnimationLooped = 15,
    kStunned = 16
  };

  UnitOrderController();
  ~UnitOrderController();
  UnitOrderController(const UnitOrderController&) = delete;
  UnitOrderController& operator=(const UnitOrderController&) = delete;

  // ---- life ----
  void Init(Unit* owner);
  void SetPassive(bool passive);
  // Releases every record without its cancel or finish action; unit null.
  void Clear();

  // ---- order queue ----
  bool QueueOrder(UnitOrder* order);
  bool PushOrderFront(UnitOrder* order);
  bool ReplaceOrders(UnitOrder* order);
  void CancelFrontOrder();
  void PopFrontOrder(bool keepJob);
  UnitOrder* GetFrontOrder() const;
  int32_t GetFrontOrderType() const;
  bool HasOrderOfType(int32_t type) const;
  int32_t CountOrdersOfType(int32_t type) const;
  UnitOrder* FindFirstOrderOfType(int32_t type, OrderNode*& it) const;
  UnitOrder* FindNextOrderOfType(int32_t type, OrderNode*& it) const;
  const Z_List<UnitOrder>& Orders() const { return orders; }

  // ---- suborder queue ----
  void QueueSuborder(UnitSuborder* suborder);
  void ReplaceSuborders(UnitSuborder* suborder);
  void PushSuborderFront(UnitSuborder* suborder);
  // The suborder (the front one when null) leaves the queue, finishes and
  // goes back to the pool; nothing when it is not queued.
  void RemoveSuborder(UnitSuborder* suborder);
  void CancelAllSuborders();
  void DiscardSuborders();
  UnitSuborder* GetFrontSuborder() const;
  int32_t GetFrontSuborderType() const;
  bool HasSuborderOfType(int32_t type) const;
  UnitSuborder* NextSuborder(SuborderNode*& it) const;
  UnitSuborder* GetSuborderAfter(const UnitSuborder* suborder) const;
  const Z_List<UnitSuborder>& Suborders() const { return suborders; }

  // ---- flags ----
  bool IsRunningForMovement() const;
  bool HasRunFlag() const;
  bool IsNextOrderRunning() const;
  bool IsScriptControlled() const;
  // Asked for every unit a target search looks at: kept in line.
  bool IsDead() const { return state == kDying && (subState == 3 || subState == 5); }
  bool IsDyingOrDown() const {
    return state == kDying || (state == kEggSac && (subState == 3 || subState == 4)) ||
           (state == kThrown && (subState == 2 || subState == 4));
  }

  // ---- state entries ----
  void ResetState();
  void BeginSummoning();
  void Stun(int32_t duration);
  void BeginTimedPause(int32_t duration);
  void EndTimedPause();
  void EnterHoldState();
  void PlayAnimationOnce(int32_t animation, int32_t variant);
  void PlayAnimationLooped(int32_t animation, int32_t variant);
  void EnterEggSac();
  void StartGestating();
  // The controller's side of the mission-script operations: lying in wait
  // (waiting for enemies or not) and caught in a web.
  void EnterLyingInWait(bool waiting);
  // Out of lying in wait: the descent, its animation started again now.
  void BeginDescending();
  void EnterWeb();
  void BeginFalling();
  // Throws the unit away from a source point (force, launch angle in degrees).
  void KnockBack(const Z_Vector& source, float force, float angleDegrees);
  void BeginDying();
  void BeginAlternateDeath();
  void BeginDeathWithEffect();
  void BeginCorpseRemoval();

  // ---- animation and volley ----
  bool RequestAnimation(int32_t animation, int32_t option);
  bool IsAnimationLocked(int32_t suborderIndex);
  void ReleaseAnimationLock();
  void SetVolleyAimPoint(const Z_Vector& point);
  void ClearVolley();
  void AimVolley(const SceneObject* target, int32_t weaponType);
  // The next unit a volley takes after `previous`: nearest to it, within the
  // weapon's hop range of it and its spread range of `first`; null when none.
  Unit* AddNextVolleyTarget(const SceneObject* previous, int32_t weaponType, const SceneObject* first);
  uint32_t VolleyTargetCount() const { return volleyTargets.Count(); }
  // The i-th volley target looked up again by its handle; null when it is gone.
  SceneObject* VolleyTarget(uint32_t index) const;

  // ---- per tick ----
  void Update();
  void RunOrders();
  void RunSuborders();

  Unit* unit = nullptr;
  uint32_t stateTime = 0;
  int32_t state = 0;
  int32_t subState = 0;
  Z_List<UnitOrder> orders;
  Z_List<UnitSuborder> suborders;
  Z_Vector knockBackTarget{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t stunDuration = -1;
  int32_t pauseDuration = -1;
  int32_t scriptedAnimation = -1;
  int32_t scriptedAnimationVariant = -1;
  int32_t pendingAnimation = -1;
  int32_t lockOwner = -1;
  uint8_t animationLocked = 0;
  uint8_t volleyAtPoint = 0;
  Z_Vector volleyAimPoint{0.0f, 0.0f, 0.0f, 1.0f};
  // Handles: a target that dies may see its slot reused before the volley.
  Z_ValueList<uint32_t> volleyTargets;
  // The last time the unit healed and the stamp of its innate battle gear's
  // last automatic use.
  uint32_t lastHealTime = 0;
  uint32_t innateGearStamp = 0;

  // The record index of the front suborder; -1 without one.
  int32_t FrontSuborderIndex() const;
  // Both queues for the state digest: each record's type, flags, times,
  // progress word and members, and the volley's targets. A suborder's order
  // is mixed by its place in the order queue and the animation lock's owner
  // by its place in the suborder queue, not by record index: the records'
  // hand-out order carries the history of earlier battles in the same run.
  uint64_t QueueDigest() const;

 private:
  // What a weapon's record gives its volley (no extras without a record).
  struct VolleyWeapon {
    int32_t extraTargets = 0;
    float spreadRange = 0.0f;
    float hopRange = 0.0f;
  };
  static bool ReadVolleyWeapon(int32_t weaponType, VolleyWeapon& out);
  void InitLists();
  void ResetFields();
  void StepDying();
  bool StepDyingSubState();
  void StepThrown();
  void StepEggSac();
  void StepLyingInWait();
  void StepOneShot();
  void EndStun();
  void EndPause();
  void RestBody();
  void PrepareSettling();
  void PutOnGround();
  void CancelFrontStrike();
  void RefileWorker();
  bool KnockBackSearch(const Z_Vector& p0, Z_Vector& v, float force, float sinA, float cosA, Z_Vector& landing,
                       float& waterTime, float& speed);
};
