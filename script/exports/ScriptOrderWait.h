#pragma once
// The waits the order exports share: a script waits for its unit only when
// the order it gave was queued, so a refused order (no free record, a full
// queue) never holds the script back for ever.
#include <cstdint>

class ScriptArgs;
class Unit;
class UnitOrder;

namespace script_order_wait {

// Order queue modes: behind what the unit does now, or in place of it.
constexpr uint32_t kQueueBehind = 0, kReplace = 1;

// The unit's order queue as it was before an order; after it, a record the
// queue did not hold before is the order just queued (the records of the
// order it replaced were in use when the new one was taken). It lives on
// the waiting script's stack, so it holds nothing on the heap: a worker
// dropped while it waits runs no destructor.
class QueueWatch {
 public:
  explicit QueueWatch(const Unit& unit);
  bool Queued() const;

 private:
  static constexpr uint32_t kCapacity = 32;
  const Unit* unit_;
  const UnitOrder* before_[kCapacity] = {};
  uint32_t count_ = 0;
};

// Suspend the calling script until the unit stands idle within reach of
// (x, y), faces (x, y), or has nothing left to do; nothing when the watched
// order was not queued. The trace notes each resumption.
void WaitAtPosition(ScriptArgs& args, const QueueWatch& watch, const Unit& unit, float x, float y);
void WaitFacing(ScriptArgs& args, const QueueWatch& watch, const Unit& unit, float x, float y);
void WaitIdle(ScriptArgs& args, const QueueWatch& watch, const Unit& unit);

}  // namespace script_order_wait
