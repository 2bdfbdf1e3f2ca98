/*
 * Keeps one program-wide copy of the installed hooks; Uninstall puts back an all-null set.
 */
#include "effects/EffectWorldHooks.h"

namespace {
EffectWorldHooks g_hooks;
}  // namespace

void EffectWorldHooks::Install(const EffectWorldHooks& hooks) { g_hooks = hooks; }
void EffectWorldHooks::Uninstall() { g_hooks = EffectWorldHooks{}; }
const EffectWorldHooks& EffectWorldHooks::Current() { return g_hooks; }
