#include "pathing/ObstacleGroup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "foundation/NumberHelpers.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_Point2D.h"
#include "foundation/Z_Rect.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleFootprint.h"
#include "pathing/ObstacleIndexWalk.h"
#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SceneObject.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitSuborder.h"

namespace {

constexpr float kEdgeTolerance = 0.005f;
constexpr uint32_t kNodeBlock = 16;

// The (kind, handle) words of the signature, sized by the member count so
// that every member counts however large the group.
std::vector<uint8_t> g_pairs;

void PutWord(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
  at[2] = uint8_t(v >> 16);
  at[3] = uint8_t(v >> 24);
}

Unit* UnitOf(const ObstacleFootprint& f) { return GetUnitByHandle(ObjectHandle(f.handle)); }
Building* BuildingOf(const ObstacleFootprint& f) { return GetBuildingByHandle(ObjectHandle(f.handle)); }

int32_t OwnerOf(const ObstacleFootprint& f) {
  if (f.kind == ObstacleFootprint::kUnit) {
    const Unit* u = UnitOf(f);
    return u ? u->owner : -1;
  }
  const Building* b = BuildingOf(f);
  return b ? b->GetOwner() : -1;
}

// The member of the group that an index entry stands for, or null.
ObstacleFootprint* UnitMember(const ObstacleGroup& g, uint32_t value) {
  const Unit* u = DynamicObstacleManager::UnitAtIndexValue(value);
  return u ? g.FindMember(u->GetHandle(), ObstacleFootprint::kUnit) : nullptr;
}
ObstacleFootprint* BuildingMember(const ObstacleGroup& g, uint32_t value) {
  const Building* b = DynamicObstacleManager::BuildingAtIndexValue(value);
  return b ? g.FindMember(b->GetHandle(), ObstacleFootprint::kBuilding) : nullptr;
}

// The members as a sorted array for the open-flag pass, which looks a member up
// for every neighbour each member's rectangle meets: a binary search instead
// of a walk of the list. Used only while the list is sorted as InsertSorted
// keeps it; otherwise the pass asks the list itself.
struct MemberKey {
  uint32_t handle;
  int32_t kind;
  ObstacleFootprint* footprint;
};
std::vector<MemberKey> g_sorted;
// By unit slot: the position in g_sorted of the first unit member with that
// slot, valid while its stamp is g_sortStamp.
struct SlotMember {
  uint32_t stamp;
  uint32_t at;
};
std::vector<SlotMember> g_unitSlots;
uint32_t g_sortStamp = 0;

bool KeyLess(const MemberKey& a, const MemberKey& b) { return ObstacleFootprint::Less(a.handle, a.kind, b.handle, b.kind); }

// False when the list is out of order.
bool SortMembers(const ObstacleGroup& g) {
  g_sorted.clear();
  if (g_unitSlots.empty()) g_unitSlots.assign(object_handle::PoolLimit(object_handle::kUnit), SlotMember{0, 0});
  if (++g_sortStamp == 0) {
    for (SlotMember& e : g_unitSlots) e.stamp = 0;
    g_sortStamp = 1;
  }
  for (auto* n = g.members.Head(); n; n = n->next) {
    const MemberKey k{uint32_t(n->value->handle), n->value->kind, n->value};
    if (!g_sorted.empty() && KeyLess(k, g_sorted.back())) return false;
    const uint32_t slot = object_handle::SlotOf(k.handle);
    if (k.kind == ObstacleFootprint::kUnit && slot < g_unitSlots.size() && g_unitSlots[slot].stamp != g_sortStamp)
      g_unitSlots[slot] = SlotMember{g_sortStamp, uint32_t(g_sorted.size())};
    g_sorted.push_back(k);
  }
  return true;
}

// What FindMember answers: the first member with the handle and kind. For a
// unit, the first member with the handle's slot is that member when it holds
// the handle; with no member of the slot there is none; a member of another
// generation there leaves it to the search.
ObstacleFootprint* SortedMember(uint32_t handle, int32_t kind) {
  const uint32_t slot = object_handle::SlotOf(handle);
  if (kind == ObstacleFootprint::kUnit && slot < g_unitSlots.size()) {
    const SlotMember& e = g_unitSlots[slot];
    if (e.stamp != g_sortStamp) return nullptr;
    if (g_sorted[e.at].handle == handle) return g_sorted[e.at].footprint;
  }
  const MemberKey key{handle, kind, nullptr};
  const auto at = std::lower_bound(g_sorted.begin(), g_sorted.end(), key, KeyLess);
  return at != g_sorted.end() && at->handle == handle && at->kind == kind ? at->footprint : nullptr;
}

// Where in g_sorted the member SortedMember answers stands; -1 for none.
int32_t SortedIndex(uint32_t handle, int32_t kind) {
  const uint32_t slot = object_handle::SlotOf(handle);
  if (kind == ObstacleFootprint::kUnit && slot < g_unitSlots.size()) {
    const SlotMember& e = g_unitSlots[slot];
    if (e.stamp != g_sortStamp) return -1;
    if (g_sorted[e.at].handle == handle) return int32_t(e.at);
  }
  const MemberKey key{handle, kind, nullptr};
  const auto at = std::lower_bound(g_sorted.begin(), g_sorted.end(), key, KeyLess);
  return at != g_sorted.end() && at->handle == handle && at->kind == kind ? int32_t(at - g_sorted.begin()) : -1;
}

// The rectangles of g_sorted's members, in its order, during an open-flag pass.
std::vector<Z_Rect> g_rects;

// Closes the sides and corners of f's rectangle o that the neighbour's
// rectangle r covers.
void CloseAgainst(ObstacleFootprint& f, const Z_Rect& o, const Z_Rect& r) {
  auto inX = [&](float x) { return r.minX <= x && x <= r.maxX; };
  auto inY = [&](float y) { return r.minY <= y && y <= r.maxY; };
  const bool spansY = o.minY <= r.minY || o.maxY >= r.maxY;
  const bool spansX = o.minX <= r.minX || o.maxX >= r.maxX;
  if (inX(o.minX) && spansY) f.sideOpen[3] = 0;
  if (inX(o.maxX) && spansY) f.sideOpen[1] = 0;
  if (inY(o.minY) && spansX) f.sideOpen[0] = 0;
  if (inY(o.maxY) && spansX) f.sideOpen[2] = 0;
  if (inX(o.minX) && inY(o.minY)) f.cornerOpen[0] = 0;
  if (inX(o.maxX) && inY(o.minY)) f.cornerOpen[1] = 0;
  if (inX(o.maxX) && inY(o.maxY)) f.cornerOpen[2] = 0;
  if (inX(o.minX) && inY(o.maxY)) f.cornerOpen[3] = 0;
}

Z_Segment2D Side(const Z_Vector* c, int i) { return Z_Segment2D(c[i].x, c[i].y, c[(i + 1) & 3].x, c[(i + 1) & 3].y); }

bool SegmentsCut(const Z_Segment2D& a, const Z_Segment2D& b) {
  bool parallel = false;
  Z_Point2D at;
  return IntersectSegments2D(a, b, parallel, kEdgeTolerance, at);
}

void Unlink(ObstacleGroup& g, Z_List<ObstacleFootprint>::Node* n, bool clearDiscs) {
  ObstacleFootprint* f = n->value;
  g.members.Remove(n);
  if (f->kind == ObstacleFootprint::kUnit) {
    if (Unit* u = UnitOf(*f)) {
      u->obstacleGroup = nullptr;
      if (clearDiscs) u->ClearAvoidanceDisc();
    }
  } else if (Building* b = BuildingOf(*f)) {
    // Kept consistent: a building never points at a group that lost it.
    if (b->obstacleGroup == &g) b->obstacleGroup = nullptr;
  }
  DynamicObstacleManager::FreeFootprint(f);
}

// Closes the sides of a unit's footprint f that cut the building footprint
// b's sides and the corners inside b's box.
void CloseAgainstBuilding(ObstacleFootprint& f, const ObstacleFootprint& b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4 && f.sideOpen[i]; ++j)
      if (SegmentsCut(Side(f.innerCorners, i), Side(b.innerCorners, j))) f.sideOpen[i] = 0;
    // Taken at the box's own height: a ground corner is inside when it
    // lies within the box's outline, wherever the terrain puts the box.
    Z_Vector pushed;
    const Z_Vector c{f.innerCorners[i].x, f.innerCorners[i].y, b.box.centre.z, 1.0f};
    if (b.box.PushOut(c, pushed, false)) f.cornerOpen[i] = 0;
  }
}

