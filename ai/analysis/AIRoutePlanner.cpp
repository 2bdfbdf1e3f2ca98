/*
 * Plans paths for one AI player that keep out of ground its enemies see, and picks hidden points
 * around a seen target for attacks. Planning calls open a query, which fixes the list of enemies
 * and lets fog answers be kept per grid cell until the next query begins. Those answers feed line
 * walks, which find hidden ground along a path or ray, and a cost hook for the grid search. A
 * route is built from a plain path whose seen ends get their own legs, whose ground legs are
 * searched again, and whose points then go into a new, simplified path. The target searches cast
 * rays from the target, thin out the candidates and rank them by score.
 */
#include "ai/analysis/AIRoutePlanner.h"

#include <cmath>

#include "ai/AIPlayer.h"
#include "ai/AIServices.h"
#include "ai/analysis/AISortByScore.h"
#include "ai/warparty/AIBaseSearches.h"
#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "pathing/GridLineWalk.h"
#include "pathing/GridPathSearch.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathRequest.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"
#include "scene/SynchronisedRandoms.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRayStep = 0.3926991f;  // pi / 8
constexpr float kPincerTurn = 2.0943952f;  // 120 degrees
// The ray count times kRayStep is one full turn, 16 * pi / 8 = 2 pi, so the two constants must
// change together or the rays leave a gap or overlap.
constexpr int32_t kRayCount = 16;

float RoutePlannerClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float RoutePlannerPlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

float RoutePlannerPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The tolerance is per axis, so it describes a square: two points may be up to about 1.41 times
// kSamePoint apart and still count as equal. Height is ignored.
bool NearlyEqual2D(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return (dx < 0 ? -dx : dx) <= AIRoutePlanner::kSamePoint && (dy < 0 ? -dy : dy) <= AIRoutePlanner::kSamePoint;
}

// The horizontal unit direction from a to b; false for a zero one.
bool Direction(const Z_Vector& a, const Z_Vector& b, Z_Vector& out) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Written as a negated test so that a NaN length is refused as well as a zero one; out is left
  // untouched in both cases.
  if (!(length > 0.0f)) return false;
  out = Z_Vector{dx / length, dy / length, 0.0f, 1.0f};
  return true;
}

// A horizontal direction turned about the vertical axis, by the sine table.
Z_Vector Turn(const Z_Vector& d, float angle) {
  // The turn is counterclockwise for a positive angle with x to the right and y up: (1, 0) turned
  // by 90 degrees becomes about (0, 1). The length is kept only as closely as the table's sine and
  // cosine allow.
  const float s = FastSin(angle), c = FastCos(angle);
  return Z_Vector{d.x * c - d.y * s, d.x * s + d.y * c, 0.0f, 1.0f};
}

// Turned by pi, exactly.
Z_Vector Opposite(const Z_Vector& d) { return Z_Vector{-d.x, -d.y, 0.0f, 1.0f}; }

float Height(float x, float y) { return AIServices::TerrainHeight(x, y); }

PathRequest RequestFor(int32_t category) {
  PathRequest r;
  r.pathingCategory = category;
  return r;
}

// The path finder's plain path.
Path* PlainPath(const Z_Vector& a, const Z_Vector& b) {
  PathFinder* finder = PathFinder::Global();
  return finder ? finder->CreatePath(a, b, PathRequest{}) : nullptr;
}

// Takes the pointer by reference and nulls it, so freeing the same variable again, or one that
// never held a path, does nothing.
void Free(Path*& path) {
  if (path) PathManager::FreePath(path);
  path = nullptr;
}

// The surface under a point at its own height (a route's ends).
const WalkableSurfaceSet* SurfaceAtHeight(const Z_Vector& p) {
  SurfaceTriangle* triangle = nullptr;
  return WalkableSurfaceManager::FindWalkableObjectAtHeight(p.x, p.y, p.z, triangle, 0);
}

// Holds a query open for one planning call.
class QueryScope {
 public:
  // Scopes may nest: a planning method that calls another one shares the outer query's cache, and
  // each early return still closes its own level.
  explicit QueryScope(AIRoutePlanner& planner) : planner_(planner) { planner_.BeginQuery(); }
  ~QueryScope() { planner_.EndQuery(); }
  QueryScope(const QueryScope&) = delete;
  QueryScope& operator=(const QueryScope&) = delete;

 private:
  AIRoutePlanner& planner_;
};

}  // namespace

// The player is borrowed, not owned, so it must outlive the planner's use of it or be dropped with
// Reset. Without an owner nothing counts as exposed and PlanRoute returns null.
bool AIRoutePlanner::Init(AIPlayer& player) {
  owner = &player;
  return true;
}

void AIRoutePlanner::Reset() {
  owner = nullptr;
  queryDepth_ = 0;
  enemyCount_ = 0;
  // Emptying the cells and zeroing the size and the stamp together makes the next outermost query
  // build the cache anew for whatever map is then loaded.
  cells_.clear();
  columns_ = rows_ = 0;
  stamp_ = 0;
  hiddenPoints_.clear();
  avoided_.clear();
  flankA = Candidate();
  flankB = Candidate();
  flankA.score = flankB.score = 0.0f;
}

// ---- exposure ----

