#pragma once
#include <cstddef>

#include "platform/Clock.h"

namespace platform {

// Forms the crash report's full path for the local time of the crash. Runs inside a
// signal handler: it must only use async-signal-safe code (no heap, no stdio).
// Answers false when no path can be formed.
using CrashPathFn = bool (*)(const CivilTime& localTime, char* out, size_t capacity);

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate signal stack. On a
// crash the handler writes a text report (signal, faulting address, registers,
// backtrace) to the path that pathFn forms, tells the user where it is on stderr, and
// then lets the signal take its default course. False when already installed.
bool InstallCrashSignals(CrashPathFn pathFn);

}  // namespace platform