// Closes the sides of a building's footprint f that cross a unit's
// rectangle r and the corners inside it.
void CloseAgainstUnit(ObstacleFootprint& f, const Z_Rect& r) {
  for (int i = 0; i < 4; ++i) {
    const Z_Segment2D s = Side(f.innerCorners, i);
    if (IntersectsSegmentRect2D(s.x0, s.y0, s.x1, s.y1, r)) f.sideOpen[i] = 0;
    if (r.Contains(f.innerCorners[i].x, f.innerCorners[i].y)) f.cornerOpen[i] = 0;
  }
}

bool AllClosed(const ObstacleFootprint& f) {
  return (f.sideOpen[0] | f.sideOpen[1] | f.sideOpen[2] | f.sideOpen[3] | f.cornerOpen[0] | f.cornerOpen[1] |
          f.cornerOpen[2] | f.cornerOpen[3]) == 0;
}

}  // namespace

ObstacleGroup::ObstacleGroup() { members.Init(kNodeBlock, kNodeBlock); }

void ObstacleGroup::Reset() {
  while (ObstacleFootprint* f = members.RemoveHead()) DynamicObstacleManager::FreeFootprint(f);
  signature = 0;
  bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
}

void ObstacleGroup::InsertSorted(ObstacleFootprint* record) {
  for (auto* n = members.Head(); n; n = n->next) {
    if (ObstacleFootprint::Less(uint32_t(record->handle), record->kind, uint32_t(n->value->handle), n->value->kind)) {
      members.InsertBefore(record, n);
      return;
    }
  }
  members.Add(record);
}

