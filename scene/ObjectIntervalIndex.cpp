#include "scene/ObjectIntervalIndex.h"

#include <cmath>
#include <cstring>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Rect.h"
#include "scene/SceneObject.h"

namespace {

constexpr uint16_t kNoNode = 0xFFFF;
constexpr uint16_t kMarkerValue = 0xFFFF;

bool IsPositive(float v) { return v > 0.0f && std::isfinite(v); }

bool TestBit(const uint32_t* bits, uint32_t i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
void SetBit(uint32_t* bits, uint32_t i) { bits[i >> 5] |= 1u << (i & 31); }
void ClearBit(uint32_t* bits, uint32_t i) { bits[i >> 5] &= ~(1u << (i & 31)); }

uint32_t Difference(uint16_t a, uint16_t b) { return a > b ? uint32_t(a - b) : uint32_t(b - a); }

}  // namespace

// ---- set-up ----

bool ObjectIntervalIndex::Init(float width, float height, float markerStep, uint32_t valueRange,
                               uint32_t capacity) {
  Reset();
  if (!IsPositive(width) || !IsPositive(height) || !IsPositive(markerStep)) return false;
  if (valueRange == 0 || valueRange > 0xFFFF || capacity == 0) return false;
  uint32_t markers[2];
  const float extents[2] = {width, height};
  for (int i = 0; i < 2; ++i) {
    const double count = double(extents[i]) / double(markerStep);
    if (count > 65535.0) return false;
    markers[i] = extents[i] >= markerStep ? uint32_t(extents[i] / markerStep) + 1 : 2;
    // Node numbers and links are 16 bits, with 0xFFFF meaning none.
    if (2ull * capacity + markers[i] > 0xFFFF) return false;
  }

  width_ = width;
  height_ = height;
  const float longer = width > height ? width : height;
  quantum_ = longer * 65537.0f / 4294967296.0f;
  halfQuantum_ = quantum_ * 0.5f;
  invQuantum_ = 1.0f / quantum_;
  valueRange_ = valueRange;
  capacity_ = capacity;
  used_ = 0;
  largestWidth_ = largestHeight_ = 0.0f;
  extentBound_ = 0;

  freeEntries_ = std::make_unique<uint16_t[]>(capacity);
  for (uint32_t i = 0; i < capacity; ++i) freeEntries_[i] = uint16_t(2 * i);
  entriesOfValue_ = std::make_unique<uint16_t[]>(valueRange);
  sharedValues_ = 0;

  for (int i = 0; i < 2; ++i) {
    Axis& a = axes_[i];
    a.extent = extents[i];
    a.markerCount = markers[i];
    a.nodeCount = 2 * capacity + markers[i];
    a.nodes = std::make_unique<Node[]>(a.nodeCount);
    for (uint32_t n = 0; n < a.nodeCount; ++n) a.nodes[n] = Node{kMarkerValue, 0, kNoNode, kNoNode};
    const float spacing = a.extent / float(a.markerCount - 1);
    a.invSpacing = 1.0f / spacing;
    a.quantisedSpacing = QuantiseClamped(spacing);
    for (uint32_t m = 0; m < a.markerCount; ++m) {
      Node& node = a.nodes[MarkerNode(m)];
      node.coord = Quantise(i, float(m) * spacing);
      node.prev = m == 0 ? kNoNode : uint16_t(MarkerNode(m - 1));
      node.next = m + 1 == a.markerCount ? kNoNode : uint16_t(MarkerNode(m + 1));
    }
  }

  copiedY_ = std::make_unique<Copied[]>(axes_[1].nodeCount);
  Changed();
  bitWords_ = valueRange / 32 + 1;
  scratch_ = std::make_unique<Scratch[]>(kQueryDepth);
  for (int d = 0; d < kQueryDepth; ++d) {
    Scratch& s = scratch_[d];
    s.seenA = std::make_unique<uint32_t[]>(bitWords_);
    s.seenB = std::make_unique<uint32_t[]>(bitWords_);
    s.distance = std::make_unique<uint16_t[]>(valueRange);
    s.matches = std::make_unique<uint16_t[]>(capacity);
  }
  depth_ = 0;
  ++setUpCount_;
  ready_ = true;
  return true;
}

void ObjectIntervalIndex::Reset() {
  ready_ = false;
  width_ = height_ = quantum_ = halfQuantum_ = invQuantum_ = 0.0f;
  valueRange_ = capacity_ = used_ = bitWords_ = 0;
  freeEntries_.reset();
  entriesOfValue_.reset();
  sharedValues_ = 0;
  copiedY_.reset();
  copiedCount_ = 0;
  Changed();
  for (Axis& a : axes_) a = Axis{};
  largestWidth_ = largestHeight_ = 0.0f;
  extentBound_ = 0;
  scratch_.reset();
  depth_ = 0;
  ++setUpCount_;
}

// ---- coordinates ----

float ObjectIntervalIndex::ClampTo(float v, float extent) const {
  if (!(v > 0.0f)) return 0.0f;  // NaN counts as 0
  return v > extent ? extent : v;
}

uint16_t ObjectIntervalIndex::QuantiseClamped(float v) const {
  const float q = (v + halfQuantum_) * invQuantum_;
  if (!(q > 0.0f)) return 0;
  return q >= 65535.0f ? uint16_t(65535) : uint16_t(q);
}

uint16_t ObjectIntervalIndex::Quantise(int axis, float v) const {
  return QuantiseClamped(ClampTo(v, axes_[axis].extent));
}

// ---- list surgery ----

void ObjectIntervalIndex::LinkBefore(Axis& a, uint32_t n, uint32_t at) {
  Node& node = a.nodes[n];
  if (at == kNoNode) {
    // Never happens while the last marker closes the list; link at the tail anyway.
    uint32_t tail = MarkerNode(a.markerCount - 1);
    while (a.nodes[tail].next != kNoNode) tail = a.nodes[tail].next;
    LinkAfter(a, n, tail);
    return;
  }
  Node& after = a.nodes[at];
  node.prev = after.prev;
  node.next = uint16_t(at);
  if (after.prev != kNoNode) a.nodes[after.prev].next = uint16_t(n);
  after.prev = uint16_t(n);
}

void ObjectIntervalIndex::LinkAfter(Axis& a, uint32_t n, uint32_t at) {
  Node& node = a.nodes[n];
  Node& before = a.nodes[at];
  node.next = before.next;
  node.prev = uint16_t(at);
  if (before.next != kNoNode) a.nodes[before.next].prev = uint16_t(n);
  before.next = uint16_t(n);
}

void ObjectIntervalIndex::Unlink(Axis& a, uint32_t n) {
  Node& node = a.nodes[n];
  if (node.prev != kNoNode) a.nodes[node.prev].next = node.next;
  if (node.next != kNoNode) a.nodes[node.next].prev = node.prev;
  node.prev = node.next = kNoNode;
}

void ObjectIntervalIndex::SortedInsert(Axis& a, uint32_t n) {
  const uint16_t c = a.nodes[n].coord;
  if (c == 0) {
    LinkAfter(a, n, MarkerNode(0));
    return;
  }
  uint32_t marker = uint32_t(uint64_t(c) * (a.markerCount - 1) / 65535u);
  if (marker >= a.markerCount) marker = a.markerCount - 1;
  // The walk must begin at or below c; rounding can leave a marker just above it.
  while (marker > 0 && a.nodes[MarkerNode(marker)].coord > c) --marker;
  uint32_t at = MarkerNode(marker);
  while (at != kNoNode && a.nodes[at].coord < c) at = a.nodes[at].next;
  LinkBefore(a, n, at);
}

void ObjectIntervalIndex::MoveNode(Axis& a, uint32_t n, uint16_t c) {
  Node& node = a.nodes[n];
  const uint16_t old = node.coord;
  const uint32_t prev = node.prev;
  const uint32_t next = node.next;
  const bool fitsBelow = next == kNoNode || a.nodes[next].coord >= c;
  const bool fitsAbove = prev == kNoNode || a.nodes[prev].coord <= c;
  if (fitsBelow && fitsAbove) {
    node.coord = c;
    return;
  }
  const bool near = Difference(c, old) <= a.quantisedSpacing;
  if (near && prev != kNoNode && c < a.nodes[prev].coord) {
    uint32_t at = a.nodes[prev].prev;
    while (at != kNoNode && c < a.nodes[at].coord) at = a.nodes[at].prev;
    node.coord = c;
    Unlink(a, n);
    if (at == kNoNode) LinkBefore(a, n, MarkerNode(0));
    else LinkAfter(a, n, at);
    return;
  }
  if (near && next != kNoNode && c > a.nodes[next].coord) {
    uint32_t at = next;
    while (at != kNoNode && a.nodes[at].coord < c) at = a.nodes[at].next;
    node.coord = c;
    Unlink(a, n);
    LinkBefore(a, n, at);
    return;
  }
  node.coord = c;
  Unlink(a, n);
  SortedInsert(a, n);
}

uint32_t ObjectIntervalIndex::StartNode(const Axis& a, float v, uint16_t q) const {
  uint32_t marker = uint32_t(v * a.invSpacing);
  if (marker >= a.markerCount) marker = a.markerCount - 1;  // v at the extent
  const Node* nodes = a.nodes.get();
  uint32_t n = MarkerNode(marker);
  if (nodes[n].coord >= q) {
    while (nodes[n].prev != kNoNode && nodes[nodes[n].prev].coord >= q) n = nodes[n].prev;
  } else {
    while (n != kNoNode && nodes[n].coord < q) n = nodes[n].next;
  }
  return n;
}

// ---- entries ----

bool ObjectIntervalIndex::EntryInUse(uint32_t entry) const {
  return ready_ && entry % 2 == 0 && entry < 2 * capacity_ && axes_[0].nodes[entry].value != kMarkerValue;
}

void ObjectIntervalIndex::GrowLargest(float halfX, float halfY) {
  const float w = 2.0f * halfX + 0.01f;
  const float h = 2.0f * halfY + 0.01f;
  bool grew = false;
  if (w > largestWidth_) largestWidth_ = w, grew = true;
  if (h > largestHeight_) largestHeight_ = h, grew = true;
  if (!grew) return;
  const uint32_t qw = QuantiseClamped(largestWidth_);
  const uint32_t qh = QuantiseClamped(largestHeight_);
  const uint32_t larger = qw > qh ? qw : qh;
  extentBound_ = larger * larger;
}

void ObjectIntervalIndex::WriteEntry(uint32_t entry, uint32_t value, const SceneObject& object, bool insert) {
  Z_AxisBox box;
  object.GetBounds(box);
  const float lo[2] = {box.centre.x - box.halfExtents.x, box.centre.y - box.halfExtents.y};
  const float hi[2] = {box.centre.x + box.halfExtents.x, box.centre.y + box.halfExtents.y};
  for (int i = 0; i < 2; ++i) {
    Axis& a = axes_[i];
    const uint16_t qlo = Quantise(i, lo[i]);
    const uint16_t qhi = Quantise(i, hi[i]);
    if (insert) {
      a.nodes[entry] = Node{uint16_t(value), qlo, kNoNode, kNoNode};
      a.nodes[entry + 1] = Node{uint16_t(value), qhi, kNoNode, kNoNode};
      SortedInsert(a, entry);
      SortedInsert(a, entry + 1);
    } else {
      MoveNode(a, entry, qlo);
      MoveNode(a, entry + 1, qhi);
    }
  }
  GrowLargest(box.halfExtents.x, box.halfExtents.y);
}

bool ObjectIntervalIndex::Insert(SceneObject& object, uint32_t value) {
  if (!ready_ || value >= valueRange_ || used_ >= capacity_) return false;
  const uint32_t entry = freeEntries_[used_++];
  object.spatialIndexEntry = entry;
  if (++entriesOfValue_[value] == 2) ++sharedValues_;
  Changed();
  WriteEntry(entry, value, object, true);
  return true;
}

void ObjectIntervalIndex::Remove(SceneObject& object) {
  const uint32_t entry = object.spatialIndexEntry;
  if (entry == kNone || !EntryInUse(entry)) return;
  object.spatialIndexEntry = kNone;
  if (entriesOfValue_[axes_[0].nodes[entry].value]-- == 2) --sharedValues_;
  Changed();
  for (Axis& a : axes_) {
    Unlink(a, entry);
    Unlink(a, entry + 1);
    a.nodes[entry].value = a.nodes[entry + 1].value = kMarkerValue;
  }
  freeEntries_[--used_] = uint16_t(entry);
}

void ObjectIntervalIndex::Update(SceneObject& object) {
  const uint32_t entry = object.spatialIndexEntry;
  if (entry == kNone || !EntryInUse(entry)) return;
  Changed();
  WriteEntry(entry, axes_[0].nodes[entry].value, object, false);
}

bool ObjectIntervalIndex::EntryRect(uint32_t entry, uint16_t& minX, uint16_t& maxX, uint16_t& minY,
                                    uint16_t& maxY) const {
  if (!EntryInUse(entry)) return false;
  minX = axes_[0].nodes[entry].coord;
  maxX = axes_[0].nodes[entry + 1].coord;
  minY = axes_[1].nodes[entry].coord;
  maxY = axes_[1].nodes[entry + 1].coord;
  return true;
}

bool ObjectIntervalIndex::CheckLists() const {
  if (!ready_) return true;
  for (const Axis& a : axes_) {
    uint32_t n = MarkerNode(0);
    if (a.nodes[n].prev != kNoNode) return false;
    uint32_t seen = 0, markers = 0, last = 0;
    while (n != kNoNode) {
      const Node& node = a.nodes[n];
      if (node.coord < last) return false;
      if (node.next != kNoNode && a.nodes[node.next].prev != n) return false;
      if (n >= 2 * capacity_) {
        if (n != MarkerNode(markers)) return false;
        ++markers;
      }
      last = node.coord;
      if (++seen > a.nodeCount) return false;  // a cycle
      n = node.next;
    }
    if (markers != a.markerCount || seen != markers + 2 * used_) return false;
  }
  return true;
}

// ---- queries ----

void ObjectIntervalIndex::ClearBits(Scratch& s) const {
  std::memset(s.seenA.get(), 0, bitWords_ * sizeof(uint32_t));
  std::memset(s.seenB.get(), 0, bitWords_ * sizeof(uint32_t));
}

ObjectIntervalIndex::Scratch* ObjectIntervalIndex::EnterQuery() {
  if (!ready_ || depth_ >= kQueryDepth) return nullptr;
  Scratch* s = &scratch_[depth_++];
  s->matchCount = 0;
  ClearBits(*s);
  return s;
}

void ObjectIntervalIndex::CallBack(Scratch& s, Callback callback, void* user, bool stopOnFalse) {
  // The walk is over; only the match buffer of this level is still read, and a
  // callback that sets the index up again or resets it takes that away.
  const uint32_t setUp = setUpCount_;
  for (uint32_t i = 0; setUp == setUpCount_ && i < s.matchCount; ++i) {
    if (!callback(s.matches[i], user) && stopOnFalse) break;
  }
  if (setUp == setUpCount_) LeaveQuery();
}

void ObjectIntervalIndex::ForEachInRect(Callback callback, void* user, const Z_Rect& rect, bool stopOnFalse) {
  if (!callback) return;
  Scratch* sp = EnterQuery();
  if (!sp) return;
  Scratch& s = *sp;
  float lo[2], hi[2], below[2], above[2];
  const float corners[2][2] = {{rect.minX, rect.maxX}, {rect.minY, rect.maxY}};
  const float largest[2] = {largestWidth_, largestHeight_};
  for (int i = 0; i < 2; ++i) {
    const float a = ClampTo(corners[i][0], axes_[i].extent), b = ClampTo(corners[i][1], axes_[i].extent);
    lo[i] = a < b ? a : b;
    hi[i] = a < b ? b : a;
    // An entry that spans the whole range has its low end above `below` and its
    // high end below `above`; with a range wider than any footprint there is none.
    below[i] = hi[i] - largest[i];
    above[i] = lo[i] + largest[i];
    if (below[i] > above[i]) {
      const float t = below[i];
      below[i] = above[i];
      above[i] = t;
    }
    below[i] = ClampTo(below[i], axes_[i].extent);
    above[i] = ClampTo(above[i], axes_[i].extent);
  }

  if (sharedValues_ == 0) {
    WalkYTestingX(s, lo, hi, below, above);
    CallBack(s, callback, user, stopOnFalse);
    return;
  }
  for (int i = 0; i < 2; ++i) {
    const Axis& a = axes_[i];
    const uint16_t qlo = QuantiseClamped(lo[i]), qhi = QuantiseClamped(hi[i]);
    const uint16_t qabove = QuantiseClamped(above[i]), qbelow = QuantiseClamped(below[i]);
    const uint32_t start = StartNode(a, lo[i], qlo);
    // Locals, so the stores into the bit sets and the matches need no reloads.
    const Node* nodes = a.nodes.get();
    uint32_t* seenA = s.seenA.get();
    uint32_t* seenB = s.seenB.get();
    uint16_t* matches = s.matches.get();
    uint32_t count = s.matchCount;
    uint32_t n = start;
    if (i == 1) std::memset(seenB, 0, bitWords_ * sizeof(uint32_t));
    // End points inside the range.
    if (i == 0) {
      for (; n != kNoNode; n = nodes[n].next) {
        const Node node = nodes[n];
        if (node.coord > qhi) break;
        if (node.value != kMarkerValue) SetBit(seenA, node.value);
      }
    } else {
      for (; n != kNoNode; n = nodes[n].next) {
        const Node node = nodes[n];
        if (node.coord > qhi) break;
        if (node.value != kMarkerValue && TestBit(seenA, node.value)) {
          matches[count++] = node.value;
          ClearBit(seenA, node.value);
        }
      }
    }
    // High ends beyond the range that a spanning entry may have...
    for (; n != kNoNode && nodes[n].coord <= qabove; n = nodes[n].next)
      if (nodes[n].value != kMarkerValue) SetBit(seenB, nodes[n].value);
    // ...and their low ends before it.
    for (n = nodes[start].prev; n != kNoNode && nodes[n].coord >= qbelow; n = nodes[n].prev) {
      const uint32_t v = nodes[n].value;
      if (v == kMarkerValue || !TestBit(seenB, v)) continue;
      if (i == 0) {
        SetBit(seenA, v);
      } else if (TestBit(seenA, v)) {
        matches[count++] = uint16_t(v);
        ClearBit(seenA, v);
      }
    }
    s.matchCount = count;
  }
  CallBack(s, callback, user, stopOnFalse);
}

// The y list in list order, each node with its entry's x end points.
void ObjectIntervalIndex::CopyYList() {
  const Axis& a = axes_[1];
  uint32_t count = 0;
  const Node* xs = axes_[0].nodes.get();
  for (uint32_t n = MarkerNode(0); n != kNoNode && count < a.nodeCount; n = a.nodes[n].next) {
    const bool marker = n >= 2 * capacity_;
    copiedY_[count++] = Copied{a.nodes[n].coord, a.nodes[n].value, marker ? uint16_t(0) : xs[n & ~1u].coord,
                               marker ? uint16_t(0) : xs[n | 1u].coord};
  }
  copiedCount_ = count;
  copyStale_ = false;
}

// The y walk of ForEachInRect with the x walk's verdict worked out from each
// candidate's own x end points: an end point inside the range, or one in the
// stretch the x walk goes back over and the other in the stretch it goes on
// over. With one entry per value that is the set the x walk marks, so the
// matches and their order are the same.
void ObjectIntervalIndex::WalkYTestingX(Scratch& s, const float lo[2], const float hi[2], const float below[2],
                                        const float above[2]) {
  const Node* xs = axes_[0].nodes.get();
  const uint32_t xlo = QuantiseClamped(lo[0]), xhi = QuantiseClamped(hi[0]);
  const uint32_t xabove = QuantiseClamped(above[0]), xbelow = QuantiseClamped(below[0]);
  auto inX = [&](uint32_t a, uint32_t b) {
    if ((a >= xlo && a <= xhi) || (b >= xlo && b <= xhi)) return true;
    const bool aBefore = a < xlo && a >= xbelow, bBefore = b < xlo && b >= xbelow;
    const bool aAfter = a > xhi && a <= xabove, bAfter = b > xhi && b <= xabove;
    return (aBefore && bAfter) || (bBefore && aAfter);
  };
  const Axis& a = axes_[1];
  const uint16_t qlo = QuantiseClamped(lo[1]), qhi = QuantiseClamped(hi[1]);
  const uint16_t qabove = QuantiseClamped(above[1]), qbelow = QuantiseClamped(below[1]);
  uint32_t* reported = s.seenA.get();
  uint32_t* seenB = s.seenB.get();
  uint16_t* matches = s.matches.get();
  uint32_t count = s.matchCount;
  if (copyStale_ && walkedSinceChange_ >= a.nodeCount) CopyYList();
  if (!copyStale_) {
    // The same walk over the copy: its first node at or above qlo is the list's.
    const Copied* list = copiedY_.get();
    uint32_t first = 0, span = copiedCount_;
    while (span > 0) {
      const uint32_t half = span / 2;
      if (list[first + half].coord < qlo) {
        first += half + 1;
        span -= half + 1;
      } else {
        span = half;
      }
    }
    uint32_t k = first;
    for (; k < copiedCount_ && list[k].coord <= qhi; ++k) {
      const Copied c = list[k];
      if (c.value != kMarkerValue && !TestBit(reported, c.value) && inX(c.xLow, c.xHigh)) {
        matches[count++] = c.value;
        SetBit(reported, c.value);
      }
    }
    for (; k < copiedCount_ && list[k].coord <= qabove; ++k)
      if (list[k].value != kMarkerValue) SetBit(seenB, list[k].value);
    for (k = first; k-- > 0 && list[k].coord >= qbelow;) {
      const Copied c = list[k];
      if (c.value == kMarkerValue || !TestBit(seenB, c.value) || TestBit(reported, c.value) || !inX(c.xLow, c.xHigh))
        continue;
      matches[count++] = c.value;
      SetBit(reported, c.value);
    }
    s.matchCount = count;
    return;
  }
  const uint32_t start = StartNode(a, lo[1], qlo);
  const Node* nodes = a.nodes.get();
  uint32_t walked = 0;
  uint32_t n = start;
  for (; n != kNoNode; n = nodes[n].next, ++walked) {
    const Node node = nodes[n];
    if (node.coord > qhi) break;
    if (node.value != kMarkerValue && !TestBit(reported, node.value) && inX(xs[n & ~1u].coord, xs[n | 1u].coord)) {
      matches[count++] = node.value;
      SetBit(reported, node.value);
    }
  }
  for (; n != kNoNode && nodes[n].coord <= qabove; n = nodes[n].next, ++walked)
    if (nodes[n].value != kMarkerValue) SetBit(seenB, nodes[n].value);
  for (n = nodes[start].prev; n != kNoNode && nodes[n].coord >= qbelow; n = nodes[n].prev, ++walked) {
    const uint32_t v = nodes[n].value;
    if (v == kMarkerValue || !TestBit(seenB, v) || TestBit(reported, v) || !inX(xs[n & ~1u].coord, xs[n | 1u].coord))
      continue;
    matches[count++] = uint16_t(v);
    SetBit(reported, v);
  }
  s.matchCount = count;
  // Finding the start walks about half a marker spacing as well.
  walkedSinceChange_ += walked + 8;
}

void ObjectIntervalIndex::ForEachAtPoint(Callback callback, void* user, float x, float y, bool stopOnFalse) {
  if (!callback || !ready_) return;
  if (!(x >= 0.0f && x <= width_ && y >= 0.0f && y <= height_)) return;
  Scratch* sp = EnterQuery();
  if (!sp) return;
  Scratch& s = *sp;
  const float point[2] = {x, y};
  const float largest[2] = {largestWidth_, largestHeight_};
  for (int i = 0; i < 2; ++i) {
    const Axis& a = axes_[i];
    const float p = point[i];
    const uint16_t q = QuantiseClamped(p);
    const float up = p + largest[i] < a.extent ? p + largest[i] : a.extent;
    const float down = p - largest[i] > 0.0f ? p - largest[i] : 0.0f;
    const uint16_t qup = QuantiseClamped(up), qdown = QuantiseClamped(down);
    const uint32_t start = StartNode(a, p, q);
    if (i == 1) std::memset(s.seenB.get(), 0, bitWords_ * sizeof(uint32_t));
    // High ends at or above the point...
    for (uint32_t n = start; n != kNoNode && a.nodes[n].coord <= qup; n = a.nodes[n].next)
      if (a.nodes[n].value != kMarkerValue) SetBit(s.seenB.get(), a.nodes[n].value);
    // ...of entries whose low end lies below it.
    for (uint32_t n = a.nodes[start].prev; n != kNoNode && a.nodes[n].coord >= qdown; n = a.nodes[n].prev) {
      const uint32_t v = a.nodes[n].value;
      if (v == kMarkerValue || !TestBit(s.seenB.get(), v)) continue;
      if (i == 0) {
        SetBit(s.seenA.get(), v);
      } else if (TestBit(s.seenA.get(), v)) {
        s.matches[s.matchCount++] = uint16_t(v);
        ClearBit(s.seenA.get(), v);
      }
    }
  }
  CallBack(s, callback, user, stopOnFalse);
}

uint32_t ObjectIntervalIndex::FindNearest(Filter filter, void* user, float x, float y, float* maxDistance) {
  Scratch* sp = EnterQuery();
  if (!sp) return kNone;
  Scratch& s = *sp;
  const uint32_t setUp = setUpCount_;
  const float point[2] = {ClampTo(x, width_), ClampTo(y, height_)};
  uint16_t q[2];
  uint32_t cursor[4];  // x forward, x backward, y forward, y backward
  for (int i = 0; i < 2; ++i) {
    q[i] = QuantiseClamped(point[i]);
    const uint32_t start = StartNode(axes_[i], point[i], q[i]);
    cursor[2 * i] = start;
    cursor[2 * i + 1] = axes_[i].nodes[start].prev;
  }
  uint64_t best = UINT64_MAX;
  uint32_t bestValue = kNone;
  uint64_t bound = UINT64_MAX;
  uint64_t limit = UINT64_MAX;
  if (maxDistance && *maxDistance > 0.0f) {
    // Twice the longer side in quanta is beyond every distance inside the map.
    float quanta = (*maxDistance + halfQuantum_) * invQuantum_;
    if (!(quanta < 131070.0f)) quanta = 131070.0f;
    const uint64_t qd = uint64_t(quanta);
    limit = qd * qd;
    // Entries that hold the point on one axis may have both of their end points
    // on that axis farther away than the limit: keep the cursors going for them.
    bound = limit > extentBound_ ? limit : extentBound_;
  }

  bool advanced = true;
  while (advanced && setUp == setUpCount_) {
    advanced = false;
    for (int c = 0; c < 4 && setUp == setUpCount_; ++c) {
      uint32_t n = cursor[c];
      if (n == kNoNode) continue;
      advanced = true;
      const int axis = c / 2;
      const bool forward = c % 2 == 0;
      const Axis& a = axes_[axis];
      const Node node = a.nodes[n];
      cursor[c] = forward ? node.next : node.prev;
      const uint32_t v = node.value;
      if (v == kMarkerValue) continue;
      if (filter && !filter(v, user)) continue;
      if (setUp != setUpCount_) break;
      const uint32_t d = Difference(node.coord, q[axis]);
      if (uint64_t(d) * d > bound) {
        cursor[c] = kNoNode;
        continue;
      }
      const uint16_t low = a.nodes[n & ~1u].coord, high = a.nodes[n | 1u].coord;
      const uint32_t along = low <= q[axis] && q[axis] <= high ? 0 : d;
      uint32_t* seenHere = axis == 0 ? s.seenA.get() : s.seenB.get();
      const uint32_t* seenOther = axis == 0 ? s.seenB.get() : s.seenA.get();
      if (TestBit(seenOther, v)) {
        const uint64_t other = s.distance[v];
        const uint64_t total = uint64_t(along) * along + other * other;
        if (total < best && total <= limit) {
          best = total;
          bestValue = v;
          bound = best > extentBound_ ? best : extentBound_;
        }
      } else if (TestBit(seenHere, v)) {
        if (along < s.distance[v]) s.distance[v] = uint16_t(along);
      } else {
        s.distance[v] = uint16_t(along);
        SetBit(seenHere, v);
      }
    }
  }
  if (setUp != setUpCount_) return kNone;
  LeaveQuery();
  if (bestValue == kNone) return kNone;
  if (maxDistance) *maxDistance = std::sqrt(float(best)) * quantum_;
  return bestValue;
}
