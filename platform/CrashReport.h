#pragma once
#include <string>

namespace platform {

// Names the frames of a crash report that the crash handler wrote (see
// CrashSignals.h): appends a "Resolved backtrace:" section giving each frame's
// function and, where the build has them, its source file and line, looked up with
// addr2line (binutils) in the module that holds the frame. The raw report is left as
// it is. False when the report cannot be read or appended to; frames that cannot be
// named are listed as "??".
bool ResolveCrashReport(const std::string& reportPath);

// The crash-report helper program (argv: the program, the report's path): resolves
// the report, then tells the user where it is in a message box when a display exists.
// The box is shown by a child of the helper, so the helper itself ends as soon as the
// report is resolved and the crashed process, which waits for it, can end. Answers
// the exit code.
int RunCrashReportHelper(int argc, char** argv);

}  // namespace platform
