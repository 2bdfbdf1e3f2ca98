#include "effects/ToolScriptExecutor.h"

#include "render/Z_AnimationEvent.h"

ToolScriptExecutor& ToolScriptExecutor::Instance() {
  static ToolScriptExecutor executor;
  return executor;
}

void ToolScriptExecutor::Register(int32_t command, Handler handler) {
  if (handler)
    handlers_[command] = handler;
  else
    handlers_.erase(command);
}

int32_t ToolScriptExecutor::Dispatch(const uint8_t* commandBytes, uint32_t count, void* owner) const {
  if (!commandBytes || count < 4) return -1;
  const int32_t id = int32_t(uint32_t(commandBytes[0]) | uint32_t(commandBytes[1]) << 8 |
                             uint32_t(commandBytes[2]) << 16 | uint32_t(commandBytes[3]) << 24);
  auto it = handlers_.find(id);
  if (it == handlers_.end()) return -1;
  return it->second(commandBytes + 4, count - 4, owner);
}

void ToolScriptExecutor::SetCommandTable(const std::vector<CommandSwitches>& table) {
  table_.assign(table.begin(), table.size() > kCommandTableSize ? table.begin() + kCommandTableSize : table.end());
}

void ToolScriptExecutor::ApplySwitches(Z_AnimationEvent& event) const {
  for (const auto& e : table_)
    if (e.command == event.command) {
      event.flag1 = e.switch1;
      event.flag2 = e.switch2;
      return;
    }
}

void ToolScriptExecutor::InstallEventHook() {
  Z_AnimationEvent::SetPostLoadHook([](Z_AnimationEvent& e) { Instance().ApplySwitches(e); });
}
