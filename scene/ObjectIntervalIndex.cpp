#include "scene/ObjectIntervalIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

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

// Labels closer than this are spread out again before the next one goes between.
constexpr uint64_t kLabelRoom = uint64_t{1} << 20;
// Grid queries with at most this many matches order them as they hand them out.
constexpr uint32_t kSelectAtMost = 16;

// Grid cells are about a quarter of a marker spacing on a side, within these
// bounds (in powers of two of quanta): at most 128 cells a side, at least 2.
constexpr uint32_t kSmallestCellShift = 9;
constexpr uint32_t kLargestCellShift = 15;
// Entries longer than this many cells on either axis go to the oversize list.
constexpr uint32_t kGridSpanCells = 4;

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
    a.hints = std::make_unique<uint16_t[]>((65535u >> kHintShift) + 1);
    for (uint32_t h = 0; h <= (65535u >> kHintShift); ++h) a.hints[h] = kNoNode;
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

  // The markers' labels spread over the whole range.
  const Axis& ys = axes_[1];
  labels_ = std::make_unique<uint64_t[]>(ys.nodeCount);
  const uint64_t step = UINT64_MAX / (uint64_t{ys.markerCount} + 1);
  for (uint32_t m = 0; m < ys.markerCount; ++m) labels_[MarkerNode(m)] = step * (m + 1);

  const float cellQuanta = markerStep * 0.25f * invQuantum_;
  cellShift_ = kSmallestCellShift;
  while (cellShift_ < kLargestCellShift && float(2u << cellShift_) <= cellQuanta) ++cellShift_;
  cellsPerSide_ = 65536u >> cellShift_;
  const uint32_t cells = cellsPerSide_ * cellsPerSide_;
  cellHeads_ = std::make_unique<uint16_t[]>(cells + 1);
  for (uint32_t c = 0; c <= cells; ++c) cellHeads_[c] = kNoNode;
  rowWords_ = (cellsPerSide_ + 63) / 64;
  occupied_ = std::make_unique<uint64_t[]>(cellsPerSide_ * rowWords_);
  cellNext_ = std::make_unique<uint16_t[]>(capacity);
  cellPrev_ = std::make_unique<uint16_t[]>(capacity);
  cellOf_ = std::make_unique<uint32_t[]>(capacity);
  rects_ = std::make_unique<Rect[]>(capacity);
  gridSpan_[0] = gridSpan_[1] = 0;

  bitWords_ = valueRange / 32 + 1;
  scratch_ = std::make_unique<Scratch[]>(kQueryDepth);
  for (int d = 0; d < kQueryDepth; ++d) {
    Scratch& s = scratch_[d];
    s.seenA = std::make_unique<uint32_t[]>(bitWords_);
    s.seenB = std::make_unique<uint32_t[]>(bitWords_);
    s.distance = std::make_unique<uint16_t[]>(valueRange);
    s.matches = std::make_unique<uint16_t[]>(capacity);
    s.keyed = std::make_unique<Keyed[]>(capacity);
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
  labels_.reset();
  cellShift_ = cellsPerSide_ = 0;
  cellHeads_.reset();
  cellNext_.reset();
  cellPrev_.reset();
  cellOf_.reset();
  rects_.reset();
  occupied_.reset();
  rowWords_ = 0;
  gridSpan_[0] = gridSpan_[1] = 0;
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
  if (&a == &axes_[1]) Label(n);
}

void ObjectIntervalIndex::LinkAfter(Axis& a, uint32_t n, uint32_t at) {
  Node& node = a.nodes[n];
  Node& before = a.nodes[at];
  node.next = before.next;
  node.prev = uint16_t(at);
  if (before.next != kNoNode) a.nodes[before.next].prev = uint16_t(n);
  before.next = uint16_t(n);
  if (&a == &axes_[1]) Label(n);
}

void ObjectIntervalIndex::Label(uint32_t n) {
  const Node* nodes = axes_[1].nodes.get();
  const uint64_t low = nodes[n].prev == kNoNode ? 0 : labels_[nodes[n].prev];
  const uint64_t high = nodes[n].next == kNoNode ? UINT64_MAX : labels_[nodes[n].next];
  if (high - low >= 2 * kLabelRoom) {
    labels_[n] = low + (high - low) / 2;
    return;
  }
  Relabel(n);
}

// Widens the stretch around n, twice as far each time, until its labels can
// be spaced at least kLabelRoom apart (the whole list always can be), then
// spaces them evenly.
void ObjectIntervalIndex::Relabel(uint32_t n) {
  const Node* nodes = axes_[1].nodes.get();
  uint32_t first = n, last = n, count = 1;
  for (uint32_t reach = 1;; reach *= 2) {
    for (uint32_t k = 0; k < reach && nodes[first].prev != kNoNode; ++k, ++count) first = nodes[first].prev;
    for (uint32_t k = 0; k < reach && nodes[last].next != kNoNode; ++k, ++count) last = nodes[last].next;
    const bool whole = nodes[first].prev == kNoNode && nodes[last].next == kNoNode;
    const uint64_t low = nodes[first].prev == kNoNode ? 0 : labels_[nodes[first].prev];
    const uint64_t high = nodes[last].next == kNoNode ? UINT64_MAX : labels_[nodes[last].next];
    const uint64_t step = (high - low) / (uint64_t{count} + 1);
    if (step < kLabelRoom && !whole) continue;
    uint64_t label = low;
    for (uint32_t m = first;; m = nodes[m].next) {
      label += step;
      labels_[m] = label;
      if (m == last) break;
    }
    return;
  }
}

