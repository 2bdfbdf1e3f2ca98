/*
 * Keeps the fixed pool of building visuals, ties each to a building, and drives their per-frame
 * update and drawing. A visual moves between the free and active lists; one whose shown building
 * vanished out of sight also enters the remembered index, which the nearest-by-type search reads.
 * All methods share one State. The culler's callback marks pool slots as visible, and UpdateAll,
 * BuildDrawLists, picking, health bars and selection markers read those marks, so
 * ClearVisibleMarks must come after them. BuildDrawLists sorts marked visuals into opaque,
 * translucent and flash lists, which the draw passes consume and empty, with DrawOpaque first
 * because it restarts the drawn count.
 */
#include "buildings/VisualBuildingManager.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewPools.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fatal.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_String.h"
#include "hud/InGameInterface.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ModelRecords.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {

using namespace object_handle;

BuildingServices& Services() { return BuildingServices::Installed(); }
BuildingViewServices& View() { return BuildingViewServices::Installed(); }

// The lists and the opaque array hold plain pointers into pool, so they must be emptied before the
// pool is freed. Both bit arrays are indexed by pool slot.
struct State {
  std::unique_ptr<VisualBuilding[]> pool;
  Z_List<VisualBuilding> active;
  Z_List<VisualBuilding> free;
  // The visual-building index: visuals remembered after an unseen
  // destruction, found by type and place.
  Z_List<VisualBuilding> remembered;
  VisualBuilding* opaque[VisualBuildingManager::kPoolSize] = {};
  uint32_t opaqueCount = 0;
  Z_List<VisualBuilding> translucent;
  Z_List<VisualBuilding> flash;
  Z_BitArray visibleThisFrame;
  Z_BitArray visibleLastFrame;
  // Indexed directly by side, 1 or 2; element 0 is never loaded. The markers below use side - 1
  // instead.
  Z_ModelInstance gather[3];
  uint8_t gatherLoaded[3] = {};
  // [side 1, side 2][hover, selected]
  Z_ModelInstance markers[2][2];
  uint8_t markersLoaded[2][2] = {};
  uint8_t renderStates = 0;
  uint8_t showTerritory = 0;
  uint8_t initialised = 0;
  // The model detail setting: visuals made later start at it.
  int32_t detailLevel = 0;
  uint32_t drawn = 0;
  // Only stored and handed back: neither Shutdown nor LevelReset clears or releases the overlay
  // handles.
  HZMATERIAL overlayMaterial = 0;
  HZTEXTURE overlayTexture = 0;
};

State& S() {
  static State state;
  return state;
}

// The draw lists can still point at a visual that was released after they were built, so this test
// is repeated at every draw.
bool Live(const VisualBuilding* v) { return v && !IsInactive(v->GetHandle()); }

uint32_t SlotOfVisual(const VisualBuilding& v) { return object_handle::SlotOf(v.GetHandle()); }

bool Destroyed(int32_t state) { return state == Building::kDestroyed || state == Building::kDestroyedUnbuilt; }

// Without an installed clock the time reads as 0.
uint32_t Now() { return Services().now ? Services().now() : 0; }

Z_RenderContext* Context() { return Services().renderContext ? Services().renderContext() : nullptr; }

float DistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The visible visuals of this frame in slot order. A visual released after
// the culler marked it keeps its mark until the frame ends: callers skip
// inactive handles.
template <class Fn>
void ForEachMarked(Fn fn) {
  State& s = S();
  if (!s.pool) return;
  for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i)
    if (s.visibleThisFrame.Test(i)) fn(s.pool[i]);
}

// Resets the lists only. Visuals still in use must have been released first, as LevelReset does;
// in Init the pool is new.
void FillFree() {
  State& s = S();
  s.active.RemoveAll();
  s.free.RemoveAll();
  s.remembered.RemoveAll();
  s.translucent.RemoveAll();
  s.flash.RemoveAll();
  s.opaqueCount = 0;
  building_view::RefillFree(s.pool.get(), VisualBuildingManager::kPoolSize, kVisualBuilding, s.free);
}

