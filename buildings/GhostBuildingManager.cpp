/*
 * Keeps a fixed pool of ghosts, each slot in either the active or the free list, and runs them
 * through the tick and the frame. CreateGhost moves a slot from free to active; Update steps each
 * active ghost, telling it whether a unit still holds its order, and hands finished ones to
 * RemoveGhost. For drawing, visible marks are kept by slot, BuildDrawLists turns them into sorted
 * lists, and DrawNormal followed by DrawFlash uses those lists up. The state is one function-local
 * static, so Init must have made the pool before ghosts can be created.
 */
#include "buildings/GhostBuildingManager.h"

#include <cmath>
#include <memory>
#include <new>

#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewPools.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/GhostBuilding.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ModelRecords.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"

namespace {

using namespace object_handle;

constexpr int32_t kConstructOrder = 12;
constexpr int32_t kWarpostOrder = 15;
constexpr int32_t kWarpostType = 1;
// Largest difference at which two coordinates count as the same. Neighbouring floats of magnitude
// 0.125 and above lie further apart than this, so there the test amounts to exact equality: a
// ghost must be looked up with the very coordinates it was made with.
constexpr float kSame = 1e-8f;

BuildingServices& Services() { return BuildingServices::Installed(); }
BuildingViewServices& View() { return BuildingViewServices::Installed(); }

// The draw arrays hold as many entries as the pool has slots and a slot enters each at most once
// per build, so BuildDrawLists appends without a bounds check.
struct State {
  std::unique_ptr<GhostBuilding[]> pool;
  Z_List<GhostBuilding> active;
  Z_List<GhostBuilding> free;
  GhostBuilding* normal[GhostBuildingManager::kPoolSize] = {};
  uint32_t normalCount = 0;
  GhostBuilding* flash[GhostBuildingManager::kPoolSize] = {};
  uint32_t flashCount = 0;
  Z_BitArray visible;
  uint32_t drawn = 0;
  uint8_t initialised = 0;
};

State& S() {
  static State state;
  return state;
}

// True for a ghost whose handle is active; the removal and draw paths use it to pass over null
// pointers and slots already returned.
bool Live(const GhostBuilding* g) { return g && !IsInactive(g->GetHandle()); }

uint32_t Now() { return Services().now ? Services().now() : 0; }

bool Near(float a, float b) { return std::fabs(a - b) <= kSame; }

// Rebuilds the lists only. The ghosts themselves are not cleared here, so LevelReset clears the
// ones in use first.
void FillFree() {
  State& s = S();
  s.active.RemoveAll();
  s.free.RemoveAll();
  s.normalCount = s.flashCount = 0;
  building_view::RefillFree(s.pool.get(), GhostBuildingManager::kPoolSize, kGhostBuilding, s.free);
}

// The order's position is the translation row of its data matrix. Height is left out, so an order
// at (10, 20) matches a ghost at (10, 20) whatever the two z values are.
bool OrderAt(const UnitOrder& order, const Z_Vector& at) {
  Z_Matrix m;
  order.GetDataMatrix(m);
  return Near(m.m[3][0], at.x) && Near(m.m[3][1], at.y);
}

// The sort takes a plain function of one ghost, so the eye position reaches it through this
// variable. BuildDrawLists sets it before it sorts.
Z_Vector g_eye;

// Distance on the ground plane, height ignored, and left squared because only the order matters:
// offsets of 3 and 4 give 25.
float GroundDistanceSquared(const GhostBuilding* g) {
  const float dx = g->position.x - g_eye.x, dy = g->position.y - g_eye.y;
  return dx * dx + dy * dy;
}

}  // namespace

// Starts with Shutdown, so a second call drops the earlier pool and its ghosts. False when the
// pool can't be allocated; the manager then stays uninitialised.
bool GhostBuildingManager::Init() {
  Shutdown();
  State& s = S();
  s.pool.reset(new (std::nothrow) GhostBuilding[kPoolSize]);
  if (!s.pool) return false;
  s.active.Init(kPoolSize, 0);
  s.free.Init(kPoolSize, 0);
  FillFree();
  s.visible.Allocate(kPoolSize);
  // The callback marks the slot with the given index visible. The bit array is allocated before
  // this registration because the callback writes to it.
  RegisterHandlePoolArray(kGhostBuilding, s.pool.get(), kPoolSize,
                          [](void*, uint32_t i) { S().visible.Set(i, true); });
  s.initialised = 1;
  return true;
}