// ---- the grid ----

uint32_t ObjectIntervalIndex::CellFor(uint32_t entry) const {
  const Node* xs = axes_[0].nodes.get();
  const Node* ys = axes_[1].nodes.get();
  const uint16_t x0 = xs[entry].coord, x1 = xs[entry + 1].coord, y0 = ys[entry].coord, y1 = ys[entry + 1].coord;
  const uint32_t longest = kGridSpanCells << cellShift_;
  if (Difference(x0, x1) > longest || Difference(y0, y1) > longest) return cellsPerSide_ * cellsPerSide_;
  const uint32_t x = x0 < x1 ? x0 : x1, y = y0 < y1 ? y0 : y1;
  return (y >> cellShift_) * cellsPerSide_ + (x >> cellShift_);
}

void ObjectIntervalIndex::PlaceInCell(uint32_t entry, uint32_t cell) {
  const uint32_t e = entry / 2;
  cellOf_[e] = cell;
  if (cell < cellsPerSide_ * cellsPerSide_) {
    const uint32_t cx = cell % cellsPerSide_;
    occupied_[cell / cellsPerSide_ * rowWords_ + cx / 64] |= uint64_t{1} << (cx % 64);
  }
  cellPrev_[e] = kNoNode;
  cellNext_[e] = cellHeads_[cell];
  if (cellNext_[e] != kNoNode) cellPrev_[cellNext_[e]] = uint16_t(e);
  cellHeads_[cell] = uint16_t(e);
}

void ObjectIntervalIndex::TakeFromCell(uint32_t entry) {
  const uint32_t e = entry / 2;
  const uint32_t cell = cellOf_[e];
  if (cellPrev_[e] != kNoNode) cellNext_[cellPrev_[e]] = cellNext_[e];
  else cellHeads_[cell] = cellNext_[e];
  if (cellNext_[e] != kNoNode) cellPrev_[cellNext_[e]] = cellPrev_[e];
  if (cellHeads_[cell] == kNoNode && cell < cellsPerSide_ * cellsPerSide_) {
    const uint32_t cx = cell % cellsPerSide_;
    occupied_[cell / cellsPerSide_ * rowWords_ + cx / 64] &= ~(uint64_t{1} << (cx % 64));
  }
}

void ObjectIntervalIndex::Unlink(Axis& a, uint32_t n) {
  Node& node = a.nodes[n];
  if (node.prev != kNoNode) a.nodes[node.prev].next = node.next;
  if (node.next != kNoNode) a.nodes[node.next].prev = node.prev;
  node.prev = node.next = kNoNode;
}

