#pragma once
#include <cstdint>

class Unit;
class UnitOrderController;
class Z_ByteReader;
class Z_ByteWriter;
struct Z_Matrix;
struct Z_Vector;

// One step of one unit, made by an order: walk to a point, strike a building
// in reach, drop the cargo. Records live in UnitSuborderPool; the per-type
// data members sit in a 32-byte area behind checked accessors, as for orders.
class UnitSuborder {
 public:
  static constexpr int32_t kTypeCount = 34;  // 0..33, 3 unused
  static constexpr int kDataWords = 8;
  static constexpr int32_t kEngageBuilding = 9;
  static constexpr int32_t kStrikeBuilding = 10;
  static constexpr int32_t kStrikeUnit = 12;
  static constexpr int32_t kDropCargo = 15;
  static constexpr int32_t kWorkOnBuilding = 16;
  static constexpr int32_t kMoveToBuilding = 19;
  static constexpr int32_t kTendUnit = 22;

  // ---- saved form (save/UnitOrder_IO.cpp) ----
  static constexpr uint32_t kSavedVersion = 6;
  // The record in the stored form of a version 1..6.
  void Save(Z_ByteWriter& out, uint32_t version) const;
  // A stored record into this one, which no pool or unit holds: every field
  // as stored, checking all the bytes can tell (the type, finite coordinates
  // and placements, the kinds and types the members name). On failure
  // `failed` names the check (null for a short read).
  bool Load(Z_ByteReader& in, uint32_t version, const char*& failed);

  void Reset();
  void Init(Unit* owner, uint8_t noAutoEngageFlag, uint8_t runFlag, uint8_t scriptOrderFlag,
            uint32_t parentOrder);

  float GetDataX() const;
  float GetDataY() const;
  float GetDataZ() const;
  uint32_t GetDataUnitID() const;
  uint32_t GetDataBuildingID() const;
  uint32_t GetDataBuildingType() const;
  uint32_t GetDataObjectID() const;
  float GetDataMinRadius() const;
  float GetDataMaxRadius() const;
  float GetDataRadius() const;
  uint32_t GetDataBaseObjectType() const;
  uint32_t GetDataBaseObjectID() const;
  uint32_t GetDataPerimeterPointIndex() const;
  void GetDataMatrix(Z_Matrix& out) const;
  uint32_t GetDataCollisionFlags() const;
  float GetDataCollisionRadius() const;
  uint8_t GetDataFlag1() const;

  void SetDataX(float v);
  void SetDataY(float v);
  void SetDataZ(float v);
  void SetDataUnitID(uint32_t v);
  void SetDataBuildingID(uint32_t v);
  void SetDataBuildingType(uint32_t v);
  void SetDataObjectID(uint32_t v);
  void SetDataMinRadius(float v);
  void SetDataMaxRadius(float v);
  void SetDataRadius(float v);
  void SetDataBaseObjectType(uint32_t v);
  void SetDataBaseObjectID(uint32_t v);
  void SetDataPerimeterPointIndex(uint32_t v);
  void SetDataMatrix(const Z_Matrix& m);
  void SetDataCollisionFlags(uint32_t v);
  void SetDataCollisionRadius(float v);
  void SetDataFlag1(uint8_t v);

  // Dispatch: the handler of the type (with the cargo rule and the
  // standing-still flag), the cancel step and the finish action.
  void Run();
  void OnCancel();
  void OnFinish();
  static bool IsValidType(int32_t type) { return type >= 0 && type < kTypeCount && type != 3; }

  // ---- movement and walk-to-target handlers (UnitSuborderMovement.cpp) ----
  void RunMoveToPosition();
  void RunMoveExactlyTo();
  void RunMoveInFormation();
  void RunRoamToPosition();
  void RunMoveCloserToUnit();
  void RunSearchForUnit();
  void RunScoutBuildSite();
  void RunApproachTrappedUnit();
  void RunMoveToLocation();
  void RunMoveToBuilding();
  void RunMoveToObject();
  void RunMoveNearUnit();

