#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_List.h"
#include "scene/ObjectHandle.h"

class Object;
class Z_ByteReader;
class Z_ByteWriter;
struct Z_Vector;
class VisualObject;

// Owns the 2500 visual objects (handle kind 5), one per map object on the
// local machine, and sorts the visible ones into draw lists every frame:
// opaque visuals are drawn at once, see-through ones back to front after
// them, flashing ones again in an overlay pass.
//
// View code only.
class VisualObjectManager {
 public:
  static constexpr uint32_t kPoolSize = 2500;
  // A see-through object above this alpha is drawn in one pass; below it a
  // depth-only pass first keeps its own back faces hidden.
  static constexpr float kDepthPrepassAlpha = 0.75f;

  VisualObjectManager();
  ~VisualObjectManager();
  VisualObjectManager(const VisualObjectManager&) = delete;
  VisualObjectManager& operator=(const VisualObjectManager&) = delete;

  static VisualObjectManager& Instance();

  bool Init();
  void Shutdown();
  // Every visual back to the free list; the draw lists emptied, the name
  // filter off.
  void Reset();
  bool IsInitialised() const { return initialised_ != 0; }

  // Null when the pool is exhausted (the object then has no visual).
  VisualObject* CreateFor(Object& object);
  void ReleaseVisual(VisualObject* visual);
  // The object is deleted: its visual stays until its spot is seen.
  void UnlinkObject(VisualObject& visual);
  // Saved games: null for another kind, a slot past the pool or a slot that
  // is not free.
  VisualObject* ClaimSlot(ObjectHandle handle);

  // ---- saved games: block 11's first half (VisualObject_IO.cpp) ----
  // The manager's record: the live visuals in list order, each its handle
  // and its record, the two visible bit sets, the name filter.
  void Save(Z_ByteWriter& out);
  // As ObjectManager::Load: without live a check into scratch, live the
  // restore (the pool cleared first). The visuals' object links are kept as
  // handles until LinkSavedObjects.
  bool Load(Z_ByteReader& in, bool live, const char*& failed);
  // After the objects are restored: each restored visual's stored object
  // handle becomes its link when it names a live object; without the decal
  // pool from the file the visuals' decals are made again.
  void LinkSavedObjects();
  uint32_t ActiveSlots(uint32_t* out, uint32_t capacity) const;
  uint32_t FreeSlots(uint32_t* out, uint32_t capacity) const;
  uint32_t SlotHandle(uint32_t slot) const;
  bool RestoreFreeOrder(const uint32_t* slots, const uint32_t* words, uint32_t count);
  // The continuity record's section: what the visuals keep beyond their
  // records (each live visual's sway bend and velocity, its last sway time
  // and animation set), in list order.
  void SaveRest(Z_ByteWriter& out);
  static bool ParseRest(Z_ByteReader& in);
  // A battle whose visuals are not the stored ones (block 11 not restored)
  // keeps its own.
  bool RestoreRest();
  VisualObject* GetSlot(uint32_t index);