uint32_t ObjectIntervalIndex::HintBetween(const Axis& a, uint32_t b0, uint32_t b1, uint16_t lo, uint16_t hi,
                                          uint32_t self) const {
  for (const uint32_t b : {b0, b1}) {
    const uint32_t h = a.hints[b];
    if (h == kNoNode || h == self || h >= 2 * capacity_) continue;
    const Node& node = a.nodes[h];
    if (node.value != kMarkerValue && node.prev != kNoNode && lo < node.coord && node.coord < hi) return h;
  }
  return kNoNode;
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
  // The list is sorted, so a linked node whose coordinate lies strictly
  // between the marker's and c comes after the marker, and every node between
  // them is below c: the walk from it ends where the walk from the marker
  // would. The nodes last linked in c's stretch and the one below are tried.
  const uint32_t stretch = c >> kHintShift;
  const uint32_t hint = HintBetween(a, stretch, stretch > 0 ? stretch - 1 : stretch, a.nodes[at].coord, c, n);
  if (hint != kNoNode) at = hint;
  while (at != kNoNode && a.nodes[at].coord < c) at = a.nodes[at].next;
  LinkBefore(a, n, at);
  Hint(a, n);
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
    Hint(a, n);
    return;
  }
  const bool near = Difference(c, old) <= a.quantisedSpacing;
  // Either walk may start from a hinted node strictly between c and the
  // neighbour it would start next to: the sorted list puts every node between
  // the two on the same side of c, so the walk ends at the same place.
  const uint32_t stretch = c >> kHintShift, last = 65535u >> kHintShift;
  if (near && prev != kNoNode && c < a.nodes[prev].coord) {
    const uint32_t hint = HintBetween(a, stretch, stretch < last ? stretch + 1 : stretch, c, a.nodes[prev].coord, n);
    uint32_t at = hint != kNoNode ? a.nodes[hint].prev : a.nodes[prev].prev;
    while (at != kNoNode && c < a.nodes[at].coord) at = a.nodes[at].prev;
    node.coord = c;
    Unlink(a, n);
    if (at == kNoNode) LinkBefore(a, n, MarkerNode(0));
    else LinkAfter(a, n, at);
    Hint(a, n);
    return;
  }
  if (near && next != kNoNode && c > a.nodes[next].coord) {
    const uint32_t hint = HintBetween(a, stretch, stretch > 0 ? stretch - 1 : stretch, a.nodes[next].coord, c, n);
    uint32_t at = hint != kNoNode ? hint : next;
    while (at != kNoNode && a.nodes[at].coord < c) at = a.nodes[at].next;
    node.coord = c;
    Unlink(a, n);
    LinkBefore(a, n, at);
    Hint(a, n);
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
  const Node* xs = axes_[0].nodes.get();
  const Node* ys = axes_[1].nodes.get();
  const Rect r{xs[entry].coord, xs[entry + 1].coord, ys[entry].coord, ys[entry + 1].coord};
  rects_[entry / 2] = r;
  const uint32_t cell = CellFor(entry);
  if (cell != cellsPerSide_ * cellsPerSide_) {
    const uint32_t spans[2] = {Difference(r.x0, r.x1), Difference(r.y0, r.y1)};
    for (int i = 0; i < 2; ++i)
      if (spans[i] > gridSpan_[i]) gridSpan_[i] = spans[i];
  }
  if (insert) {
    PlaceInCell(entry, cell);
  } else if (cell != cellOf_[entry / 2]) {
    TakeFromCell(entry);
    PlaceInCell(entry, cell);
  }
  GrowLargest(box.halfExtents.x, box.halfExtents.y);
}

bool ObjectIntervalIndex::Insert(SceneObject& object, uint32_t value) {
  if (!ready_ || value >= valueRange_ || used_ >= capacity_) return false;
  const uint32_t entry = freeEntries_[used_++];
  object.spatialIndexEntry = entry;
  if (++entriesOfValue_[value] == 2) ++sharedValues_;
  WriteEntry(entry, value, object, true);
  return true;
}

