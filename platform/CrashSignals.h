#pragma once
#include <cstddef>
#include <string>

#include "platform/Clock.h"

namespace platform {

// Forms the crash report's full path for the local time of the crash. Runs inside a
// signal handler: it must only use async-signal-safe code (no heap, no stdio).
// Answers false when no path can be formed.
using CrashPathFn = bool (*)(const CivilTime& localTime, char* out, size_t capacity);

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate signal stack. On a
// crash the handler writes a text report (signal, faulting address, registers, the
// executable's build id, the loaded modules with their load addresses, the raw
// backtrace) to the path that pathFn forms and tells the user where it is on stderr.
// Then it starts the crash-report helper with the report's path and waits for it (at
// most a few seconds): the helper names each frame's function and source line and
// tells the user through a message box when a display exists. The report is whole
// before the helper starts, so a helper that is missing or fails loses nothing. The
// signal then takes its default course. False when already installed.
bool InstallCrashSignals(CrashPathFn pathFn);

// Gives the calling thread its own alternate signal stack, so a crash on it (a stack
// overflow included) still writes a report. The installing thread gets one from
// InstallCrashSignals; every thread the engine starts calls this first. The stack is
// freed when the thread ends. Calling it again on the same thread does nothing.
void InstallThreadCrashStack();

// The folder crash reports go in: preferred when the process may write there, else
// (an installed game's read-only folder) $XDG_STATE_HOME/vorns/, or
// ~/.local/state/vorns/ without it, made when missing. Falls back to preferred when
// no other folder can be made. Ends in '/' when not empty.
std::string CrashReportFolder(const std::string& preferred);

// The helper program started after a crash: "vorns-crash-report" beside the running
// executable unless set here (before InstallCrashSignals, or at any time before a crash).
void SetCrashReportHelper(const char* path);

}  // namespace platform
