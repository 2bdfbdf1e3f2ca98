#pragma once
// Runs the stand-in services program (vorns-services) for a test: started with
// its standard output in a file, read back while it runs, and ended with
// SIGTERM.
#include <sys/types.h>

#include <string>
#include <vector>

namespace services_program {

// The program in this build's tools/services folder (VORNS_BINARY_DIR, else
// three folders above the running test program).
std::string Executable();
// The whole file, empty when it cannot be read.
std::string ReadAll(const std::string& path);
// Starts the program with the given arguments (after its name) and, besides
// this process's environment, the given NAME=VALUE entries; its standard
// output goes to outPath. -1 when it cannot be started.
pid_t Start(const std::vector<std::string>& args, const std::string& outPath,
            const std::vector<std::string>& extraEnvironment = {});
// The port the program printed after label ("chat 127.0.0.1:"), waiting up
// to five seconds for the line; 0 when it never came.
unsigned PortAfter(const std::string& outPath, const char* label);
// SIGTERM, then up to five seconds for the program to end (SIGKILL after
// that); true when it ended by itself with status 0.
bool Stop(pid_t pid);

}  // namespace services_program
