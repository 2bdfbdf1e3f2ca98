#pragma once
#include <string>

namespace platform {

// The folder every engine path is made absolute against: $VORNS_HOME when set,
// otherwise the folder that holds the running executable. Always ends in '/'.
// The process never changes its working directory, so this is fixed for the run.
std::string BaseFolder();

// Overrides the base folder (tests and tools). An empty string restores the default.
void SetBaseFolder(const std::string& folder);

// The folder of the running executable, ending in '/'.
std::string ExecutableFolder();

}  // namespace platform
