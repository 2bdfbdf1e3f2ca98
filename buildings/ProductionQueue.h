#pragma once
#include <cstdint>

class Building;

// A building's production queue: up to seven entries {kind 1 unit, 2
// technique, 3 upgrade; id; food, ore and power paid}, paid for when queued,
// run one at a time from the front and completed by the building. The paid
// amounts are what was really taken from the player, so a refund gives back
// exactly that. Every machine of a lockstep game steps the same queues in the
// same tick, so nothing here reads the view or a local random source.
class ProductionQueue {
 public:
  static constexpr uint32_t kCapacity = 7;
  enum Kind : int32_t { kEmpty = 0, kUnit = 1, kTechnique = 2, kUpgrade = 3 };
  enum Status : int32_t { kNoStatus = 0, kNeedsHousing = 1, kPopulationLimit = 2 };
  // Every entry takes this long while fast production is on.
  static constexpr uint32_t kFastProductionMs = 1000;
  struct Entry {
    int32_t kind = kEmpty;
    int32_t id = -1;
    uint32_t food = 0, ore = 0, power = 0;
  };

  // The global switch that makes every entry take a second (a game command
  // toggles it together with instant construction and the requirement checks).
  static uint8_t fastProduction;

  // Not running, build time 1, no entries, no status, nothing completed.
  void Reset();
  // Reset and bind to the owning building.
  void Init(Building* building);
  // Appends when fewer than seven entries are queued; a full queue ignores it.
  void Enqueue(int32_t kind, int32_t id, uint32_t food, uint32_t ore, uint32_t power);
  // Takes entry index out; a running front entry is stopped first (a running
  // upgrade is undone). Nothing for an index at or past the count.
  void RemoveEntry(uint32_t index, int32_t player, bool completed);
  // One tick: starts the front entry when idle, finishes it when its time is
  // over. True when the front entry finished in this step (its copy is then
  // LastCompleted()).
  bool Step(uint32_t now, int32_t player);
  // Starts the front entry when the player's limits allow it.
  void StartNext(int32_t player);

  // 0 when not running, else the part of the build time that has passed
  // (1 for a build time of 0).
  float GetProgress() const;
  // The time entry index takes; 0 past the seven entries or for an empty one.
  uint32_t GetBuildTime(uint32_t index) const;
  int32_t GetEntryKind(uint32_t index) const { return index < kCapacity ? entries_[index].kind : kEmpty; }
  int32_t GetEntryId(uint32_t index) const { return index < kCapacity ? entries_[index].id : -1; }

  uint32_t Count() const { return count_; }
  // Null past the count.
  const Entry* At(uint32_t i) const { return i < count_ ? &entries_[i] : nullptr; }
  bool IsRunning() const { return running_ != 0; }
  bool IsFull() const { return count_ >= kCapacity; }
  int32_t GetStatus() const { return status_; }
  uint32_t GetStartTime() const { return startTime_; }
  uint32_t GetRunningBuildTime() const { return buildTime_; }
  uint32_t GetCurrentTime() const { return currentTime_; }
  const Entry& LastCompleted() const { return lastCompleted_; }
  Building* GetBuilding() const { return building_; }

 private:
  friend struct SavedBuildingAccess;
  void PlayStatusNarration(int32_t player) const;
  void FinishUpgrade(int32_t player);

  uint8_t running_ = 0;
  uint32_t startTime_ = 0;
  uint32_t buildTime_ = 1;
  uint32_t currentTime_ = 0;
  uint32_t count_ = 0;
  Entry entries_[kCapacity];
  Entry lastCompleted_;
  Building* building_ = nullptr;
  int32_t status_ = kNoStatus;
};
