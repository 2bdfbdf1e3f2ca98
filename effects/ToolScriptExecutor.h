#pragma once
#include <cstdint>
#include <map>
#include <vector>

class Z_AnimationEvent;

// Executes animation-event commands: a command is a little-endian 32-bit
// command id followed by its own bytes. Handlers are registered per id by
// the subsystems that own the commands (effects, sounds, projectiles, hits).
// It also keeps the animation-event command table, whose two switches per
// command overwrite the two flags of every loaded animation event.
class ToolScriptExecutor {
 public:
  using Handler = int32_t (*)(const uint8_t* bytes, uint32_t count, void* owner);
  struct CommandSwitches {
    int32_t command = -1;
    uint8_t switch1 = 1;
    uint8_t switch2 = 1;
  };
  static constexpr uint32_t kCommandTableSize = 41;

  static ToolScriptExecutor& Instance();

  void Register(int32_t command, Handler handler);
  void ClearHandlers() { handlers_.clear(); }
  // The handler's result, or -1 when the bytes hold no command id or no
  // handler is registered for it.
  int32_t Dispatch(const uint8_t* commandBytes, uint32_t count, void* owner) const;

  // At most 41 entries are kept.
  void SetCommandTable(const std::vector<CommandSwitches>& table);
  // Copies the switches of the event's command, when the table has it.
  void ApplySwitches(Z_AnimationEvent& event) const;
  // Registers ApplySwitches as the animation events' post-load hook.
  static void InstallEventHook();

 private:
  std::map<int32_t, Handler> handlers_;
  std::vector<CommandSwitches> table_;
};
