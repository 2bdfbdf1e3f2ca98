/*
 * Keeps a fixed pool of visuals and, frame by frame, updates those in view, sorts them and draws
 * them. A slot moves from the free list to the active one when a visual is made for an object or
 * claimed by handle, and goes back on release. UpdateFrame may release visuals during its walk, so
 * later walks test each handle before use. SortIntoDrawLists draws plain opaque visuals at once
 * and files the others in lists, which the drawing methods then consume and empty. The camera
 * position it stores serves those later passes too. Visibility bits, indexed by pool slot, are
 * kept for this frame and the last.
 */
#include "game/VisualObjectManager.h"

#include <new>
#include <type_traits>
#include <utility>

#include "database/DatabaseRecords.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "buildings/PlayerManager.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/VisualObject.h"
#include "hud/InGameInterface.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "scene/HandleLookups.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

using namespace object_handle;

// The list's compare function takes two visuals and nothing else, so the camera position reaches
// it through these globals. SortBackToFront sets them just before it sorts.
float gSortX = 0.0f, gSortY = 0.0f;

// Squared distance in the ground plane; height is left out. Only the order matters, so no square
// root is taken: an offset of (3, 4) gives 25 and sorts before an offset of (1, 0), which gives 1.
float DistanceSquared(const VisualObject* v) {
  const float dx = v->position.x - gSortX, dy = v->position.y - gSortY;
  return dx * dx + dy * dy;
}

// Farther from the camera first.
int BackToFront(const VisualObject* a, const VisualObject* b) {
  const float da = DistanceSquared(a), db = DistanceSquared(b);
  return da > db ? -1 : da < db ? 1 : 0;
}

// A released visual can still stand in a list built earlier in the frame; its inactive handle is
// what tells it apart.
bool Live(const VisualObject* v) { return v && !IsInactive(v->GetHandle()); }

bool Flag(int32_t v) { return v != 0; }

// Types drawn in the special-state pass rather than the sorted lists.
bool DrawnApart(const ObjectTypeRecord* type) {
  return type && (Flag(type->drawnElsewhere) || Flag(type->commonIndex));
}

// The material set applies to the whole flush, so whatever is still queued goes out with it. The
// former set is put back afterwards, and without a render context the call does nothing.
void FlushModels(Z_RenderContext::MaterialSet set = Z_RenderContext::kStandardMaterials) {
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  if (!context) return;
  const Z_RenderContext::MaterialSet previous = context->SetMaterialSet(set);
  context->Flush();
  context->SetMaterialSet(previous);
}

Z_RenderContext::MaterialSet SetOf(const VisualObject& v) {
  return v.UsesAlternateMaterials() ? Z_RenderContext::kAlternateMaterials : Z_RenderContext::kStandardMaterials;
}

}  // namespace

VisualObjectManager::VisualObjectManager() {
  active_.Init(kPoolSize, 0);
  free_.Init(kPoolSize, 0);
  for (Z_List<VisualObject>* l : {&flash_, &alpha_, &noDepthOpaque_, &noDepthAlpha_, &outsideCuller_, &alternateOpaque_,
                                  &alternateAlpha_, &specialState_})
    l->Init(64, 64);
  // These are the lists drawn with the alpha pass, where a nearer model must blend over a farther
  // one. The opaque lists are drawn in the order they were filled.
  alpha_.SetCompare(&BackToFront);
  noDepthAlpha_.SetCompare(&BackToFront);
  alternateAlpha_.SetCompare(&BackToFront);
}

VisualObjectManager::~VisualObjectManager() { Shutdown(); }

VisualObjectManager& VisualObjectManager::Instance() {
  static VisualObjectManager manager;
  return manager;
}

// Starts with Shutdown, so a second call rebuilds everything. If the pool cannot be allocated the
// result is false and the manager stays uninitialised, with the null pool making the other methods
// return early or find nothing to walk.
bool VisualObjectManager::Init() {
  Shutdown();
  pool_.reset(new (std::nothrow) VisualObject[kPoolSize]);
  if (!pool_) return false;
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    // The handle's slot equals the index in the pool. ClaimSlot, the visibility bits and the
    // registered callbacks all count on that.
    pool_[i].InitHandle(i, kVisualObject);
    free_.Add(&pool_[i]);
  }
  visibleThisFrame_.Allocate(kPoolSize);
  visibleLastFrame_.Allocate(kPoolSize);
  HandlePool handles;
  handles.context = this;
  // The callbacks capture nothing and get the manager through the context pointer, so they read
  // the pool as it is at the time of the call.
  handles.objectAt = [](void* c, uint32_t i) -> void* { return &static_cast<VisualObjectManager*>(c)->pool_[i]; };
  handles.sceneAt = [](void* c, uint32_t i) -> SceneObject* { return &static_cast<VisualObjectManager*>(c)->pool_[i]; };
  handles.count = kPoolSize;
  handles.markVisible = [](void* c, uint32_t i) { static_cast<VisualObjectManager*>(c)->visibleThisFrame_.Set(i, true); };
  RegisterHandlePool(kVisualObject, handles);
  nameFilter_ = -1;
  initialised_ = 1;
  return true;
}

