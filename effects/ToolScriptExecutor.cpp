/*
 * Looks up script commands in a handler table and gives handlers a bounds-checked reader for their
 * parameter bytes. Start-up registers handlers, Init copies them into a table and publishes it
 * atomically, and Dispatch picks a handler by the leading slot number. A handler calls
 * BeginParameters and then the Read methods, which share one cursor per thread and nesting level.
 * Replaced tables are kept until Shutdown, since a handler may still be running.
 */
#include "effects/ToolScriptExecutor.h"

#include <atomic>
#include <cstring>
#include <new>

#include "database/DatabaseCatalogue.h"
#include "render/Z_AnimationEvent.h"

namespace {

struct Table {
  uint32_t count = 0;
  ToolScriptExecutor::Handler* slots = nullptr;
  Table* nextRetired = nullptr;
};

struct Cursor {
  const uint8_t* bytes = nullptr;
  uint32_t remaining = 0;
};

// What start-up registered; every new table starts from a copy of it.
ToolScriptExecutor::Handler g_registered[ToolScriptExecutor::kSlotCount] = {};

std::atomic<Table*> g_table{nullptr};
// Tables replaced while the main thread may still be inside one of their
// handlers; Shutdown frees them on the main thread.
std::atomic<Table*> g_retired{nullptr};

// One cursor per dispatch level: level 0 serves reads outside any dispatch,
// level n the n-th nested dispatch.
thread_local Cursor t_cursors[ToolScriptExecutor::kMaxDepth + 1];
thread_local uint32_t t_depth = 0;

Cursor& Current() { return t_cursors[t_depth]; }

void Retire(Table* t) {
  if (!t) return;
  Table* head = g_retired.load();
  // A failed exchange reloads head, so the link is set again on each try.
  do t->nextRetired = head;
  while (!g_retired.compare_exchange_weak(head, t));
}

void Free(Table* t) {
  delete[] t->slots;
  delete t;
}

bool Read(void* out, uint32_t size) {
  Cursor& c = Current();
  // A short read fails without moving the cursor or touching the output.
  if (!c.bytes || c.remaining < size) return false;
  std::memcpy(out, c.bytes, size);
  c.bytes += size;
  c.remaining -= size;
  return true;
}

}  // namespace

bool ToolScriptExecutor::RegisterHandler(uint32_t slot, Handler handler) {
  if (slot >= kSlotCount) return false;
  // Takes effect in tables created from now on; a published table keeps its own copy.
  g_registered[slot] = handler;
  return true;
}

void ToolScriptExecutor::ClearRegisteredHandlers() {
  for (Handler& h : g_registered) h = nullptr;
}

bool ToolScriptExecutor::Init() { return CreateTable(kSlotCount); }

// A count of zero publishes no table at all and still succeeds. On failed allocation the current
// table stays in place.
bool ToolScriptExecutor::CreateTable(uint32_t count) {
  Table* fresh = nullptr;
  if (count > 0) {
    fresh = new (std::nothrow) Table;
    if (!fresh) return false;
    fresh->slots = new (std::nothrow) Handler[count]();
    if (!fresh->slots) {
      delete fresh;
      return false;
    }
    fresh->count = count;
    // Slots past kSlotCount stay null from the value-initialised array.
    for (uint32_t i = 0; i < count && i < kSlotCount; ++i) fresh->slots[i] = g_registered[i];
  }
  // Published only when complete.
  Retire(g_table.exchange(fresh));
  return true;
}

void ToolScriptExecutor::Shutdown() {
  Retire(g_table.exchange(nullptr));
  for (Table* t = g_retired.exchange(nullptr); t;) {
    Table* next = t->nextRetired;
    Free(t);
    t = next;
  }
}

bool ToolScriptExecutor::HasTable() { return g_table.load() != nullptr; }

ToolScriptExecutor::Handler ToolScriptExecutor::GetHandler(uint32_t slot) {
  const Table* t = g_table.load();
  return t && slot < t->count ? t->slots[slot] : nullptr;
}

int32_t ToolScriptExecutor::Dispatch(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  // The depth limit also keeps t_depth a valid index, as there are kMaxDepth + 1 cursors.
  if (!bytes || count < 4 || t_depth >= kMaxDepth) return -1;
  const uint32_t index = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                         uint32_t(bytes[3]) << 24;
  const Handler handler = GetHandler(index);
  if (!handler) return -1;
  ++t_depth;
  // The new level starts empty, so reads fail until the handler calls BeginParameters. The
  // caller's cursor lies one level down and continues where it stopped.
  Current() = Cursor{};
  const int32_t status = handler(bytes + 4, count - 4, owner);
  --t_depth;
  return status;
}

bool ToolScriptExecutor::BeginParameters(uint32_t count, const uint8_t* bytes) {
  if (!bytes || count == 0) {
    Current() = Cursor{};
    return false;
  }
  Current() = Cursor{bytes, count};
  return true;
}

bool ToolScriptExecutor::ReadU32(uint32_t& out) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  // Lowest byte first, whatever the machine: 78 56 34 12 gives 0x12345678.
  out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool ToolScriptExecutor::ReadPair(uint32_t (&out)[2]) {
  uint8_t b[8];
  if (!Read(b, 8)) return false;
  for (int i = 0; i < 2; ++i)
    out[i] = uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
             uint32_t(b[4 * i + 3]) << 24;
  return true;
}

bool ToolScriptExecutor::ReadByte(uint8_t& out) { return Read(&out, 1); }

bool ToolScriptExecutor::ReadI32(int32_t& out) {
  uint32_t v = 0;
  if (!ReadU32(v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ToolScriptExecutor::ReadF32(float& out) {
  uint32_t v = 0;
  if (!ReadU32(v)) return false;
  // Copies the bits, as a cast would convert the number instead.
  std::memcpy(&out, &v, 4);
  return true;
}

void ToolScriptExecutor::ApplyEventOptions(Z_AnimationEvent& event) {
  for (uint32_t i = 0; i < kEventOptionRows; ++i) {
    const NameThreeValueRecord* row = GetEventOptionRecord(static_cast<int32_t>(i));
    // The search doesn't stop at a match, so with duplicate commands the last row wins. Without a
    // match the event's flags stay unchanged.
    if (!row || !row->present || row->value1.Int() != event.command) continue;
    event.flag1 = row->value2.Int() != 0 ? 1 : 0;
    event.flag2 = row->value3.Int() != 0 ? 1 : 0;
  }
}

void ToolScriptExecutor::InstallEventOptionHook() { Z_AnimationEvent::SetPostLoadHook(ApplyEventOptions); }
