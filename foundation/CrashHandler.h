#pragma once
#include <cstddef>

#include "foundation/Z_String.h"
struct Z_SystemTime;

// The crash handler: when the process crashes, on any engine thread, it writes a crash
// report named after the product, the version and the local date and time of the
// crash, in the dump folder (the base folder, or the user's state folder when the
// base folder is not writable: see platform::CrashReportFolder), and tells the user where it is: on
// stderr at once, and through the crash-report helper (vorns-crash-report, beside the
// executable), which names the report's frames and shows a message box when a display
// exists. See platform/CrashSignals.h.

// False when already installed (nothing changes then). The application installs it
// with the product "Vorns" and the version "1.01.0011".
bool InstallCrashHandler(const Z_String& product, const Z_String& version);

// The dump path formed at installation (or by the last BuildCrashDumpPath), UTF-8.
const char* CrashDumpPath();

// Forms the dump path for the current local time; false when not installed or the
// path does not fit.
bool BuildCrashDumpPath();

// The dump path for a local time: folder, product, ' ', version, ' ', the date in
// date format 7 and the time in time format 2 with '\', '/' and ':' turned into '.',
// then ".dmp". Uses no heap, so the crash handler calls it inside a signal handler.
// False when the result does not fit in capacity.
bool FormatCrashDumpPath(const char* folder, const char* product, const char* version,
                         const Z_SystemTime& local, char* out, size_t capacity);