void ObjectIntervalIndex::Remove(SceneObject& object) {
  const uint32_t entry = object.spatialIndexEntry;
  if (entry == kNone || !EntryInUse(entry)) return;
  object.spatialIndexEntry = kNone;
  if (entriesOfValue_[axes_[0].nodes[entry].value]-- == 2) --sharedValues_;
  TakeFromCell(entry);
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

uint32_t ObjectIntervalIndex::EntryValue(uint32_t entry) const {
  return EntryInUse(entry) ? axes_[0].nodes[entry].value : kNone;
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
  const Node* ys = axes_[1].nodes.get();
  for (uint32_t n = MarkerNode(0); ys[n].next != kNoNode; n = ys[n].next)
    if (labels_[ys[n].next] <= labels_[n]) return false;
  uint32_t placed = 0;
  for (uint32_t c = 0; c < cellsPerSide_ * cellsPerSide_; ++c) {
    const uint32_t cx = c % cellsPerSide_;
    const bool bit = (occupied_[c / cellsPerSide_ * rowWords_ + cx / 64] >> (cx % 64)) & 1u;
    if (bit != (cellHeads_[c] != kNoNode)) return false;
  }
  for (uint32_t c = 0; c <= cellsPerSide_ * cellsPerSide_; ++c)
    for (uint32_t e = cellHeads_[c], prev = kNoNode; e != kNoNode; prev = e, e = cellNext_[e]) {
      if (!EntryInUse(2 * e) || cellOf_[e] != c || CellFor(2 * e) != c || cellPrev_[e] != prev) return false;
      uint16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      EntryRect(2 * e, x0, x1, y0, y1);
      const Rect& r = rects_[e];
      if (r.x0 != x0 || r.x1 != x1 || r.y0 != y0 || r.y1 != y1) return false;
      const bool oversize = c == cellsPerSide_ * cellsPerSide_;
      if (!oversize && (Difference(x0, x1) > gridSpan_[0] || Difference(y0, y1) > gridSpan_[1])) return false;
      if (++placed > used_) return false;
    }
  return placed == used_;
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
  s->selecting = false;
  return s;
}

// Non-spanning matches first, each group in the order of its keys.
inline bool ObjectIntervalIndex::KeyedLess(const Keyed& a, const Keyed& b) {
  return a.spanning != b.spanning ? a.spanning < b.spanning : a.label < b.label;
}

void ObjectIntervalIndex::CallBack(Scratch& s, Callback callback, void* user, bool stopOnFalse) {
  // The walk is over; only the match buffer of this level is still read, and a
  // callback that sets the index up again or resets it takes that away.
  const uint32_t setUp = setUpCount_;
  for (uint32_t i = 0; setUp == setUpCount_ && i < s.matchCount; ++i) {
    if (s.selecting) {
      Keyed* keyed = s.keyed.get();
      uint32_t first = i;
      for (uint32_t j = i + 1; j < s.matchCount; ++j)
        if (KeyedLess(keyed[j], keyed[first])) first = j;
      std::swap(keyed[i], keyed[first]);
      s.matches[i] = keyed[i].value;
    }
    if (!callback(s.matches[i], user) && stopOnFalse) break;
  }
  if (setUp == setUpCount_) LeaveQuery();
}

void ObjectIntervalIndex::QueryLimits(const Z_Rect& rect, Limits& l) const {
  const float corners[2][2] = {{rect.minX, rect.maxX}, {rect.minY, rect.maxY}};
  const float largest[2] = {largestWidth_, largestHeight_};
  for (int i = 0; i < 2; ++i) {
    const float a = ClampTo(corners[i][0], axes_[i].extent), b = ClampTo(corners[i][1], axes_[i].extent);
    l.lo[i] = a < b ? a : b;
    l.hi[i] = a < b ? b : a;
    // An entry that spans the whole range has its low end above `below` and its
    // high end below `above`; with a range wider than any footprint there is none.
    l.below[i] = l.hi[i] - largest[i];
    l.above[i] = l.lo[i] + largest[i];
    if (l.below[i] > l.above[i]) {
      const float t = l.below[i];
      l.below[i] = l.above[i];
      l.above[i] = t;
    }
    l.below[i] = ClampTo(l.below[i], axes_[i].extent);
    l.above[i] = ClampTo(l.above[i], axes_[i].extent);
  }
}

void ObjectIntervalIndex::ForEachInRect(Callback callback, void* user, const Z_Rect& rect, bool stopOnFalse) {
  // Most indexes of a battle hold nothing (the object categories, often the
  // buildings), and the placement tests ask every one of them for each spot.
  if (!callback || used_ == 0) return;
  Scratch* sp = EnterQuery();
  if (!sp) return;
  if (sharedValues_ == 0) {
    SearchGrid(*sp, rect);
  } else {
    Limits l;
    QueryLimits(rect, l);
    WalkBothAxes(*sp, l);
  }
  CallBack(*sp, callback, user, stopOnFalse);
}

void ObjectIntervalIndex::ForEachInRectByWalk(Callback callback, void* user, const Z_Rect& rect, bool stopOnFalse) {
  if (!callback) return;
  Scratch* sp = EnterQuery();
  if (!sp) return;
  Limits l;
  QueryLimits(rect, l);
  if (sharedValues_ == 0) WalkYTestingX(*sp, l);
  else WalkBothAxes(*sp, l);
  CallBack(*sp, callback, user, stopOnFalse);
}

// Each axis's list walked: end points in the range mark their values, and so
// do entries with one end point in the stretch before the range and the other
// in the stretch after it; values marked on both axes match.
void ObjectIntervalIndex::WalkBothAxes(Scratch& s, const Limits& l) {
  ClearBits(s);
  for (int i = 0; i < 2; ++i) {
    const Axis& a = axes_[i];
    const uint16_t qlo = QuantiseClamped(l.lo[i]), qhi = QuantiseClamped(l.hi[i]);
    const uint16_t qabove = QuantiseClamped(l.above[i]), qbelow = QuantiseClamped(l.below[i]);
    const uint32_t start = StartNode(a, l.lo[i], qlo);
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
}

// The y walk with the x walk's verdict worked out from each candidate's own x
// end points: an end point inside the range, or one in the stretch the x walk
// goes back over and the other in the stretch it goes on over. With one entry
// per value that is the set the x walk marks, so the matches and their order
// are the same.
void ObjectIntervalIndex::WalkYTestingX(Scratch& s, const Limits& l) {
  ClearBits(s);
  const Node* xs = axes_[0].nodes.get();
  const uint32_t xlo = QuantiseClamped(l.lo[0]), xhi = QuantiseClamped(l.hi[0]);
  const uint32_t xabove = QuantiseClamped(l.above[0]), xbelow = QuantiseClamped(l.below[0]);
  auto inX = [&](uint32_t a, uint32_t b) {
    if ((a >= xlo && a <= xhi) || (b >= xlo && b <= xhi)) return true;
    const bool aBefore = a < xlo && a >= xbelow, bBefore = b < xlo && b >= xbelow;
    const bool aAfter = a > xhi && a <= xabove, bAfter = b > xhi && b <= xabove;
    return (aBefore && bAfter) || (bBefore && aAfter);
  };
  const Axis& a = axes_[1];
  const uint16_t qlo = QuantiseClamped(l.lo[1]), qhi = QuantiseClamped(l.hi[1]);
  const uint16_t qabove = QuantiseClamped(l.above[1]), qbelow = QuantiseClamped(l.below[1]);
  uint32_t* reported = s.seenA.get();
  uint32_t* seenB = s.seenB.get();
  uint16_t* matches = s.matches.get();
  uint32_t count = s.matchCount;
  const uint32_t start = StartNode(a, l.lo[1], qlo);
  if (start == kNoNode) return;
  const Node* nodes = a.nodes.get();
  uint32_t n = start;
  for (; n != kNoNode; n = nodes[n].next) {
    const Node node = nodes[n];
    if (node.coord > qhi) break;
    if (node.value != kMarkerValue && !TestBit(reported, node.value) && inX(xs[n & ~1u].coord, xs[n | 1u].coord)) {
      matches[count++] = node.value;
      SetBit(reported, node.value);
    }
  }
  for (; n != kNoNode && nodes[n].coord <= qabove; n = nodes[n].next)
    if (nodes[n].value != kMarkerValue) SetBit(seenB, nodes[n].value);
  for (n = nodes[start].prev; n != kNoNode && nodes[n].coord >= qbelow; n = nodes[n].prev) {
    const uint32_t v = nodes[n].value;
    if (v == kMarkerValue || !TestBit(seenB, v) || TestBit(reported, v) || !inX(xs[n & ~1u].coord, xs[n | 1u].coord))
      continue;
    matches[count++] = uint16_t(v);
    SetBit(reported, v);
  }
  s.matchCount = count;
}

// A grid query's limits in quanta (lo, hi, below, above on each axis) and
// the grid cells whose entries it tests: those whose low corner lies in a cell
// the walk's matches can have theirs in (their end points within one cell of
// the range, or in the stretch before it), besides the oversize list.
//
// The limits are QueryLimits' and QuantiseClamped's, worked out for both axes
// at once: the same operations in the same order on each lane (max and min
// keep the comparisons' operand order, so NaN and zero come out as the scalar
// code has them), hence the same quanta.
inline __attribute__((always_inline)) void ObjectIntervalIndex::PrepareGrid(const Z_Rect& rect, GridQuery& q) const {
  const float ex = axes_[0].extent, ey = axes_[1].extent;
  const __m128 zero = _mm_setzero_ps();
  const __m128 extent = _mm_setr_ps(ex, ey, ex, ey);
  // Each lane's ClampTo: !(v > 0) gives 0, then v > extent gives extent.
  auto clamp = [&](__m128 v) __attribute__((always_inline)) { return _mm_min_ps(_mm_max_ps(v, zero), extent); };
  // {minX, minY, maxX, maxY} clamped; {maxX, maxY, minX, minY}.
  const __m128 c = clamp(_mm_setr_ps(rect.minX, rect.minY, rect.maxX, rect.maxY));
  const __m128 swapped = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 0, 3, 2));
  // lo = a < b ? a : b, hi = a < b ? b : a (lanes 0 and 1).
  const __m128 lo = _mm_min_ps(c, swapped);
  const __m128 hi = _mm_max_ps(swapped, c);
  const __m128 loHi = _mm_movelh_ps(lo, hi);
  const __m128 hiLo = _mm_movelh_ps(hi, lo);
  const __m128 largest = _mm_setr_ps(largestWidth_, largestHeight_, largestWidth_, largestHeight_);
  // below = hi - largest (lanes 0, 1), above = lo + largest (lanes 2, 3).
  const __m128 belowAbove =
      _mm_shuffle_ps(_mm_sub_ps(hiLo, largest), _mm_add_ps(hiLo, largest), _MM_SHUFFLE(3, 2, 1, 0));
  const __m128 aboveBelow = _mm_shuffle_ps(belowAbove, belowAbove, _MM_SHUFFLE(1, 0, 3, 2));
  // Put in order as `if (below > above) swap` does, then clamped.
  const __m128 ordered =
      clamp(_mm_movelh_ps(_mm_min_ps(aboveBelow, belowAbove), _mm_max_ps(belowAbove, aboveBelow)));
  // QuantiseClamped: !(q > 0) gives 0, q >= 65535 gives 65535, else q truncated.
  const __m128 half = _mm_set1_ps(halfQuantum_), inv = _mm_set1_ps(invQuantum_), top = _mm_set1_ps(65535.0f);
  auto quantise = [&](__m128 v) __attribute__((always_inline)) {
    return _mm_castsi128_ps(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(v, half), inv), zero), top)));
  };
  const __m128 qLoHi = quantise(loHi), qOrdered = quantise(ordered);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q.x),
                   _mm_castps_si128(_mm_shuffle_ps(qLoHi, qOrdered, _MM_SHUFFLE(2, 0, 2, 0))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q.y),
                   _mm_castps_si128(_mm_shuffle_ps(qLoHi, qOrdered, _MM_SHUFFLE(3, 1, 3, 1))));
  // A grid entry's low corner is at most its span below an end point inside
  // the range, and no lower than an end point in the stretch before it.
  auto from = [](const uint32_t* c, uint32_t span) {
    const uint32_t inside = c[0] > span ? c[0] - span : 0;
    return c[2] < inside ? c[2] : inside;
  };
  q.cx0 = from(q.x, gridSpan_[0]) >> cellShift_;
  q.cx1 = q.x[1] >> cellShift_;
  q.cy0 = from(q.y, gridSpan_[1]) >> cellShift_;
  q.cy1 = q.y[1] >> cellShift_;
}

