/*
 * Runs a mission script's callbacks through the scheduler and keeps the events it registers.
 * UpdateEvents walks the records and passes those that may be due to the dispatcher, whose
 * handlers can add records, clear them or load another script during the walk. Removal therefore
 * only marks a record, and the erase waits until no walk is active. The nearest-unit search at the
 * end is separate: it works on the shared unit index and uses no interface state.
 */
#include "script/BattleScriptInterface.h"

#include <algorithm>

#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/ScriptEventDispatch.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"
#include "units/Unit.h"

BattleScriptInterface::BattleScriptInterface() = default;
BattleScriptInterface::~BattleScriptInterface() { Clear(); }

// Destroys the event records at once, where ClearAllEvents can defer it. The cinematic flag, the
// handle and the walk depth keep their values.
void BattleScriptInterface::Clear() {
  const uint8_t cinematic = cinematicMode_;
  events_.clear();
  waypoints_.clear();
  vectors_.clear();
  unitGroup_.clear();
  setup_ = {};
  event_ = {};
  skip_ = {};
  abort_ = {};
  save_ = {};
  load_ = {};
  status_ = -1;
  reserved_[0] = reserved_[1] = 4;
  eventsPaused_ = alliancesSuspended_ = cameraTaken_ = 0;
  savedCameraValue_ = 4;
  std::fill(std::begin(allianceMasks_), std::end(allianceMasks_), 0u);
  std::fill(std::begin(neutralMasks_), std::end(neutralMasks_), 0u);
  // The loop sees plain pointers without an array size, so the length has to come from
  // MAX_CINEMATIC_PLAYERS.
  for (uint8_t* flags : {aiBuilding_, aiFighting_, aiTraining_, aiHarvesting_, aiWorkerFighting_})
    std::fill(flags, flags + MAX_CINEMATIC_PLAYERS, uint8_t{0});
  cinematicMode_ = cinematic;
}

void BattleScriptInterface::Init(uint32_t handle) {
  // Clear empties the callbacks too, so they have to be set after Init.
  Clear();
  ref_.handle = handle;
}

bool BattleScriptInterface::CallSetup() { return setup_ && ScriptScheduler::RunCall(setup_, this); }

bool BattleScriptInterface::CallEvent(uint32_t type, uint32_t a, uint32_t b) {
  return event_ && ScriptScheduler::RunEvent(event_, this, type, a, b);
}

bool BattleScriptInterface::CallSkip() { return skip_ && ScriptScheduler::RunCall(skip_, this); }

bool BattleScriptInterface::CallAbort() {
  // Suspended calls are dropped even when the script has no Abort callback.
  ScriptScheduler::KillSuspendedCalls(this);
  return abort_ && ScriptScheduler::RunAbort(abort_, this);
}

bool BattleScriptInterface::CallSave(uint32_t stream) {
  return save_ && ScriptScheduler::RunFileCall(save_, this, stream);
}

bool BattleScriptInterface::CallLoad(uint32_t stream) {
  return load_ && ScriptScheduler::RunFileCall(load_, this, stream);
}

void BattleScriptInterface::UpdateEvents() {
  // Tested once per walk: a handler that pauses events does not stop the walk it runs in.
  if (eventsPaused_) return;
  // Compared after each dispatch. On a change the walk returns without touching a member, not even
  // walking_, because this object may no longer exist.
  const uint64_t generation = ScriptManager::Generation();
  // Game time stands still during the walk: a timer that is not yet due is
  // passed over without the dispatcher (whatever its type's switch says, it
  // would not hold). Missions keep many such timers.
  const uint32_t now = ScriptWorldServices::GameTime();
  ++walking_;
  for (size_t i = 0; i < events_.size(); ++i) {
    // A handler may register events and make the vector reallocate. The index and the pointer to
    // the separately allocated record both survive that, while an iterator would not.
    ScriptEventRecord* record = events_[i].get();
    if (record->removed) continue;
    // words[1] is the due time: with 5000 there, the record is passed over at 4999 and dispatched
    // at 5000. The length is tested before the word is read.
    if (record->type <= kScriptEventSystemTimer && record->length >= 8 && record->words[1] > now) continue;
    const bool finished = DispatchScriptEvent(this, *record, false);
    // A LoadScript in the handler replaced every script, this one included.
    if (ScriptManager::Generation() != generation) return;
    if (finished) record->removed = true;
  }
  // Only the outermost walk erases, since an erase in a nested one would shift the records under
  // the outer index.
  if (--walking_ == 0)
    events_.erase(std::remove_if(events_.begin(), events_.end(), [](const auto& r) { return r->removed; }),
                  events_.end());
}

