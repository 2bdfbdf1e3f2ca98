// vorns-crash-report <report>: started by the crash handler once a crash report is
// written; names the report's frames and tells the user where the report is.
#include "platform/CrashReport.h"

int main(int argc, char** argv) { return platform::RunCrashReportHelper(argc, argv); }
