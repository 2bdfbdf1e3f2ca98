#include "script/ScriptEventDispatch.h"

#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"

namespace {

template <typename T>
bool Compare(T registered, uint32_t op, T current) {
  switch (op) {
    case 0: return current == registered;
    case 1: return current < registered;
    case 2: return current <= registered;
    case 3: return current > registered;
    case 4: return current >= registered;
    default: return false;
  }
}

}  // namespace

bool CompareWithOperator(uint32_t registered, uint32_t op, uint32_t current) {
  return Compare(registered, op, current);
}

bool CompareWithOperator(float registered, uint32_t op, float current) { return Compare(registered, op, current); }

bool DispatchScriptEvent(BattleScriptInterface* owner, ScriptEventRecord& record, bool force) {
  record.owner = owner;
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  packer.SetReadSource(record.words.get(), record.length);
  const uint32_t type = record.type;
  if (type >= kScriptEventTypeCount || !ScriptManager::IsEventTypeEnabled(type)) return false;
  switch (type) {
    case kScriptEventGameTimer:
    case kScriptEventSystemTimer: {
      // Both timers run on game time: the wall clock differs between the
      // machines of one game and between a game and its replay.
      const uint32_t id = packer.ReadInt();
      const uint32_t fireTime = packer.ReadInt();
      if (packer.ReadFailed()) return true;
      if (!force && ScriptWorldServices::GameTime() < fireTime) return false;
      if (owner) owner->CallEvent(type, id, fireTime);
      return true;
    }
    default: return false;
  }
}
