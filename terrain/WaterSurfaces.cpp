/*
 * Keeps a fixed set of water surfaces and moves each between a free and an active list. Init fills
 * the free list and must run before Acquire can hand anything out; Acquire and Release then pass
 * surfaces from one list to the other. Updates, hit tests and ripple clearing walk only the active
 * list, while the callbacks and archives are plain shared settings read through static accessors.
 */
#include "terrain/WaterSurfaces.h"

#include "foundation/Z_LineSegment.h"
#include "terrain/WaterSurface.h"

namespace {

// The array owns the surfaces for the life of the program; the lists only hold pointers into it,
// so a surface changes list without being copied.
struct Pool {
  WaterSurface surfaces[WaterSurfaces::kCapacity];
  Z_List<WaterSurface> free;
  Z_List<WaterSurface> active;
  uint32_t archives[WaterSurfaces::kArchiveCount] = {};
  WaterSurfaces::DepthCallback depth = nullptr;
  WaterSurfaces::LevelFactorCallback levelFactor = nullptr;
  bool ripplesAllowed = true;
};

Pool& P() {
  static Pool pool;
  return pool;
}

}  // namespace

bool WaterSurfaces::Init(const uint32_t archives[kArchiveCount], DepthCallback depth, LevelFactorCallback levelFactor) {
  // Surfaces still active from an earlier Init are freed first; otherwise the loop below would
  // list them as free while they were in use.
  Shutdown();
  Pool& p = P();
  p.free.Init(kCapacity, 0);
  p.active.Init(kCapacity, 0);
  for (WaterSurface& s : p.surfaces) p.free.Add(&s);
  for (uint32_t i = 0; i < kArchiveCount; ++i) p.archives[i] = archives ? archives[i] : 0;
  p.depth = depth;
  p.levelFactor = levelFactor;
  return true;
}

void WaterSurfaces::Shutdown() {
  Pool& p = P();
  for (WaterSurface* s = p.active.RemoveHead(); s; s = p.active.RemoveHead()) s->Free();
  p.active.Clear();
  p.free.Clear();
  for (uint32_t& a : p.archives) a = 0;
  p.depth = nullptr;
  p.levelFactor = nullptr;
  p.ripplesAllowed = true;
}

WaterSurfaces::Entry WaterSurfaces::Acquire() {
  Pool& p = P();
  WaterSurface* s = p.free.RemoveHead();
  if (!s) return nullptr;
  Entry e = p.active.Add(s);
  // With no active node the surface goes back to the free list, or it would be in neither list and
  // lost until the next Init.
  if (!e) p.free.PushFront(s);
  return e;
}

WaterSurface* WaterSurfaces::Get(Entry entry) { return P().active.ResolveHandle(entry); }

void WaterSurfaces::Release(Entry entry) {
  Pool& p = P();
  WaterSurface* s = p.active.ResolveHandle(entry);
  if (!s) return;
  s->Free();
  p.active.Remove(entry);
  p.free.Add(s);
}

// Culling uses the rasterizer's current frustum, so that must be set first; Draw then walks the
// patches gathered here.
void WaterSurfaces::UpdateAll() {
  Pool& p = P();
  for (Entry e = p.active.Head(); e; e = e->next) e->value->RebuildVisible();
}

bool WaterSurfaces::IntersectRay(const Z_Vector& origin, const Z_Vector& direction, Z_Vector& outPoint,
                                 Z_Vector* outNormal) {
  // Stops at the first surface hit, so of two surfaces on the ray the earlier in the list wins,
  // even if the other is nearer.
  for (Entry e = P().active.Head(); e; e = e->next)
    if (e->value->IntersectRay(origin, direction, outPoint, outNormal)) return true;
  return false;
}

bool WaterSurfaces::IntersectSegment(const Z_LineSegment& segment, Z_Vector& outPoint, Z_Vector* outNormal) {
  for (Entry e = P().active.Head(); e; e = e->next)
    if (e->value->IntersectSegment(segment, outPoint, outNormal)) return true;
  return false;
}

bool WaterSurfaces::IntersectSphere(const Z_Vector& centre, float radius, Z_Vector& outPoint, Z_Vector* outNormal) {
  for (Entry e = P().active.Head(); e; e = e->next)
    if (e->value->IntersectSphere(centre, radius, outPoint, outNormal)) return true;
  return false;
}

void WaterSurfaces::SetRipplesAllowed(bool allowed) {
  Pool& p = P();
  if (p.ripplesAllowed == allowed) return;
  p.ripplesAllowed = allowed;
  for (Entry e = p.active.Head(); e; e = e->next) e->value->Ripples().Clear();
}

bool WaterSurfaces::RipplesAllowed() { return P().ripplesAllowed; }

float WaterSurfaces::DepthAt(float x, float y) {
  const DepthCallback f = P().depth;
  return f ? f(x, y) : 0.0f;
}

WaterSurfaces::DepthCallback WaterSurfaces::DepthFunction() { return P().depth; }

// Asks the callback anew on every call; with none installed the factor is 0.5.
float WaterSurfaces::LevelFactor() {
  const LevelFactorCallback f = P().levelFactor;
  return f ? f() : 0.5f;
}

// A slot of 3 or more, such as kArchiveCount itself, gives 0 instead of reading past the array.
uint32_t WaterSurfaces::Archive(ArchiveSlot slot) { return slot < kArchiveCount ? P().archives[slot] : 0; }
uint32_t WaterSurfaces::ActiveCount() { return P().active.Count(); }
uint32_t WaterSurfaces::FreeCount() { return P().free.Count(); }