void AIRoutePlanner::BeginQuery() {
  // Only the outermost query refreshes the enemies and the stamp. A nested one must not, since it
  // would throw away the cell answers its caller has gathered.
  if (queryDepth_++ != 0) return;
  enemyCount_ = 0;
  // The player itself is skipped, so at most seven of the eight slots are filled. Without an owner
  // the list stays empty and each cell reads as hidden.
  if (owner)
    for (int32_t p = 0; p < 8; ++p)
      if (p != owner->playerIndex && PlayerManager::IsPlayerActive(p) && PlayerManager::AreEnemies(owner->playerIndex, p))
        enemies_[enemyCount_++] = p;
  const RegionGrid& g = PathingWorld::Grid();
  // The size is compared as well as the dimensions, and one factor is widened before multiplying
  // so that the product cannot wrap in 32 bits. A rebuilt cache is all zero, which carries stamp 0
  // and so matches no live query.
  if (g.columns != columns_ || g.rows != rows_ || cells_.size() != size_t(g.columns) * g.rows) {
    columns_ = g.columns;
    rows_ = g.rows;
    cells_.assign(size_t(columns_) * rows_, 0);
    stamp_ = 0;
  }
  // A new stamp forgets every cell read before; the stamp sits above the
  // four answer bits.
  if (++stamp_ >= 16u) {
    // Four bits hold stamps 1 to 15. At 16 the cells are wiped and counting restarts at 1;
    // otherwise an answer from fifteen queries ago would pass for a fresh one.
    std::fill(cells_.begin(), cells_.end(), uint8_t(0));
    stamp_ = 1;
  }
}

void AIRoutePlanner::EndQuery() {
  // The guard keeps the depth from going negative when Reset has zeroed it while a scope was still
  // open.
  if (queryDepth_ > 0) --queryDepth_;
}

// Tests the exact point through the line of sight service and caches nothing, unlike the cell
// tests below. Inside a query the prepared enemy list is used; outside one the players are checked
// anew on each call.
bool AIRoutePlanner::IsExposed(const Z_Vector& point) const {
  if (!owner) return false;
  if (queryDepth_ > 0) {
    for (int32_t i = 0; i < enemyCount_; ++i)
      if (AIServices::PositionInLOS(enemies_[i], point.x, point.y)) return true;
    return false;
  }
  for (int32_t p = 0; p < 8; ++p)
    if (p != owner->playerIndex && PlayerManager::IsPlayerActive(p) && PlayerManager::AreEnemies(owner->playerIndex, p) &&
        AIServices::PositionInLOS(p, point.x, point.y))
      return true;
  return false;
}

// Asks the fog directly and stops at the first enemy who sees the cell. The cached readers below
// fall back on this for a cell they have not read yet.
bool AIRoutePlanner::CellExposedNow(int32_t column, int32_t row) const {
  if (queryDepth_ > 0) {
    for (int32_t i = 0; i < enemyCount_; ++i)
      if (AIServices::CellVisible(enemies_[i], column, row)) return true;
    return false;
  }
  if (!owner) return false;
  for (int32_t p = 0; p < 8; ++p)
    if (p != owner->playerIndex && PlayerManager::IsPlayerActive(p) && PlayerManager::AreEnemies(owner->playerIndex, p) &&
        AIServices::CellVisible(p, column, row))
      return true;
  return false;
}

// A cell byte holds the stamp in its high four bits and answers in the low four: 1 for cell read,
// 2 for cell seen, 4 for pattern read, 8 for pattern seen. With stamp 3, an unseen cell reads 0x31
// and a seen one 0x33.
inline bool AIRoutePlanner::CachedCellExposed(uint8_t& cell, int32_t column, int32_t row) const {
  // A byte from an older query is replaced whole, so its pattern answer is dropped along with its
  // cell answer.
  if (uint32_t(cell >> 4) != stamp_) cell = uint8_t(stamp_ << 4);
  if (!(cell & 1u)) cell = uint8_t(cell | 1u | (CellExposedNow(column, row) ? 2u : 0u));
  return (cell & 2u) != 0;
}

bool AIRoutePlanner::IsCellExposed(int32_t column, int32_t row) const {
  // Without an open query the cache may be out of date or of the wrong size, and a cell off the
  // map has no slot, so both cases go straight to the fog.
  if (queryDepth_ == 0 || column < 0 || row < 0 || uint32_t(column) >= columns_ || uint32_t(row) >= rows_)
    return CellExposedNow(column, row);
  return CachedCellExposed(cells_[size_t(uint32_t(row)) * columns_ + uint32_t(column)], column, row);
}

