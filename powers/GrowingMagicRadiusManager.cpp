/*
 * Keeps a fixed array of bands and moves pointers to them between a free list and an active list.
 * Create and TakeBandAtIndex take a band from the free list, Update advances the active ones, and
 * Release resets a band and puts it back. All of this works on one shared state, which Init must
 * set up first; before that the calls that need the array return null, false or do nothing. A
 * band's index is its place in the array, and its active flag must agree with the list it is on.
 */
#include "powers/GrowingMagicRadiusManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/Z_Vector.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusWorld.h"
#include "units/UnitServices.h"
#include "foundation/Fnv1a.h"

namespace {

// Both lists hold plain pointers into the array, which alone owns the bands. The flags answer "in
// use?" by index without a walk through a list, so each move between the lists must also change
// the flag.
struct RadiusManagerState {
  std::unique_ptr<GrowingMagicRadius[]> bands;
  uint8_t active[GrowingMagicRadiusManager::kBandCount] = {};
  Z_List<GrowingMagicRadius> freeList;
  Z_List<GrowingMagicRadius> activeList;
};

RadiusManagerState g_bands;

int ByIndex(const GrowingMagicRadius* a, const GrowingMagicRadius* b) {
  return a->index < b->index ? -1 : (a->index > b->index ? 1 : 0);
}

bool IsFiniteValue(float v) { return std::isfinite(v); }

void TraceBand(const char* what, const GrowingMagicRadius& band) {
  const GrowingMagicRadiusWorld& world = GrowingMagicRadiusWorld::Current();
  if (!world.trace) return;
  char text[192];
  std::snprintf(text, sizeof text, "%s %d kind %d player %d radii %g %g to %g %g duration %u at %g %g", what,
                band.index, band.kind, band.player, double(band.startInner), double(band.startOuter),
                double(band.endInner), double(band.endOuter), band.duration, double(band.centre.x),
                double(band.centre.y));
  world.trace("magic band", text);
}

// The index is checked against the array bounds first, then the address, so a copy of a band that
// carries a valid index is still refused.
bool IsPoolBand(const GrowingMagicRadius* band) {
  if (!band || !g_bands.bands) return false;
  const int32_t i = band->index;
  return i >= 0 && i < GrowingMagicRadiusManager::kBandCount && &g_bands.bands[i] == band;
}

void MixBand(uint64_t& h, uint64_t v) { Fnv1aMix64(h, v); }

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

void GrowingMagicRadiusManager::Init() {
  // A repeated call keeps the array, so pointers to bands stay valid.
  if (g_bands.bands) {
    Clear();
    return;
  }
  g_bands.bands.reset(new GrowingMagicRadius[kBandCount]);
  g_bands.freeList.Init(kBandCount, kBandCount);
  g_bands.activeList.Init(kBandCount, kBandCount);
  g_bands.freeList.SetCompare(&ByIndex);
  for (int32_t i = 0; i < kBandCount; ++i) {
    GrowingMagicRadius& band = g_bands.bands[i];
    band.index = i;
    band.Reset();
    g_bands.active[i] = 0;
    g_bands.freeList.Add(&band);
  }
}

// Release takes the head off the list each time, which ends the loop. That relies on the flag of
// every listed band being set, since Release returns early for a band whose flag is 0.
void GrowingMagicRadiusManager::Clear() {
  if (!g_bands.bands) return;
  while (!g_bands.activeList.IsEmpty()) Release(g_bands.activeList.Head()->value);
  g_bands.freeList.Sort(true);
}

void GrowingMagicRadiusManager::Shutdown() {
  // The lists point into the array, so they are dealt with before it is freed.
  g_bands.activeList.FreeAll();
  g_bands.freeList.FreeAll();
  g_bands.bands.reset();
  std::memset(g_bands.active, 0, sizeof g_bands.active);
}

bool GrowingMagicRadiusManager::IsInitialised() { return g_bands.bands != nullptr; }

GrowingMagicRadius* GrowingMagicRadiusManager::Create(int32_t kind, int32_t player, const Z_Vector& centre,
                                                      float startInner, float startOuter, float endInner,
                                                      float endOuter, uint32_t durationMs) {
  if (!g_bands.bands) return nullptr;
  // Scripts and catapults pass these on: the kind picks the action, the
  // player indexes relations and statistics, and the radii and the centre
  // end up in the indexes' integer rectangles.
  if (kind < GrowingMagicRadius::kKill || kind > GrowingMagicRadius::kDamageFraction) return nullptr;
  if (player < 0 || player >= kPlayerCount) return nullptr;
  if (!IsFiniteValue(centre.x) || !IsFiniteValue(centre.y) || !IsFiniteValue(centre.z)) return nullptr;
  if (!IsFiniteValue(startInner) || !IsFiniteValue(startOuter) || !IsFiniteValue(endInner) ||
      !IsFiniteValue(endOuter))
    return nullptr;
  // Taken only after all the checks, so a refused call leaves the free list as it was.
  GrowingMagicRadius* band = g_bands.freeList.RemoveHead();
  if (!band) return nullptr;
  band->Reset();
  band->kind = kind;
  band->player = player;
  band->centre = centre;
  // The caller's w was not checked above and is replaced here.
  band->centre.w = 1.0f;
  // The current radii begin at the start radii, so StateHash has proper values even before the
  // first Update.
  band->startInner = band->currentInner = startInner;
  band->startOuter = band->currentOuter = startOuter;
  band->endInner = endInner;
  band->endOuter = endOuter;
  band->duration = durationMs;
  band->startTime = UnitServices::Now();
  band->SetAllTypes();
  g_bands.activeList.Add(band);
  g_bands.active[band->index] = 1;
  TraceBand("created", *band);
  return band;
}

void GrowingMagicRadiusManager::Release(GrowingMagicRadius* band) {
  // A second release of the same band stops here; otherwise it would stand on the free list twice
  // and could be handed out to two callers.
  if (!IsPoolBand(band) || !g_bands.active[band->index]) return;
  // Traced before the reset, while the band still has its values.
  TraceBand("released", *band);
  // Reset has to leave the index alone: the flag is looked up with it just below, and Init numbers
  // a band before resetting it.
  band->Reset();
  g_bands.activeList.RemoveValue(band);
  g_bands.active[band->index] = 0;
  g_bands.freeList.Add(band);
}

void GrowingMagicRadiusManager::Update(uint32_t now) {
  if (!g_bands.bands) return;
  auto* node = g_bands.activeList.Head();
  while (node) {
    // The band may be released below: its successor is taken first.
    auto* next = node->next;
    GrowingMagicRadius* band = node->value;
    band->Update(now);
    // The check follows the update, so a band whose time has run out still gets a last update at
    // this tick.
    if (band->RemainingTime(now) == 0) Release(band);
    node = next;
  }
}

// There is no reset here, because Init and Release have already reset a band before it joins the
// free list. The caller fills in the values.
GrowingMagicRadius* GrowingMagicRadiusManager::TakeBandAtIndex(int32_t index) {
  if (!g_bands.bands || index < 0 || index >= kBandCount || g_bands.active[index]) return nullptr;
  GrowingMagicRadius* band = &g_bands.bands[index];
  g_bands.freeList.RemoveValue(band);
  g_bands.activeList.Add(band);
  g_bands.active[index] = 1;
  return band;
}

GrowingMagicRadius* GrowingMagicRadiusManager::GetBand(int32_t index) {
  return g_bands.bands && index >= 0 && index < kBandCount ? &g_bands.bands[index] : nullptr;
}

bool GrowingMagicRadiusManager::IsActive(int32_t index) {
  return g_bands.bands && index >= 0 && index < kBandCount && g_bands.active[index];
}

uint32_t GrowingMagicRadiusManager::ActiveCount() { return g_bands.activeList.Count(); }
const Z_List<GrowingMagicRadius>& GrowingMagicRadiusManager::ActiveList() { return g_bands.activeList; }

// The right count, no duplicates and no active band together prove that the order is exactly the
// free set. With 3 bands active, 97 different inactive indices below 100 can only be the 97 free
// ones.
bool GrowingMagicRadiusManager::OrderFree(const uint32_t* order, uint32_t count) {
  if (!g_bands.bands || count != g_bands.freeList.Count()) return false;
  bool seen[kBandCount] = {};
  for (uint32_t k = 0; k < count; ++k) {
    if (order[k] >= uint32_t(kBandCount) || seen[order[k]] || g_bands.active[order[k]]) return false;
    seen[order[k]] = true;
  }
  // Reached only when the whole order has passed, so a refused order changes nothing.
  g_bands.freeList.RemoveAll();
  for (uint32_t k = 0; k < count; ++k) g_bands.freeList.Add(&g_bands.bands[order[k]]);
  return true;
}
const Z_List<GrowingMagicRadius>& GrowingMagicRadiusManager::FreeList() { return g_bands.freeList; }

uint64_t GrowingMagicRadiusManager::StateHash() {
  uint64_t h = 1469598103934665603ull;
  for (auto* n = g_bands.activeList.Head(); n; n = n->next) {
    const GrowingMagicRadius& band = *n->value;
    // Two 32-bit values share one word: index 3 and kind 1 give 0x0000000300000001. The cast to
    // uint32_t keeps a negative value from spreading its sign into the upper half.
    MixBand(h, (uint64_t(uint32_t(band.index)) << 32) | uint32_t(band.kind));
    MixBand(h, uint32_t(band.player));
    MixBand(h, (uint64_t(FloatBits(band.currentInner)) << 32) | FloatBits(band.currentOuter));
    MixBand(h, (uint64_t(band.affectedUnits.Count()) << 32) | band.affectedBuildings.Count());
    MixBand(h, band.affectedObjects.Count());
  }
  return h;
}