// The loaded flags decide what is released, so calling this twice, or after a failed load, does
// nothing extra.
void ReleaseSharedModels() {
  State& s = S();
  for (int i = 0; i < 3; ++i) {
    if (s.gatherLoaded[i]) s.gather[i].Release();
    s.gatherLoaded[i] = 0;
  }
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 2; ++k) {
      if (s.markersLoaded[side][k]) s.markers[side][k].Release();
      s.markersLoaded[side][k] = 0;
    }
}

// Must run before the slot goes back to the free list, otherwise one visual could be both free and
// active.
void Forget(VisualBuilding* v) {
  State& s = S();
  s.remembered.RemoveValue(v);
  s.active.RemoveValue(v);
}

}  // namespace

bool VisualBuildingManager::Init() {
  // A second Init starts over from an empty state instead of leaking the registered pool.
  Shutdown();
  State& s = S();
  s.pool.reset(new (std::nothrow) VisualBuilding[kPoolSize]);
  // After a failed allocation the manager stays uninitialised, and the methods that need the pool
  // return early.
  if (!s.pool) return false;
  s.active.Init(kPoolSize, 0);
  s.free.Init(kPoolSize, 0);
  s.remembered.Init(64, 64);
  s.translucent.Init(64, 64);
  s.flash.Init(64, 64);
  FillFree();
  // The bit arrays are allocated before the pool is registered, because the registered callback
  // writes into them.
  s.visibleThisFrame.Allocate(kPoolSize);
  s.visibleLastFrame.Allocate(kPoolSize);
  // The callback receives the slot index and sets that slot's bit for the frame. It captures
  // nothing and reaches the state through S().
  RegisterHandlePoolArray(kVisualBuilding, s.pool.get(), kPoolSize,
                          [](void*, uint32_t i) { S().visibleThisFrame.Set(i, true); });
  s.showTerritory = 0;
  s.initialised = 1;
  return true;
}

// Visuals are released while their pool is still registered and allocated; the memory goes last.
// The detail level and the overlay survive a shutdown.
void VisualBuildingManager::Shutdown() {
  State& s = S();
  if (s.pool) {
    for (uint32_t i = 0; i < kPoolSize; ++i)
      if (!IsInactive(s.pool[i].GetHandle())) s.pool[i].Release();
    UnregisterHandlePool(kVisualBuilding);
  }
  ReleaseSharedModels();
  for (Z_List<VisualBuilding>* l : {&s.active, &s.free, &s.remembered, &s.translucent, &s.flash}) l->RemoveAll();
  s.opaqueCount = 0;
  s.visibleThisFrame.Release();
  s.visibleLastFrame.Release();
  s.pool.reset();
  s.renderStates = 0;
  s.showTerritory = 0;
  s.initialised = 0;
}

bool VisualBuildingManager::IsInitialised() { return S().initialised != 0; }

// Keeps the pool, its registration and the bit arrays, but drops every visual and the shared
// models. InitGatherModels and InitSelectionMarkers have to run again before flags and markers are
// drawn.
void VisualBuildingManager::LevelReset() {
  State& s = S();
  if (!s.pool) return;
  for (uint32_t i = 0; i < kPoolSize; ++i)
    if (!IsInactive(s.pool[i].GetHandle())) s.pool[i].Release();
  FillFree();
  s.visibleThisFrame.ClearAll();
  s.visibleLastFrame.ClearAll();
  ReleaseSharedModels();
  s.showTerritory = 0;
}

void VisualBuildingManager::CreateRenderStates() { S().renderStates = 1; }

// Loads one gather flag model per side. Without a render context nothing changes, and models
// already loaded stay as they are.
void VisualBuildingManager::InitGatherModels(uint32_t now) {
  State& s = S();
  Z_RenderContext* context = Context();
  if (!context) return;
  const uint8_t flags[4] = {0, 0, 0, 0};
  // The leading -1 only pads the table so that side 1 and side 2 index it directly.
  const int32_t ids[3] = {-1, kGatherModelA, kGatherModelB};
  for (int slot = 1; slot <= 2; ++slot) {
    Z_ModelInstance& m = s.gather[slot];
    if (s.gatherLoaded[slot]) m.Release();
    // Cleared before Init, so that a failed load leaves the slot marked as empty and it is neither
    // drawn nor released later.
    s.gatherLoaded[slot] = 0;
    // Set before Init and before any animation starts, since view code must not draw from the
    // synchronised generator.
    m.SetUseGameRandom(false);
    if (!m.Init(ids[slot], context, 0, nullptr, flags)) {
      char text[96];
      std::snprintf(text, sizeof text, "Model initialization failed, resource ID: %d", ids[slot]);
      FatalError(Z_String(text));
      return;
    }
    m.PlayAnimationSet(0, now, false, false, false);
    s.gatherLoaded[slot] = 1;
  }
}

