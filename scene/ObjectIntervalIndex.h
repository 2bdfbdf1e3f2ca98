#pragma once
#include <cstdint>
#include <memory>

class SceneObject;
struct Z_Rect;

// The world's index of object footprints on the ground plane. Every entry
// contributes its axis-aligned footprint as one interval on x and one on y;
// each axis keeps all interval end points, quantised to 16 bits over the map's
// longer side, in one sorted doubly linked list threaded through fixed marker
// nodes. Queries walk only the stretch of each list between their limits
// widened by the largest footprint ever inserted.
//
// Rectangle queries, while every value names one entry, do not walk: each
// entry also sits in a grid cell by its rectangle's low corner (entries longer
// than a few cells in one list of their own), and the y list's nodes carry order
// labels that rise along the list. A query tests the entries of the cells its
// rectangle can reach and reports the matches in the order of the labels of
// the end points the walk would have met them at, so the answer and its order
// are the walk's, at a cost that follows the entries near the rectangle
// rather than every entry across the map in its stretch of y.
//
// Simulation code: the order in which a query reports its entries decides ties
// all over the game, so it depends only on the footprints and the order of the
// operations that placed them, never on addresses. Nothing is allocated after
// Init.
//
// Queries gather their matches first and then call back, so a callback may
// insert, move or remove objects or start another query on the same index; a
// nested query gets its own scratch, up to kQueryDepth levels deep (deeper
// queries find nothing).
class ObjectIntervalIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFF;
  static constexpr int kQueryDepth = 4;

  // Both answer whether to go on (a callback) or whether the value counts (a filter).
  using Callback = bool (*)(uint32_t value, void* user);
  using Filter = bool (*)(uint32_t value, void* user);

  ObjectIntervalIndex() = default;
  ~ObjectIntervalIndex() = default;
  ObjectIntervalIndex(const ObjectIntervalIndex&) = delete;
  ObjectIntervalIndex& operator=(const ObjectIntervalIndex&) = delete;

  // Sets the index up for a map of width × height (x × y) with markers about
  // markerStep apart, values below valueRange and capacity entries. Refuses
  // (and stays empty) a width, height or step that is not a positive number, a
  // value range of 0 or above 0xFFFF, no capacity, or more nodes than 16-bit
  // links can name.
  bool Init(float width, float height, float markerStep, uint32_t valueRange, uint32_t capacity);
  // Frees everything; the index finds nothing and takes nothing until the next Init.
  void Reset();
  bool IsSetUp() const { return ready_; }

  // Indexes the object's footprint (SceneObject::GetBounds) under value and
  // stores the entry in the object. False (the object untouched) when the index
  // is full, not set up, or the value is outside the value range.
  bool Insert(SceneObject& object, uint32_t value);
  // Nothing for an object that is not in this index.
  void Remove(SceneObject& object);
  // Re-reads the object's footprint after it moved or turned.
  void Update(SceneObject& object);

  // The accepted value nearest to (x, y) by the distance between the point and
  // the entries' quantised rectangles (0 inside); kNone when none qualifies.
  // With maxDistance pointing at a value above 0 only entries within that
  // distance count. On success the distance is written through maxDistance.
  // The filter runs during the search: it may query, but must not change the index.
  uint32_t FindNearest(Filter filter, void* user, float x, float y, float* maxDistance);
  // Every entry whose rectangle overlaps the rectangle (edges included; the
  // corners in either order). With stopOnFalse, the first callback that
  // answers false ends the walk.
  void ForEachInRect(Callback callback, void* user, const Z_Rect& rect, bool stopOnFalse);
  // Whether an entry ForEachInRect would report passes the test: the entries
  // are tried in no set order, and the first that passes ends the search. For
  // questions whose answer no order can change; the test must not change the
  // index (it may query it).
  bool AnyInRect(Filter test, void* user, const Z_Rect& rect) {
    // An empty index (most of a battle's) answers before any call.
    return used_ != 0 && AnyInRectSearch(test, user, rect);
  }
  // Where an entry stands in ForEachInRect's order over the same rectangle:
  // ranks compare as (major, minor) and no two entries of one query share one.
  struct Rank {
    uint64_t major;
    uint64_t minor;
    bool operator<(const Rank& o) const { return major != o.major ? major < o.major : minor < o.minor; }
  };
  using RankedVisit = void (*)(uint32_t value, Rank rank, void* user);
  // Every entry ForEachInRect would report, in no set order, each with its
  // rank in that order: for a caller whose answer follows from the ranks, at
  // the cost of the visit alone. The visit must leave the index alone.
  void ForEachInRectRanked(RankedVisit visit, void* user, const Z_Rect& rect);
  // Every entry whose rectangle holds the point: on each quantised axis its low
  // end below the point and its high end at or above it. Nothing for a point
  // outside the map.
  void ForEachAtPoint(Callback callback, void* user, float x, float y, bool stopOnFalse);

  // ---- read-outs for tests and tools ----
  float Width() const { return width_; }
  float Height() const { return height_; }
  float Quantum() const { return quantum_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t ValueRange() const { return valueRange_; }
  uint32_t UsedCount() const { return used_; }
  uint32_t MarkerCount(int axis) const { return axes_[axis].markerCount; }
  float LargestWidth() const { return largestWidth_; }
  float LargestHeight() const { return largestHeight_; }
  // A coordinate as the index stores it (clamped into the axis first).
  uint16_t Quantise(int axis, float v) const;
  // The quantised end points of an entry; false for an entry not in use.
  bool EntryRect(uint32_t entry, uint16_t& minX, uint16_t& maxX, uint16_t& minY, uint16_t& maxY) const;
  // The value an entry was indexed under; kNone for an entry not in use.
  uint32_t EntryValue(uint32_t entry) const;
  // Some value names more than one entry.
  bool SharesValues() const { return sharedValues_ != 0; }
  // A query is under way (its callbacks are running).
  bool InQuery() const { return depth_ != 0; }
  // Both lists hold every end point in ascending order, every link is mutual,
  // the markers are where Init put them, the y list's labels rise along it and
  // every entry sits in the grid cell its rectangle belongs in.
  bool CheckLists() const;
  // ForEachInRect answered by walking the lists, as it is answered when values
  // are shared: the reference the grid's answers must equal, value for value
  // and in order.
  void ForEachInRectByWalk(Callback callback, void* user, const Z_Rect& rect, bool stopOnFalse);

 private:
  struct Node {
    uint16_t value;
    uint16_t coord;
    uint16_t prev;
    uint16_t next;
  };
  struct Axis {
    std::unique_ptr<Node[]> nodes;
    // For each stretch of 2^kHintShift quanta, the entry node last linked or
    // moved with a coordinate in it (kNoNode when none, possibly gone or
    // moved on since): a place a walk may start from, nearer than a marker.
    std::unique_ptr<uint16_t[]> hints;
    uint32_t nodeCount = 0;
    uint32_t markerCount = 0;
    float extent = 0.0f;
    float invSpacing = 0.0f;
    uint16_t quantisedSpacing = 0;
  };
  // A match of a grid query with the order label it is reported by
  // (inverted for the spanning ones, met on the walk back).
  struct Keyed {
    uint64_t label;
    uint16_t value;
    uint8_t spanning;
  };
  struct Scratch {
    std::unique_ptr<uint32_t[]> seenA;
    std::unique_ptr<uint32_t[]> seenB;
    std::unique_ptr<uint16_t[]> distance;
    std::unique_ptr<uint16_t[]> matches;
    std::unique_ptr<Keyed[]> keyed;
    uint32_t matchCount = 0;
    // The matches are still in `keyed`, unordered: CallBack orders them as it goes.
    bool selecting = false;
  };
  // The query's limits as both answers use them.
  struct Limits {
    float lo[2], hi[2], below[2], above[2];
  };
  // The limits in quanta (lo, hi, below, above on each axis) and the range of
  // grid cells a grid query tests.
  struct GridQuery {
    uint32_t x[4], y[4];
    uint32_t cx0, cx1, cy0, cy1;
  };

  uint16_t QuantiseClamped(float v) const;
  float ClampTo(float v, float extent) const;
  uint32_t MarkerNode(uint32_t marker) const { return 2 * capacity_ + marker; }
  void LinkBefore(Axis& a, uint32_t n, uint32_t at);
  void LinkAfter(Axis& a, uint32_t n, uint32_t at);
  void Unlink(Axis& a, uint32_t n);
  static constexpr uint32_t kHintShift = 7;
  void SortedInsert(Axis& a, uint32_t n);
  void Hint(Axis& a, uint32_t n) { a.hints[a.nodes[n].coord >> kHintShift] = uint16_t(n); }
  // A linked entry node other than `self` from the hints of stretches b0 and
  // b1 whose coordinate lies strictly between lo and hi; kNoNode when none.
  uint32_t HintBetween(const Axis& a, uint32_t b0, uint32_t b1, uint16_t lo, uint16_t hi, uint32_t self) const;
  void MoveNode(Axis& a, uint32_t n, uint16_t c);
  uint32_t StartNode(const Axis& a, float v, uint16_t q) const;
  void WriteEntry(uint32_t entry, uint32_t value, const SceneObject& object, bool insert);
  void GrowLargest(float halfX, float halfY);
  bool EntryInUse(uint32_t entry) const;
  void ClearBits(Scratch& s) const;
  // Null when the nesting is too deep.
  Scratch* EnterQuery();
  void LeaveQuery() { --depth_; }
  void CallBack(Scratch& s, Callback callback, void* user, bool stopOnFalse);
  void QueryLimits(const Z_Rect& rect, Limits& l) const;
  void WalkYTestingX(Scratch& s, const Limits& l);
  void WalkBothAxes(Scratch& s, const Limits& l);
  void SearchGrid(Scratch& s, const Z_Rect& rect);
  bool AnyInRectSearch(Filter test, void* user, const Z_Rect& rect);
  void PrepareGrid(const Z_Rect& rect, GridQuery& q) const;
  // Grid cells (inclusive; empty when a low bound passes its high one).
  struct Interior {
    uint32_t cx0, cx1, cy0, cy1;
  };
  // Visits the entries (by entry / 2) until the visit answers false; false then.
  template <typename Visit>
  bool VisitGrid(const GridQuery& q, Visit&& visit) const;
  template <typename Visit, typename Inside>
  void VisitGridSplit(const GridQuery& q, const Interior& in, Visit&& visit, Inside&& inside) const;
  void PrepareInterior(const GridQuery& q, Interior& in) const;
  static bool KeyedLess(const Keyed& a, const Keyed& b);
  // Order labels of the y list: a linked node takes one between its
  // neighbours'; where there is no room, the neighbourhood is spread out again.
  void Label(uint32_t n);
  void Relabel(uint32_t n);
  // The grid cell for an entry's rectangle (the oversize list's for a large one).
  uint32_t CellFor(uint32_t entry) const;
  void PlaceInCell(uint32_t entry, uint32_t cell);
  void TakeFromCell(uint32_t entry);

  bool ready_ = false;
  float width_ = 0.0f;
  float height_ = 0.0f;
  float quantum_ = 0.0f;
  float halfQuantum_ = 0.0f;
  float invQuantum_ = 0.0f;
  uint32_t valueRange_ = 0;
  uint32_t capacity_ = 0;
  uint32_t used_ = 0;
  uint32_t bitWords_ = 0;
  std::unique_ptr<uint16_t[]> freeEntries_;
  // Entries per value, and how many values more than one entry holds: while
  // every value names one entry, a rectangle query tests each candidate's own
  // x interval instead of walking the x list.
  std::unique_ptr<uint16_t[]> entriesOfValue_;
  uint32_t sharedValues_ = 0;
  // Order labels of the y list's nodes.
  std::unique_ptr<uint64_t[]> labels_;
  // The grid: cells of 2^cellShift_ quanta on a side, cellsPerSide_ across,
  // each the head of a list of entries (by entry / 2); one more head for the
  // entries larger than a cell. kNoNode ends a list.
  uint32_t cellShift_ = 0;
  uint32_t cellsPerSide_ = 0;
  std::unique_ptr<uint16_t[]> cellHeads_;
  // A bit for each cell whose list is not empty, rowWords_ words a row.
  std::unique_ptr<uint64_t[]> occupied_;
  uint32_t rowWords_ = 0;
  std::unique_ptr<uint16_t[]> cellNext_;
  std::unique_ptr<uint16_t[]> cellPrev_;
  std::unique_ptr<uint32_t[]> cellOf_;
  // Each entry's end points by entry / 2, for the grid's tests.
  struct Rect {
    uint16_t x0, x1, y0, y1;
  };
  std::unique_ptr<Rect[]> rects_;
  // The longest grid entry (not oversize) since Init, on each axis, in quanta.
  uint32_t gridSpan_[2] = {0, 0};
  Axis axes_[2];
  float largestWidth_ = 0.0f;
  float largestHeight_ = 0.0f;
  uint32_t extentBound_ = 0;
  std::unique_ptr<Scratch[]> scratch_;
  int depth_ = 0;
  // Counts set-ups and resets, so a callback loop notices that its scratch went away.
  uint32_t setUpCount_ = 0;
};