namespace {

[[gnu::always_inline]] inline bool InRange(uint32_t c, const uint32_t* q) { return c >= q[0] && c <= q[1]; }
[[gnu::always_inline]] inline bool Before(uint32_t c, const uint32_t* q) { return c < q[0] && c >= q[2]; }
[[gnu::always_inline]] inline bool After(uint32_t c, const uint32_t* q) { return c > q[1] && c <= q[3]; }
// What the walk makes of an entry's end points on one axis: one inside the
// range, or one in the stretch before it and the other in the stretch after.
[[gnu::always_inline]] inline bool MetOnAxis(uint32_t a, uint32_t b, const uint32_t* q) {
  return InRange(a, q) || InRange(b, q) || (Before(a, q) && After(b, q)) || (Before(b, q) && After(a, q));
}

}  // namespace

// Every entry of the query's cells and the oversize list, in no set order.
template <typename Visit>
inline __attribute__((always_inline)) bool ObjectIntervalIndex::VisitGrid(const GridQuery& q, Visit&& visit) const {
  // Most queries reach a few cells, all in one word of each row: its mask is
  // made once, and the rows are visited as the general loop visits them.
  if (q.cx0 / 64 == q.cx1 / 64) {
    const uint32_t w = q.cx0 / 64;
    const uint64_t upper = q.cx1 % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (q.cx1 % 64 + 1)) - 1;
    const uint64_t mask = (~uint64_t{0} << (q.cx0 % 64)) & upper;
    // One row after another: the row's word, and its first cell in the word.
    const uint64_t* word = &occupied_[q.cy0 * rowWords_ + w];
    const uint64_t* const end = word + (q.cy1 - q.cy0 + 1) * rowWords_;
    for (uint32_t first = q.cy0 * cellsPerSide_ + w * 64; word != end; word += rowWords_, first += cellsPerSide_) {
      for (uint64_t bits = *word & mask; bits; bits &= bits - 1) {
        const uint32_t cell = first + uint32_t(std::countr_zero(bits));
        for (uint32_t e = cellHeads_[cell]; e != kNoNode; e = cellNext_[e])
          if (!visit(e)) return false;
      }
    }
  } else {
    for (uint32_t cy = q.cy0; cy <= q.cy1; ++cy) {
      const uint64_t* row = &occupied_[cy * rowWords_];
      for (uint32_t w = q.cx0 / 64; w <= q.cx1 / 64; ++w) {
        uint64_t bits = row[w];
        if (w == q.cx0 / 64) bits &= ~uint64_t{0} << (q.cx0 % 64);
        if (w == q.cx1 / 64 && q.cx1 % 64 != 63) bits &= (uint64_t{1} << (q.cx1 % 64 + 1)) - 1;
        for (; bits; bits &= bits - 1) {
          const uint32_t cell = cy * cellsPerSide_ + w * 64 + uint32_t(std::countr_zero(bits));
          for (uint32_t e = cellHeads_[cell]; e != kNoNode; e = cellNext_[e])
            if (!visit(e)) return false;
        }
      }
    }
  }
  for (uint32_t e = cellHeads_[cellsPerSide_ * cellsPerSide_]; e != kNoNode; e = cellNext_[e])
    if (!visit(e)) return false;
  return true;
}