// Treats a cell as exposed when any of 13 cells is seen: itself, its four direct neighbours and
// eight cells three steps out. Routes costed this way keep some distance from seen ground instead
// of running along its edge.
bool AIRoutePlanner::IsPatternExposed(int32_t column, int32_t row) const {
  static constexpr int8_t kPattern[13][2] = {{0, 0},  {1, 0},  {-1, 0}, {0, 1},  {0, -1}, {3, 0},  {-3, 0},
                                             {0, 3},  {0, -3}, {3, 3},  {-3, 3}, {3, -3}, {-3, -3}};
  const RegionGrid& g = PathingWorld::Grid();
  const bool cached =
      queryDepth_ > 0 && column >= 0 && row >= 0 && uint32_t(column) < columns_ && uint32_t(row) < rows_;
  uint8_t* cell = cached ? &cells_[size_t(uint32_t(row)) * columns_ + uint32_t(column)] : nullptr;
  if (cell) {
    if (uint32_t(*cell >> 4) != stamp_) *cell = uint8_t(stamp_ << 4);
    // Bits 4 and 8 hold the answer for the whole pattern centred here, apart from bits 1 and 2,
    // which speak for this single cell only.
    if (*cell & 4u) return (*cell & 8u) != 0;
  }
  bool seen = false;
  // Within the open query the cache's size is the grid's: read the pattern's
  // cells straight from it.
  const bool direct = cell && g.columns == columns_ && g.rows == rows_;
  // The pattern reaches three cells each way, so that margin makes the pointer offsets below stay
  // inside the array. With 100 columns, column 96 passes (99 < 100) and column 97 takes the slower
  // path.
  if (direct && column >= 3 && row >= 3 && uint32_t(column) + 3u < columns_ && uint32_t(row) + 3u < rows_) {
    // The whole pattern lies inside the map: no edge tests. Cells read
    // already in this query answer first; the fog is asked only when none of
    // them is seen and some are still unread.
    const ptrdiff_t stride = ptrdiff_t(columns_);
    // The two flags sum up what is already known: allRead stays 1 only while each cell has a
    // current answer, and anySeen becomes 1 at the first current cell marked seen. A stale byte
    // clears allRead and adds nothing to anySeen.
    uint32_t allRead = 1u, anySeen = 0u;
    for (const auto& d : kPattern) {
      const uint32_t b = cell[ptrdiff_t(d[1]) * stride + d[0]];
      const uint32_t current = (b >> 4) == stamp_ ? 1u : 0u;
      allRead &= current & b;
      anySeen |= current & (b >> 1);
    }
    // One seen cell settles the answer even with others unread. With none seen, the answer is
    // settled only when all 13 were read.
    if (anySeen || allRead) {
      seen = anySeen != 0;
      *cell = uint8_t(*cell | 4u | (seen ? 8u : 0u));
      return seen;
    }
    // Asks the fog for the unread cells and stores each result, so overlapping patterns of
    // neighbouring cells reuse them.
    for (const auto& d : kPattern) {
      if (CachedCellExposed(cell[ptrdiff_t(d[1]) * stride + d[0]], column + d[0], row + d[1])) {
        seen = true;
        break;
      }
    }
    *cell = uint8_t(*cell | 4u | (seen ? 8u : 0u));
    return seen;
  }
  for (const auto& d : kPattern) {
    const int32_t c = column + d[0], r = row + d[1];
    // Pattern cells beyond the map's edge are skipped and so count as unseen.
    if (c < 0 || r < 0 || uint32_t(c) >= g.columns || uint32_t(r) >= g.rows) continue;
    if (direct ? CachedCellExposed(cells_[size_t(uint32_t(r)) * columns_ + uint32_t(c)], c, r) : IsCellExposed(c, r)) {
      seen = true;
      break;
    }
  }
  if (cell) *cell = uint8_t(*cell | 4u | (seen ? 8u : 0u));
  return seen;
}

// A hook with a plain function signature for the searches: user must be the planner itself. It
// returns a fixed extra cost for an exposed pattern and zero otherwise, so seen ground is made
// dear, not forbidden.
float AIRoutePlanner::ExposureCost(int32_t column, int32_t row, void* user) {
  const AIRoutePlanner& p = *static_cast<const AIRoutePlanner*>(user);
  // The searches ask for most cells again: a pattern read in this query is
  // answered here.
  if (p.queryDepth_ > 0 && uint32_t(column) < p.columns_ && uint32_t(row) < p.rows_) {
    const uint8_t cell = p.cells_[size_t(uint32_t(row)) * p.columns_ + uint32_t(column)];
    if (uint32_t(cell >> 4) == p.stamp_ && (cell & 4u)) return (cell & 8u) ? kExposedCost : 0.0f;
  }
  return p.IsPatternExposed(column, row) ? kExposedCost : 0.0f;
}

// The filter's answer is true for a surface that may be used and false for one listed in avoided_.
// The list is read at call time, so it must stay filled while a search with this hook runs.
bool AIRoutePlanner::RefuseAvoided(const WalkableSurfaceSet* surface, void* user) {
  for (const WalkableSurfaceSet* s : static_cast<const AIRoutePlanner*>(user)->avoided_)
    if (s == surface) return false;
  return true;
}

// ---- walks ----

namespace {
// A walk along a line for hidden ground: a cell that no enemy sees and whose
// centre can be reached from the walk's point adds a cell to the run, any
// other cell ends the run; the walk stops at the first cell whose run reaches
// the length asked for.
struct HiddenWalk {
  const AIRoutePlanner* planner;
  Z_Vector from;
  PathRequest request;
  float size;
  float required;
  float run;
  bool found;
  int32_t column, row;

  static bool Visit(int32_t c, int32_t r, int32_t, void* user) {
    HiddenWalk& w = *static_cast<HiddenWalk*>(user);
    const Z_Vector centre{(float(c) + 0.5f) * w.size, (float(r) + 0.5f) * w.size, 0.0f, 1.0f};
    // The cheaper order matters: exposure is usually a cached bit, so the reachability query is
    // made only for hidden cells.
    if (w.planner->IsCellExposed(c, r) || !PathFinder::Global()->IsReachable(w.from, centre, w.request)) {
      w.run = 0.0f;
      return true;
    }
    w.run += w.size;
    // Returning true carries the walk on. With cells of 2 and a required length of 5 the run grows
    // 2, 4, 6 and stops at the third hidden cell in a row; a required length of 0 stops at the
    // first.
    if (w.run < w.required) return true;
    w.found = true;
    w.column = c;
    w.row = r;
    return false;
  }
};
}  // namespace

