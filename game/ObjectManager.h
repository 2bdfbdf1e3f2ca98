#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "game/World.h"
#include "scene/ObjectHandle.h"

class Object;
class Z_ByteReader;
class Z_ByteWriter;
class Z_RenderContext;
struct Z_Matrix;
struct Z_Rect;

// Owns every map object: a pool of 2500 handed out through a free list, the
// active list, per-player lists and per-player limits by type, the resource
// holders, the knowledge-gated and flagged lists, and the culler's visible
// bits. Creates the map's objects in placement order, updates them every
// tick and every drawn frame, deletes them and answers picking queries.
//
// Simulation code: creation, Update and deletion decide the synchronised
// draws and must run in the same order everywhere. UpdateFrame, the visible
// bits and picking are view side.
class ObjectManager {
 public:
  static constexpr uint32_t kPoolSize = 2500;
  static constexpr int32_t kTypeCount = 566;
  static constexpr int32_t kRandomObjectType = 544;
  static constexpr int32_t kPlayerCount = 10;

  struct LimitRecord {
    int32_t type = -1;
    int32_t limit = 0;
    Z_List<Object> objects;
  };

  ObjectManager();
  ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  static ObjectManager& Instance();

  // The render context objects make their models with (null: no models).
  static void SetRenderContext(Z_RenderContext* context) { renderContext_ = context; }
  static Z_RenderContext* GetRenderContext() { return renderContext_; }
  // Where the camera looks, set by the frame; the see-through fades and the
  // collapse's camera shake measure from it.
  static float cameraTargetX, cameraTargetY;

  bool Init();
  void Shutdown();
  void Reset();
  bool IsInitialised() const { return initialised_ != 0; }

  // Null when the type has no present record, the pool is exhausted, the
  // handle names no free slot of this pool, or the player is at the type's
  // limit without the kill-oldest flag.
  Object* CreateObject(int32_t type, int32_t player, const Z_Matrix& matrix, ObjectHandle handle = object_handle::kNone);
  Object* CreateFromPlacement(const World::Placement& record, const Z_Matrix& matrix);
  // Every placement of kind 2, in map order; names go to the installed
  // script-name call. Placements with a type lacking a present record or a
  // non-finite position, scale or rotation place nothing.
  void CreateMapObjects(const World& world);
  Object* CreateRandomObject(const Z_Matrix& matrix);
  void DeleteObject(Object* object);
  Object* ClaimSlot(ObjectHandle handle);

  void Update(uint32_t now);
  void UpdateFrame(uint32_t now);
  void PlayAnimationOnAll(int32_t set);

  // The culler marks what it finds in the frame being drawn; WasVisible
  // answers for the last finished frame.
  void MarkVisible(const Object& object);
  bool WasVisible(const Object& object) const;
  void EndFrameVisibility();
  float FrameStep() const { return frameStep_; }

  // Null for an index at or past the pool.
  Object* GetSlot(uint32_t index);
  using Cursor = Z_ListNode<Object*>*;
  // Null for players outside 0..9.
  Object* FirstOfPlayer(int32_t player, Cursor& cursor);
  Object* NextOfPlayer(int32_t player, Cursor& cursor);
  uint32_t GetCountOfType(int32_t player, int32_t type) const;
  int32_t GetLimit(int32_t type) const;
  bool IsAtLimit(int32_t player, int32_t type) const;
  Object* GetOldestOfType(int32_t player, int32_t type);

  // ---- picking over the primary culler's visible map objects ----
  Object* FindUnderRay(const Z_Vector& origin, const Z_Vector& direction, bool inner, bool skipFlagged);
  Object* FindSelectableUnderRay(const Z_Vector& origin, const Z_Vector& direction, bool inner, bool skipFlagged);
  Object* FindFreeAt(float x, float y);
  // maxDistance may be null; when the value it points at is above 0 only
  // objects within it count, and the found distance is written back.
  Object* FindNearestOfType(int32_t type, float x, float y, float* maxDistance);
  void HoverUnderRay(const Z_Vector& origin, const Z_Vector& direction);
  void SelectUnderRay(const Z_Vector& origin, const Z_Vector& direction);
  // Over the same list with the objects' screen spheres in the current view:
  // the last one found becomes selected (hovered); the hover rectangle is
  // spanned by two corners in any order.
  void SelectInScreenRect(const Z_Rect& screen);
  // The object SelectInScreenRect would select, left as it is.
  Object* LastSelectableInScreenRect(const Z_Rect& screen);
  void HoverInScreenRect(float x0, float y0, float x1, float y1);
  Object* GetHovered() const { return hovered_; }
  Object* GetSelected() const { return selected_; }
  // The local picking lets go of the object (it died or went): view state
  // only, nothing simulated reads it.
  void ForgetSelection(const Object& object);

