/*
 * Passes each level query on to the installed hook, and where that hook is null answers as an
 * empty list would: index -1, or false with a cleared name.
 */
#include "save/ProfileLevels.h"

#include "foundation/Z_String.h"

namespace {
ProfileLevels::Hooks gHooks;
}  // namespace

void ProfileLevels::Install(const Hooks& hooks) { gHooks = hooks; }

void ProfileLevels::Refresh() {
  if (gHooks.refresh) gHooks.refresh();
}

int32_t ProfileLevels::IndexOf(const Z_String& name) { return gHooks.indexOf ? gHooks.indexOf(name) : -1; }

bool ProfileLevels::GetFirst(Z_String& out) {
  if (gHooks.getFirst) return gHooks.getFirst(out);
  out = Z_String();
  return false;
}