void VisualObjectManager::Shutdown() {
  if (pool_) {
    for (VisualObject* v = active_.First(); v; v = active_.Next()) v->Release();
    // The handle pool is unregistered before the memory goes, because its callbacks index the pool
    // directly.
    UnregisterHandlePool(kVisualObject);
  }
  // The lists hold plain pointers into the pool, so they are emptied before the pool is freed.
  for (Z_List<VisualObject>* l : {&active_, &free_, &flash_, &alpha_, &noDepthOpaque_, &noDepthAlpha_, &outsideCuller_,
                                  &alternateOpaque_, &alternateAlpha_, &specialState_})
    l->RemoveAll();
  visibleThisFrame_.Release();
  visibleLastFrame_.Release();
  pool_.reset();
  visibleSource_ = nullptr;
  initialised_ = 0;
}

// Empties the manager but keeps the pool's memory and its handle registration. All lists are
// cleared before the free list is refilled, so each slot ends up in it exactly once, including
// those that were active.
void VisualObjectManager::Reset() {
  if (!pool_) return;
  for (VisualObject* v = active_.First(); v; v = active_.Next()) v->Release();
  for (Z_List<VisualObject>* l : {&active_, &free_, &flash_, &alpha_, &noDepthOpaque_, &noDepthAlpha_, &outsideCuller_,
                                  &alternateOpaque_, &alternateAlpha_, &specialState_})
    l->RemoveAll();
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    pool_[i].InitHandle(i, kVisualObject);
    free_.Add(&pool_[i]);
  }
  visibleThisFrame_.ClearAll();
  visibleLastFrame_.ClearAll();
  nameFilter_ = -1;
  flashResources_ = 0;
  flashSource_ = flashDestination_ = 0;
}


// The namespace must be spelled out: inside this method the bare name would find the member
// itself.
uint32_t VisualObjectManager::SlotOf(const VisualObject& visual) const { return object_handle::SlotOf(visual.GetHandle()); }

VisualObject* VisualObjectManager::CreateFor(Object& object) {
  if (!pool_) return nullptr;
  // Null when every slot is taken; the caller then has an object without a visual.
  VisualObject* v = free_.RemoveHead();
  if (!v) return nullptr;
  v->InitFrom(object, GameClock::Instance().renderTime.current);
  active_.Add(v);
  // The culler never reports visuals of such a type, so they go in a list of their own, which
  // ForEachVisible tests one by one with IsInView.
  if (v->GetType() && Flag(v->GetType()->outsideCuller)) outsideCuller_.Add(v);
  return v;
}

void VisualObjectManager::ReleaseVisual(VisualObject* visual) {
  if (!visual || !pool_) return;
  // The object's link is cleared only if it still points at this visual, so an object that has
  // since got another one keeps it. This has to come before Release, which drops the visual's own
  // link to the object.
  if (Object* o = visual->GetObject(); o && o->GetVisual() == visual) o->ForgetVisual();
  outsideCuller_.RemoveValue(visual);
  active_.RemoveValue(visual);
  visual->Release();
  free_.Add(visual);
}

void VisualObjectManager::UnlinkObject(VisualObject& visual) { visual.UnlinkObject(); }

// Takes one particular slot instead of the next free one. Of the handle, only the kind and the
// slot are looked at; null comes back for a wrong kind, a slot outside the pool or one not in the
// free list. The visual is not initialised here.
VisualObject* VisualObjectManager::ClaimSlot(ObjectHandle handle) {
  if (!pool_ || handle == kNone || KindOf(handle) != kVisualObject) return nullptr;
  const uint32_t slot = object_handle::SlotOf(handle);
  if (slot >= kPoolSize) return nullptr;
  VisualObject* v = &pool_[slot];
  // A slot already taken is not claimed twice.
  Z_List<VisualObject>::Node* node = free_.FindNode(v);
  if (!node) return nullptr;
  free_.Remove(node);
  active_.Add(v);
  return v;
}

