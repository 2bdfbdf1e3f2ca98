// The units' periodic-work counters and census stamp in a saved game's
// continuity record (section "UTCK"): the blocks have no place for them.
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGameContinuity.h"
#include "units/UnitManager.h"

namespace {

// Loading runs in two steps: parsing parks the counters in a static, and the restore callback
// later hands them to the unit manager, so a failed parse leaves the manager's counters untouched.
constexpr uint32_t kTickSectionId = 0x4B435455u;  // "UTCK"

struct ParsedTick {
  bool present = false;
  UnitManager::TickCounters counters;
};
ParsedTick& Tick() {
  static ParsedTick parsed;
  return parsed;
}

void WriteTick(Z_ByteWriter& out) {
  const UnitManager::TickCounters c = UnitManager::GetTickCounters();
  for (int32_t p : c.phase) out.WriteI32(p);
  out.WriteU32(c.censusStamp);
}

bool ParseTick(Z_ByteReader& in) {
  ParsedTick& t = Tick();
  t = ParsedTick{};
  for (int32_t& p : t.counters.phase)
    if (!in.ReadI32(p)) return false;
  if (!in.ReadU32(t.counters.censusStamp)) return false;
  // Set last, so a read that ends early leaves it false and RestoreTick refuses the half-filled
  // counters.
  t.present = true;
  return true;
}

bool RestoreTick() {
  ParsedTick& t = Tick();
  const bool ok = t.present && UnitManager::SetTickCounters(t.counters);
  // Cleared whether or not the manager took the counters: a second restore without a new parse
  // returns false.
  t = ParsedTick{};
  return ok;
}

}  // namespace

void UnitManager::RegisterTickContinuity() {
  SaveGameContinuity::Section section;
  section.id = kTickSectionId;
  section.write = &WriteTick;
  section.parse = &ParseTick;
  section.restore = &RestoreTick;
  SaveGameContinuity::RegisterSection(section);
}