  // The culler's visible visuals and the in-view ones outside the culler.
  void UpdateFrame(uint32_t now);
  // Updates the given visual as the frame would (visuals released on the way).
  void UpdateVisual(VisualObject& visual, uint32_t now);
  void SortIntoDrawLists(float cameraX, float cameraY);
  // Farther from the camera of the last sort first.
  void SortBackToFront(Z_List<VisualObject>& list);
  // The visuals of the types drawn apart (the common-index types, which the
  // second culler holds, and the types marked to be drawn elsewhere), each
  // at once with its own depth, blending and fog states.
  void DrawSpecialStatePass();
  uint32_t SpecialStateDrawn() const { return specialDrawn_; }
  // The flash overlay's blend: the flash colour added over what is drawn.
  // Made when first needed, given back at Reset.
  void CreateFlashResources();
  bool HasFlashResources() const { return flashResources_ != 0; }
  static constexpr uint32_t kBlendOne = 2;
  void DrawFlashPasses();
  void DrawAlphaList();
  void DrawNoDepthAlphaList();
  void DrawAlternateOpaqueList();
  void DrawAlternateAlphaList();
  void ShowAll();
  // A health bar over each visible visual whose object the local player
  // sees, whose type can be destroyed and whose object is highlighted.
  void DrawHealthBars();
  // The first visible, shown visual whose set-1 spheres (inner: set 4) the
  // ray meets; visuals of types that ask to be skipped are left out when
  // skipFlagged. Null when none.
  VisualObject* FindUnderRay(const Z_Vector& origin, const Z_Vector& direction, bool inner, bool skipFlagged);
  void PlayAnimationOnAll(int32_t set, uint32_t now);
  // The poses kept on the terrain are let go and fitted again when next drawn
  // (the terrain's detail changed).
  void UndoTerrainFitAll();
  // The visible visuals whose type has the unit see-through flag and whose
  // set-1 spheres the segment meets are seen through this frame; cleared
  // for every visual at the start of the units' visual pass.
  uint32_t SeeThroughAlong(const Z_Vector& from, const Z_Vector& to);
  void ClearSeeThrough();
  // Whether a visible, shown visual's set-1 spheres meet the segment.
  bool SegmentBlocked(const Z_Vector& from, const Z_Vector& to);

  void MarkVisible(const VisualObject& visual);
  bool WasVisible(const VisualObject& visual) const;
  bool WasVisibleLastFrame(const VisualObject& visual) const;
  void EndFrameVisibility();

  // Only visuals of this type (and dead objects) show their selection ring;
  // -1 turns the filter off.
  void SetNameFilter(int32_t type);
  int32_t NameFilter() const { return nameFilter_; }

  uint32_t ActiveCount() const { return active_.Count(); }
  uint32_t FreeCount() const { return free_.Count(); }
  Z_List<VisualObject>& AlphaList() { return alpha_; }
  Z_List<VisualObject>& FlashList() { return flash_; }
  // The opaque visuals drawn during the last sort.
  uint32_t DrawnAtOnce() const { return drawnAtOnce_; }
  // The visuals the last sort drew at once or put in a draw list.
  uint32_t SortedCount() const { return sorted_; }
  // Visuals sorted for drawing by the caller rather than the culler (tests,
  // benchmarks): used in place of the culler's list when not null.
  void SetVisibleSource(Z_List<VisualObject>* list) { visibleSource_ = list; }

 private:
  uint32_t SlotOf(const VisualObject& visual) const;
  template <class Fn>
  void ForEachVisible(Fn fn);
  template <class List, class Fn>
  static void WalkAhead(List& list, Fn fn);
  void DrawList(Z_List<VisualObject>& list, bool alphaPass, float cameraX, float cameraY, bool sorted);

  uint8_t initialised_ = 0;
  int32_t nameFilter_ = -1;
  std::unique_ptr<VisualObject[]> pool_;
  Z_List<VisualObject> active_;
  Z_List<VisualObject> free_;
  Z_List<VisualObject> flash_;
  Z_List<VisualObject> alpha_;
  Z_List<VisualObject> noDepthOpaque_;
  Z_List<VisualObject> noDepthAlpha_;
  Z_List<VisualObject> outsideCuller_;
  Z_List<VisualObject> alternateOpaque_;
  Z_List<VisualObject> alternateAlpha_;
  Z_List<VisualObject> specialState_;
  Z_BitArray visibleThisFrame_;
  Z_BitArray visibleLastFrame_;
  Z_List<VisualObject>* visibleSource_ = nullptr;
  uint32_t drawnAtOnce_ = 0;
  uint32_t sorted_ = 0;
  uint32_t specialDrawn_ = 0;
  uint8_t flashResources_ = 0;
  uint32_t flashSource_ = 0, flashDestination_ = 0;
  float cameraX_ = 0.0f, cameraY_ = 0.0f;
};
