#pragma once
#include <cstdint>
#include <string>

// What the exports refused, per battle. Every refusal is counted under its
// export's name; the first of each export and fault in a battle is printed
// to stderr ("script export UnitKill: bad handle 0x00200005"), the rest only
// counted. A handle of a thing that has died is normal in a mission (a
// script keeps handles across deaths): it is counted and only traced.
// The counts start again at each battle's unload (ScriptManager::Reset).
class ScriptDiagnostics {
 public:
  // A bad argument: counted, the first of its kind printed.
  static void Refuse(const char* exportName, const std::string& fault);
  // A handle whose object is gone: counted, traced only.
  static void Gone(const char* exportName, uint32_t handle);
  // Refusals (both kinds) of the export, and of every export.
  static uint32_t Count(const std::string& exportName);
  static uint32_t Total();
  // Lines printed since the last Reset (tests).
  static uint32_t Printed();
  static void Reset();
};
