#pragma once
#include <cstdint>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Vector.h"

struct BuildingPlacement;

// The placement test of one player: may a building stand at a pose, the
// searches for the nearest pose that may, and the marks of the cells that
// block it. Each player record owns one (PlayerManager sets it up with the
// player); the validator keeps the scratch state of its last test, so one
// test per player runs at a time, on the main thread.
//
// Lockstep: a test with the interface flag clear reads only simulation state,
// in the spatial indexes' visit order, and turns candidates with the sine
// table. Only the interface's test reads the local player's view, and it only
// decides whether the local player's command is sent.
class BuildingPlacementValidator {
 public:
  static constexpr int32_t kPlayerCount = 10;
  // The mark grid covers footprints whose bounding rectangle spans about this
  // many world units (more when a building type's footprint is wider).
  static constexpr float kMarkSpan = 26.0f;

  // The pooled validator of a player 0..9, set up for that player and the
  // current terrain; null for any other index.
  static BuildingPlacementValidator* Create(int32_t player);
  // Back to the pool, player -1.
  static void Release(BuildingPlacementValidator* validator);

  // The full test of the placement's pose. On success the world footprint
  // and the first column and row describe it.
  bool Validate(const BuildingPlacement& placement);
  // An acceptable pose near the placement's: position on entry only sets the
  // direction every circle starts in; on true, position (its height not
  // recomputed) and angle hold the pose.
  bool AdjustPlacement(Z_Vector& position, float& angle, const BuildingPlacement& placement, float maxRadius,
                       float circleStep, float refinementStep);
  // Circles from the first radius while below the last.
  bool SearchAnnulus(Z_Vector& position, float& angle, const BuildingPlacement& placement, float firstRadius,
                     float lastRadius, float step);
  // Fills the cell marks of the placement's footprint.
  void MarkBlockedCells(const BuildingPlacement& placement);

  // The local cursor's sequence for a building of the type at a ground point:
  // validate; when refused, adjust (2.0, 0.4, 0.05) and validate again; then
  // mark the blocked cells. Every circle of the adjustment starts toward
  // `from`. True when the (possibly moved) pose may be sent as a construct
  // command; position and angle then hold that pose. False for a player
  // without a validator or a type without a footprint.
  static bool TestCursorPlacement(int32_t player, int32_t buildingType, Z_Vector& position, float& angle,
                                  const Z_Vector& from);

  // ---- read-outs ----
  int32_t Player() const { return player_; }
  bool Failed() const { return failed_ != 0; }
  bool CorruptionNearMissFound() const { return corruptionMissFound_ != 0; }
  bool TerritoryNearMissFound() const { return territoryMissFound_ != 0; }
  const Z_Vector& CorruptionNearMissPosition() const { return corruptionMissPosition_; }
  float CorruptionNearMissAngle() const { return corruptionMissAngle_; }
  const Z_Vector& TerritoryNearMissPosition() const { return territoryMissPosition_; }
  float TerritoryNearMissAngle() const { return territoryMissAngle_; }
  const Z_OrientedBox& WorldFootprint() const { return world_; }
  uint32_t FirstColumn() const { return firstColumn_; }
  uint32_t FirstRow() const { return firstRow_; }
  int32_t MarkGridSide() const { return side_; }
  // Mark of cell (c, r) of the grid, counted from the first column and row.
  bool IsMarked(uint32_t c, uint32_t r) const;
  const Z_BitArray& Marks() const { return marks_; }

  // Set by AdjustPlacement from the placement; the searches read them.
  void SetDeferrals(bool corruption, bool territory, bool stopAtNearMiss);

  // The callbacks of the index walks reach the scratch fields.
  struct Access;

 private:
  friend struct Access;
  bool TryCandidate(const BuildingPlacement& placement, const Z_Vector& at, Z_Vector& outPosition, float& outAngle);
  bool GiveUp() const;
  bool Circle(const BuildingPlacement& placement, const Z_Vector& centre, const Z_Vector& toward, float radius,
              float step, Z_Vector& outPosition, float& outAngle);
  bool CircleSearch(const BuildingPlacement& placement, const Z_Vector& toward, float maxRadius, float step,
                    Z_Vector& outPosition, float& outAngle);
  bool Refine(const BuildingPlacement& placement, float circleStep, float refinementStep, Z_Vector& position,
              float& angle);
  bool Arc(const BuildingPlacement& placement, const Z_Vector& centre, float arcLength, float step,
           Z_Vector& outPosition, float& outAngle);
  bool SiteSnap(const BuildingPlacement& placement, float maxRadius, Z_Vector& outPosition, float& outAngle);
  void Setup(int32_t player);

  int32_t player_ = -1;
  Z_BitArray marks_;
  Z_OrientedBox world_;
  Z_Vector corruptionMissPosition_{0.0f, 0.0f, 0.0f, 0.0f};
  float corruptionMissAngle_ = 0.0f;
  Z_Vector territoryMissPosition_{0.0f, 0.0f, 0.0f, 0.0f};
  float territoryMissAngle_ = 0.0f;
  uint8_t corruptionDeferral_ = 0, corruptionMissFound_ = 0;
  uint8_t territoryDeferral_ = 0, territoryMissFound_ = 0;
  uint8_t failed_ = 1;
  uint8_t stopAtNearMiss_ = 0;
  uint32_t firstColumn_ = 0, firstRow_ = 0;
  float cellX_ = 0.0f, cellY_ = 0.0f;
  int32_t markIndex_ = -1;
  int32_t side_ = 0;
  // The terrain's inverse cell size the grid side was worked out for.
  float sideInverseCell_ = -1.0f;
};