void BattleScriptInterface::AddEvent(std::unique_ptr<ScriptEventRecord> record) {
  if (record) events_.push_back(std::move(record));
}

void BattleScriptInterface::ClearAllEvents(uint32_t keepType) {
  // Marked records drop out of EventCount, EventAt and a running walk immediately, even while
  // their memory remains.
  for (auto& record : events_)
    if (record->type != keepType) record->removed = true;
  // The walk in progress deletes them when it ends.
  if (walking_ == 0)
    events_.erase(std::remove_if(events_.begin(), events_.end(), [](const auto& r) { return r->removed; }),
                  events_.end());
}

uint32_t BattleScriptInterface::EventCount() const {
  return static_cast<uint32_t>(
      std::count_if(events_.begin(), events_.end(), [](const auto& r) { return !r->removed; }));
}

// The index counts live records only: if the first of three is removed, index 0 gives the second.
const ScriptEventRecord* BattleScriptInterface::EventAt(uint32_t index) const {
  for (const auto& record : events_) {
    if (record->removed) continue;
    if (index == 0) return record.get();
    --index;
  }
  return nullptr;
}

void BattleScriptInterface::SetScriptStatus(int32_t status) {
  if (ScriptManager::IsSkipping() && ScriptManager::CallSkipFlag()) return;
  status_ = status;
}

namespace {
void PositionAt(const std::vector<BattleScriptInterface::Position>& list, uint32_t index, float& x, float& y,
                float& z) {
  if (index >= list.size()) {
    x = y = z = 0.0f;
    return;
  }
  x = list[index].x;
  y = list[index].y;
  z = list[index].z;
}
}  // namespace

void BattleScriptInterface::GetWaypoint(uint32_t index, float& x, float& y, float& z) const {
  PositionAt(waypoints_, index, x, y, z);
}

void BattleScriptInterface::GetVector(uint32_t index, float& x, float& y, float& z) const {
  PositionAt(vectors_, index, x, y, z);
}

namespace {
// The unit in an index slot of the unit index; null for a free or removed one.
Unit* UnitInSlot(uint32_t slot) {
  // Only the slot bits of the argument are used and the unit kind is put in, so other bits in it
  // do not matter.
  Unit* u = GetUnitSlotByHandle((slot & object_handle::kSlotMask) | (object_handle::kUnit << object_handle::kKindShift));
  return u && !u->IsFree() && !object_handle::IsInactive(u->GetHandle()) ? u : nullptr;
}
}  // namespace

bool BattleScriptInterface::ClosestPlayerUnitFunc(uint32_t unitIndex, void* data) {
  const Unit* u = UnitInSlot(unitIndex);
  if (!u || !data || u->owner != static_cast<int32_t>(*static_cast<const uint32_t*>(data))) return false;
  const ScriptWorldServices& services = ScriptWorldServices::Installed();
  // Without an installed region test no unit is accepted, and the search finds nothing.
  return services.onMapRegion && services.onMapRegion(u->position.x, u->position.y);
}

Unit* BattleScriptInterface::ClosestPlayerUnit(float x, float y, uint32_t player) {
  ObjectIntervalIndex& units = SpatialIndexes::Get(SpatialIndexes::kUnits);
  if (!units.IsSetUp()) return nullptr;
  // The filter reads player through its address, which is valid only during this call.
  const uint32_t slot = units.FindNearest(&ClosestPlayerUnitFunc, &player, x, y, nullptr);
  // kNone is tested first because UnitInSlot masks its argument and could turn it into a real
  // slot.
  return slot == ObjectIntervalIndex::kNone ? nullptr : UnitInSlot(slot);
}