VisualObject* VisualObjectManager::GetSlot(uint32_t index) { return pool_ && index < kPoolSize ? &pool_[index] : nullptr; }

// A frame walks thousands of visuals, each with its object and model far
// apart in memory, twice (the update, then the sorting and drawing): the
// walk runs two visuals ahead of the call, asking for the visual after next
// and for what the next one links to (its own lines asked for a step ago),
// so memory is fetched while a visual is handled. The nodes are taken
// before the call also because the call may release the visual it is given.
template <class List, class Fn>
void VisualObjectManager::WalkAhead(List& list, Fn fn) {
  using Value = std::remove_pointer_t<decltype(list.FirstNode(std::declval<typename List::Node*&>()))>;
  // A list holds either visuals or untyped pointers. An untyped entry is read back as a
  // SceneObject first and only then cast down, since a void pointer is valid only as the type it
  // was stored as.
  auto visual = [](Value* p) {
    if constexpr (std::is_same_v<Value, VisualObject>) return p;
    else return static_cast<VisualObject*>(static_cast<SceneObject*>(p));
  };
  typename List::Node* node = nullptr;
  Value* p = list.FirstNode(node);
  Value* next = p ? list.NextNode(node) : nullptr;
  if (p) visual(p)->PrefetchLinked();
  if (next) visual(next)->PrefetchForFrame();
  // With visuals A, B, C and D, A's links and B's own lines are asked for before the loop. The
  // first turn asks for C's own lines and B's links, then handles A; the second asks for D's own
  // lines and C's links, then handles B.
  while (p) {
    Value* after = next ? list.NextNode(node) : nullptr;
    if (after) visual(after)->PrefetchForFrame();
    if (next) visual(next)->PrefetchLinked();
    fn(*visual(p));
    p = next;
    next = after;
  }
}

template <class Fn>
void VisualObjectManager::ForEachVisible(Fn fn) {
  // A set source replaces both the culler's list and the list of visuals outside the culler.
  if (visibleSource_) {
    WalkAhead(*visibleSource_, fn);
    return;
  }
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp()) WalkAhead(culler.VisibleList(SObjectVisibilityCuller::kVisualObjects), fn);
  Z_List<VisualObject>::Node* node = nullptr;
  for (VisualObject* v = outsideCuller_.FirstNode(node); v;) {
    // The next node is fetched before the call, because a release inside it removes this visual
    // from the very list being walked.
    VisualObject* next = outsideCuller_.NextNode(node);
    if (v->IsInView()) fn(*v);
    v = next;
  }
}

void VisualObjectManager::UpdateVisual(VisualObject& visual, uint32_t now) {
  if (!Live(&visual)) return;
  // False means the visual asks to be released, so its slot is free again as soon as this returns.
  if (!visual.UpdateFrame(now)) ReleaseVisual(&visual);
}

void VisualObjectManager::UpdateFrame(uint32_t now) {
  if (!pool_) return;
  // A release inside the walk leaves the visual in this frame's list with an
  // inactive handle; everything after the update skips those.
  ForEachVisible([&](VisualObject& v) { UpdateVisual(v, now); });
}

void VisualObjectManager::SortIntoDrawLists(float cameraX, float cameraY) {
  cameraX_ = cameraX;
  cameraY_ = cameraY;
  drawnAtOnce_ = sorted_ = 0;
  if (!pool_) return;
  bool drew = false;
  ForEachVisible([&](VisualObject& v) {
    if (!Live(&v) || !v.IsShown() || v.hiddenLocally) return;
    const ObjectTypeRecord* type = v.GetType();
    if (DrawnApart(type)) return;
    const bool noDepth = type && Flag(type->sortedAlpha);
    const bool alternate = type && Flag(type->alternateMaterial);
    ++sorted_;
    // A flashing visual goes in two lists, one for the flash pass and one for its normal look in
    // the alpha pass. Flashing is tested first, so it outranks the type's own flags; likewise a
    // type with both sortedAlpha and alternateMaterial set goes to a no-depth list.
    if (v.IsFlashing()) {
      flash_.Add(&v);
      alpha_.Add(&v);
    } else if (v.NeedsAlpha()) {
      (noDepth ? noDepthAlpha_ : alternate ? alternateAlpha_ : alpha_).Add(&v);
    } else if (noDepth) {
      noDepthOpaque_.Add(&v);
    } else if (alternate) {
      alternateOpaque_.Add(&v);
    } else {
      v.Draw(false, 0);
      ++drawnAtOnce_;
      drew = true;
    }
  });
  // One flush serves all the visuals drawn directly in the walk, and it is skipped when there were
  // none.
  if (drew) FlushModels();
}

