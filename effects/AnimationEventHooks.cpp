/*
 * Keeps one process-wide hook table. Install replaces it whole, so hooks left unset become null,
 * and Uninstall restores the all-null default.
 */
#include "effects/AnimationEventHooks.h"

namespace {
AnimationEventHooks g_hooks;
}  // namespace

void AnimationEventHooks::Install(const AnimationEventHooks& hooks) { g_hooks = hooks; }
void AnimationEventHooks::Uninstall() { g_hooks = AnimationEventHooks{}; }
const AnimationEventHooks& AnimationEventHooks::Current() { return g_hooks; }