  // ---- strikes and attack supervisors (UnitSuborderCombat.cpp) ----
  static constexpr int32_t kMoveIntoUnitRange = 5;
  static constexpr int32_t kEngageUnit = 6;
  static constexpr int32_t kEngageObject = 8;
  static constexpr int32_t kStrikeObject = 11;
  static constexpr int32_t kStrikeUnitInPlace = 13;
  static constexpr int32_t kFireAtPosition = 14;
  void RunStrikeBuilding();
  void RunStrikeObject();
  void RunStrikeUnit();
  void RunStrikeUnitInPlace();
  void RunFireAtPosition();
  void BeginStrikeBuilding();
  void StrikeBuildingStep();
  void EndStrikeBuilding();
  void BeginStrikeUnit();
  void StrikeUnitStep();
  void ResumeStrikeUnit();
  void EndStrikeUnit();
  void BeginStrikeUnitInPlace();
  void StrikeUnitInPlaceStep();
  void RunEngageUnit();
  void RunMoveIntoUnitRange();
  void RunEngageBuilding();
  void RunEngageObject();
  // The exit actions of the engage and strike types (8 to 14).
  void FinishAttack();
  // A fresh attack spot against the target, reserved, with a path to it
  // (false: none); destination receives the spot.
  bool FindAttackPositionForTarget(Unit& target, Z_Vector& destination);
  // Keeps the destination while it still serves the band about the target
  // point, else finds another; true when the unit has a path there.
  bool ChooseAttackPosition(Unit& target, const Z_Vector& targetPoint, Z_Vector& destination, bool forceSearch,
                            float minRadius, float maxRadius, bool halfRadius);
  // The spot searches against buildings and objects for this suborder's
  // unit; on failure slot -1 and the spot (0, 0, 0).
  bool FindBuildingAttackSpot(uint32_t building, bool& melee, int32_t& slot, Z_Vector& spot);
  bool FindBuildingAttackSpotNear(uint32_t building, bool& melee, int32_t& slot, Z_Vector& spot,
                                  const Z_Vector& centre, float maxDistance);
  bool FindObjectAttackSpot(uint32_t object, bool& melee, int32_t& slot, Z_Vector& spot);
  bool FindBuildingMeleeSpot(uint32_t building, float radius, int32_t& slot, Z_Vector& spot);

  // ---- idle, hold, guard and healing handlers (UnitSuborderIdle.cpp, UnitSuborderHeal.cpp) ----
  static constexpr int32_t kStandIdle = 0;
  static constexpr int32_t kHoldGround = 1;
  static constexpr int32_t kStayNearObject = 2;
  static constexpr int32_t kCastHeal = 21;
  static constexpr int32_t kMoveIntoHealRange = 23;
  void RunStandIdle();
  void RunHoldGround();
  void RunStayNearObject();
  void RunTendUnit();
  void RunCastHeal();
  void RunMoveIntoHealRange();
  // Keeps or replaces the destination (a spot in the band about the target
  // point) and makes sure the healer has a path to it; false when it has none.
  bool ChooseHealPosition(Unit& healer, const Unit& target, const Z_Vector& targetPoint, Z_Vector& destination,
                          bool forceSearch, float minRadius, float maxRadius, bool halfRadius);
  // A fresh spot in the heal band about the target, reserved and with a path.
  bool FindHealPosition(const Unit& target, Z_Vector& destination, bool ignoreHealer);

  // ---- bombarding, object use and gear range (UnitSuborderSpecial.cpp) ----
  static constexpr int32_t kBombardPosition = 18;
  static constexpr int32_t kUseObject = 29;
  static constexpr int32_t kMoveIntoGearRange = 30;
  void RunBombardPosition();
  void RunUseObject();
  void RunMoveIntoGearRange();
  // The nearest live enemy unit in the bombarded area that the bombarding
  // unit's owner may see, or null.
  Unit* FindBombardTarget() const;
  // The exit actions of BombardPosition and UseObject.
  void FinishSpecial();
  // ---- work, garrison and cargo drop (UnitSuborderWork.cpp) ----
  static constexpr int32_t kEnterBuilding = 20;
  void RunWorkOnBuilding();
  void RunEnterBuilding();
  void RunDropCargo();
  void FinishWorkOnBuilding();
  void FinishEnterBuilding();

  uint32_t parentOrderIndex = 0;
  Unit* unit = nullptr;
  UnitOrderController* controller = nullptr;
  uint32_t unitHandle = 0;
  uint32_t poolIndex = 0xFFFFFFFFu;
  int32_t type = -1;
  uint32_t issueTime = 0;
  uint8_t noAutoEngage = 0;
  uint8_t run = 0;
  uint8_t started = 0;
  uint8_t scriptOrder = 0;
  uint32_t subState = 0;
  uint32_t data[kDataWords] = {};
  // Counts the record's hand-outs (see UnitOrder::generation).
  uint32_t generation = 0;

 private:
  void RunHandler();
};
