#pragma once

namespace platform {

// Whether a tracer (debugger) is attached to this process, from /proc/self/status.
bool IsDebuggerAttached();

// Stops in the attached debugger (raises SIGTRAP).
void BreakIntoDebugger();

// The debugger output channel: the text goes to stderr as it stands.
void DebugOutput(const char* text);

}  // namespace platform