// As VisitGrid, to the end, the entries of the interior's cells handed to
// `inside` instead; the cells are visited in the same order either way.
template <typename Visit, typename Inside>
inline __attribute__((always_inline)) void ObjectIntervalIndex::VisitGridSplit(const GridQuery& q, const Interior& in,
                                                                               Visit&& visit, Inside&& inside) const {
  // Locals: the visits are calls, after which members would be read again.
  const uint16_t* const heads = cellHeads_.get();
  const uint16_t* const next = cellNext_.get();
  auto visitCell = [&](uint32_t cell, bool interior) __attribute__((always_inline)) {
    if (interior) {
      for (uint32_t e = heads[cell]; e != kNoNode; e = next[e]) inside(e);
    } else {
      for (uint32_t e = heads[cell]; e != kNoNode; e = next[e]) visit(e);
    }
  };
  // The interior's columns as a mask of each row's word (for the one-word case).
  auto columns = [](uint32_t c0, uint32_t c1, uint32_t w) {
    if (c0 > c1 || c1 / 64 < w || c0 / 64 > w) return uint64_t{0};
    const uint32_t lo = c0 / 64 < w ? 0 : c0 % 64, hi = c1 / 64 > w ? 63 : c1 % 64;
    const uint64_t upper = hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1;
    return (~uint64_t{0} << lo) & upper;
  };
  // Most queries reach a few cells, all in one word of each row: its mask is
  // made once, and the rows are visited as the general loop visits them.
  if (q.cx0 / 64 == q.cx1 / 64) {
    const uint32_t w = q.cx0 / 64;
    const uint64_t mask = columns(q.cx0, q.cx1, w);
    const uint64_t inner = columns(in.cx0, in.cx1, w);
    // One row after another: the row's word, and its first cell in the word.
    const uint64_t* word = &occupied_[q.cy0 * rowWords_ + w];
    const uint64_t* const end = word + (q.cy1 - q.cy0 + 1) * rowWords_;
    uint32_t cy = q.cy0;
    for (uint32_t first = q.cy0 * cellsPerSide_ + w * 64; word != end; word += rowWords_, first += cellsPerSide_, ++cy) {
      const uint64_t innerHere = cy >= in.cy0 && cy <= in.cy1 ? inner : 0;
      for (uint64_t bits = *word & mask; bits; bits &= bits - 1) {
        const uint32_t cell = first + uint32_t(std::countr_zero(bits));
        visitCell(cell, (bits & (0 - bits) & innerHere) != 0);
      }
    }
  } else {
    for (uint32_t cy = q.cy0; cy <= q.cy1; ++cy) {
      const uint64_t* row = &occupied_[cy * rowWords_];
      const bool innerRow = cy >= in.cy0 && cy <= in.cy1;
      for (uint32_t w = q.cx0 / 64; w <= q.cx1 / 64; ++w) {
        const uint64_t innerHere = innerRow ? columns(in.cx0, in.cx1, w) : 0;
        for (uint64_t bits = row[w] & columns(q.cx0, q.cx1, w); bits; bits &= bits - 1) {
          const uint32_t cell = cy * cellsPerSide_ + w * 64 + uint32_t(std::countr_zero(bits));
          visitCell(cell, (bits & (0 - bits) & innerHere) != 0);
        }
      }
    }
  }
  for (uint32_t e = heads[cellsPerSide_ * cellsPerSide_]; e != kNoNode; e = next[e]) visit(e);
}