void ObstacleGroup::UpdateBounds() {
  const uint32_t count = members.Count();
  if (count == 0) return;
  g_pairs.resize(size_t{count} * 8);
  uint32_t k = 0;
  for (auto* n = members.Head(); n; n = n->next, ++k) {
    Z_Rect r;
    DynamicObstacleManager::SourceRect(*n->value, r);
    if (k == 0) {
      bounds[0] = r.minX, bounds[1] = r.minY, bounds[2] = r.maxX, bounds[3] = r.maxY;
    } else {
      if (r.minX < bounds[0]) bounds[0] = r.minX;
      if (r.minY < bounds[1]) bounds[1] = r.minY;
      if (r.maxX > bounds[2]) bounds[2] = r.maxX;
      if (r.maxY > bounds[3]) bounds[3] = r.maxY;
    }
    PutWord(&g_pairs[size_t{k} * 8], uint32_t(n->value->kind));
    PutWord(&g_pairs[size_t{k} * 8 + 4], uint32_t(n->value->handle));
  }
  signature = TwoLaneChecksum(g_pairs.data(), count * 8, 0);
  centre.x = bounds[0] + (bounds[2] - bounds[0]) * 0.5f;
  centre.y = bounds[1] + (bounds[3] - bounds[1]) * 0.5f;
}

ObstacleFootprint* ObstacleGroup::FindMember(uint32_t handle, int32_t kind) const {
  // Sorted: the walk ends at the first member not below the key.
  for (auto* n = members.Head(); n; n = n->next) {
    const ObstacleFootprint* f = n->value;
    if (uint32_t(f->handle) == handle && f->kind == kind) return n->value;
    if (ObstacleFootprint::Less(handle, kind, uint32_t(f->handle), f->kind)) return nullptr;
  }
  return nullptr;
}

