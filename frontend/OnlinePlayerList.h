#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_String.h"

class UITextList;

// One player seen in the current online room.
struct RoomPlayerRecord {
  Z_String name;     // the key, compared case-sensitively
  Z_String address;  // dotted decimal
  int32_t ping = 0;
  int32_t secondNumber = 0;  // delivered by the room's events; stored, not shown
  int32_t flags = -1;        // -1 until the client reports it
  uint8_t host = 0;          // hosts the current staging room
};

// The players of the current online room in the order they were first seen
// (never sorted). The lobby and the online staging room clear it when they
// are shown and fill it from room events.
class OnlinePlayerList {
 public:
  static RoomPlayerRecord* Find(const Z_String& name, int32_t* position = nullptr);
  static bool Contains(const Z_String& name) { return Find(name) != nullptr; }
  // Copies address, name, ping, flags and host onto the record of that name
  // (its second number stays), or adds one.
  static RoomPlayerRecord* AddOrUpdate(const RoomPlayerRecord& record);
  // A new record at the tail, without the second number.
  static RoomPlayerRecord* Add(const RoomPlayerRecord& record);
  static bool Remove(const Z_String& name);
  // One line per record, its name, with the record as the line's data.
  static void FillTextList(UITextList& list);
  static void Clear();
  // A record whose flags are not reported yet (-1), lack bit 0, or hosts.
  static bool HasHostOrUnsettled();
  static uint32_t Count();
  static RoomPlayerRecord* At(uint32_t position);

 private:
  static std::vector<std::unique_ptr<RoomPlayerRecord>>& Records();
};

// The four bytes of an IPv4 address, the most significant first, as decimal
// numbers joined by dots.
Z_String FormatDottedAddress(uint32_t value);