void VisualObjectManager::DrawList(Z_List<VisualObject>& list, bool alphaPass, float cameraX, float cameraY, bool sorted) {
  if (sorted) {
    cameraX_ = cameraX;
    cameraY_ = cameraY;
    SortBackToFront(list);
  }
  Z_List<VisualObject>::Node* node = nullptr;
  for (VisualObject* v = list.FirstNode(node); v; v = list.NextNode(node)) {
    if (!Live(v)) continue;
    if (!alphaPass) {
      // A model of the alternate set goes out on its own, with its set.
      const bool alone = v->UsesAlternateMaterials();
      // Standard models still queued must go out first, or the flush after this draw would send
      // them with the alternate set.
      if (alone) FlushModels();
      v->Draw(false, 0);
      if (alone) FlushModels(Z_RenderContext::kAlternateMaterials);
      continue;
    }
    Object* o = v->GetObject();
    // A visual that needs no alpha is here because it was flashing, and one draw is enough for it.
    // One that needs alpha also gets a single draw if its object's see-through alpha is above the
    // threshold; without an object it gets the depth pass too.
    const bool once = !v->NeedsAlpha() || (o && o->GetSeeThroughAlpha() > kDepthPrepassAlpha);
    if (!once) {
      // Depth only first, so the see-through model hides its own far side.
      const bool colour = Z_Rasterizer::EnableColorWrites(false);
      v->Draw(false, 0);
      // The flush must happen while colour writes are off; a draw left in the queue would
      // otherwise go out later with colour.
      FlushModels();
      Z_Rasterizer::EnableColorWrites(colour);
    }
    v->Draw(true, 0);
    // Flushing after each visual sends them out one by one in list order, which keeps the
    // back-to-front sort.
    FlushModels(SetOf(*v));
  }
  // Sends the remaining opaque models while the caller's render states still hold, since callers
  // restore them right after this returns.
  if (!alphaPass) FlushModels();
  list.RemoveAll();
}

void VisualObjectManager::SortBackToFront(Z_List<VisualObject>& list) {
  gSortX = cameraX_;
  gSortY = cameraY_;
  list.SetCompare(&BackToFront);
  list.Sort(true);
}

void VisualObjectManager::DrawSpecialStatePass() {
  specialDrawn_ = 0;
  if (!pool_) return;
  specialState_.RemoveAll();
  SObjectVisibilityCuller& second = SObjectVisibilityCuller::Secondary();
  // Visuals from the second culler are taken whatever their type; those from the normal walk must
  // be of a type drawn apart. With a set source the second culler is left out.
  if (!visibleSource_ && second.IsSetUp()) {
    Z_List<void>& list = second.VisibleList(SObjectVisibilityCuller::kVisualObjects);
    Z_List<void>::Node* node = nullptr;
    for (void* p = list.FirstNode(node); p; p = list.NextNode(node))
      specialState_.Add(static_cast<VisualObject*>(static_cast<SceneObject*>(p)));
  }
  ForEachVisible([&](VisualObject& v) {
    if (Live(&v) && DrawnApart(v.GetType())) specialState_.Add(&v);
  });
  Z_List<VisualObject>::Node* node = nullptr;
  for (VisualObject* v = specialState_.FirstNode(node); v; v = specialState_.NextNode(node)) {
    if (!Live(v) || !v->IsShown() || v->hiddenLocally) continue;
    const ObjectTypeRecord* type = v->GetType();
    const bool alpha = v->NeedsAlpha();
    const bool noDepth = type && Flag(type->sortedAlpha);
    const bool alternate = type && Flag(type->alternateMaterial);
    // Each setter returns the former value, which is restored after the flush so that one visual's
    // states do not reach the next. The fog mode and range fog are changed only for visuals that
    // write depth, and fog is switched off only for the others; the restoring below follows the
    // same split.
    const bool blend = Z_Rasterizer::EnableAlphaBlend(alpha);
    const bool writes = Z_Rasterizer::EnableZWrites(!noDepth);
    const bool fog = noDepth ? Z_Rasterizer::EnableFog(false) : false;
    const uint32_t mode = noDepth ? 0u : Z_Rasterizer::SetFogMode(alternate ? 0u : 3u);
    const bool range = noDepth ? false : Z_Rasterizer::EnableRangeFog(alternate);
    v->Draw(alpha, 0);
    ++specialDrawn_;
    FlushModels(SetOf(*v));
    if (!noDepth) {
      Z_Rasterizer::EnableRangeFog(range);
      Z_Rasterizer::SetFogMode(mode);
    }
    if (noDepth) Z_Rasterizer::EnableFog(fog);
    Z_Rasterizer::EnableZWrites(writes);
    Z_Rasterizer::EnableAlphaBlend(blend);
  }
  specialState_.RemoveAll();
}