// Ghosts in use are cleared and the handle pool is unregistered while the array still exists; the
// array is freed only after the lists that point into it are emptied.
void GhostBuildingManager::Shutdown() {
  State& s = S();
  if (s.pool) {
    for (uint32_t i = 0; i < kPoolSize; ++i)
      if (!IsInactive(s.pool[i].GetHandle())) s.pool[i].Clear();
    UnregisterHandlePool(kGhostBuilding);
  }
  s.active.RemoveAll();
  s.free.RemoveAll();
  s.normalCount = s.flashCount = 0;
  s.visible.Release();
  s.pool.reset();
  s.initialised = 0;
}

bool GhostBuildingManager::IsInitialised() { return S().initialised != 0; }

void GhostBuildingManager::LevelReset() {
  State& s = S();
  if (!s.pool) return;
  for (uint32_t i = 0; i < kPoolSize; ++i)
    if (!IsInactive(s.pool[i].GetHandle())) s.pool[i].Clear();
  FillFree();
  s.visible.ClearAll();
}

// Takes the head of the free list. A ghost enters the active list only once its Init has
// succeeded.
GhostBuilding* GhostBuildingManager::CreateGhost(int32_t type, int32_t player, const Z_Vector& at,
                                                 const Z_Quaternion& rotation, bool site) {
  State& s = S();
  if (!s.pool) return nullptr;
  GhostBuilding* g = s.free.RemoveHead();
  if (!g) return nullptr;
  if (!g->Init(type, player, at, rotation, site, Now())) {
    // Back to the front, not the end: a failed attempt leaves the free order as it was, and the
    // next ghost gets the same slot.
    s.free.PushFront(g);
    return nullptr;
  }
  s.active.Add(g);
  return g;
}

// The Live test makes a second removal of the same ghost do nothing; without it the slot would
// enter the free list twice and be given out for two ghosts.
void GhostBuildingManager::RemoveGhost(GhostBuilding* ghost) {
  State& s = S();
  if (!s.pool || !Live(ghost)) return;
  s.active.RemoveValue(ghost);
  ghost->Clear();
  s.free.Add(ghost);
}

// Fading ghosts stay in the active list until Update finds them finished, so the walk needs no
// saved next node. Unlike the site lookups, this one compares z too.
void GhostBuildingManager::FadeGhostsAt(const Z_Vector& at, int32_t type, int32_t player) {
  State& s = S();
  const uint32_t now = Now();
  for (auto* n = s.active.Head(); n; n = n->next) {
    GhostBuilding* g = n->value;
    if (g->GetType() != type || g->GetPlayer() != player) continue;
    if (!Near(g->position.x, at.x) || !Near(g->position.y, at.y) || !Near(g->position.z, at.z)) continue;
    g->StartFading(now);
  }
}

GhostBuilding* GhostBuildingManager::FindSiteGhostAt(const SceneObject& site) {
  for (auto* n = S().active.Head(); n; n = n->next) {
    GhostBuilding* g = n->value;
    if (g->IsSiteGhost() && Near(g->position.x, site.position.x) && Near(g->position.y, site.position.y)) return g;
  }
  return nullptr;
}

void GhostBuildingManager::RemoveSiteGhostsAt(const SceneObject& site) {
  State& s = S();
  for (auto* n = s.active.Head(); n;) {
    // The next node is read first because RemoveGhost takes the current one out of the list.
    auto* next = n->next;
    GhostBuilding* g = n->value;
    if (g->IsSiteGhost() && Near(g->position.x, site.position.x) && Near(g->position.y, site.position.y))
      RemoveGhost(g);
    n = next;
  }
}