// Loads a hover and a selected instance of each side's marker from the same model resource. Unlike
// the gather models, a missing side record or a failed load is skipped quietly, and drawing then
// omits that marker.
void VisualBuildingManager::InitSelectionMarkers(uint32_t now) {
  State& s = S();
  Z_RenderContext* context = Context();
  if (!context) return;
  const uint8_t flags[4] = {0, 0, 0, 0};
  for (int side = 1; side <= 2; ++side) {
    const PlayerSideRecord* r = GetPlayerSideRecord(side);
    if (!r || !r->present) continue;
    for (int k = 0; k < 2; ++k) {
      Z_ModelInstance& m = s.markers[side - 1][k];
      if (s.markersLoaded[side - 1][k]) m.Release();
      s.markersLoaded[side - 1][k] = 0;
      m.SetUseGameRandom(false);
      if (!m.Init(r->selectionMarkerModel, context, 1, nullptr, flags)) continue;
      m.PlayAnimationSet(0, now, false, false, false);
      m.SetVisible(true);
      m.SetDetailLevel(1, now, true, false);
      m.SetAnimationPosition(0.0f, false, false);
      // The diffuse colour stays plain white; the owner's colour comes in as a tint when the
      // marker is drawn.
      m.SetDiffuseColor(1, Z_ColorFloat{1.0f, 1.0f, 1.0f, 1.0f}, true);
      m.AdvanceTo(now, false);
      s.markersLoaded[side - 1][k] = 1;
    }
  }
}

void VisualBuildingManager::SetOverlay(HZMATERIAL material, HZTEXTURE texture) {
  S().overlayMaterial = material;
  S().overlayTexture = texture;
}
HZMATERIAL VisualBuildingManager::OverlayMaterial() { return S().overlayMaterial; }
HZTEXTURE VisualBuildingManager::OverlayTexture() { return S().overlayTexture; }

// ---- visuals and their buildings ----

VisualBuilding* VisualBuildingManager::CreateForBuilding(Building& building) {
  // Gives null when there is no pool or no free slot left, so a building may end up without a
  // visual.
  State& s = S();
  if (!s.pool) return nullptr;
  VisualBuilding* v = s.free.RemoveHead();
  if (!v) return nullptr;
  s.active.Add(v);
  v->InitFor(building, Now());
  if (s.showTerritory) v->ShowTerritoryCircle(false);
  return v;
}

void VisualBuildingManager::RemoveVisual(VisualBuilding* visual) {
  State& s = S();
  // A null or already released visual is ignored, which keeps a slot from entering the free list
  // twice.
  if (!s.pool || !Live(visual)) return;
  // The back link is cleared only if the building still points at this visual. It has to happen
  // before Release, which resets the handle and the link compared here.
  if (Building* b = visual->GetBuilding(); b && b->visual == visual->GetHandle()) b->visual = kNone;
  Forget(visual);
  visual->Release();
  s.free.Add(visual);
}

VisualBuilding* VisualBuildingManager::Get(ObjectHandle visual) {
  if (!S().pool || visual == kNone) return nullptr;
  return GetVisualBuildingByHandle(visual);
}

// Three outcomes. Shown but out of sight: unlinked and remembered. In sight: returned to the pool
// at once. Never shown and out of sight: only unlinked, so it stays active until UpdateFrame asks
// for its release.
void VisualBuildingManager::BuildingRemoved(Building& building) {
  VisualBuilding* v = Get(building.visual);
  building.visual = kNone;
  // A visual that now belongs to another building is left alone.
  if (!v || v->GetBuildingHandle() != building.GetHandle()) return;
  if (v->IsShown() && !v->IsSeen()) {
    v->UnlinkBuilding();
    // The check keeps each visual in the index at most once.
    if (!S().remembered.FindNode(v)) S().remembered.Add(v);
    return;
  }
  if (v->IsSeen()) {
    RemoveVisual(v);
    return;
  }
  v->UnlinkBuilding();
}