int32_t ObstacleGroup::IndexOf(const ObstacleFootprint& record) const {
  int32_t i = 0;
  for (auto* n = members.Head(); n; n = n->next, ++i)
    if (n->value->handle == record.handle && n->value->kind == record.kind) return i;
  return -1;
}

uint32_t ObstacleGroup::CountBuildings() const {
  uint32_t c = 0;
  for (auto* n = members.Head(); n; n = n->next) c += n->value->kind == ObstacleFootprint::kBuilding ? 1 : 0;
  return c;
}

bool ObstacleGroup::HasStrikingUnit() const {
  for (auto* n = members.Head(); n; n = n->next) {
    if (n->value->kind != ObstacleFootprint::kUnit) continue;
    const Unit* u = UnitOf(*n->value);
    if (!u) continue;
    const int32_t t = u->orderController.GetFrontSuborderType();
    if (t == UnitSuborder::kStrikeBuilding || t == UnitSuborder::kStrikeUnit) return true;
  }
  return false;
}

bool ObstacleGroup::HasBuilding() const { return CountBuildings() != 0; }

bool ObstacleGroup::HasEnemyPair() const {
  if (members.Count() < 2) return false;
  for (auto* a = members.Head(); a; a = a->next) {
    const int32_t ownerA = OwnerOf(*a->value);
    for (auto* b = a->next; b; b = b->next)
      if (PlayerManager::AreEnemies(ownerA, OwnerOf(*b->value))) return true;
  }
  return false;
}

void ObstacleGroup::ReleaseMembers(bool clearDiscs) {
  while (auto* n = members.Head()) Unlink(*this, n, clearDiscs);
}

void ObstacleGroup::DropUnitMembers() {
  for (auto* n = members.Head(); n;) {
    auto* next = n->next;
    if (n->value->kind == ObstacleFootprint::kUnit) Unlink(*this, n, true);
    n = next;
  }
  if (!members.IsEmpty()) UpdateBounds();
}

