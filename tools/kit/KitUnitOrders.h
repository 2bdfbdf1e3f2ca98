#pragma once
#include <cstdint>
#include <vector>

namespace kit {

// A unit's order controller as a saved game stores it inside the unit record,
// written from plain values in any version so that old and damaged forms can
// be made. Members are the raw words of a record as the file holds them (the
// caller gives the form of the record's version); a Flag1 byte follows them
// when flag1 is 0..255.
struct UnitOrderDesc {
  uint32_t key = 0;       // the pool slot the record is stored under
  int64_t ownSlot = -1;   // the record's own slot field (version 2 on); -1: the key
  uint32_t unit = 0, type = 0;
  uint8_t noAutoEngage = 0, run = 0;
  uint32_t issueTime = 0;
  uint8_t started = 0, scriptOrder = 0;
  uint32_t step = 0;
  std::vector<uint32_t> members;
  int32_t flag1 = -1;
};

struct UnitSuborderDesc {
  uint32_t key = 0;
  int64_t ownSlot = -1;   // the record's id field; -1: the key
  uint32_t unit = 0, type = 0;
  uint8_t noAutoEngage = 0, run = 0;
  uint32_t issueTime = 0;
  uint8_t started = 0, scriptOrder = 0;
  uint32_t subState = 0;
  std::vector<uint32_t> members;
  int32_t flag1 = -1;
  uint32_t parentOrder = 0;  // version 3 on
};

struct UnitOrdersDesc {
  uint32_t version = 2, orderVersion = 3, suborderVersion = 6;
  uint32_t unit = 0, stateTime = 0, reserved = 0;
  int32_t state = 0, subState = 0;
  std::vector<UnitOrderDesc> orders;
  std::vector<UnitSuborderDesc> suborders;
  // Counts written in place of the lists' sizes when not -1.
  int64_t orderCount = -1, suborderCount = -1, volleyCount = -1;
  float knockBack[4] = {0, 0, 0, 1};
  int32_t stunDuration = -1, pauseDuration = -1, animation = -1, animationVariant = -1;
  uint8_t animationLocked = 0;
  float aimPoint[4] = {0, 0, 0, 1};
  std::vector<uint32_t> volleyTargets;
  int32_t pendingAnimation = -1, lockOwner = -1;
  uint8_t volleyAtPoint = 0;
  uint32_t lastHealTime = 0, innateGearStamp = 0;  // the stamp from version 2 on
};

std::vector<uint8_t> UnitOrdersRecord(const UnitOrdersDesc& d);

// A controller in the forms of the given versions, for seeds and fixtures
// that need one whole: a harvest, a move, a bombardment and an idle order in
// pool slots firstSlot..firstSlot + 3, a walk suborder under the harvest in
// slot firstSlot + 100 and two volley targets (a unit and a building). Two
// controllers of one saved game take slots at least 101 apart.
UnitOrdersDesc MixedOrders(uint32_t unit, uint32_t firstSlot, uint32_t version = 2, uint32_t orderVersion = 3,
                           uint32_t suborderVersion = 6);

// A placement's seven words: the position, then the identity rotation (w, x, y, z).
std::vector<uint32_t> PlacementWords(float x, float y, float z);

}  // namespace kit