// A new type always rebuilds the visual, but a new owner is taken over only in sight. For example,
// type 5 of owner 1 becoming type 7 of owner 2 out of sight is rebuilt as type 7 with owner 1, and
// the owner change is marked as pending.
void VisualBuildingManager::BuildingMorphed(Building& building, int32_t oldOwner) {
  VisualBuilding* v = Get(building.visual);
  if (!v) return;
  // Read once before Reinitialise, because sight depends on the visual's owner, which that call
  // can change.
  const bool seen = v->IsSeen();
  if (v->GetType() != building.GetType() || !v->HasModel()) {
    v->Reinitialise(building.GetType(), seen ? building.GetOwner() : oldOwner, Now());
  } else if (seen) {
    // Only the owner changed, in sight: the reinitialisation takes it.
    v->Reinitialise(building.GetType(), building.GetOwner(), Now());
  }
  if (!seen && building.GetOwner() != oldOwner) v->MarkOwnerChanged();
}

uint32_t VisualBuildingManager::ActiveSlotOrder(uint32_t* out, uint32_t capacity) {
  State& s = S();
  return building_view::ListSlots(s.pool.get(), kPoolSize, s.active, false, out, capacity);
}

// The order is part of the state: CreateForBuilding takes the head of this list, so it decides
// which slot the next visual gets.
uint32_t VisualBuildingManager::FreeSlotOrder(uint32_t* out, uint32_t capacity) {
  State& s = S();
  return building_view::ListSlots(s.pool.get(), kPoolSize, s.free, true, out, capacity);
}

uint32_t VisualBuildingManager::SlotHandleWord(uint32_t slot) {
  return building_view::SlotHandle(S().pool.get(), kPoolSize, kVisualBuilding, slot);
}

// free and words run in parallel, one handle word for each free slot, and both have freeCount
// entries.
bool VisualBuildingManager::RestoreSlotOrders(const uint32_t* active, uint32_t activeCount, const uint32_t* free,
                                const uint32_t* words, uint32_t freeCount) {
  State& s = S();
  return building_view::RestoreOrders(s.pool.get(), kPoolSize, kVisualBuilding, s.active, s.free, active, activeCount, free,
                                      words, freeCount);
}

// Takes one particular slot rather than the head of the free list. InitFor is not run here, so the
// visual is not yet filled from a building.
VisualBuilding* VisualBuildingManager::TakeVisual(uint32_t index) {
  State& s = S();
  return building_view::TakeFreeSlot(s.pool.get(), kPoolSize, s.free, s.active, index);
}

// Gives null outside the pool, but the visual returned may be an inactive one.
VisualBuilding* VisualBuildingManager::Slot(uint32_t index) {
  return S().pool && index < kPoolSize ? &S().pool[index] : nullptr;
}

void VisualBuildingManager::ShowTerritoryCircles(bool show) {
  State& s = S();
  // Stored as well as applied, because UpdateAll passes the switch to each visual every frame.
  s.showTerritory = show ? 1 : 0;
  Z_List<VisualBuilding>::Node* node = nullptr;
  for (VisualBuilding* v = s.active.FirstNode(node); v; v = s.active.NextNode(node)) v->ShowTerritoryCircle(show);
}

bool VisualBuildingManager::TerritoryCirclesShown() { return S().showTerritory != 0; }

// Clears the shown mark of visuals out of sight. If such a building is then removed unseen,
// BuildingRemoved does not put it in the remembered index.
void VisualBuildingManager::HideUnseen() {
  State& s = S();
  Z_List<VisualBuilding>::Node* node = nullptr;
  for (VisualBuilding* v = s.active.FirstNode(node); v; v = s.active.NextNode(node)) {
    const Building* b = v->GetBuilding();
    // Without a building there is nothing to test for sight: the visual loses its shown mark but
    // stays in its lists.
    if (!b) {
      v->ForgetShown();
      continue;
    }
    // With no sight service installed every building counts as seen.
    const bool seen = Services().seenByLocalPlayer ? Services().seenByLocalPlayer(*b) : true;
    if (!seen) {
      v->ForgetShown();
      v->DropDecals();
    }
  }
}

