#pragma once
#include <cstdint>

#include "script/ScriptHostMethods.h"

// The table the game hands a mission script when it binds it: its version and
// size, then one function per entry of the method lists, in list order. A
// script refuses (its "BindHost" answers false) a table of another version or
// one smaller than its own.
#ifndef VORNS_SCRIPT_HOST_VERSION
#define VORNS_SCRIPT_HOST_VERSION 9u
#endif
inline constexpr uint32_t kScriptHostVersion = VORNS_SCRIPT_HOST_VERSION;

struct ScriptHostTable {
  uint32_t version;
  uint32_t size;
#define VORNS_SCRIPT_TABLE_ENTRY(ret, name, params, args) \
  ret (*name)(VORNS_SCRIPT_HANDLE_PARAMS params);
  VORNS_SCRIPT_HOST_METHODS(VORNS_SCRIPT_TABLE_ENTRY)
  VORNS_SCRIPT_STREAM_METHODS(VORNS_SCRIPT_TABLE_ENTRY)
#undef VORNS_SCRIPT_TABLE_ENTRY
#define VORNS_SCRIPT_TABLE_REGISTER(name, type, params, args, words) \
  void (*Register##name)(VORNS_SCRIPT_HANDLE_PARAMS params);
  VORNS_SCRIPT_REGISTER_EXPORTS(VORNS_SCRIPT_TABLE_REGISTER)
#undef VORNS_SCRIPT_TABLE_REGISTER
};

// What a script's "BindHost" is: (table, its version, its size) -> bound.
using ScriptBindHostFn = bool (*)(const ScriptHostTable* table, uint32_t version, uint32_t size);

// The argument the game passes to every callback of a script: the script side
// sees it as its BattleScriptInterface, whose only field is this handle.
struct ScriptInterfaceRef {
  uint32_t handle;
};

// The game never calls a script's callback itself: the callbacks' types name
// the script's own classes, which the game does not share. It calls the
// script's trampolines (ScriptApi.h defines them, exported as "ScriptCallVia",
// "ScriptEventVia", "ScriptSaveVia" and "ScriptLoadVia") with the callback's
// address, and each calls the callback through its real type.
using ScriptCallTrampoline = void (*)(void* callback, ScriptInterfaceRef* ref);
using ScriptEventTrampoline = void (*)(void* callback, ScriptInterfaceRef* ref, uint32_t type, uint32_t a,
                                       uint32_t b);
using ScriptFileTrampoline = bool (*)(void* callback, ScriptInterfaceRef* ref, uint32_t stream);