bool AIRoutePlanner::FirstHiddenOnSegment(const Z_Vector& a, const Z_Vector& b, int32_t category,
                                          Z_Vector& out) const {
  // The required length of 0 accepts a single hidden cell. Reachability is tested from a, so
  // swapping the ends changes both the search direction and the point that must reach the cell.
  HiddenWalk w{this, a, RequestFor(category), PathingWorld::CellSize(), 0.0f, 0.0f, false, 0, 0};
  if (!(w.size > 0.0f)) return false;
  GridLineWalk(a.x, a.y, b.x, b.y, w.size, w.size, HiddenWalk::Visit, &w);
  if (!w.found) return false;
  // The cell's low corner is projected onto the segment, so the result lies on the line walked and
  // not at the cell's centre. Cell (3, 2) with size 4 gives the corner (12, 8).
  const Z_Vector corner{float(w.column) * w.size, float(w.row) * w.size, 0.0f, 1.0f};
  ClosestPointOnSegment(Z_LineSegment(a, b), corner, out);
  out.z = Height(out.x, out.y);
  out.w = 1.0f;
  return true;
}

// Walks from p along d to the map's edge and returns the centre of the cell that completes
// kRunLength of unbroken hidden, reachable ground. The reach is tested from reachFrom, which need
// not be where the ray begins.
bool AIRoutePlanner::HiddenRun(const Z_Vector& p, const Z_Vector& d, const Z_Vector& reachFrom, int32_t category,
                               Z_Vector& out) const {
  const RegionGrid& g = PathingWorld::Grid();
  if (!g.IsSet() || (d.x == 0.0f && d.y == 0.0f)) return false;
  // Where the ray leaves the map's box.
  float t = 1e30f;
  // Each axis the ray moves along gives a distance to one edge, and the smallest wins. From (10,
  // 20) along (0.6, 0.8) on a 100 by 100 map the distances are 150 and 100, so the ray leaves at
  // (70, 100).
  if (d.x > 0.0f) t = std::fmin(t, (g.width - p.x) / d.x);
  if (d.x < 0.0f) t = std::fmin(t, (0.0f - p.x) / d.x);
  if (d.y > 0.0f) t = std::fmin(t, (g.depth - p.y) / d.y);
  if (d.y < 0.0f) t = std::fmin(t, (0.0f - p.y) / d.y);
  // Zero or less means the ray begins on an edge, or past it, and heads outward, so there is
  // nothing to walk.
  if (!(t > 0.0f)) return false;
  const Z_Vector exit{p.x + d.x * t, p.y + d.y * t, p.z, 1.0f};
  HiddenWalk w{this, reachFrom, RequestFor(category), g.cellSize, kRunLength, 0.0f, false, 0, 0};
  GridLineWalk(p.x, p.y, exit.x, exit.y, w.size, w.size, HiddenWalk::Visit, &w);
  if (!w.found) return false;
  const float x = (float(w.column) + 0.5f) * w.size, y = (float(w.row) + 0.5f) * w.size;
  out = Z_Vector{x, y, Height(x, y), 1.0f};
  return true;
}

// Going forward gives the first hidden point after the start; going backward walks the segments
// from the end with their ends swapped and so gives the last hidden point before the end. The
// points exclude the start, and an empty list finds nothing.
bool AIRoutePlanner::FirstHiddenAlongPath(const Z_Vector& start, const std::vector<Point>& points, bool forward,
                                          int32_t category, Z_Vector& out) const {
  const size_t n = points.size();
  if (n == 0) return false;
  auto at = [&](size_t i) -> const Point& { return points[i]; };
  Point first;
  first.position = start;
  for (size_t s = 0; s < n; ++s) {
    // Segment k joins point k - 1 (the start for k = 0) and point k.
    const size_t k = forward ? s : n - 1 - s;
    const Point& from = k == 0 ? first : at(k - 1);
    const Point& to = at(k);
    const Point& a = forward ? from : to;
    const Point& b = forward ? to : from;
    if (!FirstHiddenOnSegment(a.position, b.position, category, out)) continue;
    // On a walkable surface the surface gives the height.
    if (to.kind == PathWaypoint::kOnSurface || to.kind == PathWaypoint::kSurfaceExit) {
      if (const WalkableSurfaceSet* set = WalkableSurfaceManager::FindById(uint32_t(to.surfaceId)))
        out.z = WalkableSurfaceManager::GetWalkableSurfaceHeight(nullptr, *set, out.x, out.y, 0, out.z);
    }
    return true;
  }
  return false;
}