int32_t VisualBuildingManager::DetailLevel() { return S().detailLevel; }

void VisualBuildingManager::SetDetailLevel(int32_t level, uint32_t now) {
  State& s = S();
  s.detailLevel = level;
  Z_List<VisualBuilding>::Node* node = nullptr;
  for (VisualBuilding* v = s.active.FirstNode(node); v; v = s.active.NextNode(node))
    if (v->HasModel()) v->Model().SetDetailLevel(level, now, true, false);
}

// Returns the first hit in slot order, not the one nearest to the ray's origin. Only visuals
// marked visible this frame can be picked.
VisualBuilding* VisualBuildingManager::PickVisual(const Z_Vector& origin, const Z_Vector& direction) {
  VisualBuilding* found = nullptr;
  ForEachMarked([&](VisualBuilding& v) {
    if (found || !Live(&v) || !v.IsShown() || Destroyed(v.GetState()) || !v.HasModel()) return;
    const std::vector<Z_AttachmentPoint>* boxes = v.Model().GetAttachmentPointSet(1);
    if (!boxes) return;
    // The boxes are given relative to the model, so each is moved by the visual's own place and
    // rotation before it meets the world-space ray.
    const Z_Matrix world(v.position, v.rotation);
    for (uint32_t i = 0; i < boxes->size(); ++i) {
      Z_OrientedBox box;
      if (!v.Model().GetAttachmentPoint(1, i, box, true, false)) continue;
      box.Transform(world);
      // A box sunk into the ground (a foundation below the terrain) is not picked.
      const float ground = Services().terrainHeight ? Services().terrainHeight(box.centre.x, box.centre.y) : 0.0f;
      // With the ground at 4, a box centred at 1 with half height 2 tops out at 3, below 3.5, and
      // is skipped; with the ground at 3.4 the limit is 2.9 and it stays pickable.
      if (box.centre.z + box.halfExtents.z < ground - 0.5f) continue;
      if (box.IntersectsRay(origin, direction, false)) {
        found = &v;
        return;
      }
    }
  });
  return found;
}

// Considers existing buildings that have a visual first, then the remembered visuals of that type.
// includeDead filters only the first group.
VisualBuilding* VisualBuildingManager::FindNearestKnownOfType(const Z_Vector& at, float maxDistance, int32_t type,
                                                              bool includeDead) {
  State& s = S();
  if (!s.pool || type < 0 || type >= Building::kTypeCount) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  if (!r || !r->present) return nullptr;
  VisualBuilding* best = nullptr;
  float bestD = 0.0f;
  auto consider = [&](VisualBuilding* v, const Z_Vector& where) {
    const float dx = where.x - at.x, dy = where.y - at.y;
    // Distance is measured on the ground plane; height plays no part.
    const float d = std::sqrt(dx * dx + dy * dy);
    // The small margin keeps a building exactly at maxDistance in range despite rounding.
    if (d > maxDistance + 1e-8f) return;
    // The strict comparison lets the first candidate win a tie, so an existing building beats a
    // remembered one at equal distance.
    if (!best || d < bestD) {
      best = v;
      bestD = d;
    }
  };
  for (uint32_t i = 0; i < BuildingManager::kPoolSize; ++i) {
    Building* b = BuildingManager::Slot(i);
    if (!b || b->IsInactive() || b->GetType() != type) continue;
    if (!includeDead && b->IsDeadOrRemoved()) continue;
    // Measured from the building's own position, whereas a remembered visual has only its own.
    if (VisualBuilding* v = Get(b->visual)) consider(v, b->position);
  }
  Z_List<VisualBuilding>::Node* node = nullptr;
  for (VisualBuilding* v = s.remembered.FirstNode(node); v; v = s.remembered.NextNode(node))
    if (v->GetType() == type) consider(v, v->position);
  return best;
}

bool VisualBuildingManager::IsRemembered(const VisualBuilding& visual) {
  return S().remembered.FindNode(&visual) != nullptr;
}

void VisualBuildingManager::Remember(VisualBuilding* visual) {
  if (S().pool && Live(visual) && !S().remembered.FindNode(visual)) S().remembered.Add(visual);
}

// ---- the frame ----