// The cells that lie wholly inside the range on both axes. An entry's low
// corner lies in its cell, so there its lower end point on each axis is
// inside the range: the walk meets it on x, and on y at that end point, which
// the list holds before the other (or both are inside): the lower label.
inline __attribute__((always_inline)) void ObjectIntervalIndex::PrepareInterior(const GridQuery& q,
                                                                                Interior& in) const {
  const uint32_t side = 1u << cellShift_;
  auto range = [&](const uint32_t* c, uint32_t& c0, uint32_t& c1) {
    // The first cell starting at or after the low end; the last ending at or before the high end.
    c0 = (c[0] + side - 1) >> cellShift_;
    if (c[1] + 1 < side) {
      c0 = 1, c1 = 0;
      return;
    }
    c1 = ((c[1] + 1) >> cellShift_) - 1;
  };
  range(q.x, in.cx0, in.cx1);
  range(q.y, in.cy0, in.cy1);
}

// What WalkYTestingX finds, from the grid: the entries of the query's cells
// and the large ones, each tested as the walk tests it. The walk meets an
// entry with an end point in the y range at that end point (the one first in
// the list when both are), in list order; then, walking back, a spanning
// entry at its end point before the range, in the reverse order. The labels
// give those orders.
void ObjectIntervalIndex::SearchGrid(Scratch& s, const Z_Rect& rect) {
  s.matchCount = 0;
  if (used_ == 0) return;
  const Rect* rects = rects_.get();
  const Node* ys = axes_[1].nodes.get();
  const uint64_t* labels = labels_.get();
  GridQuery q;
  PrepareGrid(rect, q);
  const uint32_t* x = q.x;
  const uint32_t* y = q.y;
  Keyed* keyed = s.keyed.get();
  uint32_t count = 0;
  // Spanning matches come after the others, in falling label order.
  auto test = [&](uint32_t e) __attribute__((always_inline)) {
    const uint32_t entry = 2 * e;
    const Rect r = rects[e];
    const uint32_t xa = r.x0, xb = r.x1;
    if (!InRange(xa, x) && !InRange(xb, x) && !(Before(xa, x) && After(xb, x)) && !(Before(xb, x) && After(xa, x)))
      return true;
    const uint32_t ya = r.y0, yb = r.y1;
    if (InRange(ya, y) || InRange(yb, y)) {
      const uint64_t la = labels[entry], lb = labels[entry + 1];
      const uint64_t label = !InRange(ya, y) ? lb : (!InRange(yb, y) ? la : (la < lb ? la : lb));
      keyed[count++] = Keyed{label, ys[entry].value, 0};
    } else if (Before(ya, y) && After(yb, y)) {
      keyed[count++] = Keyed{~labels[entry], ys[entry].value, 1};
    } else if (Before(yb, y) && After(ya, y)) {
      keyed[count++] = Keyed{~labels[entry + 1], ys[entry].value, 1};
    }
    return true;
  };
  VisitGrid(q, test);
  // A few matches are put in order one at a time as they are handed out, so a
  // walk the first callback ends costs one pass; more are sorted at once.
  s.matchCount = count;
  s.selecting = count <= kSelectAtMost;
  if (s.selecting) return;
  // The spanning matches go after the others; within each part the labels,
  // one to a node, decide alone.
  Keyed* const spanning = std::partition(keyed, keyed + count, [](const Keyed& k) { return k.spanning == 0; });
  auto byLabel = [](const Keyed& a, const Keyed& b) { return a.label < b.label; };
  std::sort(keyed, spanning, byLabel);
  std::sort(spanning, keyed + count, byLabel);
  uint16_t* matches = s.matches.get();
  for (uint32_t i = 0; i < count; ++i) matches[i] = keyed[i].value;
}

