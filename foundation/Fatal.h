#pragma once
#include <cstddef>

#include "foundation/Z_String.h"

// The end of the process when data or state is beyond repair.
//
// The full fatal sequence is RunFatalHooks, ShowFatalMessage, then a break into an
// attached debugger or the end of the process with exit code 1; FatalError does all
// of it in one call and never returns unless a debugger resumes it.

using FatalHook = void (*)(void* argument);
constexpr int kMaxFatalHooks = 64;
constexpr size_t kFatalTextUnits = 1024;

// Creates the hook registry (64 free slots, active) and destroys it.
void InitFatalHooks();
void ShutdownFatalHooks();

// Registers a hook run (once) by the next RunFatalHooks. False when the registry is
// not active or all 64 slots are taken.
bool AddFatalHook(FatalHook hook, void* argument);

// Removes the registered hooks in registration order and calls each with its
// argument; nothing while the registry is inactive or a fatal message is on screen.
void RunFatalHooks();

// Shows the text (cut to 1023 units and a line feed) in a "Zorvik Fatal" error box
// and on stderr. A fatal message raised while another is on screen shows nothing
// (and breaks into an attached debugger).
void ShowFatalMessage(const Z_String& text);

bool IsDebuggerAttached();

[[noreturn]] void FatalError(const Z_String& text);