void VisualBuildingManager::UpdateAll(uint32_t now) {
  State& s = S();
  if (!s.pool) return;
  Z_List<VisualBuilding>::Node* node = s.active.Head();
  while (node) {
    // Read before the update, because RemoveVisual takes the current node out of this list.
    Z_List<VisualBuilding>::Node* next = node->next;
    VisualBuilding* v = node->value;
    // The visible marks must still be set here; false means the visual asks to go back to the
    // pool.
    if (!v->UpdateFrame(now, s.visibleThisFrame.Test(SlotOfVisual(*v)), s.showTerritory != 0)) RemoveVisual(v);
    node = next;
  }
}

namespace {

// The eye position for the sort key below; BuildDrawLists sets it before it calls SortOpaque.
Z_Vector g_eye;

void SortOpaque() {
  State& s = S();
  // Squared distance gives the same order as distance without the square root.
  building_view::SortNearestFirst(s.opaque, s.opaqueCount,
                                  [](const VisualBuilding* v) { return DistanceSquared(v->position, g_eye); });
}

}  // namespace

// Rebuilds all three lists from this frame's marks. Only the opaque list is sorted.
void VisualBuildingManager::BuildDrawLists() {
  State& s = S();
  s.opaqueCount = 0;
  s.translucent.RemoveAll();
  s.flash.RemoveAll();
  if (!s.pool) return;
  // With no camera service the eye stays at the origin, and the sort runs from there.
  g_eye = Z_Vector{};
  if (View().cameraEye) View().cameraEye(g_eye);
  ForEachMarked([&](VisualBuilding& v) {
    if (!Live(&v)) return;
    // A flashing visual goes into two lists: the translucent pass draws it first and the flash
    // pass draws it again on top.
    if (v.IsFlashing()) {
      s.flash.Add(&v);
      s.translucent.Add(&v);
    } else if (v.NeedsTranslucent()) {
      s.translucent.Add(&v);
    } else if (s.opaqueCount < kPoolSize) {
      s.opaque[s.opaqueCount++] = &v;
    }
  });
  SortOpaque();
}

void VisualBuildingManager::DrawOpaque() {
  State& s = S();
  // The count restarts here and the later passes add to it, so this pass has to run first.
  s.drawn = 0;
  for (uint32_t i = 0; i < s.opaqueCount; ++i) {
    VisualBuilding* v = s.opaque[i];
    if (!Live(v)) continue;
    v->Draw(VisualBuilding::kOpaque);
    // Live visuals that are not shown are still passed to Draw but do not count as drawn.
    s.drawn += v->IsShown() ? 1 : 0;
  }
  s.opaqueCount = 0;
}

void VisualBuildingManager::DrawTranslucent() {
  State& s = S();
  // Keeps what EnableAlphaBlend returned so that it can be put back after the loop. The
  // initialisation test comes first, so an uninitialised rasterizer is never touched.
  const bool blend = Z_Rasterizer::IsInitialized() && Z_Rasterizer::EnableAlphaBlend(true);
  Z_List<VisualBuilding>::Node* node = nullptr;
  for (VisualBuilding* v = s.translucent.FirstNode(node); v; v = s.translucent.NextNode(node)) {
    if (!Live(v)) continue;
    v->Draw(VisualBuilding::kTranslucent);
    s.drawn += v->IsShown() ? 1 : 0;
  }
  if (Z_Rasterizer::IsInitialized()) Z_Rasterizer::EnableAlphaBlend(blend);
  s.translucent.RemoveAll();
}

void VisualBuildingManager::DrawFlash() {
  State& s = S();
  const building_view::FlashPassStates states;
  Z_List<VisualBuilding>::Node* node = nullptr;
  for (VisualBuilding* v = s.flash.FirstNode(node); v; v = s.flash.NextNode(node)) {
    if (!Live(v)) continue;
    v->Draw(VisualBuilding::kFlash);
    // Counted a second time, since the translucent pass already counted this visual.
    s.drawn += v->IsShown() ? 1 : 0;
  }
  states.Restore();
  s.flash.RemoveAll();
}

