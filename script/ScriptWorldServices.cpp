/*
 * Holds one process-wide table of callbacks, which the helpers look up afresh on each call.
 */
#include "script/ScriptWorldServices.h"

ScriptWorldServices& ScriptWorldServices::Installed() {
  // Built on first use, so even static initializers can call this.
  static ScriptWorldServices services;
  return services;
}

// Replaces the whole table: a service unset in the argument loses its earlier callback.
void ScriptWorldServices::Install(const ScriptWorldServices& services) { Installed() = services; }
void ScriptWorldServices::Uninstall() { Installed() = ScriptWorldServices{}; }

uint32_t ScriptWorldServices::GameTime() {
  const ScriptWorldServices& s = Installed();
  return s.gameTime ? s.gameTime() : 0;
}

void ScriptWorldServices::Trace(const char* kind, const char* text) {
  const ScriptWorldServices& s = Installed();
  if (s.trace) s.trace(kind, text);
}
