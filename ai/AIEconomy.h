#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class AIPlayer;
struct AIResourceSite;

// The computer player's workers, gathering and expansion. Until the economy
// is built it orders nothing; the counts it reports are plain values (tests
// set them) and it never wants to expand.
class AIEconomy {
 public:
  bool Init(AIPlayer& owner);
  void Reset();
  void Update();
  void AssignWorkers();
  void RedistributeWorkers();
  // The unit leaves the economy's lists.
  void ReleaseUnit(ObjectHandle unit);

  int32_t CountWorkers() const { return workers; }
  int32_t CountWorkersInTraining() const { return workersInTraining; }
  int32_t CountWorkerTrainingBuildings() const { return workerTrainingBuildings; }
  int32_t CountDropOffs() const { return dropOffs; }
  bool HasFoodBuildingWithFood() const { return foodBuildingWithFood; }
  // The types the economy would choose (-1: none).
  int32_t ChooseWorkerType() const { return workerType; }
  int32_t ChooseDropOffType() const { return dropOffType; }
  int32_t ChooseFoodBuildingType() const { return foodBuildingType; }
  // Whether to expand, and to which site.
  bool WantsToExpand(AIResourceSite*& site) const;

  AIPlayer* owner = nullptr;
  uint32_t released = 0;
  int32_t workers = 0;
  int32_t workersInTraining = 0;
  int32_t workerTrainingBuildings = 0;
  int32_t dropOffs = 0;
  bool foodBuildingWithFood = false;
  int32_t workerType = -1;
  int32_t dropOffType = -1;
  int32_t foodBuildingType = -1;
};
