/*
 * Holds the players of the current room in one static vector, searched from front to back by name.
 * Each record has its own allocation, so pointers given to callers or stored as row data survive
 * the vector's growth; they end when the record is removed or the list is cleared, after which a
 * text list has to be filled again.
 */
#include "frontend/OnlinePlayerList.h"

#include <cstdio>

#include "ui/UITextList.h"

std::vector<std::unique_ptr<RoomPlayerRecord>>& OnlinePlayerList::Records() {
  static std::vector<std::unique_ptr<RoomPlayerRecord>> records;
  return records;
}

namespace {

bool SameName(const Z_String& a, const Z_String& b) {
  // Equal lengths keep the index below within both texts.
  if (a.GetLength() != b.GetLength()) return false;
  for (int32_t i = 0; i < a.GetLength(); ++i)
    if (a.GetWide()[i] != b.GetWide()[i]) return false;
  return true;
}

// The second number is left out: an updated record keeps its own, and a new one starts with 0.
void CopyShown(RoomPlayerRecord& to, const RoomPlayerRecord& from) {
  to.address = from.address;
  to.name = from.name;
  to.ping = from.ping;
  to.flags = from.flags;
  to.host = from.host;
}

}  // namespace

RoomPlayerRecord* OnlinePlayerList::Find(const Z_String& name, int32_t* position) {
  auto& records = Records();
  for (size_t i = 0; i < records.size(); ++i)
    if (SameName(records[i]->name, name)) {
      if (position) *position = int32_t(i);
      return records[i].get();
    }
  if (position) *position = -1;
  return nullptr;
}

RoomPlayerRecord* OnlinePlayerList::AddOrUpdate(const RoomPlayerRecord& record) {
  if (RoomPlayerRecord* found = Find(record.name)) {
    CopyShown(*found, record);
    return found;
  }
  return Add(record);
}

RoomPlayerRecord* OnlinePlayerList::Add(const RoomPlayerRecord& record) {
  auto added = std::make_unique<RoomPlayerRecord>();
  CopyShown(*added, record);
  Records().push_back(std::move(added));
  return Records().back().get();
}

bool OnlinePlayerList::Remove(const Z_String& name) {
  int32_t position = -1;
  if (!Find(name, &position)) return false;
  Records().erase(Records().begin() + position);
  return true;
}

void OnlinePlayerList::FillTextList(UITextList& list) {
  list.Clear();
  for (auto& record : Records()) {
    const int32_t row = list.AddItem(record->name, 0);
    if (row >= 0) list.SetItemData(uint32_t(row), record.get());
  }
}

void OnlinePlayerList::Clear() { Records().clear(); }

bool OnlinePlayerList::HasHostOrUnsettled() {
  // The test for -1 has to stand alone, because -1 has bit 0 set and would pass as settled. Flags
  // of 1 without the host mark count as settled, and an empty list gives false.
  for (auto& record : Records())
    if (record->flags == -1 || (record->flags & 1) == 0 || record->host) return true;
  return false;
}

uint32_t OnlinePlayerList::Count() { return uint32_t(Records().size()); }

RoomPlayerRecord* OnlinePlayerList::At(uint32_t position) {
  return position < Records().size() ? Records()[position].get() : nullptr;
}

Z_String FormatDottedAddress(uint32_t value) {
  // Four numbers of up to three digits and three dots make 15 characters, plus the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", value >> 24 & 255u, value >> 16 & 255u, value >> 8 & 255u,
                value & 255u);
  return Z_String(text);
}
