#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;
struct KeyActionRecord;

// For each of the game's 242 key actions (ids 0..241): the key that triggers
// it (a DirectInput code 0..255, or unbound), the modifier keys held with it
// and whether it fires on press or on release. The active bindings are what
// the input is built from; every player profile carries its own table, which
// becomes the active one when a battle loads.
class KeyBindings {
 public:
  static constexpr uint32_t kActionCount = 242;
  static constexpr uint32_t kUnbound = 0xFFFFFFFFu;
  static constexpr uint32_t kEntryBytes = 12;

  struct Entry {
    uint32_t key = kUnbound;
    uint32_t modifierMask = 0;  // Control 0x03, Shift 0x0C, Alt 0x30
    uint32_t fireOnPress = 0;   // 1 on press (and repeat), 0 on release
    bool operator==(const Entry&) const = default;
  };

  // Every entry unbound; the flags cleared.
  KeyBindings() = default;

  // The table the input contexts are built from.
  static KeyBindings& Active();

  // False, and nothing changes, for an action above 241.
  bool Set(uint32_t action, uint32_t key, uint32_t modifierMask, uint32_t fireOnPress);
  // Null for an action of 242 or more.
  const Entry* GetEntry(uint32_t action) const { return action < kActionCount ? &entries_[action] : nullptr; }
  // The callers pass actions below 242.
  uint32_t GetKey(uint32_t action) const { return entries_[action].key; }
  uint32_t GetModifiers(uint32_t action) const { return entries_[action].modifierMask; }
  uint32_t GetFireOnPress(uint32_t action) const { return entries_[action].fireOnPress; }
  // The 242 entries; the flags stay.
  void CopyFrom(const KeyBindings& other);
  bool operator==(const KeyBindings& other) const;

  // The twelve system keys, then every action the database gives a default.
  void SetDefaults();
  void SetSystemDefaults();
  // For each action whose key-action record is present: the key of its key
  // record and the mask of its modifier record (0 for index -1 or a row the
  // table does not have), fired on press.
  void SetDatabaseDefaults();

  // The stored table: u32 count 242, then each entry as three u32.
  void Write(Z_ByteWriter& out) const;
  // Defaults first, then count entries over the first ones. A count above 242
  // must still have all its bytes in the input; entries past 242 are dropped.
  // A stored key above 255 other than unbound becomes unbound. Fails on a
  // short input, keeping whatever was set before the failure.
  bool Read(Z_ByteReader& in);

  // The first action (ascending) that may not share the key of action: a
  // present action other than it with the same key, modifiers and qualifier
  // text whose record fails MayShareKey(action's record, its record); -1 when
  // none. The record of action itself need not be present.
  int32_t FindConflict(uint32_t action) const;
  // False for equal context codes; otherwise whether the first character of
  // a's context code is among b's share codes (not symmetric).
  static bool MayShareKey(const KeyActionRecord& a, const KeyActionRecord& b);

  // Build the next command as if Control (or Alt) were held; never stored.
  uint8_t controlRequest = 0;
  uint8_t altRequest = 0;
  // Set whenever a camera scroll key goes down or up; never stored.
  uint8_t keyboardScroll = 0;

 private:
  Entry entries_[kActionCount];
};
