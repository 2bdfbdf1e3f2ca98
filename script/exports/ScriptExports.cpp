/*
 * Builds the table of function pointers through which mission scripts call the game, and defines
 * the entries for debug text, event registration and the save stream. A registration turns its
 * arguments into 32-bit words, packs them into an event record and gives that record to the
 * running script's interface. The stream functions find a reader or writer by number and answer
 * whether the transfer could be made. Both paths depend on the scheduler's current interface, so
 * they act only while a call into a script is running.
 */
#include "script/exports/ScriptExports.h"

#include <cstring>
#include <memory>
#include <string>

#include "foundation/TimeUtil.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventDispatch.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptSaveStream.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptWorldExports.h"

namespace {

// The interface the handle names, when a call into that script runs now.
BattleScriptInterface* Current(uint32_t handle) {
  // A handle that belongs to another script is refused here, even if that script is loaded: it has
  // to equal the handle of the interface the scheduler is running now.
  BattleScriptInterface* iface = ScriptScheduler::CurrentInterface();
  return iface && iface->Handle() == handle ? iface : nullptr;
}

// Every event argument travels as one 32-bit word. Signed values keep their two's complement bits,
// so -1 becomes 0xFFFFFFFF.
uint32_t Word(uint32_t v) { return v; }
uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }
// A float is copied bit by bit, not converted: 1.0f becomes 0x3F800000, not 1, so the reader has
// to copy the bits back.
uint32_t Word(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// Builds an event record from its words, pushed in argument order; the caller owns the result.
template <typename... Words>
std::unique_ptr<ScriptEventRecord> Record(uint32_t type, Words... words) {
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  // The packer is shared by all registrations, so words of the previous event would lead this one
  // without the reset.
  packer.Reset();
  (packer.Push(Word(words)), ...);
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(type, packer);
  return record;
}

// Registration never tests its arguments and never merges duplicates.
template <typename... Words>
void Register(uint32_t handle, uint32_t type, Words... words) {
  // The words are arguments, so they are already computed when the handle is tested; a refused
  // call merely drops them.
  if (BattleScriptInterface* iface = Current(handle)) iface->AddEvent(Record(type, words...));
}

// Derived words, computed as the event registers.
uint32_t GameFireTime(float seconds) {
  // Turns a delay into an absolute time: 2.5 seconds asked for at game time 60000 fire at 62500.
  // The saturating sum keeps a huge delay from wrapping round to an early time.
  return SaturatingAdd(ScriptWorldServices::GameTime(), SecondsToMilliseconds(seconds));
}
// The services are optional hooks; without one the count starts from 0.
uint32_t FoodCollectedNow(uint32_t player) {
  const ScriptWorldServices& s = ScriptWorldServices::Installed();
  return s.foodCollected ? s.foodCollected(player) : 0;
}
uint32_t OreCollectedNow(uint32_t player) {
  const ScriptWorldServices& s = ScriptWorldServices::Installed();
  return s.oreCollected ? s.oreCollected(player) : 0;
}
uint32_t BuildingCountNow(uint32_t player, uint32_t type) { return ScriptBuildingCount(player, type); }

}  // namespace

namespace script_exports {

void DebugPrint(uint32_t handle, const char16_t* text, uint32_t length) {
  ScriptArgs args("DebugPrint");
  std::string narrow;
  if (args.Caller(handle) && args.NarrowText(text, length, "text", narrow))
    ScriptWorldServices::Trace("script print", narrow.c_str());
}

void EnableScriptEventType(uint32_t handle, uint32_t type, bool enable) {
  if (ScriptArgs("EnableScriptEventType").Caller(handle)) ScriptManager::EnableEventType(type, enable);
}

}  // namespace script_exports

namespace {

// ---- the save stream ----

Z_ByteWriter* Writer(uint32_t stream) {
  // Stream calls carry no script handle, so the test is only that some script is running, not
  // which one.
  return ScriptScheduler::CurrentInterface() ? ScriptSaveStream::Writer(stream) : nullptr;
}
Z_ByteReader* Reader(uint32_t stream) {
  return ScriptScheduler::CurrentInterface() ? ScriptSaveStream::Reader(stream) : nullptr;
}

bool StreamWriteU32(uint32_t stream, uint32_t value) {
  Z_ByteWriter* w = Writer(stream);
  if (w) w->WriteU32(value);
  return w != nullptr;
}

bool StreamWriteF32(uint32_t stream, float value) {
  Z_ByteWriter* w = Writer(stream);
  if (w) w->WriteF32(value);
  return w != nullptr;
}

bool StreamWriteBytes(uint32_t stream, const void* data, uint32_t count) {
  Z_ByteWriter* w = Writer(stream);
  // A null pointer is accepted with a count of 0, so writing an empty block succeeds.
  if (!w || (count && !data)) return false;
  w->WriteBytes(data, count);
  return true;
}

bool StreamReadU32(uint32_t stream, uint32_t* value) {
  Z_ByteReader* r = Reader(stream);
  // The pointer is tested before the read, so a null output fails without consuming anything from
  // the stream.
  return r && value && r->ReadU32(*value);
}

bool StreamReadF32(uint32_t stream, float* value) {
  Z_ByteReader* r = Reader(stream);
  return r && value && r->ReadF32(*value);
}

bool StreamReadBytes(uint32_t stream, void* data, uint32_t count) {
  Z_ByteReader* r = Reader(stream);
  return r && (data || count == 0) && r->ReadBytes(data, count);
}

// ---- the registrations ----

#define VORNS_SCRIPT_REGISTER_IMPL(name, type, params, args, words)          \
  void Register##name(VORNS_SCRIPT_HANDLE_PARAMS params) {                  \
    Register(handle, type VORNS_SCRIPT_COMMA_ARGS words); \
  }
// Defines one Register function per list entry; each forwards its handle, its event type and the
// entry's words to Register.
VORNS_SCRIPT_REGISTER_EXPORTS(VORNS_SCRIPT_REGISTER_IMPL)
#undef VORNS_SCRIPT_REGISTER_IMPL

ScriptHostTable MakeTable() {
  // Value-initialised, so an entry that no list below fills stays null.
  ScriptHostTable table{};
  table.version = kScriptHostVersion;
  table.size = sizeof(ScriptHostTable);
// Entries are assigned by name, so a listed function that is undefined or has another signature
// breaks the build instead of shifting the table.
#define VORNS_SCRIPT_FILL(ret, name, params, args) table.name = &script_exports::name;
  VORNS_SCRIPT_HOST_METHODS(VORNS_SCRIPT_FILL)
#undef VORNS_SCRIPT_FILL
#define VORNS_SCRIPT_FILL_STREAM(ret, name, params, args) table.name = &name;
  VORNS_SCRIPT_STREAM_METHODS(VORNS_SCRIPT_FILL_STREAM)
#undef VORNS_SCRIPT_FILL_STREAM
#define VORNS_SCRIPT_FILL_REGISTER(name, type, params, args, words) table.Register##name = &Register##name;
  VORNS_SCRIPT_REGISTER_EXPORTS(VORNS_SCRIPT_FILL_REGISTER)
#undef VORNS_SCRIPT_FILL_REGISTER
  return table;
}

}  // namespace

const ScriptHostTable& ScriptExports::Table() {
  // Built on the first call and kept until the program ends, which Install needs because it hands
  // out the table's address.
  static const ScriptHostTable table = MakeTable();
  return table;
}

void ScriptExports::Install() {
  ScriptManager::SetHostTable(&Table());
  ScriptManager::SetUnloadHook([] {
    script_exports::ReleaseSpotlights();
    script_exports::ResetBuildingExports();
  });
}