namespace {

// ---- remembered open flags ----
// The flag pass reads, for each member in list order, its kind, handle,
// rectangle, inner corners and (a building's) box, and learns from the
// obstacle indexes which members' entries meet a member's rectangle. While no
// value names two entries, the only entry that can stand for a member is the
// one indexed under its slot, so that entry's stored rectangle, and the
// handle its value leads to, stand for everything the index can tell the
// pass about the member; the indexes' sizes fix how a rectangle is
// quantised. Those words make the key: equal keys give equal flags.
struct OpenFlagMemo {
  std::vector<uint32_t> key;
  std::vector<uint8_t> flags;
};
std::vector<OpenFlagMemo> g_memos;
// The key being made: words [0, g_keyLength) of a buffer that only grows.
std::vector<uint32_t> g_key;
size_t g_keyLength = 0;

// Header words, and words per member at most (a building's).
constexpr size_t kKeyHeaderWords = 9;
constexpr size_t kKeyMemberWords = 29;

inline uint32_t* PutFloat(uint32_t* at, float f) {
  std::memcpy(at, &f, sizeof f);
  return at + 1;
}

inline uint32_t* PutVector(uint32_t* at, const Z_Vector& v) {
  at = PutFloat(at, v.x);
  at = PutFloat(at, v.y);
  at = PutFloat(at, v.z);
  return PutFloat(at, v.w);
}

uint32_t* PutIndex(uint32_t* at, const ObjectIntervalIndex& index) {
  // A shared value, a value beyond a slot, or a query in progress (whose
  // depth can turn a nested query away): no key, the pass runs.
  if (index.SharesValues() || index.InQuery() || index.ValueRange() > object_handle::kSlotMask + 1u) return nullptr;
  at = PutFloat(at, index.Width());
  at = PutFloat(at, index.Height());
  at = PutFloat(at, index.LargestWidth());
  return PutFloat(at, index.LargestHeight());
}

// False when the group's inputs cannot be told in words. Of the inner
// corners the pass reads only x and y.
bool MakeOpenFlagKey(const ObstacleGroup& g) {
  const size_t most = kKeyHeaderWords + kKeyMemberWords * size_t{g.members.Count()};
  if (g_key.size() < most) g_key.resize(most);
  uint32_t* at = g_key.data();
  const ObjectIntervalIndex& units = SpatialIndexes::Get(SpatialIndexes::kUnitObstacles);
  const ObjectIntervalIndex& buildings = SpatialIndexes::Get(SpatialIndexes::kBuildingObstacles);
  if (!(at = PutIndex(at, units)) || !(at = PutIndex(at, buildings))) return false;
  *at++ = g.members.Count();
  for (auto* n = g.members.Head(); n; n = n->next) {
    const ObstacleFootprint& f = *n->value;
    const bool unit = f.kind == ObstacleFootprint::kUnit;
    *at++ = uint32_t(f.kind);
    *at++ = uint32_t(f.handle);
    Z_Rect r;
    DynamicObstacleManager::SourceRect(f, r);
    at = PutFloat(at, r.minX);
    at = PutFloat(at, r.minY);
    at = PutFloat(at, r.maxX);
    at = PutFloat(at, r.maxY);
    for (const Z_Vector& c : f.innerCorners) {
      at = PutFloat(at, c.x);
      at = PutFloat(at, c.y);
    }
    if (!unit) {
      at = PutVector(at, f.box.halfExtents);
      at = PutVector(at, f.box.centre);
      at = PutFloat(at, f.box.orientation.x);
      at = PutFloat(at, f.box.orientation.y);
      at = PutFloat(at, f.box.orientation.z);
      at = PutFloat(at, f.box.orientation.w);
    }
    const ObjectIntervalIndex& index = unit ? units : buildings;
    const uint32_t entry = f.source ? f.source->spatialIndexEntry : SceneObject::kNoIndexEntry;
    const uint32_t value = index.EntryValue(entry);
    // The entry named by the member's own object must be the one under its slot.
    if (value != object_handle::SlotOf(ObjectHandle(f.handle))) return false;
    uint16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!index.EntryRect(entry, x0, x1, y0, y1)) return false;
    *at++ = uint32_t(x0) | uint32_t(x1) << 16;
    *at++ = uint32_t(y0) | uint32_t(y1) << 16;
    const Unit* u = unit ? DynamicObstacleManager::UnitAtIndexValue(value) : nullptr;
    const Building* b = unit ? nullptr : DynamicObstacleManager::BuildingAtIndexValue(value);
    *at++ = u ? uint32_t(u->GetHandle()) : (b ? uint32_t(b->GetHandle()) : object_handle::kNone);
  }
  g_keyLength = size_t(at - g_key.data());
  return true;
}

bool SameKey(const std::vector<uint32_t>& key) {
  return key.size() == g_keyLength && std::memcmp(key.data(), g_key.data(), g_keyLength * sizeof(uint32_t)) == 0;
}

}  // namespace

void ObstacleGroup::UpdateOpenFlags() {
  if (!MakeOpenFlagKey(*this)) {
    ComputeOpenFlags();
    return;
  }
  if (g_memos.empty()) g_memos.resize(DynamicObstacleManager::kGroupCount + 1);
  OpenFlagMemo& memo = g_memos[id > 0 && uint32_t(id) <= DynamicObstacleManager::kGroupCount ? uint32_t(id) : 0];
  if (SameKey(memo.key)) {
    // Equal keys hold equal member counts: eight flags a member.
    const uint8_t* flags = memo.flags.data();
    for (auto* n = members.Head(); n; n = n->next, flags += 8) {
      std::memcpy(n->value->sideOpen, flags, 4);
      std::memcpy(n->value->cornerOpen, flags + 4, 4);
    }
    return;
  }
  ComputeOpenFlags();
  memo.key.assign(g_key.begin(), g_key.begin() + std::ptrdiff_t(g_keyLength));
  memo.flags.clear();
  for (auto* n = members.Head(); n; n = n->next) {
    memo.flags.insert(memo.flags.end(), n->value->sideOpen, n->value->sideOpen + 4);
    memo.flags.insert(memo.flags.end(), n->value->cornerOpen, n->value->cornerOpen + 4);
  }
}

