#pragma once
#include <cstdint>
#include <memory>

class BattleScriptInterface;
class ScriptArgumentPacker;
class Z_ByteReader;
class Z_ByteWriter;

// The script event types: 0..107 are events and wait conditions, 108 none.
inline constexpr uint32_t kScriptEventNone = 108;
inline constexpr uint32_t kScriptEventTypeCount = 108;
inline constexpr uint32_t kScriptEventGameTimer = 0;
inline constexpr uint32_t kScriptEventSystemTimer = 1;

// How a saved record's unit, building and object words find the object they
// name in the restored battle: true, with the object's handle as it stands
// now, when a live object answers the word.
struct ScriptHandleResolver {
  bool (*unit)(uint32_t word, uint32_t& current) = nullptr;
  bool (*building)(uint32_t word, uint32_t& current) = nullptr;
  bool (*object)(uint32_t word, uint32_t& current) = nullptr;
};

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

  // Saved form: u32 version 1, u32 type, u32 length in bytes, the words.
  static constexpr uint32_t kSaveVersion = 1;
  // The most a record holds: the argument packer's buffer.
  static constexpr uint32_t kMaxLength = 1024;
  void Save(Z_ByteWriter& out) const;
  // Reset, then the saved form; the handle words are fixed up through the
  // installed resolver. Fails (the record reset) on another version, a type
  // past 108, a length that is not whole words, above kMaxLength or past the
  // bytes left, and on a short read.
  bool Load(Z_ByteReader& in);
  // Replaces the unit, building and object words of the types that hold them
  // by what the resolver answers; every other word is kept.
  void FixHandles(const ScriptHandleResolver& resolver);

  // The resolver Load uses: the scene's live handle lookups unless replaced
  // (tests); Install with a default-made resolver goes back to them.
  static void InstallResolver(const ScriptHandleResolver& resolver);
  static const ScriptHandleResolver& Resolver();

  uint32_t type = kScriptEventNone;
  std::unique_ptr<uint32_t[]> words;
  uint32_t length = 0;  // bytes
  BattleScriptInterface* owner = nullptr;
  // Set when the record was cleared while its list was being walked; the walk
  // deletes it.
  bool removed = false;
};