void GhostBuildingManager::RemoveSiteGhosts() {
  State& s = S();
  for (auto* n = s.active.Head(); n;) {
    auto* next = n->next;
    if (n->value->IsSiteGhost()) RemoveGhost(n->value);
    n = next;
  }
}

// Tests the boxes of attachment point set 1, moved into the world by the ghost's position and
// rotation. The answer is the first ghost hit in active-list order, not the one nearest to the
// origin.
GhostBuilding* GhostBuildingManager::PickGhost(const Z_Vector& origin, const Z_Vector& direction) {
  for (auto* n = S().active.Head(); n; n = n->next) {
    GhostBuilding* g = n->value;
    if (!g->HasModel()) continue;
    const std::vector<Z_AttachmentPoint>* boxes = g->Model().GetAttachmentPointSet(1);
    if (!boxes) continue;
    const Z_Matrix world(g->position, g->rotation);
    for (uint32_t i = 0; i < boxes->size(); ++i) {
      Z_OrientedBox box;
      if (!g->Model().GetAttachmentPoint(1, i, box, true, false)) continue;
      box.Transform(world);
      if (box.IntersectsRay(origin, direction, false)) return g;
    }
  }
  return nullptr;
}

uint32_t GhostBuildingManager::ActiveSlotOrder(uint32_t* out, uint32_t capacity) {
  State& s = S();
  return building_view::ListSlots(s.pool.get(), kPoolSize, s.active, false, out, capacity);
}

uint32_t GhostBuildingManager::FreeSlotOrder(uint32_t* out, uint32_t capacity) {
  State& s = S();
  return building_view::ListSlots(s.pool.get(), kPoolSize, s.free, true, out, capacity);
}

uint32_t GhostBuildingManager::SlotHandleWord(uint32_t slot) {
  return building_view::SlotHandle(S().pool.get(), kPoolSize, kGhostBuilding, slot);
}

bool GhostBuildingManager::RestoreSlotOrders(const uint32_t* active, uint32_t activeCount, const uint32_t* free,
                                const uint32_t* words, uint32_t freeCount) {
  State& s = S();
  return building_view::RestoreOrders(s.pool.get(), kPoolSize, kGhostBuilding, s.active, s.free, active, activeCount, free,
                                      words, freeCount);
}

GhostBuilding* GhostBuildingManager::TakeGhost(uint32_t index) {
  State& s = S();
  return building_view::TakeFreeSlot(s.pool.get(), kPoolSize, s.free, s.active, index);
}

GhostBuilding* GhostBuildingManager::Get(ObjectHandle ghost) {
  if (!S().pool || ghost == kNone) return nullptr;
  return GetGhostBuildingByHandle(ghost);
}

GhostBuilding* GhostBuildingManager::Slot(uint32_t index) {
  return S().pool && index < kPoolSize ? &S().pool[index] : nullptr;
}

// The first matching order ends the search. Dying units and units that cannot build are passed
// over, so a ghost whose last builder dies counts as no longer ordered.
bool GhostBuildingManager::IsOrderedAt(int32_t player, int32_t type, const Z_Vector& at) {
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u; u = UnitManager::GetNextPlayerUnit(player, cursor)) {
    if (u->IsDying() || !u->CanConstructBuildings()) continue;
    UnitOrderController::OrderNode* it = nullptr;
    for (UnitOrder* o = u->orderController.FindFirstOrderOfType(kConstructOrder, it); o;
         o = u->orderController.FindNextOrderOfType(kConstructOrder, it))
      if (int32_t(o->GetDataBuildingType()) == type && OrderAt(*o, at)) return true;
    // Orders of the second kind are compared by position alone, as they count for this one
    // building type only.
    if (type != kWarpostType) continue;
    it = nullptr;
    for (UnitOrder* o = u->orderController.FindFirstOrderOfType(kWarpostOrder, it); o;
         o = u->orderController.FindNextOrderOfType(kWarpostOrder, it))
      if (OrderAt(*o, at)) return true;
  }
  return false;
}

// ---- tick and frame ----

