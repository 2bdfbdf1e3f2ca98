#pragma once
#include <cstdint>
#include <memory>

class BattleScriptInterface;
class ScriptArgumentPacker;

// The script event types: 0..107 are events and wait conditions, 108 none.
inline constexpr uint32_t kScriptEventNone = 108;
inline constexpr uint32_t kScriptEventTypeCount = 108;
inline constexpr uint32_t kScriptEventGameTimer = 0;
inline constexpr uint32_t kScriptEventSystemTimer = 1;

// One registered event or wait condition: its type, its packed argument words
// (owned) and the interface whose Event callback it calls when it fires.
class ScriptEventRecord {
 public:
  ScriptEventRecord() = default;
  ScriptEventRecord(const ScriptEventRecord&) = delete;
  ScriptEventRecord& operator=(const ScriptEventRecord&) = delete;

  // Frees the words: type none, no words, no owner.
  void Reset();
  // Reset, then the type and a copy of the packer's words; the packer is reset.
  void Fill(uint32_t eventType, ScriptArgumentPacker& packer);

  uint32_t type = kScriptEventNone;
  std::unique_ptr<uint32_t[]> words;
  uint32_t length = 0;  // bytes
  BattleScriptInterface* owner = nullptr;
  // Set when the record was cleared while its list was being walked; the walk
  // deletes it.
  bool removed = false;
};