void VisualObjectManager::CreateFlashResources() {
  // Both factors are one, so the flash is added to what is already on screen: 0.3 drawn over 0.5
  // gives 0.8. Reset clears the flag, and the next flash pass sets them again.
  flashSource_ = flashDestination_ = kBlendOne;
  flashResources_ = 1;
}

void VisualObjectManager::DrawFlashPasses() {
  if (flash_.Count() != 0) {
    if (!flashResources_) CreateFlashResources();
    const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
    const uint32_t source = Z_Rasterizer::SetSourceBlend(flashSource_);
    const uint32_t destination = Z_Rasterizer::SetDestinationBlend(flashDestination_);
    DrawList(flash_, false, cameraX_, cameraY_, false);
    Z_Rasterizer::SetBlendModes(source, destination);
    Z_Rasterizer::EnableAlphaBlend(blend);
  }
  // Drawn after the blend states are back to what they were, so the flash's blending does not
  // touch these opaque visuals.
  DrawList(noDepthOpaque_, false, cameraX_, cameraY_, false);
}

void VisualObjectManager::DrawAlphaList() {
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  DrawList(alpha_, true, cameraX_, cameraY_, true);
  Z_Rasterizer::EnableAlphaBlend(blend);
}

void VisualObjectManager::DrawNoDepthAlphaList() {
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  DrawList(noDepthAlpha_, true, cameraX_, cameraY_, true);
  Z_Rasterizer::EnableZWrites(writes);
  Z_Rasterizer::EnableAlphaBlend(blend);
}

void VisualObjectManager::DrawAlternateOpaqueList() { DrawList(alternateOpaque_, false, cameraX_, cameraY_, false); }

void VisualObjectManager::DrawAlternateAlphaList() {
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  DrawList(alternateAlpha_, true, cameraX_, cameraY_, true);
  Z_Rasterizer::EnableAlphaBlend(blend);
}

void VisualObjectManager::ShowAll() {
  // Walks the active list instead of the visible one, so visuals out of view are shown as well.
  for (VisualObject* v = active_.First(); v; v = active_.Next()) v->ShowNow();
}

void VisualObjectManager::DrawHealthBars() {
  if (!pool_ || !Z_Rasterizer::IsInitialized()) return;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  ForEachVisible([&](VisualObject& v) {
    Object* o = v.GetObject();
    if (!Live(&v) || !o || !v.GetType() || !Flag(v.GetType()->destroyableByAnyone)) return;
    const float highlight = o->GetHighlight();
    // Written as a negated comparison so that a highlight that is not a number is rejected along
    // with zero.
    if (!(highlight >= 1e-8f) || !ObjectServices::InLineOfSight(local, o->position.x, o->position.y)) return;
    // The bar lies just above the top of the object's bounds on screen.
    Z_AxisBox bounds;
    o->GetCullBounds(bounds);
    const float z = bounds.centre.z + bounds.halfExtents.z;
    int x0, y0, x1, y1;
    // Two opposite corners of the bounds' top are projected, and either may land left or higher
    // depending on the view, hence the minimum and maximum below. With y0 = 200 and y1 = 180 the
    // top is 180 and the bar runs from 174 to 178.
    Z_Rasterizer::WorldToScreen(Z_Vector{bounds.centre.x - bounds.halfExtents.x, bounds.centre.y - bounds.halfExtents.y, z, 1.0f}, x0, y0);
    Z_Rasterizer::WorldToScreen(Z_Vector{bounds.centre.x + bounds.halfExtents.x, bounds.centre.y + bounds.halfExtents.y, z, 1.0f}, x1, y1);
    const int top = y0 < y1 ? y0 : y1;
    InGameInterface::DrawOverheadBar(float(x0 < x1 ? x0 : x1), float(top - 6), float(x0 < x1 ? x1 : x0), float(top - 2),
                                     o->GetHealthFraction(), false, highlight);
  });
}