void GhostBuildingManager::Update(uint32_t now) {
  State& s = S();
  if (!s.pool) return;
  for (auto* n = s.active.Head(); n;) {
    auto* next = n->next;
    GhostBuilding* g = n->value;
    const bool pending = g->GetState() == GhostBuilding::kOrdered || g->GetState() == GhostBuilding::kWaiting;
    // IsOrderedAt walks the player's units and their orders, so it is asked only for ghosts whose
    // state depends on the answer. Site ghosts have no order behind them and get false.
    const bool ordered = pending && !g->IsSiteGhost() && IsOrderedAt(g->GetPlayer(), g->GetType(), g->position);
    g->Step(now, ordered);
    if (g->GetState() == GhostBuilding::kFinished) RemoveGhost(g);
    n = next;
  }
}

void GhostBuildingManager::FrameUpdate(uint32_t now) {
  State& s = S();
  if (!s.pool) return;
  for (auto* n = s.active.Head(); n; n = n->next) n->value->FrameUpdate(now, IsMarkedVisible(*n->value));
}

// Walks the slots rather than the active list because the marks are kept by slot. A flashing ghost
// enters both lists and is drawn in both passes.
void GhostBuildingManager::BuildDrawLists() {
  State& s = S();
  s.normalCount = s.flashCount = 0;
  if (!s.pool) return;
  g_eye = Z_Vector{};
  if (View().cameraEye) View().cameraEye(g_eye);
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    if (!s.visible.Test(i)) continue;
    GhostBuilding* g = &s.pool[i];
    if (!Live(g)) continue;
    s.normal[s.normalCount++] = g;
    if (g->IsFlashing()) s.flash[s.flashCount++] = g;
  }
  building_view::SortNearestFirst(s.normal, s.normalCount, GroundDistanceSquared);
  building_view::SortNearestFirst(s.flash, s.flashCount, GroundDistanceSquared);
}

// Restarts the drawn count, which DrawFlash then adds to, so this pass comes first. A ghost drawn
// in both passes counts twice.
void GhostBuildingManager::DrawNormal(uint32_t now) {
  State& s = S();
  s.drawn = 0;
  const bool ready = Z_Rasterizer::IsInitialized();
  // The call returns the earlier blend setting, which is put back after the loop.
  const bool blend = ready && Z_Rasterizer::EnableAlphaBlend(true);
  // A ghost removed after the lists were made is skipped.
  for (uint32_t i = 0; i < s.normalCount; ++i)
    if (Live(s.normal[i])) {
      s.normal[i]->Draw(false, now);
      ++s.drawn;
    }
  if (ready) Z_Rasterizer::EnableAlphaBlend(blend);
  // The list is used up: another call draws nothing until BuildDrawLists runs again.
  s.normalCount = 0;
}

void GhostBuildingManager::DrawFlash(uint32_t now) {
  State& s = S();
  // Constructed before the first flash draw and restored after the last, so the pass leaves its
  // render states as it found them.
  const building_view::FlashPassStates states;
  for (uint32_t i = 0; i < s.flashCount; ++i)
    if (Live(s.flash[i])) {
      s.flash[i]->Draw(true, now);
      ++s.drawn;
    }
  states.Restore();
  s.flashCount = 0;
}

void GhostBuildingManager::MarkVisible(const GhostBuilding& ghost) {
  if (S().pool) S().visible.Set(object_handle::SlotOf(ghost.GetHandle()), true);
}

bool GhostBuildingManager::IsMarkedVisible(const GhostBuilding& ghost) {
  return S().pool && S().visible.Test(object_handle::SlotOf(ghost.GetHandle()));
}

void GhostBuildingManager::ClearVisibleMarks() {
  if (S().pool) S().visible.ClearAll();
}

uint32_t GhostBuildingManager::ActiveCount() { return S().active.Count(); }
uint32_t GhostBuildingManager::NormalCount() { return S().normalCount; }
uint32_t GhostBuildingManager::FlashCount() { return S().flashCount; }
GhostBuilding* GhostBuildingManager::NormalAt(uint32_t i) { return i < S().normalCount ? S().normal[i] : nullptr; }
uint32_t GhostBuildingManager::DrawnCount() { return S().drawn; }