void ObstacleGroup::ComputeOpenFlags() {
  if (!SortMembers(*this)) {
    ComputeOpenFlagsByWalk();
    return;
  }
  // Every member's rectangle once, beside its key, instead of once for every
  // neighbour that meets it.
  g_rects.resize(g_sorted.size());
  for (size_t i = 0; i < g_sorted.size(); ++i) DynamicObstacleManager::SourceRect(*g_sorted[i].footprint, g_rects[i]);
  auto unitAt = [](uint32_t value) -> int32_t {
    const Unit* u = DynamicObstacleManager::UnitAtIndexValue(value);
    return u ? SortedIndex(uint32_t(u->GetHandle()), ObstacleFootprint::kUnit) : -1;
  };
  auto buildingAt = [](uint32_t value) -> int32_t {
    const Building* b = DynamicObstacleManager::BuildingAtIndexValue(value);
    return b ? SortedIndex(uint32_t(b->GetHandle()), ObstacleFootprint::kBuilding) : -1;
  };
  // Each visit only closes sides and corners, so the order the indexes hand
  // out their entries cannot change the flags: they are walked unsorted, and
  // a member whose sides and corners are all closed needs no further visit.
  int32_t k = 0;
  for (auto* n = members.Head(); n; n = n->next, ++k) {
    ObstacleFootprint& f = *n->value;
    f.OpenAll();
    const Z_Rect o = g_rects[size_t(k)];
    if (f.kind == ObstacleFootprint::kUnit) {
      obstacle_index::InRectUntil(SpatialIndexes::kUnitObstacles, o, [&](uint32_t value) {
        const int32_t at = unitAt(value);
        if (at < 0 || at == k) return false;
        const Z_Rect& r = g_rects[size_t(at)];
        if (r.minX > o.maxX || r.maxX < o.minX || r.minY > o.maxY || r.maxY < o.minY) return false;
        CloseAgainst(f, o, r);
        return AllClosed(f);
      });
      if (AllClosed(f)) continue;
      obstacle_index::InRectUntil(SpatialIndexes::kBuildingObstacles, o, [&](uint32_t value) {
        const int32_t at = buildingAt(value);
        if (at < 0) return false;
        CloseAgainstBuilding(f, *g_sorted[size_t(at)].footprint);
        return AllClosed(f);
      });
    } else {
      obstacle_index::InRectUntil(SpatialIndexes::kUnitObstacles, o, [&](uint32_t value) {
        const int32_t at = unitAt(value);
        if (at < 0) return false;
        CloseAgainstUnit(f, g_rects[size_t(at)]);
        return AllClosed(f);
      });
    }
  }
}