VisualObject* VisualObjectManager::FindUnderRay(const Z_Vector& origin, const Z_Vector& direction, bool inner,
                                                bool skipFlagged) {
  if (!pool_) return nullptr;
  VisualObject* found = nullptr;
  ForEachVisible([&](VisualObject& v) {
    // The walk cannot be stopped early, so once something is found the remaining visuals are
    // passed over. The result is the first hit in walk order, not the nearest to the origin.
    if (found || !Live(&v) || !v.IsShown() || !v.GetType()) return;
    if (skipFlagged && v.GetType()->pickSkip) return;
    if (v.IsHitByRay(origin, direction, inner)) found = &v;
  });
  return found;
}

namespace {

// Whether one of the visual's set-1 spheres lies across the segment: the ray
// meets it and its object stands nearer than the segment's end.
bool AcrossSegment(VisualObject& v, const Z_Vector& from, const Z_Vector& to) {
  const Z_Vector d{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  const float dx = v.position.x - from.x, dy = v.position.y - from.y, dz = v.position.z - from.z;
  // Compares squared lengths: on a segment 10 long, a visual 9 away (81 < 100) goes on to the ray
  // test, while one 10 away is dropped. The distance is to the visual's position, not to its
  // spheres.
  if (dx * dx + dy * dy + dz * dz >= d.x * d.x + d.y * d.y + d.z * d.z) return false;
  return v.IsHitByRay(from, d, false);
}

}  // namespace

uint32_t VisualObjectManager::SeeThroughAlong(const Z_Vector& from, const Z_Vector& to) {
  if (!pool_) return 0;
  uint32_t count = 0;
  ForEachVisible([&](VisualObject& v) {
    // Visuals already marked are skipped, so calling this for several segments counts each one
    // once until ClearSeeThrough.
    if (!Live(&v) || !v.IsShown() || !v.GetType() || !v.GetObject() || v.seenThrough) return;
    if (!v.GetType()->seeThroughTrigger) return;
    if (!AcrossSegment(v, from, to)) return;
    v.seenThrough = 1;
    ++count;
  });
  return count;
}

void VisualObjectManager::ClearSeeThrough() {
  // Goes over all active visuals, since one marked earlier may have left the view by now.
  for (VisualObject* v = active_.First(); v; v = active_.Next()) v->seenThrough = 0;
}

bool VisualObjectManager::SegmentBlocked(const Z_Vector& from, const Z_Vector& to) {
  if (!pool_) return false;
  bool blocked = false;
  ForEachVisible([&](VisualObject& v) {
    if (blocked || !Live(&v) || !v.IsShown() || !v.GetType()) return;
    if (AcrossSegment(v, from, to)) blocked = true;
  });
  return blocked;
}

void VisualObjectManager::UndoTerrainFitAll() {
  for (VisualObject* v = active_.First(); v; v = active_.Next()) v->UndoTerrainFit();
}

void VisualObjectManager::PlayAnimationOnAll(int32_t set, uint32_t now) {
  for (VisualObject* v = active_.First(); v; v = active_.Next()) v->PlayAnimation(set, now);
}

void VisualObjectManager::MarkVisible(const VisualObject& visual) {
  if (pool_) visibleThisFrame_.Set(SlotOf(visual), true);
}

bool VisualObjectManager::WasVisible(const VisualObject& visual) const {
  // Reads the bits still being collected, so the answer is false until the visual is marked and
  // again after EndFrameVisibility.
  return pool_ && visibleThisFrame_.Test(SlotOf(visual));
}

bool VisualObjectManager::WasVisibleLastFrame(const VisualObject& visual) const {
  return pool_ && visibleLastFrame_.Test(SlotOf(visual));
}

void VisualObjectManager::EndFrameVisibility() {
  if (!pool_) return;
  // The copy must come before the clearing: a visual marked this frame then answers true to
  // WasVisibleLastFrame until the next call.
  visibleLastFrame_.CopyBits(visibleThisFrame_);
  visibleThisFrame_.ClearAll();
}

void VisualObjectManager::SetNameFilter(int32_t type) { nameFilter_ = type; }