// Lists each walkable surface once if a segment of the path on it crosses a seen cell.
void AIRoutePlanner::ExposedSurfaces(const Z_Vector& start, const Path& path,
                                     std::vector<const WalkableSurfaceSet*>& out) const {
  out.clear();
  Z_Vector previous = start;
  const float size = PathingWorld::CellSize();
  for (auto* n = path.waypoints.Head(); n; n = n->next) {
    const PathWaypoint& w = *n->value;
    const Z_Vector from = previous;
    // Updated before the kind is tested, so ground waypoints that are skipped still serve as the
    // start of the next segment.
    previous = w.position;
    if (w.kind != PathWaypoint::kOnSurface && w.kind != PathWaypoint::kSurfaceExit) continue;
    const bool crossesExposed = !GridLineWalk(
        from.x, from.y, w.position.x, w.position.y, size, size,
        [](int32_t c, int32_t r, int32_t, void* user) {
          // Returning false at a seen cell ends the walk early, and the walk's own false result is
          // what marks the segment as crossing exposed ground.
          return !static_cast<const AIRoutePlanner*>(user)->IsCellExposed(c, r);
        },
        const_cast<AIRoutePlanner*>(this));
    if (!crossesExposed) continue;
    const WalkableSurfaceSet* set = WalkableSurfaceManager::FindById(uint32_t(w.surfaceId));
    if (!set) continue;
    bool listed = false;
    for (const WalkableSurfaceSet* s : out) listed = listed || s == set;
    if (!listed) out.push_back(set);
  }
}

// ---- routes ----

namespace {

// The waypoints of a path as route points.
template <class PointT>
void AppendWaypoints(const Path& path, std::vector<PointT>& out) {
  for (auto* n = path.waypoints.Head(); n; n = n->next) {
    PointT p;
    p.position = n->value->position;
    p.kind = n->value->kind;
    p.surfaceId = n->value->surfaceId;
    out.push_back(p);
  }
}

}  // namespace

// Appends a version of one ground leg to the route that prefers hidden ground. Seen ends get plain
// connecting paths, and the stretch between the hidden points is searched with the exposure cost.
// Nothing is appended before the connecting paths exist, so each early exit can still copy the leg
// unchanged.
void AIRoutePlanner::ReplanGroundLeg(const std::vector<Point>& leg, int32_t category, std::vector<Point>& route) {
  // leg[0] is where the leg begins (already in the route).
  const Z_Vector a = leg.front().position, b = leg.back().position;
  std::vector<Point> rest(leg.begin() + 1, leg.end());
  auto copyUnchanged = [&] { route.insert(route.end(), rest.begin(), rest.end()); };
  if (rest.empty()) return;
  Z_Vector from = a, to = b;
  Path* opening = nullptr;
  Path* closing = nullptr;
  if (IsExposed(a)) {
    if (!FirstHiddenAlongPath(a, rest, true, category, from)) return copyUnchanged();
    // When the hidden point is practically the leg's start, no connecting path is needed and the
    // search simply begins there.
    if (!NearlyEqual2D(from, a) && !(opening = PlainPath(a, from))) return copyUnchanged();
  }
  if (IsExposed(b)) {
    if (!FirstHiddenAlongPath(a, rest, false, category, to)) {
      Free(opening);
      return copyUnchanged();
    }
    if (!NearlyEqual2D(to, b) && !(closing = PlainPath(to, b))) {
      Free(opening);
      return copyUnchanged();
    }
  }
  PathFinder* finder = PathFinder::Global();
  GridPathSearch* grid = finder ? finder->GetGridSearch() : nullptr;
  Path* middle = nullptr;
  if (grid && !NearlyEqual2D(from, to)) {
    PathRequest hidden = RequestFor(category);
    hidden.exposureCost = ExposureCost;
    if (!avoided_.empty()) hidden.regionFilter = RefuseAvoided;
    hidden.user = this;
    middle = grid->FindPath(from, to, hidden);
    // The hooks hold a pointer to this planner, so they are dropped right after the search; the
    // second attempt below then runs without cost or filter.
    grid->ForgetHooks();
    if (!middle) middle = grid->FindPath(from, to, RequestFor(category));
  }
  if (opening) AppendWaypoints(*opening, route);
  if (middle) {
    AppendWaypoints(*middle, route);
    // The search may end slightly off the requested point, so the last waypoint is set to b, where
    // the next leg begins. With a closing path the end is reached by that path instead.
    if (!closing && !route.empty()) route.back().position = b;
  } else if (!closing) {
    Point end = leg.back();
    route.push_back(end);
  }
  if (closing) AppendWaypoints(*closing, route);
  Free(opening);
  Free(middle);
  Free(closing);
}