void ObstacleGroup::ComputeOpenFlagsByWalk() {
  const bool sorted = SortMembers(*this);
  auto member = [&](uint32_t handle, int32_t kind) {
    return sorted ? SortedMember(handle, kind) : FindMember(handle, kind);
  };
  auto unitMember = [&](uint32_t value) -> ObstacleFootprint* {
    const Unit* u = DynamicObstacleManager::UnitAtIndexValue(value);
    return u ? member(uint32_t(u->GetHandle()), ObstacleFootprint::kUnit) : nullptr;
  };
  auto buildingMember = [&](uint32_t value) -> ObstacleFootprint* {
    const Building* b = DynamicObstacleManager::BuildingAtIndexValue(value);
    return b ? member(uint32_t(b->GetHandle()), ObstacleFootprint::kBuilding) : nullptr;
  };
  // Each visit only closes sides and corners, so the order the indexes hand
  // out their entries cannot change the flags: they are walked unsorted.
  for (auto* n = members.Head(); n; n = n->next) {
    ObstacleFootprint& f = *n->value;
    f.OpenAll();
    Z_Rect o;
    DynamicObstacleManager::SourceRect(f, o);
    if (f.kind == ObstacleFootprint::kUnit) {
      obstacle_index::InRectAnyOrder(SpatialIndexes::kUnitObstacles, o, [&](uint32_t value) {
        const ObstacleFootprint* other = unitMember(value);
        if (!other || other == &f) return true;
        Z_Rect r;
        DynamicObstacleManager::SourceRect(*other, r);
        if (!Z_Rect::Intersects(o, r)) return true;
        CloseAgainst(f, o, r);
        return true;
      });
      obstacle_index::InRectAnyOrder(SpatialIndexes::kBuildingObstacles, o, [&](uint32_t value) {
        if (const ObstacleFootprint* b = buildingMember(value)) CloseAgainstBuilding(f, *b);
        return true;
      });
    } else {
      obstacle_index::InRectAnyOrder(SpatialIndexes::kUnitObstacles, o, [&](uint32_t value) {
        const ObstacleFootprint* u = unitMember(value);
        if (!u) return true;
        Z_Rect r;
        DynamicObstacleManager::SourceRect(*u, r);
        CloseAgainstUnit(f, r);
        return true;
      });
    }
  }
}

bool ObstacleGroup::IsPointOutside(float x, float y) const {
  bool outside = true;
  obstacle_index::AtPoint(SpatialIndexes::kUnitObstacles, x, y, [&](uint32_t value) {
    const ObstacleFootprint* u = UnitMember(*this, value);
    if (!u) return true;
    Z_Rect r;
    DynamicObstacleManager::SourceRect(*u, r);
    outside = !r.Contains(x, y);
    return outside;
  });
  if (!outside) return false;
  obstacle_index::AtPoint(SpatialIndexes::kBuildingObstacles, x, y, [&](uint32_t value) {
    const ObstacleFootprint* b = BuildingMember(*this, value);
    if (!b) return true;
    outside = !b->box.ContainsPointXY(x, y, 0.0f, false);
    return outside;
  });
  return outside;
}

bool ObstacleGroup::IsSegmentClear(const Z_Vector& a, const Z_Vector& b) const {
  if (!PathFinder::Global()->IsLegWalkable(PathFinder::kGroundLeg, a, b)) return false;
  const Z_Rect span = obstacle_index::Spanned(a.x, a.y, b.x, b.y);
  bool clear = true;
  obstacle_index::InRect(SpatialIndexes::kUnitObstacles, span, [&](uint32_t value) {
    const ObstacleFootprint* u = UnitMember(*this, value);
    if (!u) return true;
    Z_Rect r;
    DynamicObstacleManager::SourceRect(*u, r);
    clear = !IntersectsSegmentRect2D(a.x, a.y, b.x, b.y, r);
    return clear;
  });
  if (!clear) return false;
  obstacle_index::InRect(SpatialIndexes::kBuildingObstacles, span, [&](uint32_t value) {
    const ObstacleFootprint* m = BuildingMember(*this, value);
    if (!m) return true;
    Z_Point2D hit;
    clear = !m->box.IntersectSegment2D(Z_Point2D(a.x, a.y), Z_Point2D(b.x, b.y), hit);
    return clear;
  });
  return clear;
}

ObstacleFootprint* ObstacleGroup::FindOpenCorner(const Z_Vector& from, ObstacleFootprint* preferred,
                                                 int32_t& corner) {
  auto open = [&](ObstacleFootprint& f, int i) {
    return f.cornerOpen[i] && Passability::IsGroundPointPassable(PathFinder::Global(), f.corners[i]) &&
           IsSegmentClear(from, f.corners[i]);
  };
  if (preferred)
    for (int i = 0; i < 4; ++i)
      if (open(*preferred, i)) return corner = i, preferred;
  for (auto* n = members.Head(); n; n = n->next)
    for (int i = 0; i < 4; ++i)
      if (open(*n->value, i)) return corner = i, n->value;
  corner = -1;
  return nullptr;
}
