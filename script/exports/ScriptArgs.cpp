/*
 * Checks the arguments a script hands to an export and turns its handles into object pointers. An
 * export asks Caller first, then passes each argument to a check, which returns true or a pointer
 * on success and otherwise reports under the export's name and returns false or null. Handle
 * lookups go through HandleShape before a pool is searched, so a malformed handle ends as a fault
 * and a well-formed one without its object as gone.
 */
#include "script/exports/ScriptArgs.h"

#include <cmath>
#include <cstdio>

#include "foundation/Z_Utf8.h"
#include "game/Object.h"
#include "buildings/Building.h"
#include "scene/HandleLookups.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "units/Unit.h"

namespace {

constexpr uint32_t kMaxScriptText = 1024;

std::string ArgsHex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

}  // namespace

BattleScriptInterface* ScriptArgs::Caller(uint32_t handle) const {
  // The trace entry is written only once the handle matches the running script, so a stray call
  // leaves nothing behind.
  BattleScriptInterface* iface = ScriptScheduler::CurrentInterface();
  if (!iface || iface->Handle() != handle) return nullptr;
  // The trace lists what a script calls.
  ScriptWorldServices::Trace("script call", name_);
  return iface;
}

void ScriptArgs::Fault(const std::string& fault) { ScriptDiagnostics::Refuse(name_, fault); }
void ScriptArgs::Gone(uint32_t handle) { ScriptDiagnostics::Gone(name_, handle); }

bool ScriptArgs::InRange(int64_t value, int64_t count, const char* what) {
  if (value >= 0 && value < count) return true;
  Fault(std::string("bad ") + what + " " + std::to_string(value));
  return false;
}

bool ScriptArgs::Index(uint32_t index, size_t count, const char* what) {
  // The index is unsigned, so a script's -1 arrives as 4294967295 and fails this one comparison.
  if (index < count) return true;
  Fault(std::string("bad ") + what + " index " + std::to_string(index) + " of " + std::to_string(count));
  return false;
}

bool ScriptArgs::Finite(float value, const char* what) {
  // Refuses NaN as well as the infinities; a NaN would make later comparisons, such as a radius
  // test, come out false without a report.
  if (std::isfinite(value)) return true;
  Fault(std::string("non-finite ") + what);
  return false;
}

bool ScriptArgs::Finite(float x, float y, float z, const char* what) {
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return true;
  Fault(std::string("non-finite ") + what);
  return false;
}

bool ScriptArgs::HandleShape(uint32_t handle, uint32_t kind) {
  // The kind, the slot and the top four bits must all fit: 0x10000000 shifted by 28 gives 1, so
  // that handle is refused whatever its lower bits say.
  if (object_handle::KindOf(handle) == kind && object_handle::SlotOf(handle) < object_handle::PoolLimit(kind) &&
      (handle >> 28) == 0)
    return true;
  Fault("bad handle " + ArgsHex(handle));
  return false;
}

Unit* ScriptArgs::LiveUnit(uint32_t handle) {
  if (!HandleShape(handle, object_handle::kUnit)) return nullptr;
  Unit* u = GetUnitByHandle(handle);
  // A dying unit can still be found by its handle, so the lookup alone does not prove it alive.
  if (!u || u->IsDeadOrDying()) {
    Gone(handle);
    return nullptr;
  }
  return u;
}

Unit* ScriptArgs::AnyUnit(uint32_t handle) {
  if (!HandleShape(handle, object_handle::kUnit)) return nullptr;
  Unit* u = GetUnitByHandle(handle);
  if (!u) Gone(handle);
  return u;
}

Building* ScriptArgs::LiveBuilding(uint32_t handle) {
  if (!HandleShape(handle, object_handle::kBuilding)) return nullptr;
  // Destruction is not tested here; an export that needs a standing building tests IsDestroyed
  // itself.
  Building* b = GetBuildingByHandle(handle);
  if (!b) Gone(handle);
  return b;
}

Object* ScriptArgs::LiveObject(uint32_t handle) {
  if (!HandleShape(handle, object_handle::kMapObject)) return nullptr;
  Object* o = GetObjectByHandle(handle);
  if (!o || o->IsDead()) {
    Gone(handle);
    return nullptr;
  }
  return o;
}

bool ScriptArgs::Text(const char16_t* text, uint32_t length, const char* what, std::u16string& out) {
  // A null pointer is accepted with length 0 and gives an empty string; with any other length it
  // is a fault.
  if ((!text && length) || length > kMaxScriptText) {
    Fault(std::string("bad ") + what + " text of length " + std::to_string(length));
    return false;
  }
  out.assign(text ? text : u"", length);
  return true;
}

bool ScriptArgs::NarrowText(const char16_t* text, uint32_t length, const char* what, std::string& out) {
  std::u16string wide;
  if (!Text(text, length, what, wide)) return false;
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its two units,
  // so 1024 units fit in 3072 bytes, with one byte kept spare.
  char narrow[kMaxScriptText * 3 + 1];
  const uint64_t n = Z_Utf8::FromUtf16(narrow, sizeof narrow - 1, wide.data(), static_cast<uint32_t>(wide.size()));
  out.assign(narrow, static_cast<size_t>(n));
  return true;
}
