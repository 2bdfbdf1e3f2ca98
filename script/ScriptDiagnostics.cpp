/*
 * Counts refused script calls per export and decides which of them reach stderr. Refuse and Gone
 * feed the same counters in one function-local state, but just Refuse prints, and then once per
 * export and kind of fault.
 */
#include "script/ScriptDiagnostics.h"

#include <cstdio>
#include <map>
#include <set>

#include "script/ScriptWorldServices.h"

namespace {

struct DiagnosticsState {
  std::map<std::string, uint32_t> counts;
  std::set<std::string> printed;
  uint32_t total = 0;
};

DiagnosticsState& Diag() {
  static DiagnosticsState state;
  return state;
}

std::string HexHandle(uint32_t handle) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", handle);
  return text;
}

}  // namespace

void ScriptDiagnostics::Refuse(const char* exportName, const std::string& fault) {
  DiagnosticsState& d = Diag();
  ++d.counts[exportName];
  ++d.total;
  // The fault's kind is its text before any number, so one export's bad
  // handles print once whatever the handle.
  const size_t cut = fault.find_first_of("0123456789-");
  // "bad handle 0x00200005" is keyed as "bad handle ". A fault without a digit or minus sign
  // leaves cut at npos, so its whole text is the key.
  const std::string key = std::string(exportName) + ": " + fault.substr(0, cut);
  if (!d.printed.insert(key).second) return;
  std::fprintf(stderr, "script export %s: %s\n", exportName, fault.c_str());
}

void ScriptDiagnostics::Gone(const char* exportName, uint32_t handle) {
  DiagnosticsState& d = Diag();
  ++d.counts[exportName];
  ++d.total;
  ScriptWorldServices::Trace("script export", (std::string(exportName) + ": handle " + HexHandle(handle) + " is gone").c_str());
}

uint32_t ScriptDiagnostics::Count(const std::string& exportName) {
  const auto it = Diag().counts.find(exportName);
  return it == Diag().counts.end() ? 0 : it->second;
}

uint32_t ScriptDiagnostics::Total() { return Diag().total; }
uint32_t ScriptDiagnostics::Printed() { return static_cast<uint32_t>(Diag().printed.size()); }

// Forgetting the printed keys along with the counts lets the first fault of each kind print again.
void ScriptDiagnostics::Reset() { Diag() = DiagnosticsState{}; }