  // ---- read-outs ----
  uint32_t ActiveCount() const { return active_.Count(); }
  uint32_t FreeCount() const { return free_.Count(); }
  Z_List<Object>& ActiveList() { return active_; }
  Z_List<Object>& FreeList() { return free_; }
  Z_List<Object>& ResourceHolders() { return resourceHolders_; }
  Z_List<Object>& KnowledgeGated() { return knowledgeGated_; }
  Z_List<Object>& Flagged() { return flagged_; }
  Z_ValueList<int32_t>& RandomCandidates() { return randomCandidates_; }
  float LargestObjectRadius() const { return largestRadius_; }
  // The largest exclusion radius of the level's objects (0 at level start).
  float LargestExclusionRadius() const { return largestExclusionRadius_; }
  bool ResourcesChanged() const { return resourcesChanged_ != 0; }
  bool ResourcesChangedLastTick() const { return resourcesChangedLastTick_ != 0; }
  // A hash of every active object's simulated state, in list order.
  uint32_t StateHash() const;

  // ---- saved games: block 11's second half (Object_IO.cpp) ----
  // The manager's record: the live objects in list order, each its handle
  // and its record, the manager's flags and words, then per player 0..9 its
  // object groups (the limit records: type, limit, that player's objects of
  // the type).
  void Save(Z_ByteWriter& out);
  // Without live the record is read into a scratch object, every check the
  // bytes allow made and nothing of the battle changed (the parse walk); live
  // it fills the pool (cleared first) with the stored objects in their slots
  // (the restore). failed names the first check that failed.
  bool Load(Z_ByteReader& in, bool live, const char*& failed);
  // The links a restored object keeps as handles until their owners are
  // read: work-slot occupants after the units, the owning building after
  // the buildings. Without restored units the occupants are dropped; level
  // buildings made afresh take their standing objects as at a battle's start.
  void ResolveSavedOccupants(bool unitsRestored);
  void ResolveSavedBuildings(bool buildingsRestored);
  // Block 11's entry and the continuity record's object and visual pools.
  static void RegisterSavedGameBlock();
  // The slot orders the continuity record keeps.
  uint32_t ActiveSlots(uint32_t* out, uint32_t capacity) const;
  uint32_t FreeSlots(uint32_t* out, uint32_t capacity) const;
  uint32_t SlotHandle(uint32_t slot) const;
  // False when the free set is not the stored one or a word is not a free
  // handle of its slot.
  bool RestoreFreeOrder(const uint32_t* slots, const uint32_t* words, uint32_t count);

 private:
  Object* TakeFreeSlot(ObjectHandle handle);
  void Activate(Object* object, bool countLimit);
  // A restored object into the lists its type and owner file it in.
  void FileRestored(Object* object);
  LimitRecord* FindLimit(int32_t player, int32_t type);
  const LimitRecord* FindLimit(int32_t player, int32_t type) const;
  void BuildLimitsAndCandidates();
  void ClearLimits();
  uint32_t SlotOf(const Object& object) const;
  // Visible map objects of the culler's list that are still live.
  template <class Fn>
  void ForEachVisible(bool primaryOnly, Fn fn);

  static Z_RenderContext* renderContext_;

  uint8_t initialised_ = 0;
  std::unique_ptr<Object[]> pool_;
  std::unique_ptr<Z_ListNode<Object*>*[]> activeNodes_;
  Z_List<Object> active_;
  Z_List<Object> free_;
  Z_List<Object> resourceHolders_;
  Z_List<Object> perPlayer_[kPlayerCount];
  Z_List<Object> knowledgeGated_;
  Z_List<Object> flagged_;
  std::unique_ptr<LimitRecord[]> limits_[kPlayerCount];
  uint32_t limitCount_ = 0;
  Z_ValueList<int32_t> randomCandidates_;
  Z_BitArray visibleThisFrame_;
  Z_BitArray visibleLastFrame_;
  uint8_t damageEnabled_ = 1;
  uint8_t resourcesChanged_ = 0;
  uint8_t resourcesChangedLastTick_ = 0;
  uint8_t ready_ = 0;
  float largestRadius_ = 0.0f;
  float largestExclusionRadius_ = 0.0f;
  float frameStep_ = 0.0f;
  uint32_t lastFrameTime_ = 0;
  // The update walk's next node: a deletion of that node moves it on, so the
  // walk survives an update that removes any object.
  Z_ListNode<Object*>* updateNext_ = nullptr;
  Object* hovered_ = nullptr;
  Object* selected_ = nullptr;
};