// Draws a bar for marked, seen buildings with a highlight above practically zero; the highlight is
// also passed on to the bar.
void VisualBuildingManager::DrawHealthBars() {
  if (!View().screenRect) return;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  ForEachMarked([&](VisualBuilding& v) {
    if (!Live(&v)) return;
    Building* b = v.GetBuilding();
    if (!b || b->IsDestroyed() || b->GetHighlight() < 1e-8f) return;
    const bool seen = Services().seenByLocalPlayer ? Services().seenByLocalPlayer(*b) : true;
    if (!seen) return;
    Z_AxisBox bounds;
    b->GetCullBounds(bounds);
    float left, top, right, bottom;
    // A building whose bounds give no screen rectangle gets no bar.
    if (!View().screenRect(bounds.centre, bounds.halfExtents, left, top, right, bottom)) return;
    float progress = 0.0f;
    // Ownership is tested first, so production progress is asked for and shown only for the local
    // player's buildings.
    if (b->GetOwner() == local && View().productionProgress && View().productionProgress(*b, progress))
      InGameInterface::DrawBuildingBar(left, top, right, bottom, b->GetHitPointFraction(), progress, true,
                                       b->GetHighlight());
    else
      InGameInterface::DrawBuildingBar(left, top, right, bottom, b->GetHitPointFraction(), 0.0f, false,
                                       b->GetHighlight());
  });
}

