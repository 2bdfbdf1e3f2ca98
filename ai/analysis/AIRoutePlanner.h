#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

class AIPlayer;
class Path;
class WalkableSurfaceSet;

// Plans the computer player's movements that the enemy should not see: routes
// whose legs run through ground no enemy has in line of sight wherever that
// can be had, and hidden points around a target from which an attack starts
// (hidden, flank and pincer points). Seen is the enemies' fog of war, read
// only. The path searches reach the planner through their request's user
// pointer for the one call. Lockstep: directions from the sine table, angles
// from the engine's arc cosine, the jitter from purpose generator 1 and the
// engine's list sort.
class AIRoutePlanner {
 public:
  struct Candidate {
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    float score = 1.0f;
    int32_t spare[3] = {};
  };
  static constexpr float kRunLength = 5.0f;
  static constexpr float kExposedCost = 100.0f;
  static constexpr float kSamePoint = 0.00001f;

  AIRoutePlanner() { Reset(); }
  bool Init(AIPlayer& owner);
  void Reset();

  // A route from start to end (the caller gives it back to the path manager),
  // or null when the end is out of reach or no plain path exists.
  Path* PlanRoute(const Z_Vector& start, const Z_Vector& end, int32_t category);
  // The same, leaving and reaching seen ends straight away from a point.
  Path* PlanRouteAway(const Z_Vector& start, const Z_Vector& end, const Z_Vector& away, int32_t category);
  // Hidden points around a seen target: false when the target is hidden or
  // no candidate survives.
  bool FindHiddenPoint(const Z_Vector& from, const Z_Vector& target, int32_t category, Z_Vector& out);
  bool FindFlankPoint(const Z_Vector& target, const Z_Vector& from, int32_t category, Z_Vector& out);
  bool FindPincerPoints(const Z_Vector& from, const Z_Vector& target, int32_t category, Z_Vector& a, Z_Vector& b);

  // Seen by an active enemy of players 0..7: a point, a terrain cell, and a
  // cell's pattern (the cell, its four neighbours, the four cells three away
  // along the axes and the four three away diagonally, those inside the map).
  bool IsExposed(const Z_Vector& point) const;
  bool IsCellExposed(int32_t column, int32_t row) const;
  bool IsPatternExposed(int32_t column, int32_t row) const;

  // A query: the enemies are listed once and each cell's exposure is read
  // once while it is open (the fog must not change in between). Every
  // planning call opens its own; queries nest.
  void BeginQuery();
  void EndQuery();

  // The candidates that survived the last hidden-point query, best first.
  const std::vector<Candidate>& HiddenPoints() const { return hiddenPoints_; }
  const Candidate* BestHiddenPoint() const { return hiddenPoints_.empty() ? nullptr : &hiddenPoints_.front(); }

  // The flank score of a candidate: 1 - (angle between the preferred
  // direction and the direction from the target to it) / pi; false for a
  // candidate on the target.
  static bool FlankScore(const Z_Vector& target, const Z_Vector& preferred, const Z_Vector& candidate, float& score);

  // The path searches' exposure cost of a terrain cell for the planner
  // behind the user pointer: 100 when its pattern is seen, else 0.
  static float ExposureCost(int32_t column, int32_t row, void* user);

  AIPlayer* owner = nullptr;
  Candidate flankA;
  Candidate flankB;

 private:
  struct Point {
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t kind = 1;
    int32_t surfaceId = -1;
  };

  // The walks.
  bool FirstHiddenOnSegment(const Z_Vector& a, const Z_Vector& b, int32_t category, Z_Vector& out) const;
  bool HiddenRun(const Z_Vector& p, const Z_Vector& direction, const Z_Vector& reachFrom, int32_t category,
                 Z_Vector& out) const;
  bool FirstHiddenAlongPath(const Z_Vector& start, const std::vector<Point>& points, bool forward, int32_t category,
                            Z_Vector& out) const;
  void ExposedSurfaces(const Z_Vector& start, const Path& path, std::vector<const WalkableSurfaceSet*>& out) const;
  void CollectCandidates(const Z_Vector& from, const Z_Vector& target, int32_t category);
  void FilterCandidates(const Z_Vector& target, int32_t category);
  // The best of the candidates for a preferred direction; false without one.
  bool ChooseByDirection(const Z_Vector& target, const Z_Vector& preferred, Candidate& out);
  void ReplanGroundLeg(const std::vector<Point>& leg, int32_t category, std::vector<Point>& route);

  static bool RefuseAvoided(const WalkableSurfaceSet* surface, void* user);

  bool CellExposedNow(int32_t column, int32_t row) const;

  std::vector<Candidate> hiddenPoints_;
  std::vector<const WalkableSurfaceSet*> avoided_;
  // The open query: its enemies and, per terrain cell, the stamp of the
  // query that read it (high four bits) with its answers (bit 0 cell read, 1
  // cell seen, 2 pattern read, 3 pattern seen). A byte a cell keeps the
  // searches' scattered reads in cache; the stamps wrap with a clear.
  uint32_t queryDepth_ = 0;
  uint32_t stamp_ = 0;
  int32_t enemies_[8] = {};
  int32_t enemyCount_ = 0;
  uint32_t columns_ = 0, rows_ = 0;
  bool CachedCellExposed(uint8_t& cell, int32_t column, int32_t row) const;

  mutable std::vector<uint8_t> cells_;
};