// Returns a path the caller must release through PathManager, or null when no route exists or an
// allocation fails. If a seen end has no usable hidden point on the plain path, that plain path is
// returned as it is.
Path* AIRoutePlanner::PlanRoute(const Z_Vector& start, const Z_Vector& end, int32_t category) {
  const QueryScope query(*this);
  PathFinder* finder = PathFinder::Global();
  if (!owner || !finder || !finder->IsInitialised()) return nullptr;
  if (!finder->IsReachable(start, end, RequestFor(category))) return nullptr;
  Path* plain = PlainPath(start, end);
  if (!plain) return nullptr;
  const WalkableSurfaceSet* startSurface = SurfaceAtHeight(start);
  const WalkableSurfaceSet* endSurface = SurfaceAtHeight(end);
  std::vector<Point> plainPoints;
  AppendWaypoints(*plain, plainPoints);

  Z_Vector hiddenStart = start, hiddenEnd = end;
  Path* opening = nullptr;
  Path* closing = nullptr;
  // A seen start: an opening leg to the first hidden point of the plain path.
  if (IsExposed(start)) {
    Z_Vector h;
    // A first hidden point that is already the end leaves no hidden stretch to plan, so the plain
    // path is as good as can be had.
    if (!FirstHiddenAlongPath(start, plainPoints, true, category, h) || NearlyEqual2D(h, end)) return plain;
    if (!Z_Vector::NearlyEqual(h, start, kSamePoint)) {
      if (!(opening = PlainPath(start, h))) {
        Free(plain);
        return nullptr;
      }
      hiddenStart = h;
    }
  }
  // A seen end: a closing leg from the last hidden point.
  if (IsExposed(end)) {
    Z_Vector h;
    if (!FirstHiddenAlongPath(start, plainPoints, false, category, h) || NearlyEqual2D(h, start)) {
      Free(opening);
      return plain;
    }
    if (!(closing = PlainPath(h, end))) {
      Free(opening);
      Free(plain);
      return nullptr;
    }
    hiddenEnd = h;
  }
  Path* p = plain;
  if (opening || closing) {
    Free(plain);
    // The ends have moved, so the stretch between the hidden points needs its own path; surfaces
    // are judged on this one.
    p = PlainPath(hiddenStart, hiddenEnd);
    if (!p) {
      Free(opening);
      Free(closing);
      return nullptr;
    }
  }
  // Avoid walkable surfaces the enemy sees, while another way exists.
  avoided_.clear();
  // Each further pass adds at least one surface to avoided_, and listed ones are not added twice,
  // so the loop ends. The surfaces under start and end are exempt because the route has to use
  // them.
  for (;;) {
    std::vector<const WalkableSurfaceSet*> exposed;
    ExposedSurfaces(hiddenStart, *p, exposed);
    bool added = false;
    for (const WalkableSurfaceSet* s : exposed) {
      if (s == startSurface || s == endSurface) continue;
      bool listed = false;
      for (const WalkableSurfaceSet* a : avoided_) listed = listed || a == s;
      if (listed) continue;
      avoided_.push_back(s);
      added = true;
    }
    if (!added) break;
    PathRequest filtered;
    filtered.regionFilter = RefuseAvoided;
    filtered.user = this;
    Path* next = finder->CreatePath(hiddenStart, hiddenEnd, filtered);
    if (!next) {
      // No way avoids all the listed surfaces, so the list is dropped and the plain path accepted.
      // The empty list also turns the filter off in ReplanGroundLeg.
      avoided_.clear();
      Free(p);
      p = PlainPath(hiddenStart, hiddenEnd);
      if (!p) {
        Free(opening);
        Free(closing);
        return nullptr;
      }
      break;
    }
    Free(p);
    p = next;
  }

  // The legs: cut where the path steps onto or off a walkable surface.
  std::vector<std::vector<Point>> legs;
  std::vector<uint8_t> onSurface;
  {
    Point first;
    first.position = hiddenStart;
    SurfaceTriangle* triangle = nullptr;
    bool surface = false;
    if (const WalkableSurfaceSet* set = WalkableSurfaceManager::FindWalkableObjectAt(hiddenStart, 2.0f, triangle, 0)) {
      first.kind = PathWaypoint::kOnSurface;
      first.surfaceId = int32_t(set->id);
      surface = true;
    }
    legs.push_back({first});
    onSurface.push_back(surface ? 1 : 0);
    uint32_t i = 0;
    const uint32_t count = p->WaypointCount();
    for (auto* n = p->waypoints.Head(); n; n = n->next, ++i) {
      Point w;
      w.position = n->value->position;
      w.kind = n->value->kind;
      w.surfaceId = n->value->surfaceId;
      legs.back().push_back(w);
      const bool last = i + 1 == count;
      const bool boundary = (!surface && w.kind == PathWaypoint::kSurfaceEntry) ||
                            (surface && w.kind == PathWaypoint::kSurfaceExit);
      // The boundary waypoint closes one leg and opens the next. Points g1, entry, s1, exit, g2
      // after the start S give the legs S g1 entry, entry s1 exit, and exit g2, marked 0, 1, 0. A
      // boundary at the very end opens no leg, as it would hold a single point.
      if (boundary && !last) {
        surface = !surface;
        legs.push_back({w});
        onSurface.push_back(surface ? 1 : 0);
      }
    }
  }
  Free(p);

  std::vector<Point> route;
  Point startPoint;
  startPoint.position = start;
  route.push_back(startPoint);
  if (opening) AppendWaypoints(*opening, route);
  for (size_t l = 0; l < legs.size(); ++l) {
    if (legs[l].size() < 2) continue;
    // A leg's first point is already in the route as the end of what came before, so it is
    // skipped. Surface legs are copied as they are, since the grid search is used for ground legs
    // only.
    if (onSurface[l]) route.insert(route.end(), legs[l].begin() + 1, legs[l].end());
    else ReplanGroundLeg(legs[l], category, route);
  }
  if (closing) AppendWaypoints(*closing, route);
  Free(opening);
  Free(closing);
  // Cleared only after the ground legs are done, because RefuseAvoided reads the list during their
  // searches.
  avoided_.clear();

  // The route as a new path, shortened with a line test that also refuses
  // seen cells.
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  Z_Vector previous = start;
  for (const Point& pt : route) {
    PathWaypoint* w = PathManager::AllocateWaypoint();
    if (!w) {
      PathManager::FreePath(path);
      return nullptr;
    }
    w->SetKind(pt.kind);
    w->position = pt.position;
    w->position.w = 1.0f;
    w->surfaceId = pt.surfaceId;
    PathWaypoint::SetDirection(previous, w->position, *w, true);
    previous = w->position;
    if (!path->PushBack(w)) {
      // The path did not take the waypoint, so it must be freed on its own before the path.
      PathManager::FreeWaypoint(w);
      PathManager::FreePath(path);
      return nullptr;
    }
  }
  PathRequest hidden = RequestFor(category);
  hidden.exposureCost = ExposureCost;
  hidden.user = this;
  // Simplify works with the finder's current request, so the exposure hook is set before it and
  // forgotten after it. The length is computed last, once shortening is finished.
  finder->SetRequest(hidden);
  path->Simplify(start);
  finder->ForgetHooks();
  path->ComputeLength(start);
  return path;
}