void ObjectIntervalIndex::ForEachInRectRanked(RankedVisit visit, void* user, const Z_Rect& rect) {
  if (!visit || used_ == 0 || depth_ >= kQueryDepth) return;
  if (sharedValues_ != 0) {
    // The walk's own order: each value ranks by when it comes.
    struct Counted {
      RankedVisit visit;
      void* user;
      uint64_t next;
    } counted{visit, user, 0};
    auto call = [](uint32_t value, void* p) {
      Counted& c = *static_cast<Counted*>(p);
      c.visit(value, Rank{0, c.next++}, c.user);
      return true;
    };
    ForEachInRect(call, &counted, rect, false);
    return;
  }
  GridQuery q;
  PrepareGrid(rect, q);
  const Rect* rects = rects_.get();
  const Node* ys = axes_[1].nodes.get();
  const uint64_t* labels = labels_.get();
  const uint32_t* x = q.x;
  const uint32_t* y = q.y;
  Interior in;
  PrepareInterior(q, in);
  // The ranks are the keys SearchGrid sorts its matches by; an interior
  // entry's is the lower of its two labels.
  auto inside = [&](uint32_t e) __attribute__((always_inline)) {
    const uint64_t la = labels[2 * e], lb = labels[2 * e + 1];
    visit(ys[2 * e].value, Rank{0, la < lb ? la : lb}, user);
    return true;
  };
  VisitGridSplit(q, in, [&](uint32_t e) __attribute__((always_inline)) {
    const uint32_t entry = 2 * e;
    const Rect r = rects[e];
    if (!MetOnAxis(r.x0, r.x1, x)) return true;
    const uint32_t ya = r.y0, yb = r.y1;
    if (InRange(ya, y) || InRange(yb, y)) {
      const uint64_t la = labels[entry], lb = labels[entry + 1];
      const uint64_t label = !InRange(ya, y) ? lb : (!InRange(yb, y) ? la : (la < lb ? la : lb));
      visit(ys[entry].value, Rank{0, label}, user);
    } else if (Before(ya, y) && After(yb, y)) {
      visit(ys[entry].value, Rank{1, ~labels[entry]}, user);
    } else if (Before(yb, y) && After(ya, y)) {
      visit(ys[entry].value, Rank{1, ~labels[entry + 1]}, user);
    }
    return true;
  }, inside);
}

bool ObjectIntervalIndex::AnyInRectSearch(Filter test, void* user, const Z_Rect& rect) {
  // Where ForEachInRect would find nothing (nesting too deep included).
  if (!test || used_ == 0 || depth_ >= kQueryDepth) return false;
  if (sharedValues_ != 0) {
    struct Any {
      Filter test;
      void* user;
      bool found;
    } any{test, user, false};
    auto visit = [](uint32_t value, void* p) {
      Any& a = *static_cast<Any*>(p);
      a.found = a.test(value, a.user);
      return !a.found;
    };
    ForEachInRect(visit, &any, rect, true);
    return any.found;
  }
  GridQuery q;
  PrepareGrid(rect, q);
  const Rect* rects = rects_.get();
  const Node* ys = axes_[1].nodes.get();
  // The grid is read while the test runs: the test must leave the index alone.
  return !VisitGrid(q, [&](uint32_t e) __attribute__((always_inline)) {
    const Rect r = rects[e];
    if (!MetOnAxis(r.x0, r.x1, q.x) || !MetOnAxis(r.y0, r.y1, q.y)) return true;
    return !test(ys[2 * e].value, user);
  });
}

void ObjectIntervalIndex::ForEachAtPoint(Callback callback, void* user, float x, float y, bool stopOnFalse) {
  if (!callback || !ready_ || used_ == 0) return;
  if (!(x >= 0.0f && x <= width_ && y >= 0.0f && y <= height_)) return;
  Scratch* sp = EnterQuery();
  if (!sp) return;
  Scratch& s = *sp;
  ClearBits(s);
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
  if (used_ == 0) return kNone;
  Scratch* sp = EnterQuery();
  if (!sp) return kNone;
  Scratch& s = *sp;
  ClearBits(s);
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
