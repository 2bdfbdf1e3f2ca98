#pragma once
#include <cstdint>

#include "units/Unit.h"
#include "units/UnitServices.h"

// What an order and a suborder record do alike: a pooled record is cleared
// for reuse keeping its pool slot, and is bound to the unit it is issued to.
// Included only by the two records' sources.
struct UnitOrderRecord {
  // Clears the record to its defaults with no type; its pool slot stays and
  // its generation moves on, so stale handles to the old use no longer match.
  template <class Record>
  static void Recycle(Record& r) {
    const uint32_t keep = r.poolIndex, uses = r.generation + 1;
    r = Record{};
    r.poolIndex = keep;
    r.generation = uses;
    r.type = -1;
  }

  // The owner, its handle and order controller, the issue flags and the
  // issue time; not started yet.
  template <class Record>
  static void Bind(Record& r, Unit* owner, uint8_t noAutoEngage, uint8_t run, uint8_t scriptOrder) {
    r.unit = owner;
    r.unitHandle = owner ? owner->handle : 0xFFFFFFFFu;
    r.controller = owner ? &owner->orderController : nullptr;
    r.noAutoEngage = noAutoEngage;
    r.run = run;
    r.scriptOrder = scriptOrder;
    r.issueTime = UnitServices::Now();
    r.started = 0;
  }
};