// Like PlanRoute, but a seen start or end is first moved to hidden ground in the direction
// pointing away from the given point. Where no such run exists the end stays put and PlanRoute
// deals with its exposure. The outer query lets both share one set of cell answers.
Path* AIRoutePlanner::PlanRouteAway(const Z_Vector& start, const Z_Vector& end, const Z_Vector& away,
                                    int32_t category) {
  const QueryScope query(*this);
  Z_Vector hiddenStart = start, hiddenEnd = end, d, found;
  Path* opening = nullptr;
  Path* closing = nullptr;
  if (IsExposed(start) && Direction(away, start, d) && HiddenRun(start, d, start, category, found)) {
    if (!(opening = PlainPath(start, found))) return nullptr;
    hiddenStart = found;
  }
  if (IsExposed(end) && Direction(away, end, d) && HiddenRun(end, d, end, category, found)) {
    if (!(closing = PlainPath(found, end))) {
      Free(opening);
      return nullptr;
    }
    hiddenEnd = found;
  }
  Path* middle = PlanRoute(hiddenStart, hiddenEnd, category);
  if (!middle) {
    Free(opening);
    Free(closing);
    return nullptr;
  }
  Path* path = PathManager::AllocatePath();
  if (!path) {
    Free(opening);
    Free(middle);
    Free(closing);
    return nullptr;
  }
  path->ResetFlags();
  for (Path* part : {opening, middle, closing})
    if (part) path->AppendWaypointsFrom(part->waypoints);
  Free(opening);
  Free(middle);
  Free(closing);
  // Directions and length belong to the joined path as a whole, so both are computed again from
  // the start after the parts are put together.
  path->RecomputeDirections(start);
  path->ComputeLength(start);
  return path;
}

// ---- hidden points around a target ----

void AIRoutePlanner::CollectCandidates(const Z_Vector& from, const Z_Vector& target, int32_t category) {
  hiddenPoints_.clear();
  for (int32_t k = 0; k < kRayCount; ++k) {
    const float a = float(k) * kRayStep;
    const Z_Vector d{-FastSin(a), FastCos(a), 0.0f, 1.0f};
    Candidate c;
    if (HiddenRun(target, d, from, category, c.position)) hiddenPoints_.push_back(c);
  }
}

// Drops candidates whose way to the target passes nearer to another one. For each, the last hidden
// point on its plain path to the target is found; if another kept candidate lies closer to that
// point, this one is redundant.
void AIRoutePlanner::FilterCandidates(const Z_Vector& target, int32_t category) {
  std::vector<uint8_t> kept(hiddenPoints_.size(), 1);
  for (size_t i = 0; i < hiddenPoints_.size(); ++i) {
    Path* path = PlainPath(hiddenPoints_[i].position, target);
    if (!path) {
      kept[i] = 0;
      continue;
    }
    std::vector<Point> points;
    AppendWaypoints(*path, points);
    Free(path);
    Z_Vector approach;
    if (!FirstHiddenAlongPath(hiddenPoints_[i].position, points, false, category, approach)) {
      kept[i] = 0;
      continue;
    }
    const float own = RoutePlannerPlanarDistanceSquared(hiddenPoints_[i].position, approach);
    // Dropped candidates no longer count against others, so the outcome depends on list order.
    // Squared distances suffice for comparing: 30 against 10 is 900 against 100, and the first is
    // dropped. Equal distances keep both.
    for (size_t j = 0; j < hiddenPoints_.size() && kept[i]; ++j)
      if (j != i && kept[j] && RoutePlannerPlanarDistanceSquared(hiddenPoints_[j].position, approach) < own) kept[i] = 0;
  }
  std::vector<Candidate> survivors;
  for (size_t i = 0; i < hiddenPoints_.size(); ++i)
    if (kept[i]) survivors.push_back(hiddenPoints_[i]);
  hiddenPoints_.swap(survivors);
}