// Puts four markers on the corners of a square turned with the building. With centre (10, 20), e =
// 3 and no rotation they stand at (7, 17), (13, 17), (13, 23) and (7, 23), all at the centre's
// height.
void VisualBuildingManager::MarkerPlacements(const Z_Vector& centre, const Z_Quaternion& rotation, float e,
                                             Z_Vector positions[4], Z_Quaternion rotations[4]) {
  static const float kOffsets[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  constexpr float kQuarter = 1.57079632679f;
  const Z_Vector up{0.0f, 0.0f, 1.0f, 0.0f};
  Z_Quaternion turn = rotation;
  // Starts an eighth of a turn back and adds a quarter turn per corner, giving -45, 45, 135 and
  // 225 degrees relative to the building.
  Z_Quaternion::RotateAboutWorldAxis(turn, up, -kQuarter * 0.5f);
  for (int i = 0; i < 4; ++i) {
    Z_Vector offset{kOffsets[i][0] * e, kOffsets[i][1] * e, 0.0f, 0.0f};
    Z_Quaternion::RotateVector(rotation, offset);
    positions[i] = Z_Vector{centre.x + offset.x, centre.y + offset.y, centre.z, 1.0f};
    rotations[i] = turn;
    Z_Quaternion::RotateAboutWorldAxis(turn, up, kQuarter);
  }
}

// Fills out without gaps and returns how many entries are valid. This can be fewer than the rally
// points, since points whose unit no longer resolves are skipped.
uint32_t VisualBuildingManager::GatherFlagPoints(const Building& building, Z_Vector out[4]) {
  // Ties the rally point limit to the size of out; raising one without the other stops the build.
  static_assert(Building::kMaxRallyPoints == 4);
  uint32_t count = 0;
  for (int32_t i = 0; i < building.GetRallyPointCount() && i < Building::kMaxRallyPoints; ++i) {
    const Building::RallyPoint* r = building.GetRallyPoint(i);
    if (!r) continue;
    if (r->target == object_handle::kNone) {
      out[count++] = r->position;
      continue;
    }
    // The flag stands above the unit it follows.
    const Unit* u = GetUnitByHandle(r->target);
    if (!u) continue;
    out[count] = u->position;
    // A unit at height 5 with a centreHeight of 1.5 puts the flag at 8.
    out[count++].z += 2.0f * u->centreHeight;
  }
  return count;
}

// Draws the gather flags and the four corner markers. One shared model instance is moved and
// rendered again for each place, so every Render needs its own Update just before it.
void VisualBuildingManager::DrawSelectionMarkers(uint32_t now) {
  State& s = S();
  if (!s.pool) return;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  ForEachMarked([&](VisualBuilding& v) {
    if (!Live(&v)) return;
    Building* b = v.GetBuilding();
    if (!b || !(b->IsSelected() || b->IsHovered())) return;
    const bool seen = Services().seenByLocalPlayer ? Services().seenByLocalPlayer(*b) : true;
    // A selected building keeps its markers out of sight; a merely hovered one must be seen.
    if (!b->IsSelected() && !seen) return;
    const BuildingTypeRecord* r = b->GetTypeRecord();
    const int32_t side = r ? r->side : 0;
    // The gather points of a selected building of the local player.
    if (b->IsSelected() && b->GetOwner() == local && (side == 1 || side == 2) && s.gatherLoaded[side]) {
      Z_Vector at[Building::kMaxRallyPoints];
      const uint32_t count = GatherFlagPoints(*b, at);
      for (uint32_t i = 0; i < count; ++i) {
        s.gather[side].Update(now, Z_Matrix(at[i], Z_Quaternion()));
        s.gather[side].Render(0);
      }
    }
    if (side != 1 && side != 2) return;
    // Selection wins when a building is both selected and hovered.
    const int k = b->IsSelected() ? 1 : 0;
    if (!s.markersLoaded[side - 1][k]) return;
    Z_ModelInstance& marker = s.markers[side - 1][k];
    const Player* owner = PlayerManager::GetPlayer(b->GetOwner());
    // Set anew for each building, since the shared marker still carries the tint of the one drawn
    // before. Without an owner it turns white.
    marker.SetTintColor(Z_Color(owner ? owner->colour : 0xFFFFFFFFu), true);
    Z_OrientedBox footprint;
    b->GetFootprintBox(footprint);
    // The larger half extent makes the square enclose the longer side: a footprint of 4 by 2 gives
    // e = 4.
    const float e = std::fmax(footprint.halfExtents.x, footprint.halfExtents.y);
    Z_Vector positions[4];
    Z_Quaternion rotations[4];
    MarkerPlacements(b->position, b->rotation, e, positions, rotations);
    for (int i = 0; i < 4; ++i) {
      // Each corner follows the terrain below it; without a height service it keeps the building's
      // height.
      if (Services().terrainHeight) positions[i].z = Services().terrainHeight(positions[i].x, positions[i].y);
      marker.Update(now, Z_Matrix(positions[i], rotations[i]));
      marker.Render(0);
    }
  });
}

// Ends the frame's visibility. The marks are copied before they are cleared, and whatever still
// walks the marked visuals must run earlier.
void VisualBuildingManager::ClearVisibleMarks() {
  State& s = S();
  if (!s.pool) return;
  s.visibleLastFrame.CopyBits(s.visibleThisFrame);
  s.visibleThisFrame.ClearAll();
}

// Sets the same bit as the culler's callback, for a visual that must count as visible without it.
void VisualBuildingManager::MarkVisible(const VisualBuilding& visual) {
  if (S().pool) S().visibleThisFrame.Set(SlotOfVisual(visual), true);
}

bool VisualBuildingManager::IsMarkedVisible(const VisualBuilding& visual) {
  return S().pool && S().visibleThisFrame.Test(SlotOfVisual(visual));
}

// ---- read-outs ----

uint32_t VisualBuildingManager::ActiveCount() { return S().active.Count(); }
// Meaningful between BuildDrawLists and DrawOpaque, which sets it back to 0.
uint32_t VisualBuildingManager::OpaqueCount() { return S().opaqueCount; }
VisualBuilding* VisualBuildingManager::OpaqueAt(uint32_t i) { return i < S().opaqueCount ? S().opaque[i] : nullptr; }
uint32_t VisualBuildingManager::TranslucentCount() { return S().translucent.Count(); }
uint32_t VisualBuildingManager::FlashCount() { return S().flash.Count(); }
// Counts draws across the three passes, not distinct buildings: a shown flashing visual adds two.
uint32_t VisualBuildingManager::DrawnCount() { return S().drawn; }

Z_ModelInstance* VisualBuildingManager::GatherModel(int32_t side) {
  // The range test comes before the array access, so any side other than 1 or 2 gives null, as
  // does a model that is not loaded.
  return side >= 1 && side <= 2 && S().gatherLoaded[side] ? &S().gather[side] : nullptr;
}

Z_ModelInstance* VisualBuildingManager::MarkerModel(int32_t side, bool selected) {
  if (side < 1 || side > 2) return nullptr;
  const int k = selected ? 1 : 0;
  return S().markersLoaded[side - 1][k] ? &S().markers[side - 1][k] : nullptr;
}