// Picks the best hidden point for approaching a seen target. Each call first zeroes out and both
// flank candidates, so a false result leaves no old data; a target that is not seen also gives
// false.
bool AIRoutePlanner::FindHiddenPoint(const Z_Vector& from, const Z_Vector& target, int32_t category, Z_Vector& out) {
  const QueryScope query(*this);
  out = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  hiddenPoints_.clear();
  flankA = Candidate();
  flankB = Candidate();
  flankA.score = flankB.score = 0.0f;
  if (!owner || !IsExposed(target)) return false;
  CollectCandidates(from, target, category);
  FilterCandidates(target, category);
  if (hiddenPoints_.empty()) return false;
  float dMax = 0.0f, eMax = 0.0f;
  // The default of 1 stands in for a candidate with no armed enemy building to measure against.
  std::vector<float> enemy(hiddenPoints_.size(), 1.0f);
  for (size_t i = 0; i < hiddenPoints_.size(); ++i) {
    const Z_Vector& p = hiddenPoints_[i].position;
    dMax = std::fmax(dMax, RoutePlannerPlanarDistance(target, p));
    if (const Building* b = AIBaseSearches::FindNearestEnemyArmedBuilding(owner->playerIndex, p))
      enemy[i] = RoutePlannerPlanarDistance(b->position, p);
    eMax = std::fmax(eMax, enemy[i]);
  }
  Z_Random& random = SynchronisedRandoms::Purpose<1>();
  for (size_t i = 0; i < hiddenPoints_.size(); ++i) {
    // A largest distance of 0 makes that ratio 0.
    const float dRatio = dMax > 0.0f ? RoutePlannerClamp01(RoutePlannerPlanarDistance(target, hiddenPoints_[i].position) / dMax) : 0.0f;
    const float eRatio = eMax > 0.0f ? RoutePlannerClamp01(enemy[i] / eMax) : 0.0f;
    // The first factor runs from 0.9 to 1.1 and favours points near the target; the second runs
    // from 0.5 to 1.5 and favours distance from armed buildings, so it weighs more. Farthest on
    // both counts gives 0.9 * 1.5 = 1.35, halfway on both gives 1.0 * 1.0 = 1.0, before the random
    // 5 percent. One draw is made per candidate, in list order.
    hiddenPoints_[i].score = (0.9f + 0.2f * (1.0f - dRatio)) * (0.5f + eRatio) * random.RangeFloat(0.95f, 1.05f);
  }
  AISortByScore(hiddenPoints_, [](const Candidate& c) { return c.score; });
  out = hiddenPoints_.front().position;
  return true;
}

// Rates how well the candidate's direction from the target agrees with preferred, which must be a
// unit vector: about 1 for the same direction, 0.5 at 90 degrees and 0 when opposite. It fails if
// the candidate has no horizontal distance from the target.
bool AIRoutePlanner::FlankScore(const Z_Vector& target, const Z_Vector& preferred, const Z_Vector& candidate,
                                float& score) {
  Z_Vector d;
  if (!Direction(target, candidate, d)) return false;
  const float angle = ArcCos(preferred.x * d.x + preferred.y * d.y);
  score = 1.0f - angle / kPi;
  return true;
}

// Rescores and reorders hiddenPoints_ in place, then copies out the best entry. Real scores are
// not meaningfully below zero, so -1 marks points without a direction, and a leading -1 means that
// none is usable.
bool AIRoutePlanner::ChooseByDirection(const Z_Vector& target, const Z_Vector& preferred, Candidate& out) {
  for (Candidate& c : hiddenPoints_)
    if (!FlankScore(target, preferred, c.position, c.score)) c.score = -1.0f;
  AISortByScore(hiddenPoints_, [](const Candidate& c) { return c.score; });
  if (hiddenPoints_.empty() || hiddenPoints_.front().score < 0.0f) return false;
  out = hiddenPoints_.front();
  return true;
}

// Looks for a hidden point on the far side of the target as seen from the attacker. The target
// comes before from here, the reverse of FindHiddenPoint and FindPincerPoints; both are vectors,
// so swapped arguments still compile.
bool AIRoutePlanner::FindFlankPoint(const Z_Vector& target, const Z_Vector& from, int32_t category, Z_Vector& out) {
  const QueryScope query(*this);
  Z_Vector toFrom;
  if (!owner || !IsExposed(target) || !Direction(target, from, toFrom)) return false;
  CollectCandidates(from, target, category);
  FilterCandidates(target, category);
  Candidate chosen;
  if (!ChooseByDirection(target, Opposite(toFrom), chosen)) return false;
  flankA = chosen;
  out = chosen.position;
  return true;
}

// Finds two points that, with the attacker's own side, surround the target from roughly three even
// directions. The outputs and the flank candidates are written only once both points are found.
bool AIRoutePlanner::FindPincerPoints(const Z_Vector& from, const Z_Vector& target, int32_t category, Z_Vector& a,
                                      Z_Vector& b) {
  const QueryScope query(*this);
  Z_Vector toFrom;
  if (!owner || !IsExposed(target) || !Direction(target, from, toFrom)) return false;
  CollectCandidates(from, target, category);
  FilterCandidates(target, category);
  Candidate first, second;
  if (!ChooseByDirection(target, Turn(toFrom, kPincerTurn), first)) return false;
  Z_Vector toA;
  // The second direction is based on where the first point really lies, not on the 120 degrees
  // asked for, so it adapts when the ground offers nothing exact.
  if (!Direction(target, first.position, toA)) return false;
  // The bisector of the two directions, turned about when it lies within
  // 90 degrees of either; a zero bisector gives no second point.
  Z_Vector m{toFrom.x + toA.x, toFrom.y + toA.y, 0.0f, 1.0f};
  const float length = std::sqrt(m.x * m.x + m.y * m.y);
  if (!(length > 0.0f)) return false;
  m = Z_Vector{m.x / length, m.y / length, 0.0f, 1.0f};
  // With the attacker at (1, 0) and the first point at (-0.5, 0.866), the bisector is (0.5,
  // 0.866). Its product with the attacker's direction is 0.5, so it is reversed to (-0.5, -0.866),
  // which is 240 degrees round.
  if (m.x * toFrom.x + m.y * toFrom.y > 0.0f || m.x * toA.x + m.y * toA.y > 0.0f) m = Opposite(m);
  if (!ChooseByDirection(target, m, second)) return false;
  flankA = first;
  flankB = second;
  a = first.position;
  b = second.position;
  return true;
}
